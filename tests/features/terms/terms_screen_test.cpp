/*
 * Drives the terms page and its edit sheet in a real window over a fixture database, and checks
 * what the user sees against what is stored. The fixture class opens the page once settings and
 * terms have loaded; the tests then click, type or write to the database behind the page's back
 * and wait for the page to follow. Page updates arrive through the event loop, so a look at the
 * page after a write has to wait or pump first. The last test checks the date ranges and proposed
 * dates as plain functions, without a window.
 */
#include "data/repositories/settings_repository.h"
#include "data/settings_keys.h"
#include "features/backup/backup_test_support.h"
#include "features/groups/home_test_support.h"
#include "features/terms/term_edit_sheet.h"
#include "features/terms/terms_screen.h"
#include "support/real_mouse.h"
#include "ui/dialog_host.h"
#include "ui/routes.h"
#include "ui/widgets/card.h"
#include "ui/widgets/inline_note.h"
#include "ui/widgets/snack_bar.h"

#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace brevalo {
namespace {

// The fixture's today is 2026-11-16: school year 2026, inside its first default term.
class TermsScreenTest : public ::testing::Test {
protected:
    test::ScopeFixture f;
    // Declared after the fixture whose scope it is built on, so that it is destroyed first in any
    // case.
    std::unique_ptr<test::RoutedWindow> window;

    // The onboarding mark is written before the window exists and the settings are awaited, so
    // that the router can go to the terms page. The last wait makes sure the terms are loaded
    // before a test body looks for tiles.
    void SetUp() override {
        auto writing = f.db().run([](Db& db) {
            SettingsRepository::setValue(db, settingKey::onboardingDone, QStringLiteral("true"));
        });
        test::await(writing);
        ASSERT_TRUE(test::pumpUntil([&] { return f.scope->settings().hasValue(); }));
        window = std::make_unique<test::RoutedWindow>(*f.scope);
        appRouter(*f.scope).go(location::settingsTerms());
        ASSERT_TRUE(window->waitFor<TermsScreen>(QStringLiteral("terms-screen")));
        ASSERT_TRUE(test::pumpUntil([&] { return f.scope->terms().hasValue(); }));
    }
    void TearDown() override { window.reset(); }

