#pragma once

// A student photo in the remote store: one file per student uid and photo hash.

#include <QHash>
#include <QString>

#include <optional>

namespace brevalo {

QString syncPhotoFileName(const QString& uid, const QString& hash);

struct SyncPhotoRef {
    QString uid;
    QString hash; // SHA-256 of the bytes, 64 lower-case hex

    QString fileName() const { return syncPhotoFileName(uid, hash); }
    QString toString() const { return fileName(); }
    bool operator==(const SyncPhotoRef&) const = default;

    // The ref of a store file name, or none when the name is not a photo file.
    static std::optional<SyncPhotoRef> fromFileName(const QString& name);

    // Found only through the type, so it never hides Qt's own qHash in this namespace.
    friend size_t qHash(const SyncPhotoRef& ref, size_t seed = 0) {
        return qHashMulti(seed, ref.uid, ref.hash);
    }
};

} // namespace brevalo
