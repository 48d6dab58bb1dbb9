// The grades tab of a class of 35 students and 60 activities: opening it until the grid shows the
// term, and one mark saved until its row of the grid is repainted. Each beside its floor: the SQL
// reads the results need, and the bare write with its commit.
#include "bench_wait.h"
#include "data/app_database.h"
#include "data/repositories/grade_actions.h"
#include "data/repositories/group_courses.h"
#include "data/repositories/settings_repository.h"
#include "data/schema/schema.h"
#include "features/grades/gradebook_tab.h"
#include "features/grades/grid_view.h"
#include "support/app_scope_fixture.h"
#include "ui/theme.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QTableView>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

using namespace brevalo;
using bench::await;
using bench::waitUntil;

namespace {

constexpr int kStudents = 35;
constexpr int kActivities = 60;
constexpr int kBlocks = 6;

struct Ids {
    qint64 group = 0, term = 0;
    QList<qint64> students, activities;
};

qint64 exec(Db& d, const char* sql) {
    d.exec(QString::fromUtf8(sql));
    return d.sql().getLastInsertRowid();
}

// The class in the term of today's school year, with a mark for every student in every activity.
Ids seed(Db& d) {
    return d.transaction([&] {
        Ids ids;
        ids.group = exec(d, "INSERT INTO \"groups\" (name) VALUES ('1r A')");
        ids.term =
            exec(d, "INSERT INTO terms (name, start_day, end_day) VALUES ('1r trimestre', '2026-09-01', "
                    "'2026-12-22')");
        auto student = d.prepare("INSERT INTO students (group_id, first_name, last_name) VALUES (?, ?, ?)");
        for (int i = 0; i < kStudents; ++i) {
            student.bind(1, static_cast<int64_t>(ids.group));
            student.bind(2, QStringLiteral("Nom %1").arg(i).toStdString());
            student.bind(3, QStringLiteral("Cognom %1").arg(i % 9).toStdString());
            student.exec();
            student.reset();
            ids.students << d.sql().getLastInsertRowid();
        }
        QList<qint64> blocks;
        auto block = d.prepare(
            "INSERT INTO categories (group_id, term_id, name, weight, sort_order) VALUES (?, ?, ?, ?, ?)");
        for (int b = 0; b < kBlocks; ++b) {
            block.bind(1, static_cast<int64_t>(ids.group));
            block.bind(2, static_cast<int64_t>(ids.term));
            block.bind(3, QStringLiteral("Bloc %1").arg(b + 1).toStdString());
            block.bind(4, 100.0 / kBlocks);
            block.bind(5, b);
            block.exec();
            block.reset();
            blocks << d.sql().getLastInsertRowid();
        }
        auto activity = d.prepare(
            "INSERT INTO activities (category_id, name, day, max_score, sort_order) VALUES (?, ?, ?, 10, ?)");
        auto grade = d.prepare("INSERT INTO grades (activity_id, student_id, score) VALUES (?, ?, ?)");
        for (int a = 0; a < kActivities; ++a) {
            activity.bind(1, static_cast<int64_t>(blocks[a % kBlocks]));
            activity.bind(2, QStringLiteral("Activitat %1").arg(a + 1).toStdString());
            activity.bind(3, QStringLiteral("2026-%1-%2")
                                 .arg(9 + a % 3)
                                 .arg(1 + a % 28, 2, 10, QLatin1Char('0'))
                                 .toStdString());
            activity.bind(4, a);
            activity.exec();
            activity.reset();
            const qint64 id = d.sql().getLastInsertRowid();
            ids.activities << id;
            for (int s = 0; s < kStudents; ++s) {
                grade.bind(1, static_cast<int64_t>(id));
                grade.bind(2, static_cast<int64_t>(ids.students[s]));
                grade.bind(3, double((s + a) % 11));
                grade.exec();
                grade.reset();
            }
        }
        return ids;
    });
}

qint64 readAll(Db& d, const QString& sql, const QList<qint64>& binds) {
    auto st = d.prepare(sql);
    for (int i = 0; i < binds.size(); ++i)
        st.bind(i + 1, static_cast<int64_t>(binds[i]));
    qint64 touched = 0;
    while (st.executeStep())
        for (int i = 0; i < st.getColumnCount(); ++i) {
            const SQLite::Column c = st.getColumn(i);
            touched += c.isText() ? c.getBytes() : c.getInt64();
        }
    return touched;
}

// The reads the grades tab needs of the class, rows stepped, nothing built.
qint64 bareReads(Db& d, const Ids& ids) {
    d.exec("BEGIN");
    const QList<qint64> g{ids.group}, gt{ids.group, ids.term};
    qint64 n = readAll(d, "SELECT * FROM \"groups\" WHERE id = ?", g);
    n += readAll(d, "SELECT * FROM terms", {});
    n += readAll(d, "SELECT * FROM students WHERE group_id = ?", g);
    n +=
        readAll(d, "SELECT * FROM categories WHERE group_id = ? AND term_id = ? ORDER BY sort_order, id", gt);
    const QString blocks = "(SELECT id FROM categories WHERE group_id = ? AND term_id = ?)";
    n += readAll(d, "SELECT * FROM activities WHERE category_id IN " + blocks + " ORDER BY day, sort_order",
                 gt);
    n +=
        readAll(d,
                "SELECT * FROM grades WHERE activity_id IN (SELECT id FROM activities WHERE category_id IN " +
                    blocks + ")",
                gt);
    d.exec("COMMIT");
    return n;
}

void BM_OpenGradesTab_Floor(benchmark::State& state) {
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
BENCHMARK(BM_OpenGradesTab_Floor)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// The group's pages show the seeded term.
void showTerm(AppScope& scope, const Ids& ids) {
    for (const Term& term :
         await(scope.database().run([](Db& d) { return SettingsRepository::getTerms(d); })))
        if (term.id == ids.term)
            scope.selectedTerms().selectInGroup(ids.group, courseOfTerm(term), term);
}

// Waits for the tab's grid to show the class; false (the state named) after 30 s without it.
bool waitForGrid(GradebookTab* tab, benchmark::State& state) {
    QDeadlineTimer patience(30000);
    while (!(tab->table() != nullptr && tab->table()->model()->studentCount() == kStudents)) {
        if (patience.hasExpired()) {
            state.SkipWithError(
                ("the grid did not show; the tab shows " + tab->bodyState()).toStdString().c_str());
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    return true;
}

// Lets the tab's live values go before the next opening (they go a turn after their last holder).
void settle() {
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

void BM_OpenGradesTab(benchmark::State& state) {
    try {
        test::ScopeFixture fixture;
        AppScope& scope = *fixture.scope;
        const Ids ids = await(scope.database().transaction([](Db& d) { return seed(d); }));
        showTerm(scope, ids);
        QWidget window;
        window.resize(1280, 800);
        window.show();
        for (auto _ : state) {
            auto* tab = new GradebookTab(scope, ids.group, &window);
            tab->resize(window.size());
            tab->show();
            if (!waitForGrid(tab, state))
                break;
            tab->table()->cellsView()->viewport()->repaint();
            state.PauseTiming();
            delete tab;
            settle();
            state.ResumeTiming();
        }
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
    }
}
BENCHMARK(BM_OpenGradesTab)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);

// The seeded class's grades tab, 1280 × 800, once its grid shows the class.
struct TabOnScreen {
    test::ScopeFixture fixture;
    AppScope& scope = *fixture.scope;
    Ids ids;
    std::unique_ptr<GradebookTab> tab;

    // False (the state named) when the grid did not show.
    bool open(benchmark::State& state) {
        ids = await(scope.database().transaction([](Db& d) { return seed(d); }));
        showTerm(scope, ids);
        tab = std::make_unique<GradebookTab>(scope, ids.group);
        tab->resize(1280, 800);
        tab->show();
        return waitForGrid(tab.get(), state);
    }
};

// Where the opening's time goes: the tab, already showing the class, painted whole once more into
// an image: the cost of its first frame's painting alone, with no read and nothing built.
void BM_GradesTabPaintOnly(benchmark::State& state) {
    try {
        TabOnScreen shown;
        if (!shown.open(state))
            return;
        QImage frame(shown.tab->size(), QImage::Format_ARGB32_Premultiplied);
        for (auto _ : state) {
            shown.tab->render(&frame);
            benchmark::DoNotOptimize(frame.constBits());
        }
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
    }
}
BENCHMARK(BM_GradesTabPaintOnly)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);

void BM_SaveToRepaint_Floor(benchmark::State& state) {
    try {
        QTemporaryDir dir;
        Db db(dir.filePath("notara.sqlite"));
        openSchema(db);
        db.exec("PRAGMA journal_mode = WAL");
        const Ids ids = seed(db);
        int i = 0;
        for (auto _ : state) {
            i = i % 10 + 1;
            db.transaction([&] {
                auto st = db.prepare("UPDATE grades SET score = ? WHERE activity_id = ? AND student_id = ?");
                st.bind(1, double(i));
                st.bind(2, static_cast<int64_t>(ids.activities[0]));
                st.bind(3, static_cast<int64_t>(ids.students[0]));
                st.exec();
            });
        }
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
    }
}
BENCHMARK(BM_SaveToRepaint_Floor)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);

// Paints the row of the grid now, in the views whose cells change with a mark (the cells and the
// final score), as the views' own update of a changed row would.
void repaintRow(GradebookTable* table, int row) {
    for (QTableView* view : {table->cellsView(), table->finalView()}) {
        const QRect strip(0, view->rowViewportPosition(row), view->viewport()->width(), view->rowHeight(row));
        view->viewport()->repaint(strip);
    }
}

// One mark saved the way the quick sheet saves it, until the grid's row shows it and is repainted.
void BM_SaveToRepaint(benchmark::State& state) {
    try {
        TabOnScreen shown;
        if (!shown.open(state))
            return;
        const Ids& ids = shown.ids;
        GradebookGridModel* model = shown.tab->table()->model();
        const int row = model->rowOf(ids.students[0]);
        const int column = model->columnOf(ids.activities[0]);
        GradeActions actions(shown.scope.database());
        int i = 0;
        for (auto _ : state) {
            i = i % 10 + 1;
            const QString expected = QString::number(i);
            auto saving = actions.apply(ids.activities[0], GradeInput::ofScore(i), ids.students[0]);
            waitUntil([&] { return model->cellText(row, column) == expected; });
            repaintRow(shown.tab->table(), row);
        }
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
    }
}
BENCHMARK(BM_SaveToRepaint)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);

// Where the save's time goes on the screen: the row of a mark repainted alone, with nothing saved.
void BM_RowRepaintOnly(benchmark::State& state) {
    try {
        TabOnScreen shown;
        if (!shown.open(state))
            return;
        const int row = shown.tab->table()->model()->rowOf(shown.ids.students[0]);
        for (auto _ : state)
            repaintRow(shown.tab->table(), row);
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
    }
}
BENCHMARK(BM_RowRepaintOnly)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // The program's style, fonts and palette, as the program starts with them.
    applyTheme(Brightness::light);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
