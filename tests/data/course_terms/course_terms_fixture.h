/*
 * Gives each course-terms test its own database with an empty terms table, helpers that insert one
 * row and return its id, and helpers that read rows back as short strings. Rows are built from the
 * top down: groups and terms first, then blocks and students, then the activities, points,
 * attendance and comments that hang on them, each taking the ids returned before. All helpers work
 * through s, so tests can mix them freely with their own SQL on the same connection.
 */
#pragma once

#include "data/course_terms/course_template.h"
#include "data/schema_test_support.h"
#include "data/sync/change_tracking.h"
#include "data/tables/table_ops.h"

#include <gtest/gtest.h>

#include <optional>

namespace brevalo::test {

using schema_test::column;
using schema_test::integer;
using schema_test::SchemaFile;
using schema_test::text;

// A real database file with the schema and no terms, and short ways to write the rows the
// course-terms code reads.
struct CourseTermsTest : ::testing::Test {
    SchemaFile file;
    // A reference into file, which must stay declared above it: members are initialised in the
    // order of their declaration.
    Db& s = file.db;

    // Tombstones have to be avoided here because they can change the stamps startCourse writes and
    // give restoreDroppedCourseTerms something to restore.
    void SetUp() override {
        // The seeded terms go without tombstones, as if they had never been there.
        withSyncApplying(s, [&] { s.exec("DELETE FROM terms"); });
    }

    // The creation date matters: points from before it do not count when the school year of a
    // group's data is decided. The default of 2020 is early enough for most tests. Pass a uid when
    // the test expects a signature such as move:g1:t1.
    qint64 group(const QString& name = QStringLiteral("1r A"), const QDate& created = QDate(2020, 9, 1),
                 std::optional<QString> uid = std::nullopt, bool archived = false) {
        GroupsCompanion g;
        g.name = name;
        g.createdAt = QDateTime(created, QTime(12, 0));
        g.archived = archived;
        if (uid)
            g.uid = std::optional<QString>(*uid);
        return insertInto(s, g);
    }
    // With the default sort order 0 for several terms, terms() lists them by start day.
    qint64 term(const QString& name, const QString& start, const QString& end,
                std::optional<QString> uid = std::nullopt, qint64 sortOrder = 0) {
        TermsCompanion t;
        t.name = name;
        t.startDay = start;
        t.endDay = end;
        t.sortOrder = sortOrder;
        if (uid)
            t.uid = std::optional<QString>(*uid);
        return insertInto(s, t);
    }
    // A block is a row of categories and ties one group to one term. Moving a block means changing
    // its term_id, which termOfBlock reads.
    qint64 block(qint64 groupId, qint64 termId, const QString& name = QStringLiteral("Exàmens"),
                 CategoryKind kind = CategoryKind::standard, std::optional<QString> uid = std::nullopt) {
        CategoriesCompanion c;
        c.groupId = groupId;
        c.termId = termId;
        c.name = name;
        c.weight = 40.0;
        c.kind = kind;
        if (uid)
            c.uid = std::optional<QString>(*uid);
        return insertInto(s, c);
    }
    // The day is stored as given and is not checked against the term of the block, so a test can
    // plant data in the wrong school year.
    qint64 activity(qint64 blockId, const QString& day) {
        ActivitiesCompanion a;
        a.categoryId = blockId;
        a.name = QStringLiteral("Prova");
        a.day = day;
        a.type = ActivityType::numeric;
        return insertInto(s, a);
    }
    qint64 student(qint64 groupId, const QString& name = QStringLiteral("Anna")) {
        StudentsCompanion st;
        st.groupId = groupId;
        st.firstName = name;
        return insertInto(s, st);
    }
    // Points and attendance hold a group, a student and a day but no term, so only the day relates
    // them to one.
    qint64 pointEvent(qint64 groupId, qint64 studentId, const QString& day) {
        PointEventsCompanion p;
        p.groupId = groupId;
        p.studentId = studentId;
        p.label = QStringLiteral("Participa");
        p.value = 1;
        p.day = day;
        return insertInto(s, p);
    }
    qint64 attendance(qint64 groupId, qint64 studentId, const QString& day, qint64 session = 0) {
        AttendanceRecordsCompanion a;
        a.groupId = groupId;
        a.studentId = studentId;
        a.day = day;
        a.session = session;
        a.status = AttendanceStatus::absent;
        return insertInto(s, a);
    }
    // A comment belongs to a student and a term, not to a block, so it has to be moved separately
    // when blocks change term.
    qint64 comment(qint64 studentId, qint64 termId, const QString& body) {
        StudentCommentsCompanion c;
        c.studentId = studentId;
        c.termId = termId;
        c.body = body;
        return insertInto(s, c);
    }

    // "start..end" of a term, "" when it is gone.
    QString datesOf(qint64 termId) {
        return text(
            s, QStringLiteral("SELECT start_day || '..' || end_day FROM terms WHERE id = %1").arg(termId));
    }
    // Tells whether a block was moved, put back or left alone.
    qint64 termOfBlock(qint64 blockId) {
        return integer(s, QStringLiteral("SELECT term_id FROM categories WHERE id = %1").arg(blockId));
    }
    // "student:term:body" of every comment, by id.
    QStringList comments() {
        return column(s,
                      "SELECT student_id || ':' || term_id || ':' || body FROM student_comments ORDER BY id");
    }
    // "name start..end uid" of every term, by sort order then start day.
    QStringList terms() {
        QStringList out;
        // Reads through loadCourseTerms rather than SQL, so the order is the one the program
        // itself uses. A term without a uid shows "-".
        for (const Term& t : loadCourseTerms(s))
            out << QStringLiteral("%1 %2..%3 %4").arg(t.name, t.startDay, t.endDay, t.uid.value_or("-"));
        return out;
    }
};

} // namespace brevalo::test
