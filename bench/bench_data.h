/*
 * Builds SQLite databases of invented school data and hands out the folder that holds them. An
 * existing database is reused as it is; a new one is filled under a temporary name and gets its
 * final name when it is complete. Marks, attendance and points are worked out from loop counters
 * instead of random numbers, so runs within a school year measure the same data. The schema has to
 * be open before the filling starts, because the terms are read from it.
 */
#pragma once

// Data folders for the benchmarks: N groups of 30 students with a school year of marks,
// attendance and points, made once per machine and kept in the temporary folder.

#include "data/db.h"
#include "data/schema/schema.h"
#include "domain/days.h"
#include "domain/school_year.h"

#include <QDir>
#include <QFile>
#include <QList>
#include <QStandardPaths>
#include <QString>

namespace brevalo::bench {

inline qint64 insertRow(Db& d, const char* sql, std::initializer_list<qint64> ints,
                        const QString& text = {}) {
    // Numbers take the first placeholders and the text the one after them, so the SQL must name
    // its text column last. A null text binds nothing, while an empty one is still bound. The
    // statement is prepared anew on each call, which is fine for groups, blocks and activities;
    // the tables with many rows keep theirs in seedYear().
    auto st = d.prepare(QString::fromLatin1(sql));
    int i = 1;
    for (qint64 v : ints)
        st.bind(i++, static_cast<int64_t>(v));
    if (!text.isNull())
        st.bind(i, text.toStdString());
    st.exec();
    // The id belongs to the connection's latest insert, so it has to be read before another row
    // goes in.
    return d.sql().getLastInsertRowid();
}

// The weekdays of the current school year's teaching months.
inline QStringList schoolDays(int schoolYear) {
    QStringList days;
    // Both ends count, from 8 September to 20 June, Monday (1) to Friday (5). Holidays are not
    // left out, which gives 204 or 205 days.
    for (QDate d(schoolYear, 9, 8); d <= QDate(schoolYear + 1, 6, 20); d = d.addDays(1))
        if (d.dayOfWeek() <= 5)
            days << dayKey(d);
    return days;
}

// Fills an open database: per group 30 students, 60 activities over the three default terms with
// a score for every student (1 800 grades), attendance for every school day (one list) and 200
// point events.
inline void seedYear(Db& d, int groups) {
    const int year = schoolYearOf(QDate::currentDate());
    const QStringList days = schoolDays(year);
    // One transaction for everything: on its own, each of the many thousand inserts would be a
    // commit with its own wait for the disk.
    d.transaction([&] {
        // Each term found gets 4 blocks of 5 activities, so three terms make 60 activities;
        // without terms there would be no grades at all.
        QList<qint64> terms;
        auto t = d.prepare(QStringLiteral("SELECT id FROM terms ORDER BY sort_order"));
        while (t.executeStep())
            terms << t.getColumn(0).getInt64();
        auto student = d.prepare(QStringLiteral(
            "INSERT INTO students (group_id, first_name, last_name, sort_order) VALUES (?, ?, ?, ?)"));
        auto grade =
            d.prepare(QStringLiteral("INSERT INTO grades (activity_id, student_id, score) VALUES (?, ?, ?)"));
        auto attendance = d.prepare(QStringLiteral(
            "INSERT INTO attendance_records (student_id, group_id, day, status) VALUES (?, ?, ?, ?)"));
        auto point = d.prepare(QStringLiteral("INSERT INTO point_events (student_id, group_id, label, value, "
                                              "day) VALUES (?, ?, 'Participa', ?, ?)"));
        for (int g = 0; g < groups; ++g) {
            // The number changes with each group and the letter after every four: group 0 is "1r
            // A", group 5 is "2r B". Names repeat from group 104 on.
            const qint64 group =
                insertRow(d, "INSERT INTO \"groups\" (sort_order, name) VALUES (?, ?)", {g},
                          QStringLiteral("%1r %2").arg(1 + g % 4).arg(QChar(u'A' + g / 4 % 26)));
            QList<qint64> students;
            for (int s = 0; s < 30; ++s) {
                // SQLite refuses new values for a statement that has run and was not reset, so
                // each reuse starts with a reset.
                student.reset();
                student.bind(1, static_cast<int64_t>(group));
                student.bind(2, QStringLiteral("Nom %1").arg(s).toStdString());
                // Nine surnames for 30 students, so that several share one: students 0, 9, 18 and
                // 27 are all "Cognom 0".
                student.bind(3, QStringLiteral("Cognom %1").arg(s % 9).toStdString());
                student.bind(4, s);
                student.exec();
                students << d.sql().getLastInsertRowid();
            }
            for (int term = 0; term < terms.size(); ++term) {
                for (int b = 0; b < 4; ++b) {
                    const qint64 block = insertRow(d,
                                                   "INSERT INTO categories (group_id, term_id, name, weight, "
                                                   "sort_order) VALUES (?, ?, 'Bloc', 25, ?)",
                                                   {group, terms[term], b});
                    for (int a = 0; a < 5; ++a) {
                        // A term's activities fall on successive school days from the start of its
                        // third of the year. With 204 days, term 1, block 2, activity 3 gives 68 +
                        // 10 + 3, day 81. The remainder keeps the index inside the list if there
                        // are more than three terms.
                        const QString day = days[(term * days.size() / 3 + b * 5 + a) % days.size()];
                        const qint64 activity =
                            insertRow(d,
                                      "INSERT INTO activities (category_id, max_score, sort_order, name, "
                                      "day) VALUES (?, 10, ?, 'Activitat', ?)",
                                      {block, a}, day);
                        for (int s = 0; s < students.size(); ++s) {
                            grade.reset();
                            grade.bind(1, static_cast<int64_t>(activity));
                            grade.bind(2, static_cast<int64_t>(students[s]));
                            // Whole scores from 0 to 10, within the activity's maximum: student 7
                            // in block 3, activity 4 gets 14 % 11 = 3.
                            grade.bind(3, double((s + a + b) % 11));
                            grade.exec();
                        }
                    }
                }
            }
            for (int i = 0; i < days.size(); ++i)
                for (int s = 0; s < students.size(); ++s) {
                    attendance.reset();
                    attendance.bind(1, static_cast<int64_t>(students[s]));
                    attendance.bind(2, static_cast<int64_t>(group));
                    attendance.bind(3, days[i].toStdString());
                    // About one record in 17 is an absence, spread over students and days: student
                    // 3 is absent on day 14.
                    attendance.bind(4, (s + i) % 17 == 0 ? "absent" : "present");
                    attendance.exec();
                }
            // Every fourth event takes a point away, so 50 are negative and 150 positive. The
            // first 20 students get seven events each, the other ten get six.
            for (int p = 0; p < 200; ++p) {
                point.reset();
                point.bind(1, static_cast<int64_t>(students[p % 30]));
                point.bind(2, static_cast<int64_t>(group));
                point.bind(3, p % 4 == 0 ? -1 : 1);
                point.bind(4, days[(p * 7) % days.size()].toStdString());
                point.exec();
            }
        }
    });
}

// A data folder (what XDG_DATA_HOME points at) holding "Brevalo/notara.sqlite" with `groups`
// groups; made on first use. 0 groups: an empty folder.
inline QString dataFolder(int groups) {
    // The school year is part of the path because the dates depend on it: a new year builds new
    // data. A finished file isn't compared with the code, so changed seeding shows only under
    // another folder name or after the old folder is deleted.
    const QString root =
        QDir::tempPath() +
        QStringLiteral("/brevalo-bench-data-v1-%1/%2").arg(schoolYearOf(QDate::currentDate())).arg(groups);
    const QString file = root + QStringLiteral("/Brevalo/notara.sqlite");
    if (groups == 0) {
        QDir().mkpath(root);
        return root;
    }
    if (QFile::exists(file))
        return root;
    // Reaching this point with a folder in place means an earlier run stopped halfway; its remains
    // are cleared first.
    QDir(root).removeRecursively();
    QDir().mkpath(root + QStringLiteral("/Brevalo"));
    const QString partial = file + QStringLiteral(".part");
    {
        // The inner block closes the database before the rename. In WAL mode SQLite keeps side
        // files named after the database file, and closing the last connection folds them back in.
        Db d(partial);
        openSchema(d);
        seedYear(d, groups);
        d.exec(QStringLiteral("PRAGMA journal_mode = WAL")); // as the app leaves it
    }
    QFile::rename(partial, file);
    return root;
}

} // namespace brevalo::bench
