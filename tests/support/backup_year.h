/*
 * Fills a database from the top down: terms, a rubric and settings first, then for each group its
 * competencies, students, categories, activities and grades. Each insert returns its row id, and
 * later inserts use those ids as foreign keys, so parents have to be written before their
 * children. Which variant a row gets (a status, a missing score, a note) follows from its loop
 * index by remainders, so runs of the same size choose the same variants. The texts carry accents,
 * emoji, quotes, backslashes and line breaks, which a round trip has to bring back unchanged.
 */
#pragma once

// A school year of data in every table a backup carries, written with plain SQL: the fixture of
// the backup round trips and of the backup benchmark.

#include "data/db.h"
#include "data/tables/table_ops.h"
#include "jpeg_photo.h"

#include <QByteArray>
#include <QRandomGenerator>

namespace brevalo::test {

// The counts multiply: the defaults give 3 x 5 = 15 students with a photo each, and 3 x 5 x 4 = 60
// grades. A count of 0 just skips its loop.
struct YearSize {
    int groups = 3;
    int studentsPerGroup = 5;
    int activitiesPerGroup = 4;
    int photoBytes = 2000; // 0: no photos
};

// A real JPEG of about `size` bytes that do not compress, like a photo's.
inline QByteArray photoBytes(int size, quint32 seed) {
    return jpegPhoto(size, seed);
}

// Row ids are taken from the database rather than assumed, so references between the rows written
// here hold even when the tables already have rows.
inline void fillYear(Db& db, const YearSize& size) {
    // One transaction around the whole fill: outside one, SQLite commits each statement on its
    // own, which is very slow for thousands of rows.
    db.transaction([&] {
        StatementCache cache(db);
        // Runs one insert through the statement cache, so the SQL repeated in the loops is
        // prepared once. The binds must stand in the order of the question marks. The row id is
        // read right after the insert, before another insert on this connection replaces it.
        const auto run = [&](const char* sql, const QList<SqlValue>& binds) {
            SQLite::Statement& st = cache.get(QString::fromUtf8(sql));
            bindAll(st, binds);
            st.exec();
            return db.sql().getLastInsertRowid();
        };
        const qint64 term1 =
            run("INSERT INTO terms (name, start_day, end_day, sort_order) VALUES (?, ?, ?, ?)",
                {QStringLiteral("1r trim. 🍂"), QStringLiteral("2025-09-08"), QStringLiteral("2025-12-19"),
                 qint64(10)});
        const qint64 term2 =
            run("INSERT INTO terms (name, start_day, end_day, sort_order) VALUES (?, ?, ?, ?)",
                {QStringLiteral("2n trim."), QStringLiteral("2026-01-07"), QStringLiteral("2026-03-27"),
                 qint64(11)});
        // Quotes, a line break and a tab in one rubric: characters that a text format has to
        // escape.
        const qint64 rubric =
            run("INSERT INTO rubrics (name, description) VALUES (?, ?)",
                {QStringLiteral("Exposició \"oral\""), QStringLiteral("línia 1\nlínia 2\t·")});
        const qint64 level1 =
            run("INSERT INTO rubric_levels (rubric_id, name, score, sort_order) VALUES (?, ?, ?, ?)",
                {rubric, QStringLiteral("Excel·lent"), 10.0, qint64(0)});
        const qint64 level2 =
            run("INSERT INTO rubric_levels (rubric_id, name, score, sort_order) VALUES (?, ?, ?, ?)",
                {rubric, QStringLiteral("Assolit"), 6.5, qint64(1)});
        const qint64 criterion =
            run("INSERT INTO rubric_criteria (rubric_id, name, description, weight) VALUES (?, ?, ?, ?)",
                {rubric, QStringLiteral("Claredat"), QString(), 2.0});
        run("INSERT INTO settings (key, value) VALUES (?, ?)",
            {QStringLiteral("teacherName"), QStringLiteral("Núria 👩‍🏫 Puig")});
        run("INSERT INTO settings (key, value) VALUES (?, ?)",
            {QStringLiteral("gradeScale"), QStringLiteral("numeric")});
        run("INSERT INTO settings (key, value) VALUES (?, ?)",
            {QStringLiteral("handoverNotes.1.2025"), QStringLiteral("Notes del fitxer")});
        // Runs on across groups and is raised before each photo, so the first photo gets 8 and no
        // two photos share a seed.
        quint32 seed = 7;
        for (int g = 0; g < size.groups; ++g) {
            // The letter wraps after 26 groups, while the number goes on: group 0 is "1r ESO A",
            // group 26 is "27r ESO A". One group in seven is archived, the first at index 6, so
            // the default three groups have none.
            const qint64 group =
                run("INSERT INTO \"groups\" (name, subject, color, archived, sort_order) VALUES "
                    "(?, ?, ?, ?, ?)",
                    {QStringLiteral("%1r ESO %2").arg(g + 1).arg(QChar(u'A' + g % 26)),
                     QStringLiteral("Matemàtiques"), qint64(0xFF3949AB), qint64(g % 7 == 6), qint64(g)});
            const qint64 competency = run("INSERT INTO competencies (group_id, code, description, "
                                          "sort_order, origin) VALUES (?, ?, ?, ?, ?)",
                                          {group, QStringLiteral("CE1"), QStringLiteral("Resoldre problemes"),
                                           qint64(0), QStringLiteral("Matemàtiques · 1r cicle")});
            const qint64 evaluation =
                run("INSERT INTO evaluation_criteria (competency_id, code, description) "
                    "VALUES (?, ?, ?)",
                    {competency, QStringLiteral("1.1"), QStringLiteral("Interpreta")});
            QList<qint64> students;
            for (int s = 0; s < size.studentsPerGroup; ++s) {
                // The first student has an emoji in the name. Notes ending in a backslash go to
                // students 0, 3, 6 and so on, and a support plan to 0, 5, 10 and so on; the others
                // get an empty note and no plan.
                const qint64 student =
                    run("INSERT INTO students (group_id, first_name, last_name, notes, sort_order, "
                        "support_plan) VALUES "
                        "(?, ?, ?, ?, ?, ?)",
                        {group, s == 0 ? QStringLiteral("Joan 😀") : QStringLiteral("Alumne %1").arg(s + 1),
                         QStringLiteral("Cognom-%1").arg(g),
                         s % 3 == 0 ? QStringLiteral("Diu \"hola\"\\") : QString(), qint64(s),
                         qint64(s % 5 == 0)});
                students << student;
                if (size.photoBytes > 0)
                    run("INSERT INTO student_photos (student_id, bytes, updated_at) VALUES (?, ?, ?)",
                        {student, photoBytes(size.photoBytes, ++seed), qint64(1760000000 + s)});
                // One competency per group belongs to a single student, beside the group's shared
                // one, so both a set and an unset student_id are present.
                if (s == 0)
                    run("INSERT INTO competencies (group_id, code, description, sort_order, student_id) "
                        "VALUES "
                        "(?, ?, ?, ?, ?)",
                        {group, QStringLiteral("PI%1").arg(g), QStringLiteral("Pla individual"), qint64(1),
                         student});
                run("INSERT INTO student_comments (student_id, term_id, body) VALUES (?, ?, ?)",
                    {student, term1, QStringLiteral("Bon trimestre ✨")});
                // The remainder keeps the day to one digit, as the "2025-10-0%1" pattern needs:
                // student 8 gets the 9th and student 9 starts again at the 1st. Odd students are
                // absent and justified, even ones late and not justified.
                run("INSERT INTO attendance_records (student_id, group_id, day, session, status, justified, "
                    "note) "
                    "VALUES (?, ?, ?, ?, ?, ?, ?)",
                    {student, group, QStringLiteral("2025-10-0%1").arg(s % 9 + 1), qint64(0),
                     QString::fromLatin1(s % 2 ? "absent" : "late"), qint64(s % 2), QString()});
                // Odd students get a point of -1 with a null reason, even ones +2 with reason id
                // 1, so negative values and empty references are both covered.
                run("INSERT INTO point_events (student_id, group_id, reason_id, label, value, day) VALUES "
                    "(?, ?, ?, ?, ?, ?)",
                    {student, group, s % 2 ? SqlValue() : SqlValue(qint64(1)), QStringLiteral("Participa 🙋"),
                     qint64(s % 2 ? -1 : 2), QStringLiteral("2025-10-15")});
            }
            const qint64 standard =
                run("INSERT INTO categories (group_id, term_id, name, weight, kind, sort_order) "
                    "VALUES (?, ?, ?, ?, ?, ?)",
                    {group, term1, QStringLiteral("Exàmens"), 60.0, QStringLiteral("standard"), qint64(0)});
            // Only this category fills points_base and point_value; the standard one above leaves
            // them out. It sits in the second term and gets no activities below.
            run("INSERT INTO categories (group_id, term_id, name, weight, kind, points_base, point_value, "
                "sort_order) "
                "VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
                {group, term2, QStringLiteral("Punts"), 10.0, QStringLiteral("dailyPoints"), 5.0, 0.25,
                 qint64(1)});
            for (int a = 0; a < size.activitiesPerGroup; ++a) {
                const bool rubricActivity = a == 0;
                // Activity 0 is graded by rubric and the others by number, with a null rubric_id.
                // Activities 1, 5, 9 and so on weigh 1.5 instead of 1.
                const qint64 activity = run(
                    "INSERT INTO activities (category_id, name, day, max_score, "
                    "weight, type, rubric_id, description, "
                    "sort_order) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
                    {standard, QStringLiteral("Activitat %1").arg(a + 1), QStringLiteral("2025-10-20"), 10.0,
                     a % 4 == 1 ? 1.5 : 1.0, QString::fromLatin1(rubricActivity ? "rubric" : "numeric"),
                     rubricActivity ? SqlValue(rubric) : SqlValue(), QString(), qint64(a)});
                // Only the first two activities are linked to a competency and a criterion, so
                // activities without links occur as well.
                if (a < 2) {
                    run("INSERT INTO activity_competencies (activity_id, competency_id) VALUES (?, ?)",
                        {activity, competency});
                    run("INSERT INTO activity_evaluation_criteria (activity_id, criterion_id) VALUES (?, ?)",
                        {activity, evaluation});
                }
                if (rubricActivity)
                    run("INSERT INTO rubric_criterion_links (activity_id, rubric_criterion_id, criterion_id) "
                        "VALUES "
                        "(?, ?, ?)",
                        {activity, criterion, evaluation});
                for (int s = 0; s < students.size(); ++s) {
                    // Mixes activity and student into one number, so that neighbouring grades
                    // differ. Activity 1, student 2 gives k = 33 and a score of 33 / 4 = 8.25.
                    const int k = a * 31 + s;
                    const bool missing = k % 17 == 3;
                    // Scores run from 0 to 10 in quarter steps, as k % 41 is at most 40. At the
                    // default size k = 3 is not submitted and has a null score, while k = 97 is
                    // exempt yet keeps its score of 15 / 4 = 3.75. When both remainders match,
                    // exempt wins and the score is null.
                    run("INSERT INTO grades (activity_id, student_id, score, status, comment) VALUES (?, ?, "
                        "?, ?, ?)",
                        {activity, students[s], missing ? SqlValue() : SqlValue(double(k % 41) / 4.0),
                         QString::fromLatin1(k % 23 == 5 ? "exempt" : (missing ? "notSubmitted" : "normal")),
                         k % 13 == 0 ? QStringLiteral("Molt bé 👍") : QString()});
                    if (rubricActivity) {
                        // Odd students get the first level, 10 points, and even ones the second,
                        // 6.5.
                        run("INSERT INTO rubric_assessments (activity_id, student_id, criterion_id, "
                            "level_id) VALUES "
                            "(?, ?, ?, ?)",
                            {activity, students[s], criterion, s % 2 ? level1 : level2});
                        if (s == 0)
                            run("INSERT INTO activity_student_competencies (activity_id, student_id, "
                                "competency_id) "
                                "VALUES (?, ?, ?)",
                                {activity, students[s], competency});
                    }
                }
            }
        }
    });
}

} // namespace brevalo::test
