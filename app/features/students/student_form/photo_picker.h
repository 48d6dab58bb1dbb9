#pragma once

#include <QByteArray>
#include <QCoroTask>

#include <functional>
#include <optional>

class QWidget;

namespace brevalo {

// Where a photo comes from. The desktop has no camera of its own: both open the file dialog.
enum class ImageSource { gallery, camera };

// Gets one photo from the teacher: the bytes of the shrunk JPEG, none when cancelled; any failure
// of picking, reading or shrinking is thrown.
using PhotoPicker =
    std::function<QCoro::Task<std::optional<QByteArray>>(QWidget* parent, ImageSource source)>;

// The picker the student form uses; tests replace it (an empty one puts the file dialog back).
const PhotoPicker& photoPicker();
void setPhotoPicker(PhotoPicker picker);

// The file dialog, then reading and shrinking the file on a worker.
QCoro::Task<std::optional<QByteArray>> pickPhotoFromFile(QWidget* parent, ImageSource source);

// Reads a whole file and shrinks it to a student photo; meant for a worker thread. Throws
// FileSystemFailure when the file cannot be read, FormatFailure when it is no image.
QByteArray readAndShrinkPhoto(const QString& path);

} // namespace brevalo
