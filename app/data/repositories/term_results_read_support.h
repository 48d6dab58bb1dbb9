#pragma once

// What the reads of one pair and the bulk read of many share: statements over the row types and
// the tables linked to activities.

#include "data/repositories/term_results_input.h"
#include "data/tables/row_cursor.h"
#include "data/tables/table_ops.h"

namespace brevalo::term_reads {

using Times = LocalTimes;

// Calls fn(row) for each row of SELECT * FROM the row's table, then `tail`.
template <class R, class F>
void forEachRow(Db& db, Times& times, const QString& tail, const QList<SqlValue>& binds, F fn) {
    RowCursor rows(db, QStringLiteral("SELECT * FROM %1 %2").arg(quoted(R::table().sqlName), tail), binds);
    const QList<int> positions = rows.positions(R::table());
    while (rows.next())
        fn(cursorRow<R>(rows, positions, &times));
}

template <class R>
QList<R> readRows(Db& db, Times& times, const QString& tail, const QList<SqlValue>& binds = {}) {
    QList<R> out;
    forEachRow<R>(db, times, tail, binds, [&out](R&& row) { out.append(std::move(row)); });
    return out;
}

// Calls fn(statement) for each row of a query.
template <class F> void eachRow(Db& db, const QString& sql, const QList<SqlValue>& binds, F fn) {
    RowCursor rows(db, sql, binds);
    while (rows.next())
        fn(std::as_const(rows));
}

// The four settings the results read.
AppSettings readResultSettings(Db& db);

// Rubrics by id, with their levels and criteria in the order the results use them.
void readRubrics(Db& db, const QString& where, const QList<SqlValue>& binds,
                 QHash<qint64, RubricInput>& rubrics);

// A table linked to activities, read as (activity id, other columns…): one statement serves a
// single pair, narrowed by a WHERE, and the bulk read, which gives each row to its activity's pair.
struct LinkTable {
    const char* columnsAndTable; // after "SELECT activity_id, "
    void (*add)(TermResultsInput&, qint64 activityId, const RowCursor&);
};

inline qint64 idAt(const RowCursor& st, int column) {
    return st.integer(column);
}

extern const LinkTable kAssessments, kActivityCompetencies, kActivityCriteria, kRubricLinks,
    kStudentCompetencies;

// Adds each row of the link table to inputOf(activity id), when it names one.
template <class InputOf>
void readLinks(Db& db, const LinkTable& link, const QString& where, const QList<SqlValue>& binds,
               InputOf inputOf) {
    eachRow(db, QStringLiteral("SELECT activity_id, %1 %2").arg(QLatin1String(link.columnsAndTable), where),
            binds, [&](const RowCursor& st) {
                const qint64 activity = idAt(st, 0);
                if (TermResultsInput* in = inputOf(activity))
                    link.add(*in, activity, st);
            });
}

} // namespace brevalo::term_reads
