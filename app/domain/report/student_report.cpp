/*
 * Helpers for the plain report records: a joined name, a count looked up by level, and an average.
 */
#include "domain/report/student_report.h"

namespace brevalo {

QString StudentReportData::fullName() const {
    const QString first = firstName.trimmed();
    const QString last = lastName.trimmed();
    return last.isEmpty() ? first : first + QLatin1Char(' ') + last;
}

int GroupSummary::countOf(QualitativeLevel level) const {
    // The first matching entry wins; a level without an entry counts as 0.
    for (const auto& [l, n] : levelCounts)
        if (l == level)
            return n;
    return 0;
}

std::optional<double> plainMean(const QList<double>& values) {
    // An empty list would otherwise divide 0.0 by 0 and give NaN.
    if (values.isEmpty())
        return std::nullopt;
    double sum = 0;
    for (double v : values)
        sum += v;
    return sum / values.size();
}

QList<QualitativeLevel> levelsForScale(GradeScale scale) {
    return scaleLevels(scale);
}

} // namespace brevalo
