/*
 * Builds SQL from table descriptions, binds values to statements, finds result columns and checks
 * values before a write. makeTable fills a TableInfo, from which createSql and addColumnSql
 * assemble statements out of the columns' definitionSql. For reading, a RowReader indexes the
 * column names of a result once, and positions translates a table's columns into places in that
 * result. For writing, validateIntegrity gathers what integrityIssues finds and throws one failure
 * that lists it all.
 */
#include "data/tables/table_info.h"

#include "data/tables/table_macros.h"

#include <QDate>

namespace brevalo {

// Accepts a day as ten bytes, four digits for the year and two each for month and day, joined by
// hyphens. 2024-02-29 passes, 2023-02-29 fails in QDate::isValid and 0000-01-01 fails the test on
// the year.
bool isStoredDayKey(std::string_view bytes) {
    // The size is tested first, so that bytes 4 and 7 exist when they are read.
    if (bytes.size() != 10 || bytes[4] != '-' || bytes[7] != '-')
        return false;
    int parts[3] = {0, 0, 0};
    int part = 0;
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (i == 4 || i == 7) {
            ++part;
            continue;
        }
        if (bytes[i] < '0' || bytes[i] > '9')
            return false;
        // Adds one digit at a time: 2024 grows as 2, 20, 202, 2024. Four digits at most cannot
        // overflow an int.
        parts[part] = parts[part] * 10 + (bytes[i] - '0');
    }
    return parts[0] >= 1 && QDate::isValid(parts[0], parts[1], parts[2]);
}

// For a day key the exact form replaces the length limit. Other text is given as UTF-8 but
// measured in UTF-16 units, the unit QString::size also counts in.
bool ColumnInfo::textFits(std::string_view bytes) const {
    if (dayKey)
        return isStoredDayKey(bytes);
    return utf16LengthOfUtf8(bytes) <= storedTextLimit();
}

QString quoted(const QString& identifier) {
    return QLatin1Char('"') + identifier + QLatin1Char('"');
}

// The index counts from 1, as SQLite's parameters do. The bind call without a value binds NULL.
void bindValue(SQLite::Statement& st, int index, const SqlValue& value) {
    std::visit(
        [&](const auto& v) {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::monostate>)
                st.bind(index);
            else if constexpr (std::is_same_v<T, qint64>)
                st.bind(index, static_cast<int64_t>(v));
            else if constexpr (std::is_same_v<T, double>)
                st.bind(index, v);
            else if constexpr (std::is_same_v<T, QString>)
                st.bind(index, v.toStdString());
            else
                st.bind(index, v.constData(), static_cast<int>(v.size()));
        },
        value);
}

// The text is not exact: doubles get QString::number's default of six significant digits, so
// 0.1234567 shows as 0.123457, and blobs show their size alone.
QString sqlValueText(const SqlValue& value) {
    return std::visit(
        [](const auto& v) -> QString {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::monostate>)
                return QStringLiteral("null");
            else if constexpr (std::is_same_v<T, qint64> || std::is_same_v<T, double>)
                return QString::number(v);
            else if constexpr (std::is_same_v<T, QString>)
                return v;
            else
                return QStringLiteral("<%1 bytes>").arg(v.size());
        },
        value);
}

QString ColumnInfo::sqlType() const {
    switch (type) {
    case ColumnType::Real:
        return QStringLiteral("REAL");
    case ColumnType::Text:
    case ColumnType::Enumeration:
        return QStringLiteral("TEXT");
    case ColumnType::Bytes:
        return QStringLiteral("BLOB");
    // Booleans and times share INTEGER with whole numbers, since toSql turns all three into a
    // qint64.
    default:
        return QStringLiteral("INTEGER");
    }
}

static QString onDeleteSql(OnDelete action) {
    switch (action) {
    case OnDelete::Cascade:
        return QStringLiteral(" ON DELETE CASCADE");
    case OnDelete::SetNull:
        return QStringLiteral(" ON DELETE SET NULL");
    case OnDelete::Restrict:
        return QStringLiteral(" ON DELETE RESTRICT");
    // With no clause written, SQLite falls back to NO ACTION.
    case OnDelete::None:
        break;
    }
    return {};
}

QString ColumnInfo::constraintSql() const {
    QStringList parts;
    // SQLite takes AUTOINCREMENT only directly after PRIMARY KEY on the column itself, so this key
    // is written here and createSql leaves out its own key clause.
    if (extra.autoIncrementKey)
        parts << QStringLiteral("PRIMARY KEY AUTOINCREMENT");
    if (type == ColumnType::Bool)
        parts << QStringLiteral("CHECK (%1 IN (0, 1))").arg(quoted(sqlName));
    if (isForeignKey()) {
        // "groups" is a keyword of SQL and must stay quoted; the other parents stand bare.
        const QString parent =
            extra.references == QLatin1String("groups") ? quoted(extra.references) : extra.references;
        // The reference is to the parent's id column. A cascading reference to rubrics gives
        // REFERENCES rubrics (id) ON DELETE CASCADE; the action text brings its own leading space,
        // so having none leaves no gap.
        parts << QStringLiteral("REFERENCES %1 (id)%2").arg(parent, onDeleteSql(extra.onDelete));
    }
    return parts.join(QLatin1Char(' '));
}

