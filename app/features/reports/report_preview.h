#pragma once

// The preview of a PDF document before it leaves the app, with the toolkit's PDF viewer and
// printing.

#include <QByteArray>
#include <QCoroTask>
#include <QString>

#include <functional>

class QWidget;

namespace brevalo {

// Makes the bytes of a PDF document; it may fail. The page keeps it alive until it has answered.
using PdfBuilder = std::function<QCoro::Task<QByteArray>()>;

// Pushes the preview page (without a route) on the router that shows `context`; completes when
// the page has closed.
QCoro::Task<void> openReportPreview(QWidget* context, PdfBuilder builder, QString fileName, QString title);

} // namespace brevalo
