#pragma once

// What the sync engine hands back: merge counters and notices, the prepared upload, photo work.

#include "formats/sync_state/sync_photo_ref.h"
#include "formats/sync_state/sync_state.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>

#include <optional>

namespace brevalo {

enum class SyncNotice {
    dataSkipped,
    rubricKept,
    termKept,
    dailyBlockConverted,
    clockAhead,
    brokenStateReplaced
};
QString syncNoticeName(SyncNotice kind);

struct SyncPhotoDownload {
    QString uid;
    SyncPhotoMeta meta;
    SyncPhotoRef ref() const { return {uid, meta.hash}; }
    bool operator==(const SyncPhotoDownload&) const = default;
};

struct SyncMergeResult {
    int inserted = 0;
    int updated = 0;
    int merged = 0;
    int deleted = 0;
    int tombstonesAdded = 0;
    QList<SyncPhotoDownload> photoDownloads;
    QStringList messages;
    // Kinds in the order first raised.
    QList<QPair<SyncNotice, QStringList>> notices;

    // Texts kept per kind: a state of a million broken rows is told in a few lines, not a million.
    static constexpr qsizetype kMaxNoticeTexts = 100;
    static QString moreNoticesText() { return QStringLiteral("…i més casos com aquests."); }
    void notice(SyncNotice kind, const QString& text);
    QStringList noticesOf(SyncNotice kind) const;
};

// The photo hash cache: valid for a photo whose stamp, device and length are unchanged.
struct PhotoHashEntry {
    QString device;
    QString hash;
    qint64 length = 0;
    qint64 updatedAt = 0;
    bool operator==(const PhotoHashEntry&) const = default;
};
using PhotoHashCache = QHash<qint64, PhotoHashEntry>; // by student id

// Student uid to photo hash.
using SyncPhotoHashes = QMap<QString, QString>;

struct SyncExport {
    SyncState state;
    QString fingerprint;
    SyncPhotoHashes localPhotos;
};

struct SyncPrepared {
    SyncMergeResult result;
    std::optional<QByteArray> upload; // none: the remote state already holds the same data
    SyncPhotoHashes statePhotos;
    SyncPhotoHashes localPhotos;
    QString fingerprint;
    PhotoHashCache hashes;
};

struct SyncDownloadedPhoto {
    QByteArray bytes; // as downloaded: what the state's hash names
    SyncPhotoDownload download;
    // Stored in place of `bytes` when these were bigger than a stored photo (checkDownloadedPhotos).
    std::optional<QByteArray> shrunk;
};

// Each downloaded photo checked as a picked one is: kept, shrunk into `shrunk`, or, when it is no
// image, left out with a notice in `notices`. Photos whose bytes do not match their hash are left
// as they are, for applyPhotos to turn away. For a worker thread.
struct SyncCheckedPhotos {
    QList<SyncDownloadedPhoto> photos;
    QStringList notImages; // notices, one a photo left out
};
SyncCheckedPhotos checkDownloadedPhotos(const QList<SyncDownloadedPhoto>& photos);

struct SyncPhotosApplied {
    int written = 0;
    QSet<QString> mismatched;
    QString fingerprint;
    PhotoHashCache hashes;
};

} // namespace brevalo
