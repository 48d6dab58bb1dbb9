#include "features/reports/share_file.h"

#include "ui/share_files.h"

#include <QWidget>

#include <optional>

namespace brevalo {

QCoro::Task<void> shareFileBytes(QWidget* context, QByteArray bytes, QString fileName, QString mediaType,
                                 QString subject) {
    // The box of the view that asked, in global coordinates, once it has been laid out.
    std::optional<QString> origin;
    if (context && context->isVisible() && !context->size().isEmpty()) {
        const QPoint topLeft = context->mapToGlobal(QPoint(0, 0));
        origin = QStringLiteral("%1,%2,%3,%4")
                     .arg(topLeft.x())
                     .arg(topLeft.y())
                     .arg(context->width())
                     .arg(context->height());
    }
    // Made before the co_await: this compiler destroys temporaries of a co_await expression twice.
    auto saving = shareBytesAsFile(std::move(bytes), std::move(fileName), std::move(mediaType), subject,
                                   subject, origin, context);
    co_await saving;
}

} // namespace brevalo
