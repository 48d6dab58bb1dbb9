/*
 * Drives a PointsTab inside a host window against the fixture's database: clicks and keys go in
 * through the widgets, and the outcome is read back from the stored points, the snack text, the
 * info cards and the card totals. The tab loads and refreshes asynchronously, so a check that
 * expects a change waits with pumpUntil. A check that expects no change drains the database first,
 * since a wait would succeed before a late write arrived. Most cases start with open(), which
 * leaves the cards and the reason chips loaded.
 */
#include "features/points/points_tab.h"

#include "data/repositories/gradebook_repository.h"
#include "data/repositories/settings_repository.h"
#include "features/points/points_tab_views.h"
#include "features/points/points_test_support.h"
#include "features/points/points_text_field.h"
#include "features/points/points_widgets.h"
#include "features/points/student_points_sheet.h"
#include "features/points/today_points.h"
#include "support/input.h"
#include "support/pointer.h"
#include "support/qstring_printer.h"
#include "ui/widgets/empty_state.h"

#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace brevalo {
namespace {

using namespace test::points;
using test::await;
using test::pumpUntil;

// The day that points given through the tab are expected to carry. It must lie inside the first
// term: one test ends that term on 2026-11-01 precisely to put this day outside it.
const QString kToday = QStringLiteral("2026-11-16");

class PointsTabTest : public ::testing::Test {
protected:
    // The window gets its size before the tab exists, so the tab is laid out at the tested width
    // from the start. Students and reasons are waited for separately, because a card on screen
    // does not prove that the chips have loaded.
    void open(QSize size = QSize(1280, 800)) {
        host.window->resize(size);
        tab = new PointsTab(*f.scope, group);
        host.put(tab);
        ASSERT_TRUE(pumpUntil([&] { return tab->card(marcVila) != nullptr; }));
        ASSERT_TRUE(pumpUntil([&] { return chip(participa) != nullptr; }));
    }
    // The chip on screen (a replaced one may still wait for its deletion).
    ReasonChip* chip(qint64 reasonId) {
        // The visibility test is relative to the tab, so a hidden leftover with the same object
        // name is skipped while the one that replaced it is found.
        for (ReasonChip* c : tab->findChildren<ReasonChip*>(QStringLiteral("points-reason-%1").arg(reasonId)))
            if (c->isVisibleTo(tab))
                return c;
        // Null is an expected answer as well: the archiving test waits for it to learn that the
        // chip has gone.
        return nullptr;
    }
    QList<Term> terms() {
        return await(f.db().run([](Db& db) { return SettingsRepository::getTerms(db); }));
    }
    // Keeps the order in which the tab lists its cards. Comparing the whole list therefore checks
    // the order and also that no further card is present.
    QStringList infoNames() {
        QStringList out;
        for (InfoCard* c : tab->infoCards())
            out << c->objectName();
        return out;
    }
    // Looks the card up at each call, so a test need not keep a pointer while the tab refreshes
    // its cards.
    InfoCard* info(const QString& name) {
        for (InfoCard* c : tab->infoCards())
            if (c->objectName() == name)
                return c;
        return nullptr;
    }
    // Uses EXPECT, so a wrong text is reported together with the snack that was showing at the
    // timeout, and the test carries on.
    void waitForSnack(const QString& text) {
        EXPECT_TRUE(pumpUntil([&] { return host.snackText() == text; })) << host.snackText().toStdString();
    }

