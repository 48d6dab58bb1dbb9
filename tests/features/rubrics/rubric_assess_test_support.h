/*
 * Gives the tests of the assessment page a seeded database, a routed window and helpers to reach
 * the page and read its data. `SetUp` stores the data first and makes the window last; `open` then
 * pushes the page and waits for its state. Tests name students, criteria and levels by index, and
 * the helpers turn these into the stored ids. Clicks go through the page, whereas `choices`,
 * `assess` and `grade` work on the database directly, so a test can check one against the other.
 */
#pragma once

#include "data/repositories/gradebook_repository.h"
#include "data/repositories/rubrics_repository.h"
#include "data/repositories/settings_repository.h"
#include "data/settings_keys.h"
#include "features/grades/grades_test_support.h"
#include "features/groups/home_test_support.h"
#include "features/rubrics/rubric_assess_parts.h"
#include "features/rubrics/rubric_assess_screen.h"
#include "features/rubrics/rubric_assess_view.h"
#include "support/app_scope_fixture.h"
#include "support/input.h"
#include "support/seed.h"
#include "support/wait.h"
#include "ui/error_reporting.h"
#include "ui/router.h"
#include "ui/routes.h"
#include "ui/widgets/snack_bar.h"

#include <QApplication>
#include <QDialog>

#include <gtest/gtest.h>

namespace brevalo::test::assess {

// A group of three students with one rubric activity: levels Baix 2,5, Mig 5 and Alt 10, criteria
// C1, C2 (weight 1) and C3 (weight 2). The page opens in a routed window.
class AssessPageTest : public ::testing::Test {
protected:
    // The location is taken by value, so the coroutine keeps its own copy and does not depend on
    // the caller's string while it is suspended.
    static QCoro::Task<void> pushed(Router* router, QString location) { co_await router->push(location); }

    void SetUp() override {
        await(db().transaction([](Db& s) {
            SettingsRepository::setValue(s, settingKey::onboardingDone, QStringLiteral("true"));
        }));
        // The onboarding setting has to be stored and the settings loaded before the window is
        // made, so that the window starts from them.
        ASSERT_TRUE(pumpUntil([&] { return f.scope->settings().hasValue(); }));
        await(db().transaction([this](Db& s) {
            group = seed::group(s, QStringLiteral("1r A"));
            students = seed::students(s, group, 3);
            const qint64 term = grades::todayTerm(s);
            block = GradebookRepository::addCategory(s, group, term, QStringLiteral("Projectes"), 100,
                                                     CategoryKind::standard);
            rubric = RubricsRepository::createRubric(
                s, QStringLiteral("Exposició oral"), QString(),
                {{QStringLiteral("Baix"), 2.5}, {QStringLiteral("Mig"), 5}, {QStringLiteral("Alt"), 10}},
                {{QStringLiteral("Es fa entendre"), QStringLiteral("C1"), 1},
                 {QString(), QStringLiteral("C2"), 1},
                 {QString(), QStringLiteral("C3"), 2}});
            activity = GradebookRepository::addActivity(s, block, QStringLiteral("Exposició"),
                                                        QStringLiteral("2026-10-10"), 10, 1,
                                                        ActivityType::rubric, rubric, QString());
            numericActivity = GradebookRepository::addActivity(
                s, block, QStringLiteral("Prova"), QStringLiteral("2026-10-11"), 10, 1, ActivityType::numeric,
                std::nullopt, QString());
            // The ids are read back in stored order, so that index 0 to 2 means C1 to C3 in
            // `criteria` and Baix, Mig and Alt in `levels`.
            const auto detail = *RubricsRepository::getDetail(s, rubric);
            for (const auto& c : detail.criteria)
                criteria << c.id;
            for (const auto& l : detail.levels)
                levels << l.id;
        }));
        window = std::make_unique<RoutedWindow>(*f.scope, windowSize());
    }
    void TearDown() override {
        // A dialog still open after a failed test is rejected before its window goes, so that it
        // does not reach into the next test.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<QDialog*>(w); d != nullptr && d->isVisible())
                d->reject();
        window.reset();
    }
    // Can be overridden for another layout. `SetUp` calls it once the object is fully built, so
    // the override of a derived fixture counts.
    virtual QSize windowSize() const { return QSize(1100, 800); }

