#pragma once

#include "domain/report/handover_report.h"

#include <QByteArray>
#include <QFuture>

namespace brevalo {

class AppLocalizations;

// The handover notes for the next teacher as an A4 PDF, pages numbered over the document.
QByteArray writeHandoverPdf(const HandoverReportData& report, const AppLocalizations& catalogue);
// The same on a worker thread. The catalogue must outlive the build.
QFuture<QByteArray> buildHandoverPdf(const HandoverReportData& report, const AppLocalizations& catalogue);

// "Informe per al professor nou - <group> - <school year>.pdf", made safe as a file name.
QString handoverFileNameFor(const QString& groupName, int schoolYear, const AppLocalizations& catalogue);

// A student's note as the table prints it: over 400 characters, the first 399 (never half a
// surrogate pair) without trailing white space, then "…".
QString handoverNoteCell(const QString& note);

} // namespace brevalo