    QList<Term> terms() {
        auto reading = f.db().run([](Db& db) { return SettingsRepository::getTerms(db); });
        return test::await(reading);
    }
    // On return the write is done in the database, but the page may not have heard of it yet;
    // callers wait for the page separately.
    void write(std::function<void(Db&)> fn) {
        auto writing = f.db().run(fn);
        test::await(writing);
    }
    QWidget* root() { return window->window.get(); }
    bool snackIs(const QString& text) {
        return test::pumpUntil([&] { return window->snackText() == text; });
    }
    // A failed ASSERT here only leaves this helper, not the calling test, which runs on with the
    // failure recorded.
    void pressDelete(qint64 termId) {
        auto* button = shown<QToolButton>(QStringLiteral("term-delete-%1").arg(termId));
        ASSERT_TRUE(button);
        button->click();
    }
    void pressSnackAction() {
        auto* action = root()->findChild<QPushButton*>(QStringLiteral("snack-action"));
        ASSERT_TRUE(action);
        action->click();
    }
    // Posted events are delivered first, so that pending rebuilds and layouts are done before the
    // search. The answer is null when no visible child has the name, which lets tests use it to
    // check absence too.
    template <class T> T* shown(const QString& name) {
        test::deliverPosted();
        return test::visibleChild<T>(root(), name);
    }
};

TEST_F(TermsScreenTest, DefaultDatesApplyOnceAndUndo) {
    const QList<Term> before = terms();
    ASSERT_EQ(before.size(), 3);
    // Moves the first term nine days off its default start, so that the button has something to
    // put right and the undo something to bring back.
    write([id = before.at(0).id](Db& db) {
        SettingsRepository::updateTerm(db, id, {.startDay = QStringLiteral("2026-09-10")});
    });
    test::click(root(), QStringLiteral("terms-defaults"));
    ASSERT_TRUE(snackIs(QStringLiteral("S'han posat les dates del curs 2026-2027")));
    EXPECT_EQ(terms().at(0).startDay, QStringLiteral("2026-09-01"));

    pressSnackAction();
    ASSERT_TRUE(test::pumpUntil([&] { return terms().at(0).startDay == QStringLiteral("2026-09-10"); }));

    test::click(root(), QStringLiteral("terms-defaults"));
    ASSERT_TRUE(snackIs(QStringLiteral("S'han posat les dates del curs 2026-2027")));
    // The dates are already the defaults from the press before, so this one must answer with the
    // other message.
    test::click(root(), QStringLiteral("terms-defaults"));
    ASSERT_TRUE(snackIs(QStringLiteral("Els trimestres ja tenen les dates per defecte")));
}

TEST_F(TermsScreenTest, UndoLeavesATermChangedSinceAndSaysSo) {
    const QList<Term> before = terms();
    write([id = before.at(0).id](Db& db) {
        SettingsRepository::updateTerm(db, id, {.startDay = QStringLiteral("2026-09-10")});
    });
    test::click(root(), QStringLiteral("terms-defaults"));
    ASSERT_TRUE(snackIs(QStringLiteral("S'han posat les dates del curs 2026-2027")));
    // Changes the end after the defaults were applied, so the term no longer is what the button
    // left and the undo must not overwrite it.
    write([id = before.at(0).id](Db& db) {
        SettingsRepository::updateTerm(db, id, {.endDay = QStringLiteral("2026-12-20")});
    });
    pressSnackAction();
    ASSERT_TRUE(
        snackIs(QStringLiteral("S'han tornat a posar les dates d'abans, però 1 trimestre que has tornat a "
                               "canviar es queda com l'has deixat.")));
    // The term is kept whole: its start stays at the default although only its end was edited, and
    // does not go back to 2026-09-10.
    EXPECT_EQ(terms().at(0).startDay, QStringLiteral("2026-09-01"));
    EXPECT_EQ(terms().at(0).endDay, QStringLiteral("2026-12-20"));
}

TEST_F(TermsScreenTest, TilesShowTheCurrentTermAndOverlaps) {
    const QList<Term> list = terms();
    const qint64 first = list.at(0).id, second = list.at(1).id;
    ASSERT_TRUE(test::pumpUntil([&] { return shown<QLabel>(QStringLiteral("term-current-%1").arg(first)); }));
    EXPECT_FALSE(shown<QLabel>(QStringLiteral("term-current-%1").arg(second)));
    // The tag stands right after the term's name, on its line, in 12-pixel type.
    QLabel* tag = shown<QLabel>(QStringLiteral("term-current-%1").arg(first));
    auto* row = shown<ListTile>(QStringLiteral("term-row-%1").arg(first));
    // The label can exist before the layout has placed it, so the geometry is read only once it
    // stands to the right of the title.
    ASSERT_TRUE(test::pumpUntil([&] { return tag->mapTo(row, QPoint(0, 0)).x() > row->titleLabel()->x(); }));
    const QRect title(row->titleLabel()->mapTo(row, QPoint(0, 0)), row->titleLabel()->size());
    const QRect tagPlace(tag->mapTo(row, QPoint(0, 0)), tag->size());
    // The end of the name is the title's left edge plus the drawn width of its text, since the
    // label itself may be wider than the name. The two checks keep the tag from covering the name
    // and from drifting more than 16 pixels past the label.
    EXPECT_GE(tagPlace.left(),
              title.left() + row->titleLabel()->fontMetrics().horizontalAdvance(list.at(0).name));
    EXPECT_LE(tagPlace.left(), title.right() + 16);
    EXPECT_TRUE(tagPlace.top() <= title.center().y() && title.center().y() <= tagPlace.bottom());
    EXPECT_EQ(QFontInfo(tag->font()).pixelSize(), 12);
    EXPECT_FALSE(shown<InlineNote>(QStringLiteral("term-overlaps-%1").arg(first)));
    // This start is no later than the first term's last day, so the two terms share at least one
    // day, and each tile must then name the other term.
    write([second](Db& db) {
        SettingsRepository::updateTerm(db, second, {.startDay = QStringLiteral("2026-12-23")});
    });
    ASSERT_TRUE(
        test::pumpUntil([&] { return shown<InlineNote>(QStringLiteral("term-overlaps-%1").arg(first)); }));
    EXPECT_EQ(shown<InlineNote>(QStringLiteral("term-overlaps-%1").arg(first))->text(),
              QStringLiteral("Es solapa amb: 2n trimestre"));
    EXPECT_EQ(shown<InlineNote>(QStringLiteral("term-overlaps-%1").arg(second))->text(),
              QStringLiteral("Es solapa amb: 1r trimestre"));
    // Only the current school year: no headings.
    EXPECT_FALSE(shown<QLabel>(QStringLiteral("terms-course-2026")));
}

TEST_F(TermsScreenTest, PastSchoolYearsFoldBelowAndFutureOnesGetHeadings) {
    write([](Db& db) {
        SettingsRepository::addTerm(db, QStringLiteral("Antic"), QStringLiteral("2025-09-01"),
                                    QStringLiteral("2025-12-22"));
        SettingsRepository::addTerm(db, QStringLiteral("Futur"), QStringLiteral("2027-09-01"),
                                    QStringLiteral("2027-12-22"));
    });
    ASSERT_TRUE(test::pumpUntil([&] { return shown<QLabel>(QStringLiteral("terms-course-2027")); }));
    EXPECT_EQ(shown<QLabel>(QStringLiteral("terms-course-2027"))->text(), QStringLiteral("Curs 2027-28"));
    // The current year had no heading while it was alone; a future year beside it brings one for
    // both.
    EXPECT_TRUE(shown<QLabel>(QStringLiteral("terms-course-2026")));
    auto* past = shown<ListTile>(QStringLiteral("terms-past-header-2025"));
    ASSERT_TRUE(past);
    EXPECT_EQ(past->title(), QStringLiteral("Curs 2025-26"));
    // The list keeps the order of adding, not of dates: after the three default terms, index 3 is
    // "Antic", although its dates are the earliest.
    const qint64 old = terms().at(3).id;
    EXPECT_FALSE(shown<QWidget>(QStringLiteral("term-%1").arg(old)));
    QTest::keyClick(past, Qt::Key_Space);
    ASSERT_TRUE(test::pumpUntil([&] { return shown<QWidget>(QStringLiteral("term-%1").arg(old)); }));
    // Opened stays opened across a rebuild.
    write([](Db& db) {
        // These dates fall in school year 2026, so the page has to rebuild without the past year's
        // own terms changing.
        SettingsRepository::addTerm(db, QStringLiteral("Un altre"), "2027-01-07", "2027-03-31");
    });
    // The count, 3 defaults + 2 + 1, is read from the database and says nothing about the page;
    // the drain gives the page its chance to rebuild before the fold is looked at.
    ASSERT_TRUE(test::pumpUntil([&] { return terms().size() == 6; }));
    test::drain(f.db());
    EXPECT_TRUE(shown<QWidget>(QStringLiteral("term-%1").arg(old)));
}

TEST_F(TermsScreenTest, DeletingAsksWhatGoesAndKeepsTheLastTerm) {
    const QList<Term> list = terms();
    pressDelete(list.at(2).id);
    QDialog* confirm = test::waitForDialog(QStringLiteral("confirm-dialog"));
    ASSERT_TRUE(confirm);
    test::click(confirm, QStringLiteral("confirm-ok"));
    ASSERT_TRUE(snackIs(QStringLiteral("S'ha esborrat el trimestre")));
    EXPECT_EQ(terms().size(), 2);

    // Deletes the second term without the page's dialog, only to get down to one term.
    write([&](Db& db) { SettingsRepository::deleteTerm(db, list.at(1).id); });
    // The tile must be gone before the next press, since the page has to know by then that a
    // single term is left.
    ASSERT_TRUE(
        test::pumpUntil([&] { return !shown<QWidget>(QStringLiteral("term-%1").arg(list.at(1).id)); }));
    pressDelete(list.at(0).id);
    ASSERT_TRUE(snackIs(QStringLiteral("Cal tenir com a mínim un trimestre")));
    // The last term is refused before anything is asked, so no dialog may be open.
    EXPECT_FALSE(test::visibleDialog(QStringLiteral("confirm-dialog")));
    EXPECT_EQ(terms().size(), 1);
}

TEST_F(TermsScreenTest, RenamingWritesOnlyTheNameAndAsksNothing) {
    const Term first = terms().at(0);
    auto* row = shown<ListTile>(QStringLiteral("term-row-%1").arg(first.id));
    ASSERT_TRUE(row);
    QTest::keyClick(row, Qt::Key_Return);
    QDialog* sheet = test::waitForDialog(QStringLiteral("term-sheet"));
    ASSERT_TRUE(sheet);
    auto* name = sheet->findChild<QLineEdit*>(QStringLiteral("term-name"));
    // The spaces around the name check that it is trimmed before it is stored.
    name->setText(QStringLiteral("  Primer  "));
    QTest::keyClick(name, Qt::Key_Return);
    ASSERT_TRUE(snackIs(QStringLiteral("Desat")));
    // With the dates untouched no data can move to another term, so nothing is left to confirm.
    EXPECT_FALSE(test::visibleDialog(QStringLiteral("confirm-dialog")));
    EXPECT_EQ(terms().at(0).name, QStringLiteral("Primer"));
    EXPECT_EQ(terms().at(0).startDay, first.startDay);
}

TEST_F(TermsScreenTest, SheetChecksTheNameOnlyOnSaveAndBlocksReversedDates) {
    test::click(root(), QStringLiteral("terms-add"));
    auto* sheet = qobject_cast<TermEditSheet*>(test::waitForDialog(QStringLiteral("term-sheet")));
    ASSERT_TRUE(sheet);
    // After the latest end (2027-06-30) for 90 days.
    EXPECT_EQ(sheet->start(), QStringLiteral("2027-07-01"));
    // The 90 days count both ends: 31 in July, 31 in August and 28 in September.
    EXPECT_EQ(sheet->end(), QStringLiteral("2027-09-28"));
    auto* error = sheet->findChild<QLabel*>(QStringLiteral("term-name-error"));
    auto* save = sheet->findChild<QPushButton*>(QStringLiteral("term-save"));
    // A name of spaces counts as empty, yet typing it shows no error; the message appears with the
    // press on save, which leaves the sheet open.
    sheet->findChild<QLineEdit*>(QStringLiteral("term-name"))->setText(QStringLiteral("   "));
    EXPECT_EQ(error->text(), QString());
    save->click();
    EXPECT_EQ(error->text(), QStringLiteral("Escriu un nom"));
    EXPECT_TRUE(sheet->isVisible());

    // One day before the start of 2027-07-01, so the dates are reversed, while the name is still
    // blank.
    sheet->setEnd(QStringLiteral("2027-06-30"));
    EXPECT_TRUE(save->isEnabled()); // the name problem comes first
    sheet->findChild<QLineEdit*>(QStringLiteral("term-name"))->setText(QStringLiteral("Estiu"));
    // With a name given, the reversed dates are the remaining problem and now block saving. The
    // overlap warning stays hidden meanwhile, because a reversed range covers no days to compare.
    EXPECT_FALSE(save->isEnabled());
    EXPECT_TRUE(sheet->findChild<InlineNote*>(QStringLiteral("term-end-before-start"))->isVisibleTo(sheet));
    EXPECT_FALSE(sheet->findChild<InlineNote*>(QStringLiteral("term-overlap-warning"))->isVisibleTo(sheet));

    // From 1 to 30 June the order is right again, but the days belong to the third term too. An
    // overlap only warns: the save button stays enabled and the term is stored.
    sheet->setStart(QStringLiteral("2027-06-01"));
    EXPECT_TRUE(save->isEnabled());
    auto* overlap = sheet->findChild<InlineNote*>(QStringLiteral("term-overlap-warning"));
    EXPECT_TRUE(overlap->isVisibleTo(sheet));
    EXPECT_EQ(overlap->text(),
              QStringLiteral("Atenció: aquestes dates es solapen amb 3r trimestre. Cada dia només "
                             "hauria de ser d'un trimestre."));
    save->click();
    ASSERT_TRUE(snackIs(QStringLiteral("Desat")));
    EXPECT_EQ(terms().last().name, QStringLiteral("Estiu"));
}

// The sheet as it opens over the page: date buttons a finger can hit, the two actions as tall as
// every button, no wider than a form.
TEST_F(TermsScreenTest, SheetControlsKeepTheirSizes) {
    test::click(root(), QStringLiteral("terms-add"));
    QDialog* sheet = test::waitForDialog(QStringLiteral("term-sheet"));
    ASSERT_TRUE(sheet);
    test::deliverPosted();
    const struct {
        const char* name;
        int least;
    } controls[] = {{"term-start", 56}, {"term-end", 56}, {"term-cancel", 48}, {"term-save", 48}};
    for (const auto& c : controls) {
        auto* button = sheet->findChild<QPushButton*>(QLatin1String(c.name));
        ASSERT_TRUE(button) << c.name;
        EXPECT_TRUE(button->isVisible()) << c.name;
        EXPECT_GE(button->height(), c.least) << c.name;
        // The minimum is checked besides the actual height, because a roomy layout could make a
        // button tall enough by chance and a tighter one would then shrink it.
        EXPECT_GE(button->minimumHeight(), c.least) << c.name;
    }
    EXPECT_LE(sheet->width(), 560);
}

// In a low window the sheet scrolls under the wheel and its controls keep their least sizes; in a
// tall one it is as tall as its content and nothing scrolls.
TEST_F(TermsScreenTest, TheSheetScrollsOnlyWhenTheWindowIsLow) {
    // The same sheet is opened in one window too low for it and in two with room enough, the last
    // also much wider than the sheet's 560 pixels.
    const struct {
        QSize window;
        bool scrolls;
    } cases[] = {{{400, 240}, true}, {{400, 560}, false}, {{900, 1000}, false}};
    // In the window, as the program hosts it.
    hostDialogsIn(root());
    test::RealMouse mouse(root());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.window.height());
        root()->resize(c.window);
        test::click(root(), QStringLiteral("terms-add"));
        QDialog* sheet = test::waitForDialog(QStringLiteral("term-sheet"));
        ASSERT_TRUE(sheet);
        test::deliverPosted();
        // The window could refuse a size below its own minimum, and the case would then test
        // another height than it names.
        ASSERT_EQ(root()->height(), c.window.height());
        // A hosted dialog is a child of the window, so its place can be mapped into the window's
        // coordinates.
        ASSERT_FALSE(sheet->isWindow());
        // At the bottom of the window, and wholly inside it: nothing is cut off at the top.
        const QRect shown(sheet->mapTo(root(), QPoint(0, 0)), sheet->size());
        EXPECT_EQ(shown.bottom(), root()->rect().bottom());
        EXPECT_TRUE(root()->rect().contains(shown)) << shown.y();
        // Each control keeps its least height, and none runs into the next.
        int below = 0;
        // Walks the controls from top to bottom; "below" holds the bottom edge of the one before,
        // so a control starting above it overlaps. The title has no fixed least height and is held
        // to its own size hint.
        for (const auto& [name, least] :
             {std::pair{"term-sheet-title", 0}, {"term-name", 56}, {"term-start", 56}, {"term-cancel", 48}}) {
            auto* control = sheet->findChild<QWidget*>(QLatin1String(name));
            ASSERT_TRUE(control) << name;
            EXPECT_GE(control->height(), std::max(least, control->minimumSizeHint().height())) << name;
            const int top = control->mapTo(sheet, QPoint(0, 0)).y();
            EXPECT_GE(top, below) << name;
            below = top + control->height();
        }
        auto* save = sheet->findChild<QPushButton*>(QStringLiteral("term-save"));
        // Wholly on the sheet, where a click lands on it.
        const auto saveShows = [&] {
            const QRect place(save->mapTo(root(), QPoint(0, 0)), save->size());
            // Both parts are needed: the rectangle alone says nothing about clipping by the scroll
            // area, and the widget under the mouse at the button's centre alone would accept a
            // button half cut off.
            return shown.contains(place) && mouse.under(test::RealMouse::centreOf(save)) == save;
        };
        if (c.scrolls) {
            // The form starts at its top: the name field shows, "Desa" is further down.
            auto* name = sheet->findChild<QLineEdit*>(QStringLiteral("term-name"));
            EXPECT_TRUE(shown.contains(QRect(name->mapTo(root(), QPoint(0, 0)), name->size())));
            EXPECT_FALSE(saveShows());
            mouse.wheel(test::RealMouse::centreOf(sheet), -5);
            test::deliverPosted();
        } else {
            auto* scroll = sheet->findChild<QScrollArea*>(QStringLiteral("term-sheet-scroll"));
            ASSERT_TRUE(scroll);
            EXPECT_EQ(scroll->verticalScrollBar()->maximum(), 0);
            // No room left over either.
            QWidget* form = scroll->widget();
            // Wrapped texts grow taller as the form gets narrower, so the height is asked for at
            // the width the form really has, and the plain size hint serves only for a form
            // without that dependence.
            const int content =
                form->hasHeightForWidth() ? form->heightForWidth(form->width()) : form->sizeHint().height();
            EXPECT_LE(sheet->height(), content);
        }
        EXPECT_TRUE(saveShows());
        // Closing without saving leaves the terms as they were, so each case opens the same sheet.
        // The wait keeps the next search for "term-sheet" from finding this one.
        sheet->reject();
        ASSERT_TRUE(test::pumpUntil([&] { return !sheet->isVisible(); }));
    }
}