    AppDatabase& db() { return f.db(); }
    Router& router() { return appRouter(*f.scope); }

    // Opens the page of student `index` and waits for it to reach `state`.
    RubricAssessScreen* open(int index, const QString& state = QStringLiteral("assess"),
                             std::optional<qint64> activityId = std::nullopt) {
        // Starts from home, so that the page is built anew even if it was on show. The push runs
        // detached and `waitPage` watches for its result.
        router().go(location::home());
        runDetached(
            pushed(&router(), location::rubricAssess(group, activityId.value_or(activity), students[index])));
        return waitPage(state);
    }
    // The result of the wait is not passed on: if `state` is not reached in time, the assessment
    // page on top is returned all the same, or null if another page is there.
    RubricAssessScreen* waitPage(const QString& state = QStringLiteral("assess")) {
        pumpUntil([&] {
            auto* page = qobject_cast<RubricAssessScreen*>(router().topPage());
            return page && page->state() == state;
        });
        return qobject_cast<RubricAssessScreen*>(router().topPage());
    }
    // Searches the top page only and gives null if nothing matches; dialogs are looked up by
    // `waitDialog`.
    template <class T = QWidget> T* find(const QString& name) {
        QWidget* top = router().topPage();
        return top ? top->findChild<T*>(name) : nullptr;
    }
    // The object name carries the stored ids and not the indices: criterion id 7 with level id 3
    // gives "level-7-3".
    RubricLevelButton* levelButton(int criterion, int level) {
        return find<RubricLevelButton>(
            QStringLiteral("level-%1-%2").arg(criteria[criterion]).arg(levels[level]));
    }
    QMap<qint64, qint64> choices(int student = 0) {
        // Copied to locals because `[=]` would capture `this` for a member; this way the lambda
        // carries plain ids.
        const qint64 a = activity, s = students[student];
        return await(db().run([=](Db& d) { return RubricsRepository::getStudentAssessment(d, a, s); }));
    }
    // Polls the database until it matches. If it matches already this returns at once, so it
    // cannot show that a pending write leaves the data alone; tests drain the database for that.
    bool choicesAre(const QMap<qint64, qint64>& expected, int student = 0) {
        return pumpUntil([&] { return choices(student) == expected; });
    }
    void assess(int student, int criterion, int level) {
        const qint64 a = activity, s = students[student], c = criteria[criterion], l = levels[level];
        await(db().transaction([=](Db& d) { RubricsRepository::setAssessment(d, a, c, l, s); }));
    }
    std::optional<Grade> grade(int student = 0) { return grades::gradeOf(db(), activity, students[student]); }
    bool snackIs(const QString& text) {
        return pumpUntil([&] { return window->snackText() == text; });
    }
    QDialog* waitDialog(const QString& name) {
        pumpUntil([&] { return openDialog(name) != nullptr; });
        return openDialog(name);
    }
    // Presses the clear button once it is enabled; the question it asks.
    QDialog* askToClear() {
        pumpUntil([&] { return find<QWidget>("assess-clear")->isEnabled(); });
        click(find<QWidget>("assess-clear"));
        return waitDialog(QStringLiteral("confirm-dialog"));
    }
    // Writes to rubric_assessments fail from now on.
    void blockAssessmentWrites() {
        await(db().run([](Db& d) {
            d.exec(
                QStringLiteral("CREATE TRIGGER block_insert BEFORE INSERT ON rubric_assessments BEGIN SELECT "
                               "RAISE(ABORT, 'blocked'); END; CREATE TRIGGER block_update BEFORE UPDATE ON "
                               "rubric_assessments BEGIN SELECT RAISE(ABORT, 'blocked'); END;"));
        }));
    }

    // Declared before the window, so it outlives the window that is built on its scope.
    ScopeFixture f;
    std::unique_ptr<RoutedWindow> window;
    qint64 group = 0;
    QList<qint64> students;
    qint64 rubric = 0;
    qint64 activity = 0;
    qint64 numericActivity = 0;
    qint64 block = 0;
    QList<qint64> criteria;
    QList<qint64> levels;
};

} // namespace brevalo::test::assess
