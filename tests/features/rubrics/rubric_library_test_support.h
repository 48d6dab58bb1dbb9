/*
 * Gives the rubric tests a running app over a test database, with helpers that seed rubrics, read
 * them back and drive the library and editor screens. Setup stores the onboarding flag, waits for
 * the settings to load and then builds the window, and tests depend on that order. The data
 * helpers hand a closure to the database and block until its result is there; the screen helpers
 * change the route and pump events until the wanted widget is ready. Both sides share one scope,
 * so what a test writes through the repositories is what the screens work on.
 */
#pragma once

#include "data/repositories/rubric_queries.h"
#include "data/repositories/rubrics_repository.h"
#include "data/repositories/settings_repository.h"
#include "data/settings_keys.h"
#include "features/groups/home_test_support.h"
#include "features/rubrics/rubric_editor.h"
#include "features/rubrics/rubric_library.h"
#include "support/app_scope_fixture.h"
#include "support/seed.h"
#include "support/wait.h"
#include "ui/routes.h"

#include <QApplication>
#include <QDialog>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace brevalo::test::rubrics {

// The first visible top-level widget with that object name, as a T.
template <class T = QWidget> T* shownTopLevel(const QString& name) {
    // Qt gives these widgets in no particular order, so the name should be unique among the
    // visible ones. A match of another type is passed over and the search goes on.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->objectName() == name)
            if (auto* t = qobject_cast<T*>(w))
                return t;
    return nullptr;
}

template <class T = QWidget> T* waitForTopLevel(const QString& name) {
    // A timeout is not reported here: the second lookup then gives null, which the caller has to
    // check.
    pumpUntil([&] { return shownTopLevel<T>(name) != nullptr; });
    return shownTopLevel<T>(name);
}

// Presses a button of a dialog by its name, with the keyboard, as a teacher tabbing to it would.
inline void press(QWidget* dialog, const QString& button) {
    // A null dialog and a missing button end in the same check. ASSERT leaves this helper alone,
    // so the calling test runs on after the failure.
    auto* b = dialog != nullptr ? dialog->findChild<QPushButton*>(button) : nullptr;
    ASSERT_NE(b, nullptr) << button.toStdString();
    // Moving the focus first makes the field being edited lose it, so its leave handling runs
    // before the press. A plain click() would skip that step.
    b->setFocus(Qt::TabFocusReason);
    QTest::keyClick(b, Qt::Key_Space);
}

// A scope over a fresh database with onboarding done, shown in a routed window.
class RubricsPageTest : public ::testing::Test {
protected:
    void SetUp() override {
        await(f.db().transaction([](Db& db) {
            SettingsRepository::setValue(db, settingKey::onboardingDone, QStringLiteral("true"));
        }));
        // The settings arrive asynchronously. If they don't come, the window stays null and the
        // test body is skipped, but TearDown still runs.
        ASSERT_TRUE(pumpUntil([&] { return f.scope->settings().hasValue(); }));
        window = std::make_unique<RoutedWindow>(*f.scope, windowSize());
        // Focus moves (and so leaving a field) happen in the active window only.
        window->window->activateWindow();
        // The result is dropped on purpose: where windows are not activated, the wait runs out and
        // the test goes on.
        pumpUntil([&] { return window->window->isActiveWindow(); }, 2000);
    }
    void TearDown() override {
        // Dialogs left open by a failed check go first.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<QDialog*>(w); d != nullptr && d->isVisible())
                d->reject();
        window.reset();
    }
    // Override it to test another layout; SetUp calls it when the object is fully built, so the
    // override counts.
    virtual QSize windowSize() const { return QSize(1280, 800); }

    Router& router() { return appRouter(*f.scope); }
    template <class T> T* find(const QString& name) { return window->find<T>(name); }
    template <class T> T* waitFor(const QString& name) { return window->waitFor<T>(name); }
    bool snackIs(const QString& text) {
        return pumpUntil([&] { return window->snackText() == text; });
    }

