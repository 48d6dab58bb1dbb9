#include "desktop_services.h"

#include "platform/app_paths.h"

#include "base/app_error.h"

#include <QBuffer>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QPainter>
#include <QPdfDocument>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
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
    return !QPrinterInfo::availablePrinterNames().isEmpty();
}

QCoro::Task<bool> DesktopServices::printPdf(QWidget* parent, QByteArray pdf, QString jobName) {
    QBuffer buffer(&pdf);
    buffer.open(QIODevice::ReadOnly);
    QPdfDocument document;
    document.load(&buffer);
    if (document.status() != QPdfDocument::Status::Ready)
        throw FormatFailure(QStringLiteral("El PDF no es pot llegir"));
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(jobName);
    printer.setPageSize(QPageSize(QPageSize::A4));
    printer.setFromTo(1, document.pageCount());
    QPrintDialog dialog(&printer, parent);
    dialog.setMinMax(1, document.pageCount());
    if (dialog.exec() != QDialog::Accepted)
        co_return false;
    int first = 1;
    int last = document.pageCount();
    if (printer.printRange() == QPrinter::PageRange) {
        first = std::max(1, printer.fromPage());
        last = std::min(last, printer.toPage());
    }
    QPainter painter;
    if (!painter.begin(&printer))
        throw NativeChannelFailure(QStringLiteral("print"), QStringLiteral("No s'ha pogut imprimir"));
    // Each A4 page fills the printable area, keeping its proportions, whatever paper was chosen;
    // rendered at no more than 300 dpi to keep memory in bounds.
    const double dpi = std::min(300, printer.resolution());
    for (int page = first - 1; page < last; ++page) {
        if (page > first - 1)
            printer.newPage();
        const QSizeF points = document.pagePointSize(page);
        const QSize pixels = (points * dpi / 72.0).toSize();
        const QImage image = document.render(page, pixels);
        const QRect area = printer.pageLayout().paintRectPixels(printer.resolution());
        QSizeF target = QSizeF(pixels).scaled(QSizeF(area.size()), Qt::KeepAspectRatio);
        painter.drawImage(QRectF(QPointF(0, 0), target), image);
    }
    painter.end();
    co_return true;
}

QString DesktopServices::appSupportDirectory() {
    return applicationSupportDirectory();
}

QString DesktopServices::temporaryDirectory() {
    return applicationTemporaryDirectory().value_or(QDir::tempPath());
}

} // namespace brevalo
