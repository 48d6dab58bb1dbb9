/*
 * Sets up gradebook tests: a fixture opens a database with the schema, and its helpers add groups,
 * terms, students, rubrics, blocks and activities with default values and return the new row's id.
 * Ids flow from one helper to the next, so a group and a term come before a block, and a block
 * before an activity. A write log, made on the same connection, listens through temporary
 * triggers, and a test reads it back after the statements it wants to observe.
 */
#pragma once

#include "data/repositories/gradebook_repository.h"
#include "data/schema_test_support.h"
#include "data/tables/table_ops.h"
#include "support/seed.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

namespace brevalo::test {

using schema_test::column;
using schema_test::integer;
using schema_test::SchemaDb;
using schema_test::text;

// Records the rows that statements insert or delete in one table, and the rows whose named
// columns they update (so that change stamps written by triggers do not count).
class WriteLog {
public:
    // Rows written before the log is made are not seen. The objects are named after the table, as
    // log_grades with its trigger log_grades_i, so the names of a second log for the same table on
    // one connection would clash. The names in updateColumns go into UPDATE OF, which fires
    // whenever a statement sets one of those columns, even to the value it already had.
    WriteLog(Db& db, const QString& table, const QString& updateColumns = {})
        : m_db(db), m_log("log_" + table) {
        m_db.exec(QStringLiteral("CREATE TEMP TABLE %1 (n INTEGER PRIMARY KEY, op TEXT, row_id INTEGER)")
                      .arg(m_log));
        const QString body = QStringLiteral("BEGIN INSERT INTO %1 (op, row_id) VALUES ('%2', %3.rowid); END");
        m_db.exec(QStringLiteral("CREATE TEMP TRIGGER %1_i AFTER INSERT ON main.%2 ").arg(m_log, table) +
                  body.arg(m_log, "insert", "NEW"));
        m_db.exec(QStringLiteral("CREATE TEMP TRIGGER %1_d AFTER DELETE ON main.%2 ").arg(m_log, table) +
                  body.arg(m_log, "delete", "OLD"));
        if (!updateColumns.isEmpty())
            m_db.exec(QStringLiteral("CREATE TEMP TRIGGER %1_u AFTER UPDATE OF %2 ON main.%3 ")
                          .arg(m_log, updateColumns, table) +
                      body.arg(m_log, "update", "NEW"));
    }
    // "insert 3", "delete 4", "update 5", in the order written; the log starts again empty.
    QStringList take() {
        const QStringList out =
            column(m_db, QStringLiteral("SELECT op || ' ' || row_id FROM %1 ORDER BY n").arg(m_log));
        m_db.exec(QStringLiteral("DELETE FROM %1").arg(m_log));
        return out;
    }

private:
    Db& m_db;
    QString m_log;
};

// A real database file with the schema, and a few rows to hang gradebook data from.
struct GradebookTest : ::testing::Test {
    SchemaDb file;
    // Bound to the database inside file, so file has to be declared first.
    Db& s = *file;

    // Counts from the opening of the connection and includes rows written by triggers, so compare
    // a value from before with one from after; a WriteLog on this connection adds its own rows to
    // it.
    qint64 totalChanges() { return sqlite3_total_changes64(s.handle()); }

    qint64 addGroup(const QString& name = QStringLiteral("1r A")) { return seed::group(s, name); }
    qint64 addTerm(const QString& name = QStringLiteral("T"),
                   const QString& start = QStringLiteral("2030-09-01"),
                   const QString& end = QStringLiteral("2030-12-23")) {
        return seed::term(s, name, start, end);
    }
    qint64 addStudent(qint64 groupId, const QString& firstName = QStringLiteral("Anna")) {
        return seed::student(s, groupId, firstName);
    }
    qint64 addRubric() {
        RubricsCompanion r;
        r.name = QStringLiteral("Rúbrica");
        return insertInto(s, r);
    }
    qint64 addRubricCriterion(qint64 rubricId) {
        RubricCriteriaCompanion c;
        c.rubricId = rubricId;
        c.name = QStringLiteral("Criteri");
        return insertInto(s, c);
    }
    qint64 block(qint64 groupId, qint64 termId, const QString& name = QStringLiteral("Exàmens"),
                 CategoryKind kind = CategoryKind::standard) {
        return GradebookRepository::addCategory(s, groupId, termId, name, 50, kind);
    }
    qint64 activity(qint64 categoryId, const QString& name = QStringLiteral("Prova")) {
        return GradebookRepository::addActivity(s, categoryId, name, QStringLiteral("2030-10-01"), 10, 1,
                                                ActivityType::numeric, std::nullopt, QString());
    }
    qint64 sortOrderOf(const QString& table, qint64 id) {
        return integer(s, QStringLiteral("SELECT sort_order FROM %1 WHERE id = %2").arg(table).arg(id));
    }
};

} // namespace brevalo::test
