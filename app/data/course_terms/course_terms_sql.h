#pragma once

// Small statement helpers of the course-terms code.

#include "data/db.h"
#include "data/tables/table_ops.h"
#include "data/tables/tables.h"

#include <QList>
#include <QSet>
#include <QString>

#include <algorithm>

namespace brevalo::course_terms_detail {

// Runs a query and calls fn with each row.
template <class F> void forEachRow(Db& db, const QString& sql, const QList<SqlValue>& binds, F&& fn) {
    auto st = db.prepare(sql);
    bindAll(st, binds);
    try {
        while (st.executeStep())
            fn(st);
    } catch (const SQLite::Exception& e) {
        rethrowSqlite(e);
    }
}

inline QString textOf(const SQLite::Column& column) {
    return QString::fromUtf8(column.getText(), column.getBytes());
}

// Many ids as one bound parameter, read in SQL with json_each.
inline QString jsonIdList(const QList<qint64>& ids) {
    QStringList parts;
    for (qint64 id : ids)
        parts << QString::number(id);
    return QLatin1Char('[') + parts.join(QLatin1Char(',')) + QLatin1Char(']');
}

// The terms from the earliest start; terms that start on the same day keep their order.
inline QList<Term> byStartDay(QList<Term> terms) {
    std::stable_sort(terms.begin(), terms.end(),
                     [](const Term& a, const Term& b) { return a.startDay < b.startDay; });
    return terms;
}

} // namespace brevalo::course_terms_detail
