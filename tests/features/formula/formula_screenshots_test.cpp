/*
 * Renders the formula page and its sheets in the light and the dark theme and saves each as a
 * picture. It seeds one group with a full formula, a second group and last year's term as sources
 * to copy from, and then reaches the page through the app's router. Each theme runs through the
 * same sequence: wide and narrow page, the sheet of an existing block, the sheet of a new one, the
 * copy sheet and the empty term. Every sheet is closed before the next step, and each pass ends by
 * undoing its navigation so that the next starts from the same state.
 */
#include "features/formula/formula_test_support.h"
#include "shell/routes.h"
#include "support/screenshots.h"
#include "ui/error_reporting.h"
#include "ui/router.h"
#include "ui/routes.h"
#include "ui/theme.h"

#include <QAbstractButton>
#include <QDir>
#include <QLineEdit>

namespace brevalo {
namespace {

// Writes what the formula screens look like, when BREVALO_SCREENSHOTS names a folder.
class FormulaScreenshots : public test::ScreenshotTest<test::FormulaFixture> {
protected:
    // Pending database answers are let in first, so that the picture does not catch the page
    // halfway through a load.
    void save(QWidget* widget, const QString& name) {
        test::drain(f.db());
        saveAs(widget, name);
    }
};

TEST_F(FormulaScreenshots, FormulaScreensInBothThemes) {
    const qint64 exams = block(first, QStringLiteral("Exàmens"), 50);
    block(first, QStringLiteral("Treballs i projectes"), 30);
    block(first, QStringLiteral("Actitud"), 10, CategoryKind::dailyPoints);
    activity(exams, QStringLiteral("Examen 1"));
    activity(exams, QStringLiteral("Examen 2"));
    const qint64 other = test::seed::group(f.db(), QStringLiteral("2n ESO B"));
    block(first, QStringLiteral("Exàmens"), 60, CategoryKind::standard, other);
    block(first, QStringLiteral("Deures"), 40, CategoryKind::standard, other);
    block(lastYear, QStringLiteral("Proves"), 100);

    // The app's router leads to onboarding until it is done.
    test::await(f.db().run([](Db& db) {
        SettingsRepository::setValue(db, QStringLiteral("onboardingDone"), QStringLiteral("true"));
    }));
    // The stored flag reaches the scope through a live query. Navigating before it arrives would
    // end in onboarding instead of the formula page.
    ASSERT_TRUE(test::pumpUntil(
        [&] { return f.scope->settings().hasValue() && f.scope->settings().value()->onboardingDone; }));
    Router& router = appRouter(*f.scope);
    for (Brightness b : {Brightness::light, Brightness::dark}) {
        applyTheme(b);
        const QString suffix = b == Brightness::light ? QStringLiteral("-light") : QStringLiteral("-dark");
        router.go(location::formula(groupId));
        QWidget* page = router.view();
        page->resize(1280, 800);
        page->show();
        auto* screen = page->findChild<FormulaScreen*>();
        ASSERT_NE(screen, nullptr);
        test::pumpUntil([&] { return screen->view() && screen->view()->list(); });
        save(page, QStringLiteral("formula-wide") + suffix);
        page->resize(720, 900);
        test::pumpUntil([&] { return !screen->view()->sidePanelShown(); });
        save(page, QStringLiteral("formula-narrow") + suffix);

        // Blocks come back in the order they were added, so index 2 is the daily one, \"Actitud\".
        // The edit waits for the sheet's result and is run detached, which lets the test go on and
        // photograph the sheet.
        runDetached(screen->view()->editBlock(stored(first).at(2)));
        QWidget* sheet = waitTopLevel(QStringLiteral("category-sheet"));
        ASSERT_NE(sheet, nullptr);
        save(sheet, QStringLiteral("formula-sheet-attitude") + suffix);
        static_cast<QDialog*>(sheet)->reject();
        // The next sheet has the same object name, so waitTopLevel could pick up this one if it
        // were still there.
        ASSERT_TRUE(test::pumpUntil([&] { return topLevel(QStringLiteral("category-sheet")) == nullptr; }));

        runDetached(screen->view()->addBlock());
        sheet = waitTopLevel(QStringLiteral("category-sheet"));
        ASSERT_NE(sheet, nullptr);
        sheet->findChild<QAbstractButton*>(QStringLiteral("category-kind-daily"))->click();
        // Save is pressed with no name or weight typed. The sheet stays open after it, and the
        // picture shows how it looks at that point.
        sheet->findChild<QPushButton*>(QStringLiteral("category-save"))->click();
        save(sheet, QStringLiteral("formula-sheet-new") + suffix);
        static_cast<QDialog*>(sheet)->reject();
        ASSERT_TRUE(test::pumpUntil([&] { return topLevel(QStringLiteral("category-sheet")) == nullptr; }));

        screen->view()->copyAction()->trigger();
        QWidget* copy = waitTopLevel(QStringLiteral("copy-source-sheet"));
        ASSERT_NE(copy, nullptr);
        save(copy, QStringLiteral("formula-copy") + suffix);
        static_cast<QDialog*>(copy)->reject();
        // The copy action goes on for a moment after its sheet is rejected, and the term is not
        // changed until the view is idle again.
        test::pumpUntil([&] { return !screen->view()->busy(); });

        // The second term has no formula yet.
        Term chosen;
        for (const Term& t : f.scope->terms().valueOr({}))
            if (t.id == second)
                chosen = t;
        f.scope->selectedTerms().selectInGroup(groupId, 2026, chosen);
        // Changing the term brings in another view, so the wait asks for the right term as well as
        // for its empty state.
        test::pumpUntil([&] {
            return screen->view() && screen->view()->termId() == second &&
                   page->findChild<QWidget*>(QStringLiteral("formula-empty"));
        });
        page->resize(1000, 900);
        save(page, QStringLiteral("formula-empty") + suffix);
        // Clears the choice of the second term and leaves the page, otherwise the dark pass would
        // open on the empty term and find no third block to edit.
        f.scope->selectedTerms().clear();
        router.go(location::home());
    }
}

} // namespace
} // namespace brevalo
