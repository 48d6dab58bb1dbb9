/*
 * Builds the store name of a student photo and splits such a name back into uid and hash.
 */
#include "formats/sync_state/sync_photo_ref.h"

#include <QRegularExpression>

namespace brevalo {

QString syncPhotoFileName(const QString& uid, const QString& hash) {
    return QStringLiteral("foto-") + uid + QLatin1Char('-') + hash + QStringLiteral(".jpg");
}

std::optional<SyncPhotoRef> SyncPhotoRef::fromFileName(const QString& name) {
    // The hash has a fixed length, so the uid may hold hyphens: "foto-a-b-<hash>.jpg" gives "a-b".
    static const QRegularExpression pattern(QStringLiteral("^foto-(.+)-([0-9a-f]{64})\\.jpg$"));
    const auto m = pattern.match(name);
    if (!m.hasMatch())
        return std::nullopt;
    return SyncPhotoRef{m.captured(1), m.captured(2)};
}

} // namespace brevalo
