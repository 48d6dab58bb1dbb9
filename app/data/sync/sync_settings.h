#pragma once

// The sync's own bookkeeping in the settings table. None of these keys leaves the device.

#include "data/db.h"

#include <QDateTime>
#include <QMap>
#include <QSet>

#include <optional>

namespace brevalo {

struct SyncLocalState {
    std::optional<QDateTime> lastAt;
    std::optional<QString> remoteRevision;
    std::optional<QString> account;
    std::optional<QString> fingerprint;
    bool pendingPhotos = false;
    QMap<QString, qint64> photoGarbage;
    std::optional<QSet<QString>> erasuresSeen;
};

// 16 bytes from the system's secure random source as 32 lower-case hex characters.
QString newDeviceId();
// The stored id; one is made and stored first when it is absent or empty.
QString ensureDeviceId(Db& db);

SyncLocalState readSyncLocalState(Db& db);
void saveSyncSuccess(Db& db, const QDateTime& time, const QString& fingerprint,
                     const std::optional<QString>& revision, bool pendingPhotos = false);
void saveSyncErasuresSeen(Db& db, const QSet<QString>& names);
void saveSyncPhotoGarbage(Db& db, const QMap<QString, qint64>& garbage);
void forgetSyncState(Db& db);
std::optional<QString> readSyncAccount(Db& db);
void saveSyncAccount(Db& db, const QString& email);

// Decoders of the stored texts (absent or unreadable read as empty, as the sync expects).
QMap<QString, qint64> decodePhotoGarbage(const std::optional<QString>& text);
std::optional<QSet<QString>> decodeErasuresSeen(const std::optional<QString>& text);

} // namespace brevalo
