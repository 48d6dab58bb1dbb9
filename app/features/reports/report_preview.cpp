#include "features/reports/report_preview.h"

#include "platform/late_module.h"

namespace brevalo {

QCoro::Task<void> openReportPreview(QWidget* context, PdfBuilder builder, QString fileName, QString title) {
    using Open = QCoro::Task<void> (*)(QWidget*, PdfBuilder, QString, QString);
    return lateFunction<Open>("openReportPreview")(context, std::move(builder), std::move(fileName),
                                                   std::move(title));
}

} // namespace brevalo
