// Inserting 100 000 grades in one batch with the change-tracking triggers live.

#include "data/db.h"
#include "data/schema/schema.h"
#include "data/sync/change_tracking.h"
#include "data/tables/table_ops.h"
#include "data/tables/tables.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace brevalo;

namespace {

constexpr int kActivities = 1000;
constexpr int kStudents = 100;

// Builds one group with its activities and students before the loop, untimed, then times each pass
// as one transaction that grades every student in every activity.
void insertGrades(benchmark::State& state) {
    QTemporaryDir dir;
    Db db(dir.filePath(QStringLiteral("notara.sqlite")));
    openSchema(db);
    QList<qint64> activities, students;
    db.transaction([&] {
        GroupsCompanion g;
        g.name = QStringLiteral("1r A");
        const qint64 group = insertInto(db, g);
        CategoriesCompanion c;
        c.groupId = group;
        c.termId = 1;
        c.name = QStringLiteral("Exàmens");
        const qint64 category = insertInto(db, c);
        for (int i = 0; i < kActivities; ++i) {
            ActivitiesCompanion a;
            a.categoryId = category;
            a.name = QStringLiteral("Activitat %1").arg(i);
            a.day = QStringLiteral("2025-01-10");
            activities << insertInto(db, a);
        }
        for (int i = 0; i < kStudents; ++i) {
            StudentsCompanion s;
            s.groupId = group;
            s.firstName = QStringLiteral("Alumne %1").arg(i);
            students << insertInto(db, s);
        }
    });

    for (auto _ : state) {
        db.transaction([&] {
            // Made inside the lambda, so one cache serves the whole batch, and its setup and
            // teardown count in the measured time.
            StatementCache batch(db);
            for (qint64 activity : activities) {
                for (qint64 student : students) {
                    GradesCompanion grade;
                    grade.activityId = activity;
                    grade.studentId = student;
                    // The remainder keeps scores within 0 to 10: activity 5 and student 9 give 14
                    // % 11 = 3.
                    grade.score = std::optional<double>(double((activity + student) % 11));
                    insertColumns(batch, Grade::table(), grade.toColumns(), QString());
                }
            }
        });
        // Emptying the table stays off the clock. Without it the next pass would insert the same
        // activity and student pairs over rows still there.
        state.PauseTiming();
        withSyncApplying(db, [&] { db.exec(QStringLiteral("DELETE FROM grades")); });
        state.ResumeTiming();
    }
    // Three passes of 1000 × 100 rows report 300 000 items, from which the library derives rows
    // per second.
    state.SetItemsProcessed(state.iterations() * kActivities * kStudents);
}

} // namespace

// A fixed count keeps the library from choosing its own number of passes.
BENCHMARK(insertGrades)->Unit(benchmark::kMillisecond)->Iterations(3);

BENCHMARK_MAIN();