    qint64 rubric(const QString& name, QList<NewRubricLevel> levels, QList<NewRubricCriterion> criteria) {
        return await(f.db().transaction(
            [=](Db& db) { return RubricsRepository::createRubric(db, name, QString(), levels, criteria); }));
    }
    // Levels 2,5 / 5 / 10 and criteria C1, C2 of weight 1.
    qint64 plainRubric(const QString& name = QStringLiteral("R")) {
        return rubric(
            name, {{QStringLiteral("Baix"), 2.5}, {QStringLiteral("Mig"), 5}, {QStringLiteral("Alt"), 10}},
            {{QString(), QStringLiteral("C1"), 1}, {QString(), QStringLiteral("C2"), 1}});
    }
    std::optional<RubricDetail> detail(qint64 id) {
        return await(f.db().run([id](Db& db) { return RubricsRepository::getDetail(db, id); }));
    }
    QList<RubricSummary> summaries() {
        return await(f.db().run([](Db& db) { return RubricsQueries::loadSummaries(db); }));
    }
    // Reads the first column of the first row, so the query has to yield a row, as SELECT COUNT(*)
    // does.
    qint64 count(const QString& sql) {
        return await(f.db().run([sql](Db& db) {
            auto st = db.prepare(sql);
            st.executeStep();
            return qint64(st.getColumn(0).getInt64());
        }));
    }

    // A group of `students` students with one rubric activity that uses `rubricId`; the activity's id.
    qint64 useIn(qint64 rubricId, const QString& groupName = QStringLiteral("1r A"), int students = 3,
                 bool archived = false) {
        return await(f.db().transaction([=, this](Db& db) {
            seed::GroupOptions options;
            options.archived = archived;
            const qint64 group = seed::group(db, groupName, options);
            // Replaced on each call, while m_groups grows: after two calls m_students holds the
            // second group's students and m_groups both ids.
            m_students = seed::students(db, group, students);
            // MIN over an empty table still gives one row, whose NULL reads as 0, so the database
            // needs its terms in place.
            auto term = db.prepare(QStringLiteral("SELECT MIN(id) FROM terms"));
            term.executeStep();
            const qint64 termId = term.getColumn(0).getInt64();
            db.exec(QStringLiteral("INSERT INTO categories (group_id, term_id, name) VALUES (%1, %2, 'Bloc')")
                        .arg(group)
                        .arg(termId));
            // Read before the next insert, which would replace it.
            const qint64 category = db.sql().getLastInsertRowid();
            db.exec(QStringLiteral("INSERT INTO activities (category_id, name, day, type, rubric_id) VALUES "
                                   "(%1, 'Exposició', '2026-10-01', 'rubric', %2)")
                        .arg(category)
                        .arg(rubricId));
            const qint64 activity = db.sql().getLastInsertRowid();
            // The raw inserts above go round the repositories, so the tables they touch are named
            // by hand. A further table written here needs adding to the list.
            db.declareWritten({QStringLiteral("categories"), QStringLiteral("activities")});
            m_groups.append(group);
            return activity;
        }));
    }
    // The student comes second here but last in setAssessment. The ids share one type, so a
    // swapped pair would compile.
    void assess(qint64 activity, qint64 student, qint64 criterion, qint64 level) {
        await(f.db().transaction(
            [=](Db& db) { RubricsRepository::setAssessment(db, activity, criterion, level, student); }));
    }

    RubricsScreen* openLibrary() {
        router().go(location::rubrics());
        return waitFor<RubricsScreen>(QStringLiteral("rubrics-screen"));
    }
    RubricEditorScreen* openEditor(qint64 id) {
        router().go(location::rubric(id));
        // This wait does not compare the rubric id; editorShows does, for moves from one editor to
        // another.
        pumpUntil([&] { return editor() != nullptr && editor()->editorBody() != nullptr; });
        return editor();
    }
    // Null while another kind of page is on top. Looked up afresh on each call, since routing can
    // replace the page.
    RubricEditorScreen* editor() {
        auto* page = qobject_cast<RubricEditorScreen*>(router().topPage());
        return page;
    }
    // The editor on top shows rubric `id` with its body built.
    bool editorShows(qint64 id) {
        return pumpUntil([&] {
            return editor() != nullptr && editor()->rubricId() == id && editor()->editorBody() != nullptr;
        });
    }
    template <class T> T* inEditor(const QString& name) {
        if (editor() == nullptr || editor()->editorBody() == nullptr)
            return nullptr;
        return editor()->editorBody()->findChild<T*>(name);
    }

    // Declared before the window so that it is destroyed after it: the window is built on this
    // scope.
    test::ScopeFixture f;
    std::unique_ptr<RoutedWindow> window;
    QList<qint64> m_students;
    QList<qint64> m_groups;
};

} // namespace brevalo::test::rubrics
