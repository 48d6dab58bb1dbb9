/*
 * Replaces each photo of a backup with its storable form, or drops it when the conversion reports
 * a FormatFailure. The photos are copied from the map into a list, converted there in parallel and
 * merged back on the calling thread, so the maps and the counter need no lock.
 */
#include "formats/backup/backup_photo_check.h"

#include "base/app_error.h"
#include "formats/student_photo.h"

#include <QtConcurrent/QtConcurrentMap>

namespace brevalo {

namespace {

struct CheckedPhoto {
    qint64 studentId = 0;
    QByteArray bytes;
    bool image = true;
};

} // namespace

void keepStorablePhotos(BackupPhotos& photos) {
    // Most backups hold no photo: the pool is not woken for nothing.
    if (photos.photos.isEmpty())
        return;
    QList<CheckedPhoto> checked;
    checked.reserve(photos.photos.size());
    for (auto it = photos.photos.cbegin(); it != photos.photos.cend(); ++it)
        checked.append({it.key(), it.value(), true});
    // Each call writes only its own list element. An exception other than FormatFailure leaves
    // before the merge, with `photos` unchanged.
    QtConcurrent::blockingMap(checked, [](CheckedPhoto& photo) {
        try {
            photo.bytes = storableStudentPhoto(photo.bytes);
        } catch (const FormatFailure&) {
            photo.bytes.clear();
            photo.image = false;
        }
    });
    for (const CheckedPhoto& photo : checked) {
        if (photo.image) {
            photos.photos[photo.studentId] = photo.bytes;
            continue;
        }
        // The metadata goes with the photo, as `meta` may only hold ids found in `photos`.
        photos.photos.remove(photo.studentId);
        photos.meta.remove(photo.studentId);
        ++photos.unreadable;
    }
}

} // namespace brevalo
