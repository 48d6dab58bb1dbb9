#include "ui/share_files.h"

#include "base/app_error.h"
#include "platform/native_services.h"

#include <QFile>
#include <QSaveFile>
#include <QUrl>

namespace brevalo {

void writeFileReplacing(const QString& path, const QByteArray& bytes) {
    QSaveFile file(path);
    // Where the folder does not allow a sibling, fail rather than write over the file in place.
    file.setDirectWriteFallback(false);
    if (!file.open(QIODevice::WriteOnly))
        throw FileSystemFailure(QStringLiteral("No s'ha pogut desar el fitxer"), path, 0, file.errorString());
    // What the program saves holds students' data: readable by the teacher alone, whatever the
    // folder or an earlier file there allowed. Set before the first byte is written.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    if (file.write(bytes) != bytes.size()) {
        const QString reason = file.errorString();
        file.cancelWriting();
        throw FileSystemFailure(QStringLiteral("No s'ha pogut desar el fitxer"), path, 0, reason);
    }
    if (!file.commit())
        throw FileSystemFailure(QStringLiteral("No s'ha pogut desar el fitxer"), path, 0, file.errorString());
}

QCoro::Task<SaveResult> saveBytesAs(QByteArray bytes, QString suggestedName, QWidget* parent) {
    NativeServices* services = NativeServices::instance();
    if (services == nullptr)
        throw NativeChannelFailure(QStringLiteral("unavailable"), QStringLiteral("No save dialog"));
    const std::optional<QString> chosen =
        co_await services->chooseSaveFile(parent, QStringLiteral("Desa com a"), suggestedName);
    if (!chosen || chosen->isEmpty())
        co_return SaveResult{SaveResult::Status::dismissed, QString()};
    writeFileReplacing(*chosen, bytes);
    co_return SaveResult{SaveResult::Status::success, QUrl::fromLocalFile(*chosen).toString()};
}

QCoro::Task<SaveResult> shareBytesAsFile(QByteArray bytes, QString suggestedName, QString /*mediaType*/,
                                         QString /*subject*/, std::optional<QString> /*title*/,
                                         std::optional<QString> /*origin*/, QWidget* parent) {
    co_return co_await saveBytesAs(std::move(bytes), std::move(suggestedName), parent);
}

QCoro::Task<void> clearPickerLeftovers() {
    co_return;
}

QCoro::Task<QByteArray> readPickedFile(QString path) {
    QByteArray bytes;
    std::exception_ptr failure;
    try {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            throw FileSystemFailure(QStringLiteral("No s'ha pogut llegir el fitxer"), path, 0,
                                    file.errorString());
        bytes = file.readAll();
        if (file.error() != QFileDevice::NoError)
            throw FileSystemFailure(QStringLiteral("No s'ha pogut llegir el fitxer"), path, 0,
                                    file.errorString());
    } catch (...) {
        failure = std::current_exception();
    }
    co_await clearPickerLeftovers();
    if (failure)
        std::rethrow_exception(failure);
    co_return bytes;
}

} // namespace brevalo
