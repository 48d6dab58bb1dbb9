#pragma once

// Small statement helpers shared by the gradebook repository's source files.

#include "data/db.h"
#include "data/tables/table_ops.h"

#include <QList>
#include <QSet>
#include <QStringList>

#include <algorithm>
#include <optional>

namespace brevalo::gradebook_detail {

// First column of the first row as an integer; none when there is no row or it is null.
inline std::optional<qint64> firstInteger(Db& db, const QString& sql, const QList<SqlValue>& binds) {
    auto st = db.prepare(sql);
    bindAll(st, binds);
    try {
        if (st.executeStep() && !st.getColumn(0).isNull())
            return st.getColumn(0).getInt64();
    } catch (const SQLite::Exception& e) {
        rethrowSqlite(e);
    }
    return std::nullopt;
}

// Pairs of integers from the first two columns of every row.
inline QList<std::pair<qint64, qint64>> integerPairs(Db& db, const QString& sql,
                                                     const QList<SqlValue>& binds) {
    auto st = db.prepare(sql);
    bindAll(st, binds);
    QList<std::pair<qint64, qint64>> out;
    try {
        while (st.executeStep())
            out.append({st.getColumn(0).getInt64(), st.getColumn(1).getInt64()});
    } catch (const SQLite::Exception& e) {
        rethrowSqlite(e);
    }
    return out;
}

inline QSet<qint64> integerSet(Db& db, const QString& sql, const QList<SqlValue>& binds) {
    auto st = db.prepare(sql);
    bindAll(st, binds);
    QSet<qint64> out;
    try {
        while (st.executeStep())
            out.insert(st.getColumn(0).getInt64());
    } catch (const SQLite::Exception& e) {
        rethrowSqlite(e);
    }
    return out;
}

// Many ids as one bound parameter: a JSON array, read in SQL with json_each.
inline QString idList(const QSet<qint64>& ids) {
    QList<qint64> sorted(ids.begin(), ids.end());
    std::sort(sorted.begin(), sorted.end());
    QStringList parts;
    parts.reserve(sorted.size());
    for (qint64 id : sorted)
        parts << QString::number(id);
    return QLatin1Char('[') + parts.join(QLatin1Char(',')) + QLatin1Char(']');
}

inline QSet<qint64> toSet(const QList<qint64>& ids) {
    return QSet<qint64>(ids.begin(), ids.end());
}

// Those of `ids` that still have a row in `table` (one of ours, never outside input).
inline QSet<qint64> existingIds(Db& db, const QString& table, const QSet<qint64>& ids) {
    if (ids.isEmpty())
        return {};
    return integerSet(
        db, QStringLiteral("SELECT id FROM %1 WHERE id IN (SELECT value FROM json_each(?))").arg(table),
        {idList(ids)});
}

} // namespace brevalo::gradebook_detail
