#include "desktop_services.h"

#include "platform/app_paths.h"
#include "ui/pdf_printing.h"

#include "base/app_error.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QStandardPaths>

namespace brevalo {

QCoro::Task<std::optional<QString>> DesktopServices::chooseSaveFile(QWidget* parent, QString title,
                                                                    QString suggestedName) {
    const QString start =
        QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)).filePath(suggestedName);
    const QString path = QFileDialog::getSaveFileName(parent, title, start);
    co_return path.isEmpty() ? std::nullopt : std::optional<QString>(path);
}

QCoro::Task<std::optional<QString>> DesktopServices::chooseOpenFile(QWidget* parent, QString title,
                                                                    QStringList filters) {
    const QString path = QFileDialog::getOpenFileName(
        parent, title, QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation),
        filters.join(QStringLiteral(";;")));
    co_return path.isEmpty() ? std::nullopt : std::optional<QString>(path);
}

QCoro::Task<std::optional<QString>> DesktopServices::chooseFolder(QWidget* parent, QString title,
                                                                  QString start) {
    const QString path = QFileDialog::getExistingDirectory(parent, title, start);
    co_return path.isEmpty() ? std::nullopt : std::optional<QString>(path);
}

QCoro::Task<bool> DesktopServices::openUrl(QUrl url) {
    co_return QDesktopServices::openUrl(url);
}

bool DesktopServices::canPrint() {
    return canPrintPdf();
}

QCoro::Task<bool> DesktopServices::printPdf(QWidget* parent, QByteArray pdf, QString jobName) {
    return printPdfDocument(parent, std::move(pdf), std::move(jobName));
}

QString DesktopServices::appSupportDirectory() {
    return applicationSupportDirectory();
}

QString DesktopServices::temporaryDirectory() {
    return applicationTemporaryDirectory().value_or(QDir::tempPath());
}

} // namespace brevalo
