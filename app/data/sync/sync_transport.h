#pragma once

// The remote store that devices share: the state file with revisions, photo files and erasure.
// Drive implements it; tests use one in memory.

#include "base/app_error.h"
#include "data/backup_file_store.h"
#include "formats/sync_state/sync_photo_ref.h"

#include <QByteArray>
#include <QSet>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

namespace brevalo {

struct RemoteSnapshot {
    QByteArray bytes;
    QString revision; // the store's revision of exactly these bytes
};

// The state file is no longer at the revision the writer expected; nothing was written.
class SyncRevisionConflict : public Failure {
public:
    using Failure::Failure;
    QString typeName() const override { return QStringLiteral("SyncRevisionConflict"); }
    QString toString() const { return QStringLiteral("SyncRevisionConflict(%1)").arg(message()); }
};

// Erasure markers: files whose name starts with this tell other devices their data was erased.
inline const QString kErasurePrefix = QStringLiteral("esborrat-");

class SyncTransport : public BackupFileStore {
public:
    // None when there is no state file. Every write of the state file gives a new revision.
    virtual QCoro::Task<std::optional<QString>> stateRevision() = 0;
    virtual QCoro::Task<std::optional<RemoteSnapshot>> downloadState() = 0;
    // Writes only when the current revision is `expected` (none: no state file yet); otherwise
    // throws SyncRevisionConflict. Answers the new revision.
    virtual QCoro::Task<QString> uploadState(QByteArray bytes, std::optional<QString> expected) = 0;
    virtual QCoro::Task<> keepBrokenState(QByteArray bytes, QString fileName) = 0;
    virtual QCoro::Task<QSet<SyncPhotoRef>> listPhotos() = 0;
    virtual QCoro::Task<> uploadPhoto(SyncPhotoRef ref, QByteArray bytes) = 0;
    virtual QCoro::Task<std::optional<QByteArray>> downloadPhoto(SyncPhotoRef ref) = 0;
    // A missing file is no error.
    virtual QCoro::Task<> deletePhoto(SyncPhotoRef ref) = 0;
    // Leaves the marker as the state file and no other file of the app; answers its revision
    // (empty when it cannot be learnt).
    virtual QCoro::Task<QString> eraseAll(QByteArray marker) = 0;
    virtual QCoro::Task<> deleteAllExceptState() = 0;
};

} // namespace brevalo
