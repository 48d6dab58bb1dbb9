#pragma once

#include <QByteArray>
#include <QFuture>
#include <QImage>

namespace brevalo {

// Longest side of a stored student photo, in pixels.
inline constexpr int kStudentPhotoMaxSide = 512;
inline constexpr int kStudentPhotoQuality = 80;
// Largest image file read for a photo: no photo a camera takes comes near it.
inline constexpr qint64 kMaxStudentPhotoFileBytes = 64 * 1024 * 1024;

// Any image the codecs read to a small upright JPEG on white, without metadata. Throws
// FormatFailure("No és una imatge que se sàpiga llegir") for bytes that are no readable image.
// A plain function of its argument, meant for a worker thread.
QByteArray shrinkStudentPhoto(const QByteArray& bytes);
// The same on a worker; the future carries the failure.
QFuture<QByteArray> shrinkStudentPhotoAsync(const QByteArray& bytes);

namespace student_photo_detail {
// The image drawn over white when it has an alpha channel; otherwise unchanged.
QImage onWhite(const QImage& image);
} // namespace student_photo_detail

} // namespace brevalo
