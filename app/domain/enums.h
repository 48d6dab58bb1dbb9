#pragma once

#include "base/app_error.h"

#include <QString>

#include <array>
#include <optional>
#include <string_view>

namespace brevalo {

// Enumerations stored by name in text columns and settings. The declared order matters: the
// first member is the default where one is named.
enum class GradeScale { catalan, numeric };
enum class GradeStatus { normal, notSubmitted, exempt };
enum class ActivityType { numeric, rubric };
enum class CategoryKind { standard, dailyPoints };
enum class AttendanceStatus { present, absent, late };
enum class ThemePreference { system, light, dark };

template <typename E> struct StoredEnum;

#define BREVALO_STORED_ENUM(Type, ...)                                                                       \
    template <> struct StoredEnum<Type> {                                                                    \
        static constexpr std::string_view typeName = #Type;                                                  \
        static constexpr auto names = std::to_array<std::string_view>({__VA_ARGS__});                        \
    };

BREVALO_STORED_ENUM(GradeScale, "catalan", "numeric")
BREVALO_STORED_ENUM(GradeStatus, "normal", "notSubmitted", "exempt")
BREVALO_STORED_ENUM(ActivityType, "numeric", "rubric")
BREVALO_STORED_ENUM(CategoryKind, "standard", "dailyPoints")
BREVALO_STORED_ENUM(AttendanceStatus, "present", "absent", "late")
BREVALO_STORED_ENUM(ThemePreference, "system", "light", "dark")

#undef BREVALO_STORED_ENUM

// A stored text that names no member. Refused rather than guessed: a misread status or kind
// would silently change results.
class UnknownEnumName : public AppError {
public:
    UnknownEnumName(QString enumName, QString storedName);
    const QString& enumName() const { return m_enumName; }
    const QString& storedName() const { return m_storedName; }

private:
    QString m_enumName;
    QString m_storedName;
};

// Every member in declared order.
template <typename E> constexpr auto enumValues() {
    std::array<E, StoredEnum<E>::names.size()> values{};
    for (std::size_t i = 0; i < values.size(); ++i)
        values[i] = static_cast<E>(i);
    return values;
}

// The stored name, exactly as written (case included).
template <typename E> QString enumName(E value) {
    const auto name = StoredEnum<E>::names.at(static_cast<std::size_t>(value));
    return QString::fromLatin1(name.data(), qsizetype(name.size()));
}

// "GradeStatus.notSubmitted": the member's text form, used in the text form of rows.
template <typename E> QString enumTextForm(E value) {
    const auto type = StoredEnum<E>::typeName;
    return QString::fromLatin1(type.data(), qsizetype(type.size())) + u'.' + enumName(value);
}

// Case-sensitive; none for a text that names no member.
template <typename E> std::optional<E> tryEnumFromName(const QString& name) {
    const auto& names = StoredEnum<E>::names;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (QLatin1String(names[i].data(), qsizetype(names[i].size())) == name)
            return static_cast<E>(i);
    }
    return std::nullopt;
}

// Throws UnknownEnumName for a text that names no member.
template <typename E> E enumFromName(const QString& name) {
    if (const auto value = tryEnumFromName<E>(name))
        return *value;
    const auto type = StoredEnum<E>::typeName;
    throw UnknownEnumName(QString::fromLatin1(type.data(), qsizetype(type.size())), name);
}

} // namespace brevalo
