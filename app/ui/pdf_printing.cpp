/*
 * Prints a PDF held in memory by rendering each chosen page to an image and painting it on the
 * printer picked in a dialog. Cancelling the dialog gives false, while an unreadable document or a
 * printer that cannot start throws.
 */
#include "ui/pdf_printing.h"

#include "base/app_error.h"

#include <QBuffer>
#include <QPainter>
#include <QPdfDocument>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>

#include <algorithm>

namespace brevalo {

bool canPrintPdf() {
    return !QPrinterInfo::availablePrinterNames().isEmpty();
}

QCoro::Task<bool> printPdfDocument(QWidget* parent, QByteArray pdf, QString jobName) {
    // The document reads from this buffer while rendering, so the bytes and the buffer are
    // declared first and destroyed last.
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
    // For 12 pages, a range of 3 to 20 becomes 3 to 12, and the loop visits indexes 2 to 11.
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
        // begin already opened the first sheet.
        if (page > first - 1)
            printer.newPage();
        const QSizeF points = document.pagePointSize(page);
        // Points are 1/72 inch: 595 x 842 at 300 dpi gives 2479 x 3508 pixels.
        const QSize pixels = (points * dpi / 72.0).toSize();
        const QImage image = document.render(page, pixels);
        const QRect area = printer.pageLayout().paintRectPixels(printer.resolution());
        QSizeF target = QSizeF(pixels).scaled(QSizeF(area.size()), Qt::KeepAspectRatio);
        painter.drawImage(QRectF(QPointF(0, 0), target), image);
    }
    painter.end();
    co_return true;
}

} // namespace brevalo