TEST(TermPickerRangeTest, AnExistingTermsStartStaysInItsSchoolYear) {
    Term term;
    term.startDay = QStringLiteral("2024-09-01");
    term.endDay = QStringLiteral("2024-12-23");
    // The start 2024-09-01 lies in school year 2024, which runs from 1 July 2024 to 30 June 2025.
    // An end date, or the start of a new term, gets the wide range instead.
    EXPECT_EQ(termPickerRange(term, true), std::make_pair(QDate(2024, 7, 1), QDate(2025, 6, 30)));
    EXPECT_EQ(termPickerRange(term, false), std::make_pair(QDate(2000, 1, 1), QDate(2100, 12, 31)));
    EXPECT_EQ(termPickerRange(std::nullopt, true), std::make_pair(QDate(2000, 1, 1), QDate(2100, 12, 31)));
    Term last;
    last.endDay = QStringLiteral("2025-06-30");
    // The day passed in is used only when there are no terms. Here the proposal starts the day
    // after 2025-06-30; with an empty list it starts on 2024-01-01 and ends 90 days on, 31 + 29 +
    // 30 in a leap year.
    EXPECT_EQ(proposedTermDays({last}, QStringLiteral("2024-01-01")),
              std::make_pair(QStringLiteral("2025-07-01"), QStringLiteral("2025-09-28")));
    EXPECT_EQ(proposedTermDays({}, QStringLiteral("2024-01-01")),
              std::make_pair(QStringLiteral("2024-01-01"), QStringLiteral("2024-03-30")));
}

} // namespace
} // namespace brevalo