// The weight of a rubric criterion, for example, becomes "weight" REAL NOT NULL DEFAULT 1.0.
QString ColumnInfo::definitionSql() const {
    QString s = quoted(sqlName) + QLatin1Char(' ') + sqlType() +
                (nullable ? QStringLiteral(" NULL") : QStringLiteral(" NOT NULL"));
    if (!defaultSql.isEmpty())
        s += QStringLiteral(" DEFAULT ") + defaultSql;
    const QString constraint = constraintSql();
    if (!constraint.isEmpty())
        s += QLatin1Char(' ') + constraint;
    return s;
}

// The pointer leads into columns, so it holds only while that list is unchanged. An unknown name
// gives null.
const ColumnInfo* TableInfo::column(const QString& name) const {
    for (const auto& c : columns)
        if (c.sqlName == name)
            return &c;
    return nullptr;
}

int TableInfo::columnIndex(const QString& name) const {
    for (int i = 0; i < columns.size(); ++i)
        if (columns[i].sqlName == name)
            return i;
    return -1;
}

// SQLite treats a single INTEGER primary key as another name for the rowid. The column type is
// compared, not sqlType, which is INTEGER for booleans and times as well.
bool TableInfo::isRowidAlias(const ColumnInfo& c) const {
    return primaryKey.size() == 1 && primaryKey.first() == c.sqlName && c.type == ColumnType::Integer;
}

// A column may be left out of an insert when SQLite can fill it by itself: with null, with the
// default or with a generated key.
bool TableInfo::requiredOnInsert(const ColumnInfo& c) const {
    return !c.nullable && c.defaultSql.isEmpty() && !c.extra.autoIncrementKey && !isRowidAlias(c);
}

// True when the rowid is a value of its own: settings has a text key and gives true, sync_control
// has its integer id and gives false.
bool TableInfo::hasRowidValue() const {
    for (const auto& c : columns)
        if (isRowidAlias(c))
            return false;
    return true;
}

static QString quotedList(const QStringList& names) {
    QStringList q;
    for (const auto& n : names)
        q << quoted(n);
    return q.join(QStringLiteral(", "));
}

QString TableInfo::createSql(const QStringList& leaveOut) const {
    QStringList defs;
    bool autoIncrement = false;
    for (const auto& c : columns) {
        // Tested before leaveOut, so an autoincrement key counts even when its column is left out.
        autoIncrement = autoIncrement || c.extra.autoIncrementKey;
        if (!leaveOut.contains(c.sqlName))
            defs << c.definitionSql();
    }
    QString keys;
    // An autoincrement column already carries PRIMARY KEY in its definition, and SQLite refuses a
    // table with two primary keys.
    if (!autoIncrement && !primaryKey.isEmpty())
        keys += QStringLiteral(", PRIMARY KEY (%1)").arg(quotedList(primaryKey));
    // The rubric assessments get UNIQUE ("activity_id", "student_id", "criterion_id").
    for (const auto& u : uniqueKeys)
        keys += QStringLiteral(", UNIQUE (%1)").arg(quotedList(u));
    // Passing the three texts in one call fills the places in a single pass, so a percent sign
    // inside a default is not taken for another place.
    return QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (%2%3);")
        .arg(quoted(sqlName), defs.join(QStringLiteral(", ")), keys);
}

QString TableInfo::addColumnSql(const QString& name) const {
    const ColumnInfo* c = column(name);
    // The name must belong to the table; the assertion checks this in debug builds only. SQLite
    // itself refuses to add a primary key column, or a NOT NULL column without a default.
    Q_ASSERT(c);
    return QStringLiteral("ALTER TABLE %1 ADD COLUMN %2;").arg(quoted(sqlName), c->definitionSql());
}

TableInfo makeTable(const char* sqlName, const char* className, const char* rowName,
                    const char* companionName, QList<ColumnInfo> columns, QStringList primaryKey,
                    QList<QStringList> uniqueKeys) {
    TableInfo t;
    t.sqlName = QString::fromLatin1(sqlName);
    t.className = QString::fromLatin1(className);
    t.rowName = QString::fromLatin1(rowName);
    t.companionName = QString::fromLatin1(companionName);
    t.columns = std::move(columns);
    t.primaryKey = std::move(primaryKey);
    // Reads t.columns because the parameter has been moved from. An autoincrement column becomes
    // the whole key, whatever primaryKey was passed.
    for (const auto& c : t.columns)
        if (c.extra.autoIncrementKey)
            t.primaryKey = QStringList{c.sqlName};
    t.uniqueKeys = std::move(uniqueKeys);
    return t;
}

