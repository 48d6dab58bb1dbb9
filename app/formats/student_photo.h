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

// Sets the toolkit's bound on a decoded image (process-wide) once, at start, before any worker
// reads an image: no reader writes it afterwards.
void setImageDecodeLimit();
// Whether an image of `size` decodes within `limitMb` MiB; a reader checks it before decoding.
bool fitsDecodeLimit(const QSize& size, int limitMb);

// Any image the codecs read to a small upright JPEG on white, without metadata. Throws
// FormatFailure("No és una imatge que se sàpiga llegir") for bytes that are no readable image.
// A plain function of its argument, meant for a worker thread.
QByteArray shrinkStudentPhoto(const QByteArray& bytes);
// The same on a worker; the future carries the failure.
QFuture<QByteArray> shrinkStudentPhotoAsync(const QByteArray& bytes);

// The largest photo kept as it came: a shrunk photo is a small fraction of it.
inline constexpr qint64 kMaxKeptStudentPhotoBytes = 262'144;
// A photo that arrives from elsewhere (a backup, another device) as it is stored: byte for byte
// when it already is a readable JPEG of at most the stored size, otherwise shrunk as a picked one.
// Throws FormatFailure for bytes that are no readable image. For a worker thread.
QByteArray storableStudentPhoto(const QByteArray& bytes);

namespace student_photo_detail {
// The image drawn over white when it has an alpha channel; otherwise unchanged.
QImage onWhite(const QImage& image);
// The size a photo of `size` is stored at: the longer side at most 512, each side rounded once.
QSize shrunkSize(const QSize& size);
} // namespace student_photo_detail

} // namespace brevalo
