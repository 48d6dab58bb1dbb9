/*
 * Validates a term's name and day range, and writes a school year with both years in full.
 */
#include "domain/terms_rules.h"

#include "domain/school_year.h"

namespace brevalo {

std::optional<TermValidationError> validateTerm(const QString& name, const QString& startDay,
                                                const QString& endDay) {
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty())
        return TermValidationError::emptyName;
    if (trimmed.size() > kTermNameMaxLength)
        return TermValidationError::nameTooLong;
    // Day keys sort as text in calendar order.
    if (endDay < startDay)
        return TermValidationError::endBeforeStart;
    return std::nullopt;
}

QString schoolYearLabel(const QDateTime& moment) {
    // An invalid moment makes schoolYearOf throw.
    const int year = schoolYearOf(moment);
    return QStringLiteral("%1-%2").arg(year).arg(year + 1);
}

} // namespace brevalo