// Terms are given by field name and stored by SQL name. The table is kept by pointer and must
// outlive this object.
CustomColumns::CustomColumns(const TableInfo& table, std::initializer_list<std::pair<QString, SqlTerm>> terms)
    : m_table(&table) {
    // Kept in column order, like every other insertable.
    for (const auto& c : table.columns)
        for (const auto& [field, term] : terms)
            if (field == c.fieldName)
                m_columns.append({c.sqlName, term});
    // A term that matches no field adds nothing, which leaves fewer columns than terms and trips
    // this assertion in debug builds.
    Q_ASSERT(m_columns.size() == static_cast<qsizetype>(terms.size()));
}

QString CustomColumns::toString() const {
    QStringList parts;
    // column cannot return null here, because the names were taken from this same table.
    for (const auto& v : m_columns)
        parts << m_table->column(v.column)->fieldName + QStringLiteral(": ") + std::get<SqlTerm>(v.value).sql;
    return m_table->companionName + QLatin1Char('(') + parts.join(QStringLiteral(", ")) + QLatin1Char(')');
}

// ---- reading ----------------------------------------------------------------------------------

RowReader::RowReader(SQLite::Statement& st) : m_st(st) {
    const int n = st.getColumnCount();
    // When a result repeats a name, the last column with it wins, since insert replaces the
    // earlier position.
    for (int i = 0; i < n; ++i)
        m_index.insert(QString::fromUtf8(st.getColumnName(i)), i);
}

SQLite::Column RowReader::column(const QString& name) const {
    const auto it = m_index.constFind(name);
    if (it == m_index.constEnd())
        throwMissingColumn(name);
    return m_st.getColumn(*it);
}

void RowReader::throwMissingColumn(const QString& name) {
    throw InvalidDataFailure(QStringLiteral("The result has no column %1").arg(name));
}

const QList<int>& RowReader::positions(const TableInfo& table, const QString& prefix) const {
    if (m_positionsTable == &table && m_positionsPrefix == prefix)
        return m_positions;
    // One list is kept, for the latest table and prefix. A reference returned earlier shows the
    // new positions once a call with another table or prefix has refilled it.
    m_positions.clear();
    for (const auto& c : table.columns)
        m_positions.append(
            m_index.value(prefix.isEmpty() ? c.sqlName : prefix + QLatin1Char('.') + c.sqlName, -1));
    m_positionsTable = &table;
    m_positionsPrefix = prefix;
    return m_positions;
}

void throwNullColumn(const QString& column) {
    throw InvalidDataFailure(QStringLiteral("Null value in the non-nullable column %1").arg(column));
}

void throwBadJson(const QString& field) {
    throw InvalidDataFailure(QStringLiteral("Missing or invalid value for the field %1").arg(field));
}

// ---- the integrity check ----------------------------------------------------------------------

QList<IntegrityIssue> integrityIssues(const TableInfo& table, const ColumnValues& values, bool isInserting) {
    // Issues follow the column order, with one at most for a column. Values whose name is no
    // column of the table, such as the rowid of a companion, are passed over.
    QList<IntegrityIssue> issues;
    for (const auto& c : table.columns) {
        // Enumerations are left to SQLite.
        if (c.type == ColumnType::Enumeration)
            continue;
        // The search does not stop at the first match, so the last value wins when a column is
        // given twice.
        const ColumnValue* given = nullptr;
        for (const auto& v : values)
            if (v.column == c.sqlName)
                given = &v;
        if (given) {
            // The value of an SQL term is unknown until SQLite evaluates it, so there is nothing
            // to check yet.
            if (given->isTerm())
                continue;
            const SqlValue& v = std::get<SqlValue>(given->value);
            if (std::holds_alternative<std::monostate>(v)) {
                if (!c.nullable)
                    issues.append(
                        {c.fieldName, QStringLiteral("This column is not nullable and doesn't have a "
                                                     "default value. Null fields thus can't be inserted.")});
            } else if (c.maxLength > 0) {
                // A length limit also forbids empty text. With a limit of 80, lengths 1 to 80
                // pass, while 0 and 81 are reported.
                if (const QString* text = std::get_if<QString>(&v)) {
                    if (text->size() < 1)
                        issues.append({c.fieldName, QStringLiteral("Must at least be 1 characters long.")});
                    else if (text->size() > c.maxLength)
                        issues.append(
                            {c.fieldName,
                             QStringLiteral("Must at most be %1 characters long.").arg(c.maxLength)});
                }
            }
        } else if (isInserting && table.requiredOnInsert(c)) {
            // Only an insert needs the column; an update that leaves it out keeps the stored
            // value.
            issues.append({c.fieldName, QStringLiteral("This value was required, but isn't present")});
        }
    }
    return issues;
}

void validateIntegrity(const TableInfo& table, const ColumnValues& values, bool isInserting,
                       const QString& insertableText) {
    const auto issues = integrityIssues(table, values, isInserting);
    if (issues.isEmpty())
        return;
    QString text =
        QStringLiteral("Sorry, ") + insertableText + QStringLiteral(" cannot be used for that because: \n");
    for (const auto& i : issues)
        text += QStringLiteral("• ") + i.field + QStringLiteral(": ") + i.message + QLatin1Char('\n');
    throw InvalidDataFailure(text);
}

} // namespace brevalo
