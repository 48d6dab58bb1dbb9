/*
 * Turns attendance figures and day keys into short display texts, and picks which points of an
 * axis carry a label.
 */
#include "domain/report/report_labels.h"

#include "domain/days.h"

#include <QStringList>

#include <algorithm>

namespace brevalo {

std::optional<QString> absenceSplitText(const AppLocalizations& l10n, const AttendanceSummary& summary) {
    if (!summary.usesSessions || summary.absentDays <= 0)
        return std::nullopt;
    QStringList parts;
    // The half days are counted within absentDays, so 3 absent days with 1 half day read as 2 full
    // and 1 half.
    const int fullDays = summary.absentDays - summary.halfDays;
    if (fullDays > 0)
        parts << l10n.attendanceFullDayCount(fullDays);
    if (summary.halfDays > 0)
        parts << l10n.attendanceHalfDayCount(summary.halfDays);
    return parts.join(QStringLiteral(", "));
}

QString shortDayLabel(const QString& dayKey) {
    const QDate day = parseDayKeyDate(dayKey);
    return QStringLiteral("%1/%2").arg(day.day()).arg(day.month());
}

QList<int> evolutionLabelPositions(int count, int step) {
    QList<int> out;
    step = std::max(step, 1);
    // Ten points with step 4 give 0, 4, 8 and 9; a step of 0 was raised to 1, which keeps the
    // modulo defined.
    for (int i = 0; i < count; ++i)
        if (i % step == 0 || i == count - 1)
            out << i;
    return out;
}

} // namespace brevalo
