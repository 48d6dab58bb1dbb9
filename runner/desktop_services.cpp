/*
 * Answers requests for native services by passing them to toolkit dialogs, helper functions and
 * folder lookups, keeping no state of its own. Saving and opening share one path: a helper builds
 * the dialog at the start folder, then chosenFile runs it and disposes of it. The dialogs block in
 * their own event loop, so these coroutines finish without suspending. A cancelled choice comes
 * back as nullopt.
 */
#include "desktop_services.h"

#include "platform/app_paths.h"
#include "ui/file_dialogs.h"
#include "ui/pdf_printing.h"

#include "base/app_error.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QPointer>
#include <QStandardPaths>

namespace brevalo {

namespace {

QString startFolder() {
    return fileDialogStartFolder(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
}

// Runs the dialog; it may go with its parent while it is open.
std::optional<QString> chosenFile(QFileDialog* dialog) {
    // exec() keeps delivering events, so the parent may be destroyed meanwhile and take the dialog
    // with it. The guard then turns null, and the raw pointer must not be used after exec().
    QPointer<QFileDialog> guard(dialog);
    const bool accepted = dialog->exec() == QDialog::Accepted;
    if (!guard)
        return std::nullopt;
    // The selection is copied out before the dialog that holds it is deleted.
    const QStringList files = guard->selectedFiles();
    delete guard.data();
    if (!accepted || files.isEmpty() || files.constFirst().isEmpty())
        return std::nullopt;
    return files.constFirst();
}

} // namespace

QCoro::Task<std::optional<QString>> DesktopServices::chooseSaveFile(QWidget* parent, QString title,
                                                                    QString suggestedName) {
    co_return chosenFile(saveFileDialog(parent, title, startFolder(), suggestedName));
}

QCoro::Task<std::optional<QString>> DesktopServices::chooseOpenFile(QWidget* parent, QString title,
                                                                    QStringList filters) {
    co_return chosenFile(openFileDialog(parent, title, startFolder(), filters));
}

QCoro::Task<std::optional<QString>> DesktopServices::chooseFolder(QWidget* parent, QString title,
                                                                  QString start) {
    keepFileDialogSettingsPrivate();
    // This static call makes and destroys its own dialog, so chosenFile is not needed; cancelling
    // gives an empty path.
    const QString path = QFileDialog::getExistingDirectory(parent, title, start);
    keepFileDialogSettingsPrivate();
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
