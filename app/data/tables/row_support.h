/*
 * Converts values between C++, SQLite and display text, and applies those conversions to whole
 * rows and companions. The templates choose by type at compile time and reach the fields through
 * the visit function of the row or companion, while a running index finds the matching column
 * description, so the visiting order and the column order must agree. Reading starts from a
 * RowReader over a statement, which rowMap uses to fill a row; writing starts from rowColumns or
 * companionColumns, whose result the integrity check accepts. Unreadable data and refused writes
 * end in InvalidDataFailure.
 */
#pragma once

// Generic machinery behind the row values and companions that data/tables/*.h declare from one
// column list per table (see table_macros.h).

#include "base/app_error.h"
#include "data/tables/table_info.h"
#include "domain/enums.h"

#include <QDateTime>
#include <QHash>

#include <type_traits>

namespace brevalo {

// A row or JSON object that cannot be read, or a write refused by the integrity check.
class InvalidDataFailure : public Failure {
public:
    // typeName lets one C++ class report under several names, while a handler for
    // InvalidDataFailure still catches them all.
    explicit InvalidDataFailure(QString message, QString typeName = QStringLiteral("InvalidDataFailure"))
        : Failure(std::move(message)), m_typeName(std::move(typeName)) {}
    QString typeName() const override { return m_typeName; }

private:
    QString m_typeName;
};

// Rows read enumerations strictly: a stored name the enumeration lacks fails the read.
template <class E> E enumColumnValue(const QString& name) {
    if (const auto v = tryEnumFromName<E>(name))
        return *v;
    throw InvalidDataFailure(QStringLiteral("No enum value with that name"),
                             QStringLiteral("ArgumentFailure"));
}

// FieldType<qint64, NN> is a plain qint64 and FieldType<qint64, NUL> is std::optional<qint64>.
template <class T, bool Nullable> using FieldType = std::conditional_t<Nullable, std::optional<T>, T>;
inline constexpr bool NN = false; // not null
inline constexpr bool NUL = true; // nullable

// The general template has no Inner, so Inner may be named only in a branch where value is true.
template <class T> struct IsOptional : std::false_type {};
template <class T> struct IsOptional<std::optional<T>> : std::true_type { using Inner = T; };

// T must match exactly and without its optional: an int column does not count as qint64 and stops
// at the static_assert.
template <class T> constexpr ColumnType columnTypeOf() {
    if constexpr (std::is_same_v<T, bool>)
        return ColumnType::Bool;
    else if constexpr (std::is_same_v<T, qint64>)
        return ColumnType::Integer;
    else if constexpr (std::is_same_v<T, double>)
        return ColumnType::Real;
    else if constexpr (std::is_same_v<T, QString>)
        return ColumnType::Text;
    else if constexpr (std::is_same_v<T, QDateTime>)
        return ColumnType::DateTime;
    else if constexpr (std::is_same_v<T, QByteArray>)
        return ColumnType::Bytes;
    else {
        static_assert(std::is_enum_v<T>, "unsupported column type");
        return ColumnType::Enumeration;
    }
}

template <class T>
ColumnInfo makeColumn(const char* sqlName, const char* fieldName, bool nullable, const char* defaultSql,
                      ColumnExtra extra, ColumnLimit limit) {
    ColumnInfo c;
    c.sqlName = QString::fromLatin1(sqlName);
    c.fieldName = QString::fromLatin1(fieldName);
    c.type = columnTypeOf<T>();
    c.nullable = nullable;
    c.defaultSql = QString::fromUtf8(defaultSql);
    c.extra = std::move(extra);
    c.maxLength = limit.maxLength;
    c.minValue = limit.minValue;
    c.maxValue = limit.maxValue;
    c.minReal = limit.minReal;
    c.maxReal = limit.maxReal;
    c.realMinExclusive = limit.realMinExclusive;
    c.dayKey = limit.dayKey;
    if (limit.notBefore)
        c.notBefore = QString::fromLatin1(limit.notBefore);
    if constexpr (std::is_enum_v<T>) {
        for (auto v : enumValues<T>())
            c.enumNames << enumName(v);
        // Keeps the text before the first dot, so a form such as Kind.first gives Kind.
        c.enumTypeName = enumTextForm(T{}).section(QLatin1Char('.'), 0, 0);
    }
    return c;
}

// ---- single values ----------------------------------------------------------------------------

template <class T> SqlValue toSql(const T& v) {
    if constexpr (IsOptional<T>::value)
        return v ? toSql(*v) : SqlValue{};
    else if constexpr (std::is_same_v<T, bool>)
        return qint64(v ? 1 : 0);
    else if constexpr (std::is_same_v<T, QDateTime>)
        return qint64(v.toSecsSinceEpoch());
    else if constexpr (std::is_enum_v<T>)
        return enumName(v);
    else
        return v;
}

// Expects a column that is not null. readField and rowMap test isNull first, because SQLite's
// getters turn NULL into 0 or an empty value that could not be told from real data. Text and blobs
// are taken with their byte count, so zero bytes inside them survive.
template <class T> T fromColumn(const SQLite::Column& c) {
    if constexpr (std::is_same_v<T, bool>)
        return c.getInt64() != 0;
    else if constexpr (std::is_same_v<T, qint64>)
        return c.getInt64();
    else if constexpr (std::is_same_v<T, double>)
        return c.getDouble();
    else if constexpr (std::is_same_v<T, QString>)
        return QString::fromUtf8(c.getText(), c.getBytes());
    else if constexpr (std::is_same_v<T, QDateTime>)
        return QDateTime::fromSecsSinceEpoch(c.getInt64());
    else if constexpr (std::is_same_v<T, QByteArray>)
        return QByteArray(static_cast<const char*>(c.getBlob()), c.getBytes());
    else
        return enumColumnValue<T>(QString::fromUtf8(c.getText(), c.getBytes()));
}

// Doubles use 17 significant digits, enough to tell any two of them apart, so 0.1 shows as
// 0.10000000000000001.
template <class T> QString valueText(const T& v) {
    if constexpr (IsOptional<T>::value)
        return v ? valueText(*v) : QStringLiteral("null");
    else if constexpr (std::is_same_v<T, bool>)
        return v ? QStringLiteral("true") : QStringLiteral("false");
    else if constexpr (std::is_same_v<T, qint64>)
        return QString::number(v);
    else if constexpr (std::is_same_v<T, double>)
        return QString::number(v, 'g', 17);
    else if constexpr (std::is_same_v<T, QString>)
        return v;
    else if constexpr (std::is_same_v<T, QDateTime>)
        return v.toString(Qt::ISODateWithMs);
    else if constexpr (std::is_same_v<T, QByteArray>) {
        QStringList parts;
        for (char ch : v)
            parts << QString::number(static_cast<unsigned char>(ch));
        return QLatin1Char('[') + parts.join(QStringLiteral(", ")) + QLatin1Char(']');
    } else
        return enumTextForm(v);
}

// A present optional hashes its content with seed + 1 and an empty one hashes 0 with the seed
// itself, which keeps an empty optional apart from one that holds 0.
template <class T> size_t valueHash(const T& v, size_t seed) {
    if constexpr (IsOptional<T>::value)
        return v ? valueHash(*v, seed + 1) : qHash(0, seed);
    else if constexpr (std::is_enum_v<T>)
        return qHash(static_cast<int>(v), seed);
    else
        return qHash(v, seed);
}

// ---- reading a result row ---------------------------------------------------------------------

// The current row of a statement, its columns found by name.
class RowReader {
public:
    // The statement is held by reference and must outlive the reader.
    explicit RowReader(SQLite::Statement& st);
    SQLite::Statement& statement() const { return m_st; }
    // The column of that name; fails when the result has none.
    SQLite::Column column(const QString& name) const;
    // Where each column of `table` ("prefix.column" when a prefix is given) is in the result, -1
    // when absent. Looked up once per reader, not once per row.
    const QList<int>& positions(const TableInfo& table, const QString& prefix) const;
    [[noreturn]] static void throwMissingColumn(const QString& name);

private:
    SQLite::Statement& m_st;
    QHash<QString, int> m_index;
    // These three fields remember the latest positions call. They are mutable because positions is
    // const, and the table is compared by address, so a table description must stay in one place
    // while the reader is in use.
    mutable const TableInfo* m_positionsTable = nullptr;
    mutable QString m_positionsPrefix;
    mutable QList<int> m_positions;
};

[[noreturn]] void throwNullColumn(const QString& column);
[[noreturn]] void throwBadJson(const QString& field);

// Looks the column up by name on each call, which suits single values; rowMap goes by stored
// positions instead.
template <class T> T readField(const RowReader& r, const QString& name) {
    const SQLite::Column c = r.column(name);
    if constexpr (IsOptional<T>::value) {
        if (c.isNull())
            return std::nullopt;
        return fromColumn<typename IsOptional<T>::Inner>(c);
    } else {
        if (c.isNull())
            throwNullColumn(name);
        return fromColumn<T>(c);
    }
}

// ---- whole rows and companions ----------------------------------------------------------------

template <class R> QString rowText(const R& row) {
    const TableInfo& t = R::table();
    QStringList parts;
    int i = 0;
    R::visit(row, [&](const auto& v) {
        parts << t.columns.at(i++).fieldName + QStringLiteral(": ") + valueText(v);
    });
    return t.rowName + QLatin1Char('(') + parts.join(QStringLiteral(", ")) + QLatin1Char(')');
}

// Local times already made from seconds since the epoch. Every conversion to local time checks the
// time-zone file, which costs more than the rest of a row: bulk reads share one cache.
using LocalTimes = QHash<qint64, QDateTime>;

// With a cache, a time is looked up by its stored seconds and converted on a miss only, so two
// columns holding the same second share one entry. A null times pointer means no cache, and types
// other than QDateTime ignore it.
template <class T> T columnValue(const SQLite::Column& c, [[maybe_unused]] LocalTimes* times) {
    if constexpr (std::is_same_v<T, QDateTime>) {
        if (times) {
            const qint64 secs = c.getInt64();
            auto it = times->constFind(secs);
            if (it == times->cend())
                it = times->insert(secs, fromColumn<QDateTime>(c));
            return *it;
        }
    }
    return fromColumn<T>(c);
}

// Fills a row from the statement's current row. With a prefix such as "r", the column name is
// looked up as "r.name", so that rows of several tables can be read from one joined result.
template <class R>
R rowMap(const RowReader& reader, const QString& prefix = {}, LocalTimes* times = nullptr) {
    const TableInfo& t = R::table();
    const QList<int>& positions = reader.positions(t, prefix);
    R row;
    int i = 0;
    R::visit(row, [&](auto& v) {
        using T = std::decay_t<decltype(v)>;
        const int at = positions.at(i);
        // The name is built only when an error needs it. It reads i, which is why i moves on at
        // the end of the visitor and not before.
        auto name = [&] {
            const QString& col = t.columns.at(i).sqlName;
            return prefix.isEmpty() ? col : prefix + QLatin1Char('.') + col;
        };
        // An absent column is an error even when it is nullable; null is accepted only from a
        // column that is in the result.
        if (at < 0)
            RowReader::throwMissingColumn(name());
        const SQLite::Column c = reader.statement().getColumn(at);
        if constexpr (IsOptional<T>::value) {
            if (c.isNull())
                v = std::nullopt;
            else
                v = columnValue<typename IsOptional<T>::Inner>(c, times);
        } else {
            if (c.isNull())
                throwNullColumn(name());
            v = columnValue<T>(c, times);
        }
        ++i;
    });
    return row;
}

// As an insertable: every column, a null optional left out.
template <class R> ColumnValues rowColumns(const R& row) {
    const TableInfo& t = R::table();
    ColumnValues out;
    int i = 0;
    R::visit(row, [&](const auto& v) {
        // The index moves before the early return below; otherwise the fields after a null one
        // would be paired with the wrong columns.
        const QString& col = t.columns.at(i++).sqlName;
        if constexpr (IsOptional<std::decay_t<decltype(v)>>::value) {
            if (!v)
                return;
        }
        out.append({col, toSql(v)});
    });
    return out;
}

// Each field's hash becomes the seed of the next, so the order of the fields counts. From seed 0
// the first field is hashed with 0 * 31 + 7 = 7.
template <class R> size_t rowHash(const R& row, size_t seed) {
    R::visit(row, [&](const auto& v) { seed = valueHash(v, seed * 31 + 7); });
    return seed;
}

// A companion may visit one more value after its last column. An index past the columns therefore
// stands for the rowid.
template <class C> QString columnNameAt(int i) {
    const auto& cols = C::table().columns;
    return i < cols.size() ? cols.at(i).fieldName : QStringLiteral("rowid");
}

// A field that is not written shows as Value.absent(), one that is present and null as
// Value(null).
template <class C> QString companionText(const C& c) {
    QStringList parts;
    int i = 0;
    C::visit(c, [&](const auto& v) {
        parts << columnNameAt<C>(i++) + QStringLiteral(": ") +
                     (v ? QStringLiteral("Value(") + valueText(*v) + QLatin1Char(')')
                        : QStringLiteral("Value.absent()"));
    });
    return C::table().companionName + QLatin1Char('(') + parts.join(QStringLiteral(", ")) + QLatin1Char(')');
}

// Unlike rowColumns, this keeps a null that was set on purpose: the outer optional is present, the
// inner one is empty, and toSql turns it into an SQL null. Only absent fields are left out.
template <class C> ColumnValues companionColumns(const C& c) {
    const auto& cols = C::table().columns;
    ColumnValues out;
    int i = 0;
    C::visit(c, [&](const auto& v) {
        const QString col = i < cols.size() ? cols.at(i).sqlName : QStringLiteral("rowid");
        ++i;
        if (v)
            out.append({col, toSql(*v)});
    });
    return out;
}

// Present and absent fields use different seeds: from seed 2, a present field is hashed with 63
// and an absent one hashes 0 with 62.
template <class C> size_t companionHash(const C& c, size_t seed) {
    C::visit(c, [&](const auto& v) { seed = v ? valueHash(*v, seed * 31 + 1) : qHash(0, seed * 31); });
    return seed;
}

// A null optional field becomes absent; every other field present.
template <class T> Value<T> companionValueOf(const T& v) {
    if constexpr (IsOptional<T>::value) {
        // Without this test an empty optional would be wrapped as a present value holding null,
        // and companionColumns would then write that null.
        if (!v)
            return std::nullopt;
    }
    return v;
}

// ---- the integrity check ----------------------------------------------------------------------

struct IntegrityIssue {
    QString field;
    QString message;
    bool operator==(const IntegrityIssue&) const = default;
};

// The values are matched by SQL column name, while the issues carry the field name.
QList<IntegrityIssue> integrityIssues(const TableInfo& table, const ColumnValues& values, bool isInserting);
// Throws InvalidDataFailure with the refusal text when any column fails.
void validateIntegrity(const TableInfo& table, const ColumnValues& values, bool isInserting,
                       const QString& insertableText);

} // namespace brevalo
