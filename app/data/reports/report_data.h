#pragma once

#include "data/repositories/term_results.h"
#include "data/tables/tables.h"
#include "domain/report/report_labels.h"
#include "domain/report/student_report.h"
#include "l10n/app_localizations.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace brevalo {

// Term id -> (student id -> final score, none without evidence), in the order given.
using TermFinals = IdMap<ScoreMap>;

// None when the results hold no term data for the student.
std::optional<StudentReportData> assembleStudentReport(const QString& comment, const QString& generatedDay,
                                                       const AppLocalizations& l10n,
                                                       const std::optional<QByteArray>& photo,
                                                       const QList<PointEvent>& groupPointEvents,
                                                       const GroupTermResults& results, qint64 studentId);

QList<EvolutionPoint> studentEvolution(const GroupTermResults& results, qint64 studentId);

// Grouped by trimmed label and sign; positive groups first, then by count and folded label.
QList<ReportPointRow> summarizePointEvents(const QList<PointEvent>& events);

// "NP", "Exempt", "7,5/10" for a rubric, "7,25/10" for a numeric mark (the raw score), or "—".
QString activityScoreLabel(const Activity& activity, const std::optional<Grade>& grade,
                           const AppLocalizations& l10n, const std::optional<RubricResult>& rubricResult);

// A later results of the same term replaces an earlier one.
TermFinals termFinalsOf(const QList<GroupTermResults>& results);
std::optional<double> courseTermScore(const StudentTermData& data);
// The course score with the given term taken from its live score instead of the stored finals.
std::optional<double> courseScoreWithLive(const TermFinals& finals, std::optional<double> liveScore,
                                          qint64 termId, qint64 studentId);

// Records that are not "present", dated in the term, in the order given.
QList<AttendanceRecord> termIncidents(const QList<AttendanceRecord>& records, const Term& term);
QList<PointEvent> termPointEvents(const QList<PointEvent>& events, const Term& term);

GroupSummary summarizeGroup(const GroupTermResults& results);

} // namespace brevalo
