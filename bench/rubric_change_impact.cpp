// How many results a change of a rubric in use would alter: a rubric used by 10 activities of
// 30 students each, every student assessed on its four criteria, beside the bare bulk reads.
#include "data/db.h"
#include "data/repositories/rubric_queries.h"
#include "data/schema/schema.h"

#include <QElapsedTimer>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace brevalo;

namespace {

// Placeholders are filled from `ints` in order, so a statement can take at most one real number
// and it must be its last placeholder.
qint64 insert(Db& d, const QString& sql, const QList<qint64>& ints, double real = 0) {
    auto st = d.prepare(sql);
    for (int i = 0; i < ints.size(); ++i)
        st.bind(i + 1, static_cast<int64_t>(ints[i]));
    // The parameter count decides whether `real` is used. The rubric_levels insert has two
    // placeholders and one integer, so the score goes to placeholder 2; with as many integers as
    // placeholders `real` is ignored, as binding it past the end would be an error in SQLite.
    if (st.getBindParameterCount() > ints.size())
        st.bind(int(ints.size()) + 1, real);
    st.exec();
    return d.sql().getLastInsertRowid();
}

// The rubric under test and the one level whose edit is measured.
struct Ids {
    qint64 rubric = 0, level = 0;
};

// Builds the data in one transaction, so that its more than 1 000 inserts share one commit. Five
// groups with two activities each make the 10 activities; with 30 students a group that gives 150
// students, 300 pairs of activity and student, and 1 200 assessments.
Ids seed(Db& d) {
    return d.transaction([&] {
        Ids out;
        out.rubric = insert(d, "INSERT INTO rubrics (name) VALUES ('R')", {});
        QList<qint64> levels, criteria;
        // The scores are 2.5, 5, 7.5 and 10, stored from lowest to highest, so an index into
        // `levels` tells the score.
        for (int l = 0; l < 4; ++l)
            levels << insert(d, "INSERT INTO rubric_levels (rubric_id, name, score) VALUES (?, 'N', ?)",
                             {out.rubric}, 2.5 * (l + 1));
        // The weights are 1, 2, 3 and 4, so a change of level weighs differently depending on the
        // criterion it falls on.
        for (int c = 0; c < 4; ++c)
            criteria << insert(d, "INSERT INTO rubric_criteria (rubric_id, name, weight) VALUES (?, 'C', ?)",
                               {out.rubric}, 1.0 + c);
        // The level at index 1 has score 5. The edit in the benchmarks carries 6.0, so it differs
        // from what is stored.
        out.level = levels[1];
        const qint64 term = insert(
            d, "INSERT INTO terms (name, start_day, end_day) VALUES ('T', '2030-09-01', '2030-12-31')", {});
        for (int g = 0; g < 5; ++g) {
            const qint64 group = insert(d, "INSERT INTO \"groups\" (name) VALUES ('G')", {});
            const qint64 block = insert(
                d, "INSERT INTO categories (group_id, term_id, name) VALUES (?, ?, 'B')", {group, term});
            // The competency and its criterion exist to give the link row below something to point
            // at; each group has its own pair.
            const qint64 comp =
                insert(d, "INSERT INTO competencies (group_id, code) VALUES (?, 'CE1')", {group});
            const qint64 crit =
                insert(d, "INSERT INTO evaluation_criteria (competency_id, code) VALUES (?, '1')", {comp});
            QList<qint64> students;
            for (int s = 0; s < 30; ++s)
                students << insert(d, "INSERT INTO students (group_id, first_name) VALUES (?, 'S')", {group});
            for (int a = 0; a < 2; ++a) {
                const qint64 act =
                    insert(d,
                           "INSERT INTO activities (category_id, name, day, type, rubric_id) VALUES "
                           "(?, 'A', '2030-10-01', 'rubric', ?)",
                           {block, out.rubric});
                insert(d,
                       "INSERT INTO rubric_criterion_links (activity_id, rubric_criterion_id, criterion_id) "
                       "VALUES (?, ?, ?)",
                       {act, criteria[0], crit});
                // With four levels and four criteria, (s + c) % 4 gives a student each level
                // exactly once. Student 0 gets level 1 on criterion 1 and student 2 gets it on
                // criterion 3, so editing that one level touches all 300 pairs. A different number
                // of levels or criteria would break this.
                for (int s = 0; s < 30; ++s) {
                    for (int c = 0; c < 4; ++c)
                        insert(d,
                               "INSERT INTO rubric_assessments (activity_id, student_id, criterion_id, "
                               "level_id) "
                               "VALUES (?, ?, ?, ?)",
                               {act, students[s], criteria[c], levels[(s + c) % 4]});
                    // Students 0, 10 and 20 of each activity are exempt, 30 rows in all, so the
                    // grades table has something to read beside the assessments.
                    if (s % 10 == 0)
                        insert(d,
                               "INSERT INTO grades (activity_id, student_id, status) VALUES (?, ?, 'exempt')",
                               {act, students[s]});
                }
            }
        }
        return out;
    });
}

// A fresh database with the rubric in use.
struct Seeded {
    // The order of these members matters: the database needs the folder's path, and `ids` needs
    // the open database. Destruction runs backwards, so the file is closed before its folder is
    // removed.
    QTemporaryDir dir;
    Db db{dir.filePath("brevalo.sqlite")};
    // The tables must exist before `seed` inserts into them, so both steps run here, in this
    // order, while the object is being built.
    Ids ids = [this] {
        openSchema(db);
        return seed(db);
    }();
    qint64 rubric = ids.rubric;
    qint64 level = ids.level;
};

// Binds a single id, so `sql` must have exactly one placeholder. Adding up the columns makes the
// result depend on every value read.
qint64 stepAll(Db& d, const char* sql, qint64 rubricId) {
    auto st = d.prepare(sql);
    st.bind(1, static_cast<int64_t>(rubricId));
    qint64 n = 0;
    while (st.executeStep())
        for (int i = 0; i < st.getColumnCount(); ++i)
            n += st.getColumn(i).getInt64();
    return n;
}

// The floor: the four bulk reads of the affected activities, in one read transaction, stepped
// through with nothing built.
qint64 bareReads(Db& d, qint64 rubricId) {
    // One transaction around the reads gives them the same view of the database and spares SQLite
    // from starting and ending one for each statement.
    d.exec("BEGIN");
    qint64 n = 0;
// A macro because it is pasted next to string literals, which the compiler joins into one. It
// holds one placeholder, the one `stepAll` binds.
#define ACTS "(SELECT id FROM activities WHERE rubric_id = ? AND type = 'rubric')"
    n += stepAll(d,
                 "SELECT activity_id, student_id, criterion_id, level_id FROM rubric_assessments WHERE "
                 "activity_id IN " ACTS,
                 rubricId);
    n +=
        stepAll(d, "SELECT activity_id, student_id, score IS NOT NULL FROM grades WHERE activity_id IN " ACTS,
                rubricId);
    n += stepAll(
        d, "SELECT activity_id, rubric_criterion_id FROM rubric_criterion_links WHERE activity_id IN " ACTS,
        rubricId);
    // Two activities of a group name the same group twice, but IN tests membership, so a student
    // comes back once: 150 rows for the seeded data.
    n += stepAll(
        d,
        "SELECT group_id, id FROM students WHERE group_id IN (SELECT c.group_id FROM activities a JOIN "
        "categories c ON c.id = a.category_id WHERE a.rubric_id = ?)",
        rubricId);
#undef ACTS
    d.exec("COMMIT");
    return n;
}

// Seeding stays outside the loop, so it is not timed. An exception from the database is reported
// as this benchmark's error and the others still run.
void BM_RubricChangeImpact_Floor(benchmark::State& state) {
    try {
        Seeded seeded;
        Db& db = seeded.db;
        for (auto _ : state)
            benchmark::DoNotOptimize(bareReads(db, seeded.rubric));
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
    }
}
BENCHMARK(BM_RubricChangeImpact_Floor)->Unit(benchmark::kMicrosecond)->MinTime(0.5);

void BM_RubricChangeImpact(benchmark::State& state) {
    try {
        Seeded seeded;
        Db& db = seeded.db;
        const RubricChange change = LevelEdit{seeded.level, std::nullopt, 6.0};
        for (auto _ : state) {
            auto impact = RubricsQueries::changeImpact(db, seeded.rubric, change);
            // An edit that alters nothing could be answered with less work, so its time would mean
            // little; it is reported as an error instead.
            if (impact.changedResults == 0)
                state.SkipWithError("nothing changed");
            benchmark::DoNotOptimize(impact);
        }
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
    }
}
BENCHMARK(BM_RubricChangeImpact)->Unit(benchmark::kMicrosecond)->MinTime(0.5);

// Both in turn, each iteration one floor and one impact, so that a loaded machine weighs on both
// alike; the counter `ratio` is the impact's time over the floor's.
void BM_RubricChangeImpact_Interleaved(benchmark::State& state) {
    try {
        Seeded seeded;
        Db& db = seeded.db;
        const RubricChange change = LevelEdit{seeded.level, std::nullopt, 6.0};
        // The clock is restarted before each half and the times are added up apart. The
        // benchmark's own time covers both halves, so the comparison is in the counters.
        qint64 floorNs = 0, impactNs = 0;
        QElapsedTimer clock;
        for (auto _ : state) {
            clock.start();
            benchmark::DoNotOptimize(bareReads(db, seeded.rubric));
            floorNs += clock.nsecsElapsed();
            clock.start();
            auto impact = RubricsQueries::changeImpact(db, seeded.rubric, change);
            impactNs += clock.nsecsElapsed();
            benchmark::DoNotOptimize(impact);
        }
        state.counters["floor_us"] = double(floorNs) / 1e3 / double(state.iterations());
        state.counters["impact_us"] = double(impactNs) / 1e3 / double(state.iterations());
        // The ratio is taken between the totals, not averaged over iterations: 400 000 ns of floor
        // and 1 000 000 ns of impact give 2.5. The test avoids a division by zero.
        state.counters["ratio"] = floorNs > 0 ? double(impactNs) / double(floorNs) : 0;
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
    }
}
BENCHMARK(BM_RubricChangeImpact_Interleaved)->Unit(benchmark::kMicrosecond)->MinTime(1.0);

} // namespace
// This main creates no QCoreApplication, so a benchmark that needs Qt's event loop cannot simply
// be added here.
BENCHMARK_MAIN();
