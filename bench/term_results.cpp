// Results of a large group in a term: one load and computation, and the time from one grade write
// to the recomputed live results.
#include "bench_wait.h"
#include "data/app_database.h"
#include "data/repositories/term_results_service.h"
#include "data/schema/schema.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace brevalo;
using bench::await;
using bench::waitUntil;

namespace {

// The type held by each QVariant picks the SQLite type. Whatever is neither a double nor a string
// goes through toLongLong, so an empty QVariant is stored as 0 and not as NULL.
qint64 insert(Db& d, const QString& sql, const QList<QVariant>& values) {
    auto st = d.prepare(sql);
    for (int i = 0; i < values.size(); ++i) {
        const QVariant& v = values[i];
        // A double stays a double even when it is whole, as the score 10.0 is. The std::string
        // made for a text value is gone at the end of its statement, which works because this
        // `bind` copies the text; SQLiteCpp's bindNoCopy would not.
        if (v.typeId() == QMetaType::Double)
            st.bind(i + 1, v.toDouble());
        else if (v.typeId() == QMetaType::QString)
            st.bind(i + 1, v.toString().toStdString());
        else
            st.bind(i + 1, static_cast<int64_t>(v.toLongLong()));
    }
    st.exec();
    return d.sql().getLastInsertRowid();
}

// What the benchmarks need to find again: the group and term to load, and the one grade that the
// write benchmarks update. Zero means not set yet, as SQLite numbers these rows from 1.
struct Ids {
    qint64 group = 0, term = 0, activity = 0, student = 0;
};

// 35 students, 8 blocks, 60 activities (a quarter of them rubrics), 6 competencies with 12
// criteria, 2 000 point events and 6 000 attendance rows in the term.
Ids seed(Db& d) {
    // Close to 12 000 inserts go into one transaction; a commit for each would make the set-up far
    // slower.
    return d.transaction([&] {
        Ids ids;
        ids.group = insert(d, "INSERT INTO \"groups\" (name) VALUES ('1r A')", {});
        ids.term = insert(
            d, "INSERT INTO terms (name, start_day, end_day) VALUES ('T', '2030-09-01', '2030-12-31')", {});
        QList<qint64> students;
        // i % 7 gives seven surnames shared by five students each, so surnames alone do not tell
        // students apart.
        for (int i = 0; i < 35; ++i)
            students << insert(
                d, "INSERT INTO students (group_id, first_name, last_name) VALUES (?, ?, ?)",
                {ids.group, QStringLiteral("Nom %1").arg(i), QStringLiteral("Cognom %1").arg(i % 7)});
        QList<qint64> competencies, criteria;
        // `criteria` is one flat list, two entries to a competency: criterion j of competency i is
        // at index 2 * i + j, so code 3.2 is at index 5.
        for (int i = 0; i < 6; ++i) {
            competencies << insert(d,
                                   "INSERT INTO competencies (group_id, code, sort_order) VALUES (?, ?, ?)",
                                   {ids.group, QStringLiteral("CE%1").arg(i + 1), i});
            for (int j = 0; j < 2; ++j)
                criteria << insert(d, "INSERT INTO evaluation_criteria (competency_id, code) VALUES (?, ?)",
                                   {competencies.last(), QStringLiteral("%1.%2").arg(i + 1).arg(j + 1)});
        }
        QList<qint64> rubrics;
        // Levels and criteria are kept by rubric id, because an assessment must point at rows of
        // the rubric its own activity uses.
        QHash<qint64, QList<qint64>> levels, rubricCriteria;
        for (int r = 0; r < 3; ++r) {
            const qint64 id = insert(d, "INSERT INTO rubrics (name) VALUES ('R')", {});
            rubrics << id;
            for (int l = 0; l < 4; ++l)
                levels[id] << insert(d,
                                     "INSERT INTO rubric_levels (rubric_id, name, score) VALUES (?, 'N', ?)",
                                     {id, 2.5 * (l + 1)});
            for (int c = 0; c < 4; ++c)
                rubricCriteria[id] << insert(
                    d, "INSERT INTO rubric_criteria (rubric_id, name, weight) VALUES (?, 'C', ?)",
                    {id, 1.0 + c});
        }
        QList<qint64> blocks;
        // Eight blocks of weight 12.5 add up to 100.
        for (int b = 0; b < 8; ++b)
            blocks << insert(d,
                             "INSERT INTO categories (group_id, term_id, name, weight, sort_order) VALUES "
                             "(?, ?, 'B', ?, ?)",
                             {ids.group, ids.term, 12.5, b});
        for (int a = 0; a < 60; ++a) {
            // Activities 3, 7, 11 and so on up to 59 are the rubric ones, 15 in all. Since blocks
            // are given by a % 8, they all fall in blocks 3 and 7, and the other six blocks hold
            // just scored activities.
            const bool rubric = a % 4 == 3;
            const QString day =
                QStringLiteral("2030-%1-%2").arg(9 + a % 4).arg(1 + a % 28, 2, 10, QLatin1Char('0'));
            // Worked out for every activity but used by the rubric ones. Activities 3, 7 and 11
            // get rubrics 0, 1 and 2, so the three rubrics serve five activities each.
            const qint64 rubricId = rubrics[a % 3];
            const qint64 act = rubric ? insert(d,
                                               "INSERT INTO activities (category_id, name, day, type, "
                                               "rubric_id, sort_order) VALUES (?, 'A', ?, 'rubric', ?, ?)",
                                               {blocks[a % 8], day, rubricId, a})
                                      : insert(d,
                                               "INSERT INTO activities (category_id, name, day, max_score, "
                                               "sort_order) VALUES (?, 'A', ?, 10, ?)",
                                               {blocks[a % 8], day, a});
            // One competency and one criterion per activity, given in turn: ten activities for
            // each of the 6 competencies and five for each of the 12 criteria.
            insert(d, "INSERT INTO activity_competencies (activity_id, competency_id) VALUES (?, ?)",
                   {act, competencies[a % 6]});
            insert(d, "INSERT INTO activity_evaluation_criteria (activity_id, criterion_id) VALUES (?, ?)",
                   {act, criteria[a % 12]});
            // A rubric activity adds four assessments a student, 2 100 rows over its 15
            // activities; a scored one adds one grade, 1 575 rows over the other 45.
            for (int s = 0; s < students.size(); ++s) {
                if (rubric) {
                    // (s + c) % 4 gives each student every level once, on a criterion that shifts
                    // from one student to the next.
                    for (int c = 0; c < 4; ++c)
                        insert(
                            d,
                            "INSERT INTO rubric_assessments (activity_id, student_id, criterion_id, "
                            "level_id) VALUES (?, ?, ?, ?)",
                            {act, students[s], rubricCriteria[rubricId][c], levels[rubricId][(s + c) % 4]});
                } else {
                    // The modulo keeps scores between 0 and 10, within the maximum of 10 set on
                    // the activity.
                    insert(d, "INSERT INTO grades (activity_id, student_id, score) VALUES (?, ?, ?)",
                           {act, students[s], double((s + a) % 11)});
                }
            }
            // Keeps the first scored activity, which is activity 0, with the first student. Their
            // grade is (0 + 0) % 11 = 0, and the live benchmark waits for that very value before
            // it starts timing; changing the score formula or the order here breaks that wait.
            if (!rubric && !ids.activity) {
                ids.activity = act;
                ids.student = students.first();
            }
        }
        // The students take turns, so each has 57 or 58 events; 667 of the events are worth -1 and
        // 1 333 are worth 1.
        for (int p = 0; p < 2000; ++p)
            insert(
                d,
                "INSERT INTO point_events (student_id, group_id, label, value, day) VALUES (?, ?, 'M', ?, ?)",
                {students[p % 35], ids.group, p % 3 == 0 ? -1 : 1,
                 QStringLiteral("2030-%1-%2").arg(9 + p % 4).arg(1 + p % 28, 2, 10, QLatin1Char('0'))});
        // 6 000 rows: 86 school days with two lists, minus a few.
        int rows = 0;
        // The day has no bound of its own: the row count ends the loop. A full day adds 70 rows,
        // so 85 days make 5 950 and the last 50 fall on the 86th.
        for (int day = 0; rows < 6000; ++day) {
            const QString key =
                QStringLiteral("2030-%1-%2").arg(9 + day / 28).arg(1 + day % 28, 2, 10, QLatin1Char('0'));
            // Both inner loops test `rows` too, so that the count stops at exactly 6 000 in the
            // middle of a list. Absence is tested before lateness: a sum of 117 divides by both 9
            // and 13 and gives "absent".
            for (int session = 0; session < 2 && rows < 6000; ++session)
                for (int s = 0; s < 35 && rows < 6000; ++s, ++rows)
                    insert(d,
                           "INSERT INTO attendance_records (student_id, group_id, day, session, status) "
                           "VALUES (?, ?, ?, ?, ?)",
                           {students[s], ids.group, key, session,
                            QString((s + day) % 9 == 0    ? "absent"
                                    : (s + day) % 13 == 0 ? "late"
                                                          : "present")});
        }
        return ids;
    });
}

// Steps through every row of a statement, reading each column as stored: what a load cannot do
// with less.
qint64 stepAll(SQLite::Statement& st) {
    // The sum has no meaning of its own; it makes the result depend on what was read. Text adds
    // its length in bytes, and NULL adds nothing.
    qint64 touched = 0;
    while (st.executeStep()) {
        for (int i = 0; i < st.getColumnCount(); ++i) {
            // The stored type is asked first so that SQLite converts nothing: getInt64 on a text
            // column, for instance, would make it parse the text.
            const SQLite::Column c = st.getColumn(i);
            if (c.isText())
                touched += c.getBytes();
            else if (c.isInteger())
                touched += c.getInt64();
            else if (c.isFloat())
                touched += qint64(c.getDouble());
        }
    }
    return touched;
}

// `binds` must match the placeholders in number and order. SQLite treats one left unbound as NULL,
// which equals nothing, so the read would quietly return fewer rows and lower the floor.
qint64 readAll(Db& d, const QString& sql, const QList<qint64>& binds) {
    auto st = d.prepare(sql);
    for (int i = 0; i < binds.size(); ++i)
        st.bind(i + 1, static_cast<int64_t>(binds[i]));
    return stepAll(st);
}

// The floor of a load: the same SELECTs (whole rows, ids in the same IN lists, in one read
// transaction) with no record built and nothing computed.
qint64 bareReads(Db& d, const Ids& ids) {
    // One transaction gives the reads a single view of the data and spares a start and an end for
    // each statement.
    d.exec("BEGIN");
    qint64 n = 0;
    // The values for the three shapes of statement below: by group, by term, and by both. In `gt`
    // the group comes first, as in the conditions.
    const QList<qint64> g{ids.group}, t{ids.term}, gt{ids.group, ids.term};
    n += readAll(d, "SELECT * FROM \"groups\" WHERE id = ?", g);
    n += readAll(d, "SELECT * FROM terms WHERE id = ?", t);
    n += readAll(d, "SELECT key, value FROM settings WHERE key IN ('a', 'b', 'c', 'd')", {});
    n += readAll(d, "SELECT * FROM students WHERE group_id = ?", g);
    n +=
        readAll(d, "SELECT * FROM categories WHERE group_id = ? AND term_id = ? ORDER BY sort_order, id", gt);
    // `acts` and `rubrics` are built around `blocks`, so each of the three carries the same two
    // placeholders and takes `gt`. Using two of them in one statement would need the pair bound
    // twice.
    const QString blocks = "(SELECT id FROM categories WHERE group_id = ? AND term_id = ?)";
    const QString acts = "(SELECT a.id FROM activities a WHERE a.category_id IN " + blocks + ")";
    n += readAll(d, "SELECT * FROM activities WHERE category_id IN " + blocks + " ORDER BY day, sort_order",
                 gt);
    n += readAll(d, "SELECT * FROM grades WHERE activity_id IN " + acts, gt);
    // The inner SELECT yields a rubric's id once for each activity using it, but IN tests
    // membership, so the three rubrics are read once each, with their 12 levels and 12 criteria.
    const QString rubrics = "(SELECT rubric_id FROM activities WHERE category_id IN " + blocks + ")";
    n += readAll(d, "SELECT * FROM rubrics WHERE id IN " + rubrics, gt);
    n += readAll(d, "SELECT * FROM rubric_levels WHERE rubric_id IN " + rubrics, gt);
    n += readAll(d, "SELECT * FROM rubric_criteria WHERE rubric_id IN " + rubrics, gt);
    n += readAll(d, "SELECT * FROM rubric_assessments WHERE activity_id IN " + acts, gt);
    n += readAll(d, "SELECT * FROM competencies WHERE group_id = ?", g);
    n += readAll(d, "SELECT * FROM activity_competencies WHERE activity_id IN " + acts, gt);
    n += readAll(d, "SELECT * FROM activity_evaluation_criteria WHERE activity_id IN " + acts, gt);
    n += readAll(d, "SELECT * FROM rubric_criterion_links WHERE activity_id IN " + acts, gt);
    n += readAll(d,
                 "SELECT * FROM evaluation_criteria WHERE competency_id IN (SELECT id FROM competencies "
                 "WHERE group_id = ?)",
                 g);
    n += readAll(d,
                 "SELECT student_id, value FROM point_events WHERE group_id = ? AND day >= '2030-09-01' AND "
                 "day <= '2030-12-31'",
                 g);
    n += readAll(d,
                 "SELECT student_id, status, justified, day, session FROM attendance_records WHERE "
                 "group_id = ? AND day >= '2030-09-01' AND day <= '2030-12-31'",
                 g);
    d.exec("COMMIT");
    return n;
}

// Schema and data are set up before the loop and are not timed. The folder is declared before the
// database so that the file is closed before the folder is deleted.
void BM_LoadGroupTermResults_Floor(benchmark::State& state) {
    try {
        QTemporaryDir dir;
        Db db(dir.filePath("notara.sqlite"));
        openSchema(db);
        const Ids ids = seed(db);
        for (auto _ : state)
            benchmark::DoNotOptimize(bareReads(db, ids));
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
    }
}
BENCHMARK(BM_LoadGroupTermResults_Floor)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// The floor of a grade reaching the live results: the write, its commit and the reads.
void BM_GradeWriteToLiveResults_Floor(benchmark::State& state) {
    try {
        QTemporaryDir dir;
        Db db(dir.filePath("notara.sqlite"));
        openSchema(db);
        // In WAL mode a commit appends to a log instead of going through a rollback journal, which
        // changes the cost of the write measured here. It runs before `seed` because SQLite cannot
        // switch to WAL inside a transaction.
        db.exec("PRAGMA journal_mode = WAL");
        const Ids ids = seed(db);
        int i = 0;
        for (auto _ : state) {
            // Runs through 1 to 10 and then back to 1, so a write never repeats the score already
            // stored, not even the first one after the seeded 0.
            i = i % 10 + 1;
            // The transaction has to end before `bareReads`, which issues its own BEGIN; SQLite
            // does not nest them.
            db.transaction([&] {
                auto st = db.prepare("UPDATE grades SET score = ? WHERE activity_id = ? AND student_id = ?");
                st.bind(1, double(i));
                st.bind(2, static_cast<int64_t>(ids.activity));
                st.bind(3, static_cast<int64_t>(ids.student));
                st.exec();
            });
            benchmark::DoNotOptimize(bareReads(db, ids));
        }
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
    }
}
// Wall time, because waiting for the disk at commit is part of the cost and CPU time would leave
// it out.
BENCHMARK(BM_GradeWriteToLiveResults_Floor)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);

