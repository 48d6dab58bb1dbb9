/*
 * Forwards the request to the preview screen class, so callers need only the coroutine and no
 * viewer types.
 */
#include "features/reports/report_preview.h"

#include "features/reports/report_preview_screen.h"

namespace brevalo {

QCoro::Task<void> openReportPreview(QWidget* context, PdfBuilder builder, QString fileName, QString title) {
    return ReportPreviewScreen::open(context, std::move(builder), std::move(fileName), std::move(title));
}

} // namespace brevalo
