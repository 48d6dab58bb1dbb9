#pragma once

#include "domain/report/student_report.h"

#include <QByteArray>
#include <QFuture>
#include <QList>

#include <functional>

namespace brevalo {

class AppLocalizations;

// The student report as an A4 PDF: one or more pages per student, one student after another.
// When the document cannot be written (a photo the writer cannot take), it is written again
// without photos; a failure of that second attempt, or of a document without photos, is thrown.
QByteArray writeReportsPdf(const QList<StudentReportData>& reports, const AppLocalizations& catalogue);

// The same on a worker thread. The catalogue must outlive the build.
QFuture<QByteArray> buildReportsPdf(const QList<StudentReportData>& reports,
                                    const AppLocalizations& catalogue);
QFuture<QByteArray> buildStudentReportPdf(const StudentReportData& report, const AppLocalizations& catalogue);

// Runs `attempt`; when it fails and some report has a photo, runs it once more on copies of the
// reports without photos. Failures of a document without photos pass on.
using ReportsAttempt = std::function<QByteArray(const QList<StudentReportData>&)>;
QByteArray withoutPhotosOnFailure(const QList<StudentReportData>& reports, const ReportsAttempt& attempt);

// The activity rows the report prints: all but those without a mark ("—") and without a score.
QList<ReportActivityRow> pdfActivityRows(const StudentReportData& report);

// The texts of one report that decide its fonts.
QStringList studentReportTexts(const StudentReportData& report);

} // namespace brevalo
