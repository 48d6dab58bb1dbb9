#pragma once

#include "data/tables/sql_value.h"

#include <QStringList>

#include <limits>
#include <string_view>

namespace brevalo {

enum class ColumnType { Integer, Real, Text, Bool, DateTime, Bytes, Enumeration };
enum class OnDelete { None, Cascade, SetNull, Restrict };

// Key and reference facts of a column beyond its type.
struct ColumnExtra {
    bool autoIncrementKey = false;
    QString references; // SQL name of the parent table
    OnDelete onDelete = OnDelete::None;
};
inline ColumnExtra plain() {
    return {};
}
inline ColumnExtra autoKey() {
    return {true, {}, OnDelete::None};
}
inline ColumnExtra ref(const char* table, OnDelete action) {
    return {false, QString::fromLatin1(table), action};
}

// The last moment a change stamp may name, 9999-12-31T23:59:59.999Z: beyond any clock, yet a stamp
// raised by one at every edit stays an integer for ever.
inline constexpr qint64 kLatestStamp = 253'402'300'799'999;
// The longest text a column without a limit of its own holds: more than any field lets a teacher
// type or paste, far less than a file could carry.
inline constexpr qsizetype kLongTextMaxLength = 1'048'576;

// What a column may hold beyond its type: the length of a text, the range of an integer or of a
// real, the form of a day.
struct ColumnLimit {
    int maxLength = 0; // texts only; 0: no limit of its own
    qint64 minValue = std::numeric_limits<qint64>::min();
    qint64 maxValue = std::numeric_limits<qint64>::max();
    // Reals: always finite; the lower end left out with `realMinExclusive`.
    double minReal = std::numeric_limits<double>::lowest();
    double maxReal = std::numeric_limits<double>::max();
    bool realMinExclusive = false;
    bool dayKey = false; // texts only: a day as "YYYY-MM-DD"
    // Day keys only: the SQL name of the row's day this one may not come before.
    const char* notBefore = nullptr;
    ColumnLimit(int length = 0) : maxLength(length) {}
    ColumnLimit(qint64 min, qint64 max) : minValue(min), maxValue(max) {}
};
// A colour as ARGB, what the colour choices store.
inline ColumnLimit argbColor() {
    return {0, 0xFFFF'FFFFLL};
}
// A change stamp in milliseconds.
inline ColumnLimit changeStamp() {
    return {std::numeric_limits<qint64>::min(), kLatestStamp};
}
// A real from `min` to `max`, both included.
inline ColumnLimit realRange(double min, double max) {
    ColumnLimit limit;
    limit.minReal = min;
    limit.maxReal = max;
    return limit;
}
// A real above `min`, at most `max`.
inline ColumnLimit realAbove(double min, double max) {
    ColumnLimit limit = realRange(min, max);
    limit.realMinExclusive = true;
    return limit;
}
// A day key, as the program writes one.
inline ColumnLimit dayKeyText() {
    ColumnLimit limit;
    limit.dayKey = true;
    return limit;
}
// A day key that may not come before the row's day in `column` (the end of a span).
inline ColumnLimit dayKeyNotBefore(const char* column) {
    ColumnLimit limit = dayKeyText();
    limit.notBefore = column;
    return limit;
}

// A day key as the program writes it: "YYYY-MM-DD", four-digit year from 0001, a real calendar day.
bool isStoredDayKey(std::string_view bytes);

struct ColumnInfo {
    QString sqlName;
    QString fieldName;
    ColumnType type = ColumnType::Integer;
    bool nullable = false;
    QString defaultSql; // empty: no default
    ColumnExtra extra;
    int maxLength = 0;                                    // texts only; 0: no limit
    qint64 minValue = std::numeric_limits<qint64>::min(); // integers only
    qint64 maxValue = std::numeric_limits<qint64>::max();
    double minReal = std::numeric_limits<double>::lowest(); // reals only
    double maxReal = std::numeric_limits<double>::max();
    bool realMinExclusive = false;
    bool dayKey = false; // texts only
    QString notBefore;   // day keys only: the SQL name of the row's day this one may not precede
    QStringList enumNames;
    QString enumTypeName;

    QString sqlType() const;
    // "quoted name" TYPE NULL|NOT NULL [DEFAULT x] [constraint]
    QString definitionSql() const;
    QString constraintSql() const;
    bool isForeignKey() const { return !extra.references.isEmpty(); }
    // What a row from outside (a backup, another device) may hold here: no more than the program's
    // own writes could have stored.
    qsizetype storedTextLimit() const { return maxLength > 0 ? maxLength : kLongTextMaxLength; }
    bool integerFits(qint64 v) const { return v >= minValue && v <= maxValue; }
    // Never a NaN nor an infinity.
    bool realFits(double v) const { return (realMinExclusive ? v > minReal : v >= minReal) && v <= maxReal; }
    // A text given as UTF-8.
    bool textFits(std::string_view bytes) const;
};

// UTF-16 units of a UTF-8 text, as QString counts them, without making the QString.
inline qsizetype utf16LengthOfUtf8(std::string_view bytes) {
    qsizetype units = 0;
    for (const char ch : bytes) {
        const auto b = static_cast<unsigned char>(ch);
        units += (b & 0xC0) != 0x80 ? 1 : 0;
        units += b >= 0xF0 ? 1 : 0; // four bytes make a surrogate pair
    }
    return units;
}

struct TableInfo {
    QString sqlName;
    QString className;
    QString rowName;
    QString companionName;
    QList<ColumnInfo> columns;
    QStringList primaryKey;        // SQL column names
    QList<QStringList> uniqueKeys; // SQL column names

    const ColumnInfo* column(const QString& sqlName) const;
    int columnIndex(const QString& sqlName) const;
    bool hasColumn(const QString& sqlName) const { return column(sqlName) != nullptr; }
    // The one INTEGER column of the primary key, when there is exactly one: SQLite's row id.
    bool isRowidAlias(const ColumnInfo& c) const;
    bool requiredOnInsert(const ColumnInfo& c) const;
    // A companion has an extra `rowid` unless the key is one integer column.
    bool hasRowidValue() const;

    QString createSql(const QStringList& leaveOut = {}) const;
    QString addColumnSql(const QString& column) const;
};

QString quoted(const QString& identifier);

// The 24 tables in creation order.
const QList<const TableInfo*>& allTables();
const TableInfo* tableByName(const QString& sqlName);

} // namespace brevalo
