#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

namespace brevalo {

// What is wrong with a term as the teacher typed it; only the first problem counts.
enum class TermValidationError { emptyName, nameTooLong, endBeforeStart };

inline constexpr int kTermNameMaxLength = 40;

// The name is looked at trimmed; a term of one day is valid.
std::optional<TermValidationError> validateTerm(const QString& name, const QString& startDay,
                                                const QString& endDay);

// The long label of the school year of `moment`: "2024-2025".
QString schoolYearLabel(const QDateTime& moment);

} // namespace brevalo