    // Declaration order matters. The seeded ids below are initialised through f.db(), so the
    // fixture comes first; on destruction the host goes before it, taking down the tab while the
    // scope it was given still exists.
    test::ScopeFixture f;
    Host host;
    qint64 group = test::seed::group(f.db(), QStringLiteral("1r A"));
    // Two students share a first name on purpose, so that the cards have to tell them apart, while
    // Pau needs nothing added.
    qint64 marcVila = test::seed::student(f.db(), group, QStringLiteral("Marc"), QStringLiteral("Vila"));
    qint64 marcSoler = test::seed::student(f.db(), group, QStringLiteral("Marc"), QStringLiteral("Soler"));
    qint64 pau = test::seed::student(f.db(), group, QStringLiteral("Pau"), QStringLiteral("Roca"));
    // Looked up by label among the reasons already in the database; an unknown label would give 0.
    qint64 participa = reasonId(f.db(), QStringLiteral("Participa"));
    qint64 material = reasonId(f.db(), QStringLiteral("No porta el material"));
    // Not owned here: Host::put adds the tab to the window's layout, which makes the window its
    // parent and its deleter.
    PointsTab* tab = nullptr;
};

TEST_F(PointsTabTest, TheWidthDecidesBetweenTheSideListAndTheBar) {
    // One pixel below the limit: 839 gives the bar and cells of at most 120, 840 gives the side
    // list and cells of at most 150.
    open(QSize(839, 700));
    EXPECT_FALSE(tab->isWide());
    EXPECT_TRUE(tab->findChild<TodayBar*>()->isVisible());
    EXPECT_EQ(tab->findChild<StudentPointGrid*>()->maxCellWidth(), 120);
    // In the narrow layout the list may be absent or merely hidden; both count as not shown.
    EXPECT_TRUE(tab->findChild<TodayPointsList*>() == nullptr ||
                !tab->findChild<TodayPointsList*>()->isVisible());
    host.window->resize(840, 700);
    // The switch is waited for, since the tab learns its new width through the event loop; the
    // checks after it read the finished wide layout.
    ASSERT_TRUE(pumpUntil([&] { return tab->isWide(); }));
    EXPECT_FALSE(tab->findChild<TodayBar*>()->isVisible());
    ASSERT_NE(tab->findChild<TodayPointsList*>(), nullptr);
    EXPECT_TRUE(tab->findChild<TodayPointsList*>()->isVisible());
    EXPECT_EQ(tab->findChild<TodayPointsList*>()->width(), 360);
    EXPECT_EQ(tab->findChild<StudentPointGrid*>()->maxCellWidth(), 150);
    // Every cell is as tall as the text size asks: 20 + 92 + 22 at the normal size.
    EXPECT_EQ(tab->findChild<StudentPointGrid*>()->cellHeight(), 134);
}

TEST_F(PointsTabTest, ChipsToggleBurstModeAndBurstTapsGiveAtOnce) {
    open();
    // A shared first name gets the initial of the surname: Marc Vila becomes "Marc V.", while Pau
    // stays as he is.
    EXPECT_EQ(tab->card(marcVila)->displayName(), QStringLiteral("Marc V."));
    EXPECT_EQ(tab->card(marcSoler)->displayName(), QStringLiteral("Marc S."));
    EXPECT_EQ(tab->card(pau)->displayName(), QStringLiteral("Pau"));

    // Three presses cover the toggle: the first chip turns the mode on, another chip switches the
    // reason without leaving the mode, and that same chip again turns it off.
    test::click(chip(participa), Qt::LeftButton);
    EXPECT_EQ(tab->burstReasonId(), participa);
    EXPECT_TRUE(chip(participa)->isSelected());
    EXPECT_TRUE(tab->card(pau)->burstColor().has_value());
    test::click(chip(material), Qt::LeftButton);
    EXPECT_EQ(tab->burstReasonId(), material);
    test::click(chip(material), Qt::LeftButton);
    EXPECT_EQ(tab->burstReasonId(), std::nullopt);
    EXPECT_FALSE(tab->card(pau)->burstColor().has_value());

    test::click(chip(participa), Qt::LeftButton);
    EXPECT_TRUE(tab->findChild<ModeHint*>()->text().startsWith(
        QStringLiteral("Mode ràfega: cada toc dona +1 «Participa»")));
    // The taps follow one another with no wait between them, so none may be lost while an earlier
    // write is still under way.
    for (int i = 0; i < 3; ++i)
        test::click(tab->card(marcVila), Qt::LeftButton);
    // The pulses are counted at once, before the database is consulted; the stored rows and the
    // total are waited for separately because they arrive later.
    EXPECT_EQ(tab->card(marcVila)->pulseCount(), 3);
    ASSERT_TRUE(pumpUntil([&] { return groupPoints(f.db(), group).size() == 3; }));
    waitForSnack(QStringLiteral("+1 Participa · Marc V."));
    ASSERT_TRUE(pumpUntil([&] { return tab->card(marcVila)->total() == 3; }));
    for (const PointEvent& e : groupPoints(f.db(), group)) {
        EXPECT_EQ(e.day, kToday);
        EXPECT_EQ(e.reasonId, participa);
        EXPECT_EQ(e.studentId, marcVila);
    }
    // Only the last point can be undone from the snack.
    const qint64 last = groupPoints(f.db(), group).first().id;
    test::click(host.messenger->current()->findChild<QPushButton*>(QStringLiteral("snack-action")),
                Qt::LeftButton);
    ASSERT_TRUE(pumpUntil([&] { return groupPoints(f.db(), group).size() == 2; }));
    // Two remaining rows would also result from deleting the wrong one, hence the check by id.
    for (const PointEvent& e : groupPoints(f.db(), group))
        EXPECT_NE(e.id, last);
    ASSERT_TRUE(pumpUntil([&] { return tab->card(marcVila)->total() == 2; }));

    // The close button of the hint leaves burst mode.
    test::click(tab->findChild<QAbstractButton*>(QStringLiteral("points-exit-burst")), Qt::LeftButton);
    EXPECT_EQ(tab->burstReasonId(), std::nullopt);
}

TEST_F(PointsTabTest, ABurstReasonArchivedElsewhereEndsBurstMode) {
    open();
    test::click(chip(participa), Qt::LeftButton);
    // Writes straight to the database, bypassing the tab, so the tab can learn of it only by
    // observing the data. Only the archived flag is set in the changes.
    await(f.db().transaction([id = participa](Db& db) {
        PointReasonChanges changes;
        changes.archived = true;
        PointsRepository::updateReason(db, id, changes);
    }));
    // The vanished chip is the sign that the tab has reloaded. The checks after it do not wait, so
    // burst mode must have ended by the time the chip is gone.
    ASSERT_TRUE(pumpUntil([&] { return chip(participa) == nullptr; }));
    EXPECT_EQ(tab->burstReasonId(), std::nullopt);
    EXPECT_FALSE(tab->card(pau)->burstColor().has_value());
}

TEST_F(PointsTabTest, TheSheetGivesWhatItReturnsAndALongPressOpensItInBurstMode) {
    open();
    // Outside burst mode a plain tap opens the sheet and writes nothing yet; the point comes from
    // the reason pressed in the sheet.
    test::click(tab->card(pau), Qt::LeftButton);
    auto* sheet = waitForTopLevel<StudentPointsSheet>(QStringLiteral("student-points-sheet"));
    ASSERT_NE(sheet, nullptr);
    test::click(sheet->findChild<QAbstractButton*>(QStringLiteral("points-sheet-reason-%1").arg(material)),
                Qt::LeftButton);
    waitForSnack(QStringLiteral("-1 No porta el material · Pau"));
    ASSERT_EQ(groupPoints(f.db(), group).size(), 1);

    // Closing the sheet without choosing writes nothing.
    test::click(tab->card(pau), Qt::LeftButton);
    sheet = waitForTopLevel<StudentPointsSheet>(QStringLiteral("student-points-sheet"));
    ASSERT_NE(sheet, nullptr);
    sheet->reject();
    // The count is already 1, so waiting for 1 would prove nothing. Draining gives a stray write
    // the time to land before the count is read.
    test::drain(f.db());
    EXPECT_EQ(groupPoints(f.db(), group).size(), 1);

    test::click(chip(participa), Qt::LeftButton);
    tab->card(pau)->setFocus();
    // With a burst reason active, a plain tap would give a point at once. Shift+Return on the
    // focused card is the way to the sheet from the keyboard.
    QTest::keyClick(tab->card(pau), Qt::Key_Return, Qt::ShiftModifier);
    sheet = waitForTopLevel<StudentPointsSheet>(QStringLiteral("student-points-sheet"));
    ASSERT_NE(sheet, nullptr);
    // The sheet opens with the student's current total: the single -1 given earlier, since the
    // dismissed sheet added nothing.
    EXPECT_EQ(sheet->findChild<PointsBadge*>(QStringLiteral("points-sheet-total"))->text(),
              QStringLiteral("-1"));
    test::click(sheet->findChild<QPushButton*>(QStringLiteral("points-sheet-other")), Qt::LeftButton);
    sheet->labelField()->setText(QStringLiteral("Ha endreçat"));
    test::click(sheet->selector()->segment(3), Qt::LeftButton);
    test::click(sheet->giveButton(), Qt::LeftButton);
    waitForSnack(QStringLiteral("+3 Ha endreçat · Pau"));
    const PointEvent custom = groupPoints(f.db(), group).first();
    EXPECT_EQ(custom.label, QStringLiteral("Ha endreçat"));
    // A custom reason is stored by its label and value alone, with no link to a reason row.
    EXPECT_EQ(custom.reasonId, std::nullopt);
    EXPECT_EQ(custom.value, 3);
}

TEST_F(PointsTabTest, WithoutTermsPointsAreStoredButTheTabSaysTheyWillNotCount) {
    // The terms are removed before the tab opens, so it starts without any.
    await(f.db().transaction([](Db& db) { db.exec(QStringLiteral("DELETE FROM terms")); }));
    open();
    // The whole list is compared, so the formula warning must not appear next to the missing-terms
    // card.
    ASSERT_TRUE(pumpUntil([&] { return infoNames() == QStringList({"points-no-term-card"}); }))
        << infoNames().join(' ').toStdString();
    EXPECT_EQ(info(QStringLiteral("points-no-term-card"))->findChild<QPushButton*>()->text(),
              QStringLiteral("Revisa els trimestres"));
    test::click(chip(participa), Qt::LeftButton);
    test::click(tab->card(pau), Qt::LeftButton);
    ASSERT_TRUE(pumpUntil([&] { return groupPoints(f.db(), group).size() == 1; }));
    // Once the row is stored, the drain lets a pending refresh finish. The total must still be 0,
    // because no term exists for the point to count in.
    test::drain(f.db());
    EXPECT_EQ(tab->card(pau)->total(), 0);
    EXPECT_EQ(groupPoints(f.db(), group).first().day, kToday);
}

TEST_F(PointsTabTest, ViewingAnotherTermWarnsWhereTodaysPointsGo) {
    open();
    const QList<Term> all = terms();
    ASSERT_EQ(all.size(), 3);
    // Selects the second term while today lies in the first, so the term on screen and the term
    // that receives new points differ.
    f.scope->selectedTerms().selectInGroup(group, 2026, all[1]);
    ASSERT_TRUE(pumpUntil([&] { return info(QStringLiteral("points-today-notice")) != nullptr; }));
    EXPECT_EQ(info(QStringLiteral("points-today-notice"))->text(),
              QStringLiteral(
                  "Estàs veient «2n trimestre», però els punts que donis avui aniran a «1r trimestre»."));
    // The two cards may not arrive together, so the full list is waited for; the formula warning
    // comes before the notice.
    ASSERT_TRUE(pumpUntil([&] {
        return infoNames() == QStringList({"points-formula-warning", "points-today-notice"});
    }));
    test::click(chip(participa), Qt::LeftButton);
    test::click(tab->card(pau), Qt::LeftButton);
    ASSERT_TRUE(pumpUntil([&] { return groupPoints(f.db(), group).size() == 1; }));
    test::drain(f.db());
    // The card shows the total of the selected second term, and the point just given belongs to
    // the first, so it stays at 0.
    EXPECT_EQ(tab->card(pau)->total(), 0);

    // Today outside every term while a term is shown.
    await(f.db().transaction([id = all[0].id](Db& db) {
        TermChanges changes;
        changes.endDay = QStringLiteral("2026-11-01");
        SettingsRepository::updateTerm(db, id, changes);
    }));
    // The notice was already there with its other text under the same name, so the wait looks at
    // the wording and not just at its presence. The null check covers a moment in which the card
    // is absent.
    ASSERT_TRUE(pumpUntil([&] {
        InfoCard* notice = info(QStringLiteral("points-today-notice"));
        return notice && notice->text().startsWith(QStringLiteral("Avui no és dins de cap trimestre"));
    }));
    EXPECT_EQ(info(QStringLiteral("points-today-notice"))->findChild<QPushButton*>()->text(),
              QStringLiteral("Revisa els trimestres"));
}

TEST_F(PointsTabTest, TheFormulaCardListsEveryDailyPointsBlock) {
    const qint64 term = terms().first().id;
    open();
    // With no category in the term yet, the warning is the sole card.
    ASSERT_TRUE(pumpUntil([&] { return infoNames() == QStringList({"points-formula-warning"}); }))
        << infoNames().join(' ').toStdString();
    EXPECT_EQ(info(QStringLiteral("points-formula-warning"))->findChild<QPushButton*>()->text(),
              QStringLiteral("Obre la fórmula"));
    await(f.db().transaction([g = group, term](Db& db) {
        // A standard block is added too, to show that it gets no line in the card: the expected
        // text names just the two dailyPoints blocks.
        GradebookRepository::addCategory(db, g, term, QStringLiteral("Exàmens"), 60, CategoryKind::standard);
        GradebookRepository::addCategory(db, g, term, QStringLiteral("Actitud"), 20,
                                         CategoryKind::dailyPoints, 5, 0.5);
        GradebookRepository::addCategory(db, g, term, QStringLiteral("Hàbits"), 12.5,
                                         CategoryKind::dailyPoints, 6.25, 0.125);
    }));
    ASSERT_TRUE(pumpUntil([&] { return info(QStringLiteral("points-formula-card")) != nullptr; }));
    EXPECT_FALSE(info(QStringLiteral("points-formula-card"))->isWarning());
    // One line per block, in the order they were added. Numbers take a decimal comma and no
    // padding zeros (20 stays "20", 12.5 becomes "12,5", 0.125 becomes "0,125"), and a no-break
    // space stands before the percent sign.
    EXPECT_EQ(
        info(QStringLiteral("points-formula-card"))->text(),
        QStringLiteral("Els punts compten al bloc «Actitud» (20\u00A0%): base 5, cada punt 0,5.\n"
                       "Els punts compten al bloc «Hàbits» (12,5\u00A0%): base 6,25, cada punt 0,125."));
}

TEST_F(PointsTabTest, TheTodayBarCountsPointsNotTheirValues) {
    // 700 pixels is below the 840 limit, so the bar is on screen.
    open(QSize(700, 800));
    auto* bar = tab->findChild<TodayBar*>();
    ASSERT_TRUE(
        pumpUntil([&] { return bar->summary() == QStringLiteral("Avui encara no has donat cap punt"); }));
    EXPECT_TRUE(bar->showText().isEmpty());
    // A point worth 3 still counts as one; the texts switch from singular to plural at the second
    // point.
    addPoint(f.db(), kToday, group, pau, QStringLiteral("Molt bé"), 3);
    ASSERT_TRUE(pumpUntil([&] { return bar->count() == 1; }));
    EXPECT_EQ(bar->summary(), QStringLiteral("Avui has donat 1 punt"));
    EXPECT_EQ(bar->showText(), QStringLiteral("Mostra'l"));
    addPoint(f.db(), kToday, group, marcVila, QStringLiteral("Xerra"), -1);
    // An earlier day in the same term: it leaves the bar's count at 2 but enters the student's
    // total.
    addPoint(f.db(), QStringLiteral("2026-11-10"), group, marcVila, QStringLiteral("Abans"), 1);
    ASSERT_TRUE(pumpUntil([&] { return bar->count() == 2; }));
    EXPECT_EQ(bar->summary(), QStringLiteral("Avui has donat 2 punts"));
    EXPECT_EQ(bar->showText(), QStringLiteral("Mostra'ls"));
    // The totals are the term's.
    ASSERT_TRUE(pumpUntil([&] { return tab->card(marcVila)->total() == 0 && tab->card(pau)->total() == 3; }));
}

TEST_F(PointsTabTest, AFailedWriteSaysSoAndChangesNoTotal) {
    open();
    await(f.db().run([](Db& db) {
        // The trigger aborts every insert into point_events. SQLite ties a TEMP trigger to the
        // connection that created it, so this works because the tab's write goes through that same
        // connection.
        db.exec(QStringLiteral("CREATE TEMP TRIGGER refuse BEFORE INSERT ON main.point_events "
                               "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    }));
    test::click(chip(participa), Qt::LeftButton);
    test::click(tab->card(pau), Qt::LeftButton);
    // The pulse answers the tap itself and comes even though the write is going to fail.
    EXPECT_EQ(tab->card(pau)->pulseCount(), 1);
    ASSERT_TRUE(pumpUntil([&] {
        // Only the start is compared, because the rest of the message is the error's own text.
        return host.snackText().startsWith(QStringLiteral("No s'ha pogut desar el punt: "));
    })) << host.snackText().toStdString();
    // Nothing was stored, so the snack must offer no undo.
    EXPECT_FALSE(host.messenger->current()->hasAction());
    EXPECT_EQ(tab->card(pau)->total(), 0);
}

TEST_F(PointsTabTest, AGroupWithoutStudentsOffersToAddOne) {
    const qint64 empty = test::seed::group(f.db(), QStringLiteral("2n B"));
    // Built by hand because open() waits for Marc's card, which would never appear in a group
    // without students.
    tab = new PointsTab(*f.scope, empty);
    host.put(tab);
    ASSERT_TRUE(
        pumpUntil([&] { return tab->findChild<EmptyState*>(QStringLiteral("points-empty")) != nullptr; }));
    auto* state = tab->findChild<EmptyState*>(QStringLiteral("points-empty"));
    EXPECT_EQ(state->title(), QStringLiteral("Aquest grup encara no té alumnes"));
    EXPECT_NE(state->findChild<QPushButton*>(QStringLiteral("points-add-student")), nullptr);
}

TEST(TodayTermNoticeTest, ComparesTermsById) {
    Term first;
    first.id = 1;
    Term second;
    second.id = 2;
    // The first argument is the term on screen, the second the one today falls in. Without a term
    // for today the answer is noTerm whatever is shown; otherwise the ids decide, and showing no
    // term counts as showing another.
    EXPECT_EQ(todayTermNotice(first, std::nullopt), TodayTermNotice::noTerm);
    EXPECT_EQ(todayTermNotice(std::nullopt, std::nullopt), TodayTermNotice::noTerm);
    EXPECT_EQ(todayTermNotice(first, first), TodayTermNotice::none);
    EXPECT_EQ(todayTermNotice(first, second), TodayTermNotice::otherTerm);
    EXPECT_EQ(todayTermNotice(std::nullopt, second), TodayTermNotice::otherTerm);
}

// Entering and leaving burst mode, by a chip or by the hint's close button, moves no student card:
// the pointer's next press lands on the card that was under it, and never on one that moved there.
TEST_F(PointsTabTest, BurstModeComingAndGoingMovesNoCardUnderThePointer) {
    open();
    ASSERT_TRUE(pumpUntil([&] { return tab->card(marcVila)->isVisible(); }));
    // The spot is taken once and kept. Near the card's top edge even a small shift downwards would
    // put something else under it.
    const test::Pointer onCard = test::pointerNearTopOf(tab->card(marcVila));
    ASSERT_EQ(onCard.underAs<StudentPointCard>(), tab->card(marcVila));
    // Also taken once: the second and third presses land on the same place even if the chips were
    // rebuilt in between.
    const test::Pointer onChip = test::pointerOn(chip(participa));
    const struct {
        const char* step;
        // A function, so that the place of the hint's close button is read at its own step, when
        // burst mode is on and the hint is showing.
        std::function<test::Pointer()> control;
        std::optional<qint64> burst;
    } steps[] = {
        {"a chip on", [&] { return onChip; }, participa},
        {"the same chip off", [&] { return onChip; }, std::nullopt},
        {"the chip on again", [&] { return onChip; }, participa},
        {"the hint's close",
         [&] { return test::pointerOn(tab->findChild<QWidget*>(QStringLiteral("points-exit-burst"))); },
         std::nullopt},
    };
    for (const auto& step : steps) {
        const test::Pointer control = step.control();
        control.click();
        ASSERT_TRUE(pumpUntil([&] { return tab->burstReasonId() == step.burst; })) << step.step;
        // Layout changes travel as posted events; without delivering them the checks could still
        // see the old positions.
        test::deliverPosted();
        EXPECT_EQ(onCard.underAs<StudentPointCard>(), tab->card(marcVila)) << step.step;
        // No card may slide under the control either, or a second press in the same place would
        // give a point.
        EXPECT_EQ(control.underAs<StudentPointCard>(), nullptr) << step.step;
    }
    // Four presses and no stored point: none of them reached a student card.
    test::drain(f.db());
    EXPECT_TRUE(groupPoints(f.db(), group).isEmpty());
}

} // namespace
} // namespace brevalo
