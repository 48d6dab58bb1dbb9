/*
 * Generates a row struct, a companion struct and a table description from one column list, so the
 * three cannot drift apart. A list macro applies its argument C to each column with the same seven
 * arguments, and each field macro here picks the ones it needs. The order of the list therefore
 * becomes the order of the struct members, of visit() and of the columns in TableInfo. The
 * declaring macros belong in a header and BREVALO_DEFINE_TABLE in one source file. CustomColumns
 * carries SQL terms instead of values and offers the same toColumns() and toString(), so write
 * helpers can take it in place of a companion's update part.
 */
#pragma once

// Each table is one column list, a macro of the form
//   #define COLS(C) C(type, fieldName, "sql_name", NN|NUL, "default SQL", extra, limit) ...
// (limit: a text's maximum length, 0 for none, or a ColumnLimit) from which the row value, its
// companion and the table description are generated.

#include "data/tables/row_support.h"

#include <initializer_list>

// The `{}` value-initialises the member, so a plain number starts at zero instead of holding an
// indeterminate value. The rows have no constructors and can be brace-initialised by position, so
// reordering a column list changes the meaning of such initialisers.
#define BREVALO_ROW_FIELD(T, m, sql, n, def, extra, len) ::brevalo::FieldType<T, n> m{};
// Two layers: the outer Value tells whether the column takes part in the write, the inner
// FieldType whether a nullable column holds null. Setting a column to null and leaving it
// untouched thus stay different.
#define BREVALO_COMPANION_FIELD(T, m, sql, n, def, extra, len)                                               \
    ::brevalo::Value<::brevalo::FieldType<T, n>> m{};
// Serves rows and companions alike, and relies on the parameter names `self` and `f` of visit().
// As Self is deduced, the same body passes const or mutable members.
#define BREVALO_VISIT_FIELD(T, m, sql, n, def, extra, len) f(self.m);
// Relies on the local names `c` and `row` in toCompanion(). A companion's extra `rowid` is not in
// the column list, so that function leaves it at its default.
#define BREVALO_TO_COMPANION_FIELD(T, m, sql, n, def, extra, len) c.m = ::brevalo::companionValueOf(row.m);
// The trailing comma is legal because the expansion stands inside braces in BREVALO_DEFINE_TABLE.
// The preprocessor splits arguments at commas inside braces but not inside parentheses:
// `ColumnLimit(1, 5)` stays one argument, while `ColumnLimit{1, 5}` would become two.
#define BREVALO_COLUMN_INFO(T, m, sql, n, def, extra, len)                                                   \
    ::brevalo::makeColumn<T>(sql, #m, n, def, extra, len),

// Pass this together with BREVALO_ROWID_VISIT, or BREVALO_NO_ROWID for both. With the field alone,
// the defaulted operator== would compare a `rowid` that visit() skips.
#define BREVALO_ROWID_FIELD ::brevalo::Value<qint64> rowid{};
// Expands after the column list, so `rowid` is visited last.
#define BREVALO_ROWID_VISIT f(self.rowid);
#define BREVALO_NO_ROWID

// The row value: one field per column, value equality, hash and text form (JSON forms: row_json.h).
#define BREVALO_DECLARE_ROW(Row, COLS)                                                                       \
    struct Row {                                                                                             \
        COLS(BREVALO_ROW_FIELD)                                                                              \
        static const ::brevalo::TableInfo& table();                                                          \
        template <class Self, class F> static void visit(Self& self, F&& f) { COLS(BREVALO_VISIT_FIELD) }    \
        bool operator==(const Row&) const = default;                                                         \
        QString toString() const { return ::brevalo::rowText(*this); }                                       \
        static Row map(const ::brevalo::RowReader& r, const QString& prefix = {}) {                          \
            return ::brevalo::rowMap<Row>(r, prefix);                                                        \
        }                                                                                                    \
        ::brevalo::ColumnValues toColumns() const { return ::brevalo::rowColumns(*this); }                   \
    };                                                                                                       \
    inline size_t qHash(const Row& row, size_t seed = 0) {                                                   \
        return ::brevalo::rowHash(row, seed);                                                                \
    }

// The companion: one optional value per column (plus `rowid` where the key is not one integer).
#define BREVALO_DECLARE_COMPANION(Companion, Row, COLS, ROWID_FIELD, ROWID_VISIT)                            \
    struct Companion {                                                                                       \
        COLS(BREVALO_COMPANION_FIELD)                                                                        \
        ROWID_FIELD                                                                                          \
        static const ::brevalo::TableInfo& table() { return Row::table(); }                                  \
        template <class Self, class F> static void visit(Self& self, F&& f) {                                \
            COLS(BREVALO_VISIT_FIELD)                                                                        \
            ROWID_VISIT                                                                                      \
        }                                                                                                    \
        bool operator==(const Companion&) const = default;                                                   \
        QString toString() const { return ::brevalo::companionText(*this); }                                 \
        ::brevalo::ColumnValues toColumns() const { return ::brevalo::companionColumns(*this); }             \
        /* Raw form: SQL terms instead of values, keyed by field name. */                                    \
        static ::brevalo::CustomColumns                                                                      \
        custom(std::initializer_list<std::pair<QString, ::brevalo::SqlTerm>> t) {                            \
            return ::brevalo::CustomColumns(Row::table(), t);                                                \
        }                                                                                                    \
    };                                                                                                       \
    inline size_t qHash(const Companion& c, size_t seed = 0) {                                               \
        return ::brevalo::companionHash(c, seed);                                                            \
    }                                                                                                        \
    inline Companion toCompanion(const Row& row) {                                                           \
        Companion c;                                                                                         \
        COLS(BREVALO_TO_COMPANION_FIELD)                                                                     \
        return c;                                                                                            \
    }

// The description is a function-local static: it is built once, at the first call, whatever the
// order in which source files are initialised, and its address stays fixed. TableSet, allTables()
// and CustomColumns rely on that when they take pointers to it. The generated function is not
// inline, so a second expansion for the same row breaks the link. Key lists with several names
// need parentheses around their commas, as in `QStringList({"a", "b"})`.
#define BREVALO_DEFINE_TABLE(Row, COLS, sqlName, className, companionName, primaryKey, uniqueKeys)           \
    const ::brevalo::TableInfo& Row::table() {                                                               \
        static const ::brevalo::TableInfo t = ::brevalo::makeTable(                                          \
            sqlName, className, #Row, companionName, {COLS(BREVALO_COLUMN_INFO)}, primaryKey, uniqueKeys);   \
        return t;                                                                                            \
    }

namespace brevalo {

// A companion in raw form: for the update part of an upsert and similar writes.
class CustomColumns {
public:
    // The table is needed because the terms are keyed by field name, while the statements built
    // from toColumns() quote SQL column names.
    CustomColumns(const TableInfo& table, std::initializer_list<std::pair<QString, SqlTerm>> terms);
    // A member rather than a static function as in rows and companions, because one class serves
    // all tables.
    const TableInfo& table() const { return *m_table; }
    ColumnValues toColumns() const { return m_columns; }
    // upsertInto() passes this text on with the update part, for the message of a refused write.
    QString toString() const;

private:
    // Not owned: the description must outlive this object, which the static behind Row::table()
    // does.
    const TableInfo* m_table;
    ColumnValues m_columns;
};

// `primaryKey` and `uniqueKeys` take SQL column names, not field names.
TableInfo makeTable(const char* sqlName, const char* className, const char* rowName,
                    const char* companionName, QList<ColumnInfo> columns, QStringList primaryKey,
                    QList<QStringList> uniqueKeys);

} // namespace brevalo
