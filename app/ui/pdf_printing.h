#pragma once

// Printing a PDF document through the system's print dialog, with the toolkit's PDF renderer and
// printing support.

#include <QByteArray>
#include <QString>

#include <qcoro/qcorotask.h>

class QWidget;

namespace brevalo {

bool canPrintPdf();
// False when the teacher cancelled the dialog; throws when the document or the printer fails.
QCoro::Task<bool> printPdfDocument(QWidget* parent, QByteArray pdf, QString jobName);

} // namespace brevalo