// Uses the same seeded data and the same kind of direct connection as its floor, so the gap
// between the two is the cost of building the records and computing the results.
void BM_LoadGroupTermResults(benchmark::State& state) {
    try {
        QTemporaryDir dir;
        Db db(dir.filePath("notara.sqlite"));
        openSchema(db);
        const Ids ids = seed(db);
        for (auto _ : state) {
            auto r = TermResultsService::load(db, ids.group, ids.term);
            benchmark::DoNotOptimize(r);
        }
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
    }
}
BENCHMARK(BM_LoadGroupTermResults)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// One grade written through the database object, until the live results show it.
void BM_GradeWriteToLiveResults(benchmark::State& state) {
    try {
        QTemporaryDir dir;
        AppDatabase db(dir.filePath("notara.sqlite"), schemaOpener());
        // The ids are needed by the subscription below, so the seeding is awaited first.
        const Ids ids = await(db.transaction([](Db& d) { return seed(d); }));
        TermResultsService service(db);
        // Empty until the first results arrive, so waiting for 0 cannot succeed on a value nobody
        // delivered. The listener keeps references to this and to `ids`, so both are declared
        // before `sub` and outlive it.
        std::optional<double> shown;
        auto sub = service.watch(ids.group, ids.term).listen([&](const std::optional<GroupTermResults>& r) {
            if (r)
                shown = r->byStudent.at(ids.student).score(ids.activity);
        });
        // Comparing doubles for equality works here because the scores written are whole numbers
        // from 0 to 10, which a double holds exactly.
        auto waitFor = [&](double v) { waitUntil([&] { return shown == v; }); };
        // Waits for the first results, with the seeded grade of 0, so that the initial load is not
        // charged to the first iteration.
        waitFor(0);
        int i = 0;
        for (auto _ : state) {
            // The new score must differ from the one shown: with the same value `waitFor` would
            // return at once and the iteration would measure nothing.
            i = i % 10 + 1;
            // The outcome of this transaction is not awaited here, so `i` is captured by value:
            // the write carries its own copy and does not depend on the loop's variable.
            db.transaction([&ids, i](Db& d) {
                auto st = d.prepare("UPDATE grades SET score = ? WHERE activity_id = ? AND student_id = ?");
                st.bind(1, double(i));
                st.bind(2, static_cast<int64_t>(ids.activity));
                st.bind(3, static_cast<int64_t>(ids.student));
                st.exec();
            });
            // Ends the iteration when the listener has received the new score, so the time covers
            // the write, the notice of the change and the recomputation, and the next write starts
            // from results already up to date.
            waitFor(i);
        }
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
    }
}
// Wall time again: this thread may sit idle while it waits for the results, and CPU time would not
// count that.
BENCHMARK(BM_GradeWriteToLiveResults)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);

} // namespace

int main(int argc, char** argv) {
    // Created before the benchmarks run and kept until they end, because Qt needs an application
    // object to deliver queued events.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
