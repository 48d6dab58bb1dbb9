/*
 * Turns an image file chosen by the user into the bytes of a student photo. The installed picker
 * is a coroutine, by default the file dialog: it waits for a path, has a worker read and shrink
 * the file, and clears the picker's leftovers before it returns the bytes or rethrows the failure.
 * A cancelled dialog gives nullopt, so callers can tell it from an error.
 */
#include "features/students/student_form/photo_picker.h"

#include "base/app_error.h"
#include "formats/student_photo.h"
#include "platform/native_services.h"
#include "ui/share_files.h"

#include <QFile>
#include <QImageReader>
#include <QPromise>
#include <QStringList>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

namespace brevalo {

namespace {

// The static is built on first use, so no other static's initialisation order matters. Returning a
// reference lets setPhotoPicker() assign to this same object.
PhotoPicker& installedPicker() {
    static PhotoPicker picker = pickPhotoFromFile;
    return picker;
}

// Builds a single filter entry: "jpg" and "png" become "Imatges (*.jpg *.png)". Lowercasing comes
// before removeDuplicates(), so suffixes differing only in case collapse.
QStringList imageFilters() {
    QStringList patterns;
    for (const QByteArray& suffix : QImageReader::supportedImageFormats())
        patterns << QStringLiteral("*.") + QString::fromLatin1(suffix).toLower();
    patterns.removeDuplicates();
    return {QStringLiteral("Imatges (%1)").arg(patterns.join(u' '))};
}

} // namespace

const PhotoPicker& photoPicker() {
    return installedPicker();
}

void setPhotoPicker(PhotoPicker picker) {
    installedPicker() = picker ? std::move(picker) : PhotoPicker(pickPhotoFromFile);
}

QByteArray readAndShrinkPhoto(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw FileSystemFailure(QStringLiteral("No s'ha pogut llegir el fitxer"), path, 0,
                                file.errorString());
    // The size first: a huge file is refused before a byte of it is held.
    if (file.size() > kMaxStudentPhotoFileBytes)
        throw FormatFailure(QStringLiteral("La imatge ocupa massa"));
    // Asking for one byte past the limit catches a file that grew after the size check, without
    // holding the rest.
    const QByteArray bytes = file.read(kMaxStudentPhotoFileBytes + 1);
    if (bytes.size() > kMaxStudentPhotoFileBytes)
        throw FormatFailure(QStringLiteral("La imatge ocupa massa"));
    if (file.error() != QFileDevice::NoError)
        throw FileSystemFailure(QStringLiteral("No s'ha pogut llegir el fitxer"), path, 0,
                                file.errorString());
    return shrinkStudentPhoto(bytes);
}

QCoro::Task<std::optional<QByteArray>> pickPhotoFromFile(QWidget* parent, ImageSource) {
    NativeServices* services = NativeServices::instance();
    if (services == nullptr)
        throw AppError(QStringLiteral("No es pot obrir el selector de fitxers"));
    const std::optional<QString> path =
        co_await services->chooseOpenFile(parent, QStringLiteral("Tria una imatge"), imageFilters());
    if (!path)
        co_return std::nullopt;
    // Reading and decoding a large photo would stall the window: both run on a worker.
    QFuture<QByteArray> shrinking = QtConcurrent::run([file = *path](QPromise<QByteArray>& promise) {
        try {
            promise.addResult(readAndShrinkPhoto(file));
        } catch (...) {
            promise.setException(std::current_exception());
        }
    });
    // A catch block cannot co_await, so the failure is kept here and rethrown after the cleanup.
    std::exception_ptr failure;
    QByteArray bytes;
    try {
        bytes = co_await shrinking;
    } catch (...) {
        failure = std::current_exception();
    }
    co_await clearPickerLeftovers();
    if (failure)
        std::rethrow_exception(failure);
    co_return bytes;
}

} // namespace brevalo
