/*
 * Drives the attendance tab through its widgets against a working database and checks both what it
 * shows and what gets stored. A test seeds students and marks, calls open(), clicks controls found
 * by object name, and polls with pumpUntil(), because writes are answered after the click returns.
 * The fixture's helpers read and write the database directly, past the tab, so a test can also
 * play the part of a change made elsewhere. The layout tests compare places on screen before and
 * after an action, and take them once the page has settled. Those that run several passes delete
 * the tab before opening the next one.
 */
#include "features/attendance/attendance_tab.h"

#include "data/app_database.h"
#include "data/documents/attendance_sessions.h"
#include "data/repositories/attendance_repository.h"
#include "data/repositories/groups_repository.h"
#include "data/repositories/settings_repository.h"
#include "features/attendance/attendance_mark_sheet.h"
#include "features/attendance/attendance_views.h"
#include "support/geometry_printer.h"
#include "support/input.h"
#include "support/page_fixture.h"
#include "support/pointer.h"
#include "support/qstring_printer.h"
#include "support/seed.h"
#include "support/wait.h"
#include "ui/error_reporting.h"
#include "ui/widgets/snack_bar.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QClipboard>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

#include <atomic>

#include <gtest/gtest.h>

namespace brevalo {
namespace {

using S = AttendanceStatus;
using test::pumpUntil;
using Repo = AttendanceRepository;

// The fixture's clock: Monday 16 November 2026, 10:00.
const QString kToday = QStringLiteral("2026-11-16");

// Holds one group and at most one open tab. The tab is a child of the host window, so a test that
// opens a second one deletes the first and clears the pointer itself.
class AttendanceTabTest : public test::PageFixture {
protected:
    void SetUp() override {
        setUpHost(QSize(1000, 800), 60000);
        groupId = test::seed::group(f.db(), QStringLiteral("2n B"));
    }
    void TearDown() override {
        // Dialogs are windows of their own and can outlast a test. deleteLater() keeps the
        // pointers in the list valid during the loop, even if one dialog owns another, and
        // deliverPosted() then carries out the deletions.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<QDialog*>(w))
                w->deleteLater();
        test::deliverPosted();
    }

    QList<qint64> students(int n) { return test::seed::students(f.db(), groupId, n); }
    // Writes straight to the database and returns when the transaction is done. With a tab open,
    // this stands for a change that did not come from its controls.
    void mark(const QString& day, qint64 session, S status, qint64 student) {
        const qint64 g = groupId;
        test::await(
            f.db().transaction([=](Db& db) { Repo::setStatus(db, day, g, session, status, student); }));
    }
    // The result is keyed by student id. An unmarked student has no record at all, so the size of
    // the map is the number of marked students.
    QMap<qint64, AttendanceRecord> stored(const QString& day = kToday, qint64 session = 0) {
        const qint64 g = groupId;
        return test::await(f.db().run([=](Db& db) { return Repo::getDay(db, g, day, session); }));
    }
    MaybeStatus storedStatus(qint64 student, const QString& day = kToday, qint64 session = 0) {
        // The lookup asks contains() first, because value() on a missing key would give a default
        // record whose status looks like a real mark.
        const auto rows = stored(day, session);
        return rows.contains(student) ? MaybeStatus(rows.value(student).status) : MaybeStatus();
    }
    void setListMode() {
        // toggle() flips whatever mode is set, so it is called only from the grid. The mode is
        // kept in the scope and outlives the tab.
        if (*f.scope->single<AttendanceViewModeValue>().value() == AttendanceViewMode::grid)
            AttendanceViewModeValue::toggle(*f.scope);
    }
    AttendanceTab* open() {
        tab = new AttendanceTab(*f.scope, groupId, &host);
        host.layout()->addWidget(tab);
        host.show();
        // Either outcome ends the wait: the page for a group without students, or a loaded tab
        // with its header. EXPECT is used since ASSERT cannot return from a function that gives
        // back a pointer.
        EXPECT_TRUE(pumpUntil([&] {
            return tab->findChild<QWidget*>(QStringLiteral("attendance-empty")) ||
                   (!tab->loading() && tab->findChild<QWidget*>(QStringLiteral("attendance-header")));
        }));
        return tab;
    }
    // The control on screen: a rebuilt header or body may still wait for its deletion.
    template <class W = QWidget> W* child(const QString& name) {
        const QList<W*> all = tab->findChildren<W*>(name);
        // The check is on the parent, not on the widget itself, so a control that is hidden on
        // purpose is still found and can be asked isHidden(). If no candidate passes, the first
        // match is returned, and null if the name is not there at all.
        for (W* w : all)
            if (w->parentWidget() == tab || w->parentWidget()->isVisibleTo(tab))
                return w;
        return all.isEmpty() ? nullptr : all.first();
    }
    StudentAttendanceCard* card(qint64 id) {
        return child<StudentAttendanceCard>(QStringLiteral("attendance-card-%1").arg(id));
    }
    // The letter is the one on the button: "p" for present, "f" for absent. For student 5 and "f"
    // the name is attendance-choice-5-f.
    QAbstractButton* choice(qint64 id, const char* letter) {
        return child<QAbstractButton>(
            QStringLiteral("attendance-choice-%1-%2").arg(id).arg(QLatin1String(letter)));
    }

    qint64 groupId = 0;
    AttendanceTab* tab = nullptr;
};

TEST_F(AttendanceTabTest, CardTapsCycleAndNeverRemove) {
    const QList<qint64> ids = students(2);
    // One student starts late and the other unmarked, so the test covers both the way out of late
    // and the way in from no mark.
    mark(kToday, 0, S::late, ids[1]);
    open();
    ASSERT_TRUE(pumpUntil([&] { return card(ids[1]) && card(ids[1])->mark().status == S::late; }));
    // Late goes to present, not to unmarked.
    test::click(card(ids[1]), Qt::LeftButton);
    ASSERT_TRUE(pumpUntil([&] { return storedStatus(ids[1]) == S::present; }));

    const S cycle[] = {S::present, S::absent, S::late, S::present};
    // Each round waits for the stored status before the next tap, so every step of the cycle is
    // seen both on the card and in the database. The card is checked right after the click, with
    // no events processed in between.
    for (S next : cycle) {
        test::click(card(ids[0]), Qt::LeftButton);
        EXPECT_EQ(card(ids[0])->mark().status, next); // shown before the database answers
        ASSERT_TRUE(pumpUntil([&] { return storedStatus(ids[0]) == next; }));
    }
    // Both students end as present. The first number counts them and the last one the unmarked,
    // which is 0 here.
    EXPECT_EQ(tab->counts(), (AttendanceCounts{2, 0, 0, 0}));
}

TEST_F(AttendanceTabTest, RemovingWithTheSelectedLetterOffersUndo) {
    const QList<qint64> ids = students(2);
    mark(kToday, 0, S::absent, ids[0]);
    // Kept for its id, which the justification and the note are attached to and which the undo
    // must bring back.
    const AttendanceRecord before = stored().value(ids[0]);
    test::await(f.db().run([&](Db& db) {
        Repo::setJustified(db, before.id, true);
        Repo::setNote(db, before.id, QStringLiteral("metge"));
    }));
    setListMode();
    open();
    ASSERT_TRUE(pumpUntil([&] { return choice(ids[0], "f") && choice(ids[0], "f")->isChecked(); }));

    // P on an unmarked student: no removal message.
    choice(ids[1], "p")->click();
    ASSERT_TRUE(pumpUntil([&] { return storedStatus(ids[1]) == S::present; }));
    // An absence can be checked only once nothing is pending: the drain lets the write and its
    // answer finish, so a message that came late would be seen.
    test::drain(f.db());
    EXPECT_EQ(snackText(), QString());

    // The letter is already checked, so this click takes the mark away. The student's record goes
    // from the database, not just its status.
    choice(ids[0], "f")->click();
    ASSERT_TRUE(pumpUntil([&] { return snackText() == QStringLiteral("Marca treta: Alumne 1 Cognom"); }));
    EXPECT_EQ(storedStatus(ids[0]), std::nullopt);
    snackAction()->click();
    ASSERT_TRUE(pumpUntil([&] { return storedStatus(ids[0]) == S::absent; }));
    const AttendanceRecord back = stored().value(ids[0]);
    // The undo restores the removed record itself, with the same id, justification and note. A
    // fresh absent mark would pass the status check above but fail these.
    EXPECT_EQ(back.id, before.id);
    EXPECT_TRUE(back.justified);
    EXPECT_EQ(back.note, QStringLiteral("metge"));
    ASSERT_TRUE(pumpUntil([&] { return choice(ids[0], "f")->isChecked(); }));
}

TEST_F(AttendanceTabTest, EverybodyPresentMarksTheRestAndItsUndoKeepsLaterChanges) {
    const QList<qint64> ids = students(20);
    // Three of the 20 are marked beforehand, so the button has 17 left to mark and must leave
    // these three absent.
    for (int i = 0; i < 3; ++i)
        mark(kToday, 0, S::absent, ids[i]);
    open();
    QPushButton* fab = tab->markAllButton();
    ASSERT_TRUE(pumpUntil([&] { return fab->isEnabled(); }));
    EXPECT_EQ(fab->text(), QStringLiteral("Tots presents"));
    fab->click();
    ASSERT_TRUE(
        pumpUntil([&] { return snackText() == QStringLiteral("17 alumnes marcats com a presents"); }));
    // With nobody left unmarked the button changes its text and is disabled.
    ASSERT_TRUE(pumpUntil([&] { return fab->text() == QStringLiteral("Llista passada"); }));
    EXPECT_FALSE(fab->isEnabled());

    // Since then: one of the 17 turned late, another got a note.
    mark(kToday, 0, S::late, ids[3]);
    const qint64 noted = stored().value(ids[4]).id;
    test::await(f.db().run([noted](Db& db) { Repo::setNote(db, noted, QStringLiteral("ha marxat")); }));
    snackAction()->click();
    // The undo takes back the marks that are still as the button left them: 17 less the late one
    // and the one with a note makes 15 removed. The 3 absent and those 2 remain, so 5 records.
    ASSERT_TRUE(pumpUntil([&] { return stored().size() == 5; }));
    EXPECT_EQ(storedStatus(ids[0]), S::absent);
    EXPECT_EQ(storedStatus(ids[3]), S::late);
    EXPECT_EQ(storedStatus(ids[4]), S::present);
    // Fifteen students are unmarked again, so the button offers itself once more.
    ASSERT_TRUE(
        pumpUntil([&] { return fab->text() == QStringLiteral("Tots presents") && fab->isEnabled(); }));
}

// A whole class on the page: the first mark does not move the cards, the floating button leaves
// the last card free once scrolled to the end, and the snack stays off the day's counters.
TEST_F(AttendanceTabTest, TheCardsStayPutAndTheSnackAndButtonCoverNothing) {
    for (const int width : {1000, 700}) {
        SCOPED_TRACE(width);
        host.resize(width, 800);
        const QList<qint64> ids = students(29);
        open();
        // The header is sized once it shows; the cards lie right below it, with no gap.
        auto settled = [&] {
            // QRect::bottom() is the last row inside the rectangle, so the row below it is
            // bottom() + 1. A header from 0 with height 120 has bottom() 119, and the cards must
            // start at 120.
            QWidget* header = child(QStringLiteral("attendance-header-scroll"));
            QWidget* cards = child(QStringLiteral("attendance-scroll"));
            return header && cards && header->geometry().bottom() + 1 == cards->geometry().top();
        };
        ASSERT_TRUE(
            pumpUntil([&] { return card(ids[0]) && tab->markAllButton()->isEnabled() && settled(); }));
        auto topOf = [&](QWidget* w) { return w->mapTo(&host, QPoint(0, 0)).y(); };
        const int before = topOf(card(ids[0]));
        test::click(card(ids[0]), Qt::LeftButton);
        QWidget* copy = child(QStringLiteral("attendance-copy"));
        // The first mark makes the copy button appear in the page. The position is compared after
        // that, when a header that grew to fit it would have pushed the cards down.
        ASSERT_TRUE(pumpUntil([&] { return copy->isVisible() && settled(); }));
        test::deliverPosted();
        EXPECT_EQ(topOf(card(ids[0])), before) << "the cards jumped at the first mark";

        tab->markAllButton()->click();
        // One of the 29 was marked by the tap, so 28 are left for the button.
        ASSERT_TRUE(pumpUntil([&] { return snackText().startsWith(QStringLiteral("28 alumnes")); }));
        QWidget* summary = child(QStringLiteral("attendance-summary"));
        // The counters sit inside nested widgets, so their rectangle is mapped to the host before
        // it is compared with the snack's.
        const QRect counters(summary->mapTo(&host, QPoint(0, 0)), summary->size());
        const QRect snack = messenger->current()->geometry();
        EXPECT_FALSE(snack.intersects(counters)) << "the snack covers the counters";
        EXPECT_GT(snack.top(), host.height() / 2) << "the snack keeps to the bottom";

        // Scrolled to the end, no card shows under the floating button.
        auto* scroll = child<QScrollArea>(QStringLiteral("attendance-scroll"));
        scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
        QCoreApplication::processEvents();
        const QPushButton* fab = tab->markAllButton();
        const QRect fabRect(fab->mapTo(&host, QPoint(0, 0)), fab->size());
        // Cards scrolled out of view still have a geometry, which may overlap the button on paper.
        // Cutting each card to the viewport leaves the part that shows, and an empty rectangle
        // intersects nothing.
        const QRect shown(scroll->viewport()->mapTo(&host, QPoint(0, 0)), scroll->viewport()->size());
        for (qint64 id : ids) {
            const QRect cardRect(card(id)->mapTo(&host, QPoint(0, 0)), card(id)->size());
            EXPECT_FALSE((cardRect & shown).intersects(fabRect)) << "card " << ids.indexOf(id);
        }
        // The next pass waits for the same text, "28 alumnes", so a message left from this one
        // would end that wait too early.
        messenger->removeAll();
        delete tab;
        tab = nullptr;
        // The next width needs a class without marks, so it gets a group of its own and
        // students(29) fills that one.
        groupId = test::seed::group(f.db(), QStringLiteral("2n C %1").arg(width));
    }
}

// The students' area scrolls exactly over what it holds: no scroll bar when the cards (or rows)
// and the room under them fit, and scrolled to its end the last card sits just above that room,
// with the page still full of cards. Also once the window was narrower when the page was built.
TEST_F(AttendanceTabTest, TheStudentsScrollOnlyAsFarAsTheirLastCard) {
    // builtAt is the window's size when the tab is opened and shownAt its size when the scrolling
    // is measured. Where they differ, the layout made for the first size has to be worked out
    // again for the second.
    const struct {
        QSize builtAt, shownAt;
        int students;
        bool list;
    } cases[] = {
        {QSize(1920, 1080), QSize(1920, 1080), 25, false},
        {QSize(1000, 800), QSize(1920, 1080), 25, false},
        {QSize(1920, 1080), QSize(700, 800), 25, false},
        {QSize(1000, 800), QSize(1000, 800), 6, false},
        {QSize(1000, 800), QSize(1000, 800), 40, false},
        {QSize(1000, 1080), QSize(1000, 1080), 8, true},
        // A low page scrolls the header with the students.
        {QSize(1000, 460), QSize(1000, 460), 25, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.students << (c.list ? " rows" : " cards") << ", built at " << c.builtAt.width()
                     << ", shown at " << c.shownAt.width() << "x" << c.shownAt.height());
        // The position in the table gives each case its own group name, "G 0", "G 1" and so on.
        groupId = test::seed::group(f.db(), QStringLiteral("G %1").arg(&c - cases));
        const QList<qint64> ids = students(c.students);
        if (c.list)
            setListMode();
        host.resize(c.builtAt);
        open();
        host.resize(c.shownAt);
        // Every read answered and what it rebuilt laid out, the body replaced before it gone.
        test::drain(f.db());
        test::deliverPosted();
        // A QPointer becomes null when its widget is deleted. The check after scrolling uses this
        // to tell whether the students' area was rebuilt in the meantime.
        QPointer<QScrollArea> scroll = child<QScrollArea>(QStringLiteral("attendance-scroll"));
        ASSERT_TRUE(scroll && scroll->widget());
        QWidget* content = scroll->widget();
        // The lowest card (or row), whichever student it is.
        QWidget* last = nullptr;
        for (const qint64 id : ids) {
            QWidget* w = c.list ? child(QStringLiteral("attendance-row-%1").arg(id)) : card(id);
            ASSERT_NE(w, nullptr);
            // Positions are compared inside the content widget, so they do not depend on how far
            // the area is scrolled. With equal heights on the page the first one found is kept.
            if (!last || w->mapTo(content, QPoint()).y() > last->mapTo(content, QPoint()).y())
                last = w;
        }
        // What the area holds: down to the last card and the 96 kept free under it.
        const int holds = last->mapTo(content, QPoint(0, last->height())).y() + 96;
        const int viewport = scroll->viewport()->height();
        QScrollBar* bar = scroll->verticalScrollBar();
        // If the last card ends at 604, the area holds 604 + 96 = 700. In a viewport of 500 the
        // bar must reach 200, and in one of 800 the difference is negative, so the range is 0 and
        // the bar is hidden.
        EXPECT_EQ(bar->maximum(), std::max(0, holds - viewport))
            << "content " << content->height() << " for " << holds << " in " << viewport;
        EXPECT_EQ(bar->isVisible(), holds > viewport);
        bar->setValue(bar->maximum());
        test::deliverPosted();
        ASSERT_TRUE(scroll) << "the students were laid out anew";
        // At the end, the last card is whole in view and the cards reach down to it from the top.
        const QRect lastShown(last->mapTo(scroll->viewport(), QPoint()), last->size());
        EXPECT_TRUE(scroll->viewport()->rect().contains(lastShown)) << testing::PrintToString(lastShown);
        if (holds > viewport) {
            // Scrolled to the end in a viewport of 500, the last card has bottom() 403, and 403 +
            // 1 + 96 gives 500. When everything fits there is no such relation, as spare room may
            // lie below.
            EXPECT_EQ(lastShown.bottom() + 1 + 96, viewport);
        }
        delete tab;
        tab = nullptr;
        // Puts the grid back, since the mode would otherwise carry over to the next case.
        if (c.list)
            AttendanceViewModeValue::toggle(*f.scope);
    }
}

TEST_F(AttendanceTabTest, ATapAfterMidnightGoesToTheNewDay) {
    const QList<qint64> ids = students(1);
    open();
    EXPECT_EQ(tab->shownDay(), kToday);
    // The clock moves past midnight while the tab still shows the 16th. The tap on that old card
    // must be stored under the 17th.
    f.setNow(QDateTime(QDate(2026, 11, 17), QTime(0, 5)));
    test::click(card(ids[0]), Qt::LeftButton);
    ASSERT_TRUE(pumpUntil([&] { return storedStatus(ids[0], QStringLiteral("2026-11-17")) == S::present; }));
    // kToday is a fixed text, so the default day still means the 16th here, and nothing may have
    // been written to it.
    EXPECT_EQ(storedStatus(ids[0]), std::nullopt);
    EXPECT_EQ(tab->shownDay(), QStringLiteral("2026-11-17"));
}

TEST_F(AttendanceTabTest, AMarkIsNeverShownRevertedByAReloadInFlight) {
    const QList<qint64> ids = students(2);
    mark(kToday, 0, S::late, ids[1]);
    open();
    ASSERT_TRUE(pumpUntil([&] { return card(ids[1])->mark().status == S::late; }));
    // Hold the database worker so that the write waits.
    std::atomic<bool> release{false};
    // The worker loops until release is set, so the write from the tap queues behind it. The
    // lambda refers to a local variable, which is why the checks up to the release are EXPECT: an
    // ASSERT that returned early would leave the worker waiting on a variable that is gone.
    QFuture<void> held = f.db().run([&](Db&) {
        while (!release.load())
            QThread::msleep(1);
    });
    test::click(card(ids[0]), Qt::LeftButton);
    // The write cannot have run yet, so this status comes from the tap itself.
    EXPECT_EQ(tab->statusOf(ids[0]), S::present);
    // A reload that started before the write arrives without the mark.
    auto records =
        f.scope->watch<AttendanceDayRecordsValue>(AttendanceDayRecordsValue::Key{groupId, kToday, 0});
    // The copy has no record for the tapped student, as a read made before the write would not.
    // The other student is changed to absent so that the test can tell that this older reading was
    // really taken in.
    QMap<qint64, AttendanceRecord> older = *records->value();
    older[ids[1]].status = S::absent;
    records->setValue(older);
    test::deliverPosted();
    EXPECT_EQ(tab->statusOf(ids[0]), S::present);
    // The tapped card keeps its pending mark while the other one follows the reading, so the two
    // are merged per student.
    EXPECT_EQ(card(ids[0])->mark().status, S::present);
    EXPECT_EQ(card(ids[1])->mark().status, S::absent);
    release = true;
    test::await(held);
    ASSERT_TRUE(pumpUntil([&] { return storedStatus(ids[0]) == S::present; }));
    // After the write, the reads that follow it are let through as well, and the mark must survive
    // them too.
    test::drain(f.db());
    EXPECT_EQ(card(ids[0])->mark().status, S::present);
}

TEST_F(AttendanceTabTest, AFailedWriteShowsTheStoredStatusAgain) {
    const QList<qint64> ids = students(1);
    // The student needs a mark beforehand: the trigger below refuses updates, and a first mark
    // would be an insert.
    mark(kToday, 0, S::absent, ids[0]);
    open();
    ASSERT_TRUE(pumpUntil([&] { return card(ids[0])->mark().status == S::absent; }));
    // A temporary trigger belongs to the connection that creates it and disappears with it. ABORT
    // undoes the statement and reports an error, which is how the tab's write is made to fail.
    test::await(f.db().run([](Db& db) {
        db.exec(QStringLiteral("CREATE TEMP TRIGGER refuse BEFORE UPDATE ON attendance_records "
                               "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    }));
    test::click(card(ids[0]), Qt::LeftButton);
    ASSERT_TRUE(pumpUntil([&] { return snackText().startsWith(QStringLiteral("No s'ha pogut desar: ")); }));
    // The tap would have taken the card from absent to late. Once the failure is reported it has
    // to show absent again, in line with the record.
    EXPECT_EQ(card(ids[0])->mark().status, S::absent);
    EXPECT_EQ(storedStatus(ids[0]), S::absent);
}

TEST_F(AttendanceTabTest, TwoListsShowTheChosenListAndOneListShowsTheMorning) {
    const QList<qint64> ids = students(2);
    // Session 1 is the afternoon. The mark is written while the group still has one list, so it
    // exists without being on screen.
    mark(kToday, 1, S::absent, ids[0]);
    open();
    // One list: the afternoon marks are kept but not shown; the copy button follows the shown list.
    EXPECT_EQ(tab->counts(), (AttendanceCounts{0, 0, 0, 2}));
    EXPECT_TRUE(child(QStringLiteral("attendance-copy"))->isHidden());
    EXPECT_TRUE(child(QStringLiteral("attendance-session"))->isHidden());

    // The change runs without being waited for here, so its message and the reloaded tab are each
    // polled for.
    runDetached(tab->setTwoSessions(true));
    ASSERT_TRUE(pumpUntil([&] {
        return snackText() == QStringLiteral("Ara aquest grup té una llista al matí i una a la tarda.");
    }));
    ASSERT_TRUE(pumpUntil([&] { return tab->twoSessions() && !tab->loading(); }));
    EXPECT_FALSE(child(QStringLiteral("attendance-session"))->isHidden());
    EXPECT_EQ(tab->shownSession(), 0); // 10:00 is the morning
    // Nothing on the morning list, but the afternoon has marks: copying is offered, and the hint
    // of an unmarked list stays, below the button rather than under it.
    ASSERT_TRUE(pumpUntil([&] { return !child(QStringLiteral("attendance-copy"))->isHidden(); }));
    // The pointer is kept for the checks below, which hold as long as the header is not built
    // again in between.
    QWidget* hint = child(QStringLiteral("attendance-hint"));
    EXPECT_FALSE(hint->isHidden());
    EXPECT_EQ(qobject_cast<QLabel*>(hint)->text(),
              QStringLiteral("Toca cada alumne per marcar-lo. Mantén-lo premut per justificar, afegir una "
                             "observació o treure la marca."));
    ASSERT_TRUE(pumpUntil([&] {
        return hint->geometry().top() >= child(QStringLiteral("attendance-copy"))->geometry().bottom();
    })) << "the hint lies under the copy button";
    auto* afternoon = child<QAbstractButton>(QStringLiteral("attendance-session-1"));
    afternoon->click();
    ASSERT_TRUE(pumpUntil([&] { return tab->shownSession() == 1 && tab->counts().absent == 1; }));
    EXPECT_TRUE(child(QStringLiteral("attendance-hint"))->isHidden()); // a marked list needs no hint

    // The copied text covers both lists whichever is on screen: the morning as not taken, the
    // afternoon with its absent student.
    runDetached(tab->copy());
    ASSERT_TRUE(pumpUntil([&] { return snackText().startsWith(QStringLiteral("S'han copiat")); }));
    EXPECT_EQ(
        QGuiApplication::clipboard()->text(),
        QStringLiteral("16/11/2026 · 2n B · Matí — Sense passar llista · Tarda — Faltes: Cognom, Alumne 1."));

    // This is done while the afternoon is shown, so the tab must also move back to session 0. The
    // afternoon's record stays stored, as the last check confirms.
    runDetached(tab->setTwoSessions(false));
    ASSERT_TRUE(
        pumpUntil([&] { return !tab->twoSessions() && tab->shownSession() == 0 && !tab->loading(); }));
    EXPECT_EQ(tab->counts(), (AttendanceCounts{0, 0, 0, 2}));
    EXPECT_EQ(storedStatus(ids[0], kToday, 1), S::absent);
}

TEST_F(AttendanceTabTest, DayNoticesAndTheWayBackToToday) {
    students(1);
    // The only term ended last Friday.
    test::await(f.db().transaction([](Db& db) {
        // Terms that are already there are removed first, so that the one added decides alone
        // which days lie outside.
        for (const Term& t : SettingsRepository::getTerms(db))
            SettingsRepository::deleteTerm(db, t.id);
        SettingsRepository::addTerm(db, QStringLiteral("1r trimestre"), QStringLiteral("2026-09-08"),
                                    QStringLiteral("2026-11-13"));
    }));
    open();
    ASSERT_TRUE(pumpUntil([&] { return !child(QStringLiteral("attendance-outside-terms"))->isHidden(); }));
    // The button back to today has no use on today itself, so it stays hidden even though the day
    // has a notice.
    EXPECT_TRUE(child(QStringLiteral("attendance-today"))->isHidden());

    tab->selectDay(QStringLiteral("2026-11-14"));
    ASSERT_TRUE(
        pumpUntil([&] { return tab->shownDay() == QStringLiteral("2026-11-14") && !tab->loading(); }));
    EXPECT_FALSE(child(QStringLiteral("attendance-weekend"))->isHidden());
    EXPECT_FALSE(child(QStringLiteral("attendance-today"))->isHidden());
    // The 13th is the last day of the term, and the end date counts as inside it, so neither
    // notice shows.
    tab->selectDay(QStringLiteral("2026-11-13"));
    ASSERT_TRUE(
        pumpUntil([&] { return !tab->loading() && tab->shownDay() == QStringLiteral("2026-11-13"); }));
    EXPECT_TRUE(child(QStringLiteral("attendance-outside-terms"))->isHidden());
    EXPECT_TRUE(child(QStringLiteral("attendance-weekend"))->isHidden());
    child<QPushButton>(QStringLiteral("attendance-today"))->click();
    ASSERT_TRUE(pumpUntil([&] { return tab->shownDay() == kToday; }));
}

TEST_F(AttendanceTabTest, NoStudentsShowsTheWayToAddThem) {
    open();
    ASSERT_TRUE(pumpUntil([&] { return child(QStringLiteral("attendance-empty")); }));
    // With no students there is nobody to mark, so the floating button is hidden along with the
    // list.
    EXPECT_TRUE(tab->markAllButton()->isHidden());
}

// "Torna a avui" comes with another day and goes with its click; a quick second press on it then
// lands on no student, and the day's arrows and the students stay where the pointer saw them.
TEST_F(AttendanceTabTest, TheWayBackToTodayMovesNothingUnderThePointer) {
    const QList<qint64> ids = students(6);
    open();
    // The students of the day shown are on screen and laid out (a new day builds them again).
    const auto settled = [&] {
        // A card can exist before it has been shown or given a size, so its presence alone would
        // let the test take a place too early.
        StudentAttendanceCard* c = card(ids[0]);
        QWidget* header = child(QStringLiteral("attendance-header-scroll"));
        QWidget* cards = child(QStringLiteral("attendance-scroll"));
        return c != nullptr && c->isVisible() && !c->rect().isEmpty() && header && cards &&
               header->geometry().bottom() + 1 == cards->geometry().top();
    };
    ASSERT_TRUE(pumpUntil([&] { return settled(); }));
    test::deliverPosted();
    // Each of these stands for a place on screen rather than for a widget. Asked later, it tells
    // what lies there then, even if the cards have been built anew.
    const test::Pointer onCard = test::pointerNearTopOf(card(ids[0]));
    const test::Pointer onPrevious = test::pointerOn(child(QStringLiteral("attendance-day-prev")));
    const test::Pointer onNext = test::pointerOn(child(QStringLiteral("attendance-day-next")));
    // The card under a place, or what stands there instead.
    const auto cardUnder = [&](const test::Pointer& p) {
        auto* c = p.underAs<StudentAttendanceCard>();
        // When it is no card, the class and name of the widget found go into the text, so that a
        // failed check says what was hit.
        return c != nullptr
                   ? c->objectName()
                   : QStringLiteral("(%1 %2)").arg(QLatin1String(p.under()->metaObject()->className()),
                                                   p.under()->objectName());
    };
    const QString first = QStringLiteral("attendance-card-%1").arg(ids[0]);
    ASSERT_EQ(cardUnder(onCard), first);

    // From Monday the 16th the arrow goes to Friday the 13th, past the weekend.
    onPrevious.click();
    ASSERT_TRUE(pumpUntil([&] {
        return tab->shownDay() == QStringLiteral("2026-11-13") && !tab->loading() &&
               !child(QStringLiteral("attendance-today"))->isHidden() && settled();
    }));
    test::deliverPosted();
    EXPECT_EQ(cardUnder(onCard), first);
    EXPECT_EQ(onNext.under()->objectName(), QStringLiteral("attendance-day-next"));

    const test::Pointer onToday = test::pointerOn(child(QStringLiteral("attendance-today")));
    onToday.click();
    ASSERT_TRUE(pumpUntil([&] {
        return tab->shownDay() == kToday && !tab->loading() &&
               child(QStringLiteral("attendance-today"))->isHidden() && settled();
    }));
    test::deliverPosted();
    EXPECT_EQ(cardUnder(onCard), first);
    EXPECT_FALSE(cardUnder(onToday).startsWith(QStringLiteral("attendance-card-")));
    // The press falls where the button was before its click hid it. The drain then gives a wrongly
    // made mark time to be stored, so the empty map really shows that no student was hit.
    onToday.secondPress();
    test::drain(f.db());
    EXPECT_TRUE(stored().isEmpty());
}

// Days with notes (a weekend, a day outside every term) and days without follow one another by the
// day's arrows and its picker: the arrows and the first student stay where the pointer saw them,
// in either view, on a high page, a low one and a narrow one where the notes wrap.
TEST_F(AttendanceTabTest, TheDaysNotesMoveNeitherTheArrowsNorTheStudents) {
    const QList<qint64> ids = students(6);
    // The only term ends today, Monday.
    test::await(f.db().transaction([](Db& db) {
        // With the term ending on the 16th, today has no note while the 17th is already outside,
        // so one press of an arrow is enough to bring a note in.
        for (const Term& t : SettingsRepository::getTerms(db))
            SettingsRepository::deleteTerm(db, t.id);
        SettingsRepository::addTerm(db, QStringLiteral("1r trimestre"), QStringLiteral("2026-09-08"), kToday);
    }));
    enum class Step { next, previous, picker };
    // Each step starts from the day the one before it reached, so their order cannot be changed
    // freely. Together they show no note, either note alone, and both at once. The last step goes
    // from Saturday the 14th to Monday the 16th, which ends the round on the day it began.
    const struct {
        Step step;
        QString picked; // with the picker
        QString day;
        bool weekend, outside;
    } steps[] = {
        {Step::next, {}, QStringLiteral("2026-11-17"), false, true},
        {Step::previous, {}, kToday, false, false},
        {Step::picker, QStringLiteral("2026-11-21"), QStringLiteral("2026-11-21"), true, true},
        {Step::previous, {}, QStringLiteral("2026-11-20"), false, true},
        {Step::picker, QStringLiteral("2026-11-14"), QStringLiteral("2026-11-14"), true, false},
        {Step::next, {}, kToday, false, false},
    };
    const struct {
        const char* what;
        QSize size;
        bool list;
    } pages[] = {{"grid", QSize(1000, 800), false},
                 {"list", QSize(1000, 800), true},
                 {"low page", QSize(1000, 440), false},
                 {"narrow page", QSize(420, 800), false}};
    for (const auto& page : pages) {
        SCOPED_TRACE(page.what);
        // The mode left by the page before is still set in the scope, so it is forced in both
        // directions.
        if (page.list)
            setListMode();
        else if (*f.scope->single<AttendanceViewModeValue>().value() == AttendanceViewMode::list)
            AttendanceViewModeValue::toggle(*f.scope);
        host.resize(page.size);
        open();
        const QString firstName =
            QString::fromLatin1(page.list ? "attendance-row-%1" : "attendance-card-%1").arg(ids[0]);
        // Looked up afresh at each use, because a change of day builds the students again and an
        // old pointer would not last.
        const auto first = [&] { return child(firstName); };
        const auto settled = [&](const QString& day) {
            QWidget* student = first();
            QWidget* header = child(QStringLiteral("attendance-header-scroll"));
            QWidget* students = child(QStringLiteral("attendance-scroll"));
            // The notes' place has the height it takes at its own width, not at the width guessed.
            QWidget* notes = child(QStringLiteral("attendance-day-notes"));
            if (notes == nullptr || notes->width() <= 0 ||
                notes->height() != notes->heightForWidth(notes->width()))
                return false;
            // The check on the gap is skipped when the header is not shown as a separate area, as
            // on the low page, where it scrolls together with the students.
            return tab->shownDay() == day && !tab->loading() && student != nullptr && student->isVisible() &&
                   !student->rect().isEmpty() && students != nullptr &&
                   (header == nullptr || !header->isVisible() ||
                    header->geometry().bottom() + 1 == students->geometry().top());
        };
        ASSERT_TRUE(pumpUntil([&] { return settled(kToday); }));
        // What the day's other reads bring (the copy button, the hint) is in place before the
        // places are taken.
        test::drain(f.db());
        test::deliverPosted();
        ASSERT_TRUE(pumpUntil([&] { return settled(kToday); }));
        const auto placeOf = [](QWidget* w) { return QRect(w->mapTo(w->window(), QPoint(0, 0)), w->size()); };
        // These places are taken once and clicked throughout the steps. If an arrow moved, the
        // click would miss it and the wait for the next day would fail.
        const test::Pointer onPrevious = test::pointerOn(child(QStringLiteral("attendance-day-prev")));
        const test::Pointer onNext = test::pointerOn(child(QStringLiteral("attendance-day-next")));
        const test::Pointer onLabel = test::pointerOn(child(QStringLiteral("attendance-day-label")));
        const QRect firstPlace = placeOf(first());
        const QRect previousPlace = placeOf(child(QStringLiteral("attendance-day-prev")));
        const QRect nextPlace = placeOf(child(QStringLiteral("attendance-day-next")));
        for (const auto& step : steps) {
            SCOPED_TRACE(step.day.toStdString());
            // The picker is a window of its own, so it is waited for among the top-level widgets.
            // The date is set on its calendar and takes effect through the button that confirms
            // it.
            if (step.step == Step::picker) {
                onLabel.click();
                QWidget* picker = waitTopLevel(QStringLiteral("attendance-date-picker"));
                ASSERT_NE(picker, nullptr);
                picker->findChild<QCalendarWidget*>()->setSelectedDate(
                    QDate::fromString(step.picked, Qt::ISODate));
                test::pointerOn(picker->findChild<QWidget*>(QStringLiteral("attendance-date-ok"))).click();
            } else {
                (step.step == Step::next ? onNext : onPrevious).click();
            }
            ASSERT_TRUE(pumpUntil([&] { return settled(step.day); })) << tab->shownDay().toStdString();
            test::deliverPosted();
            EXPECT_EQ(!child(QStringLiteral("attendance-weekend"))->isHidden(), step.weekend);
            EXPECT_EQ(!child(QStringLiteral("attendance-outside-terms"))->isHidden(), step.outside);
            // Exact rectangles are compared, so a shift of one pixel or a change of size fails as
            // well.
            EXPECT_EQ(placeOf(child(QStringLiteral("attendance-day-prev"))), previousPlace);
            EXPECT_EQ(placeOf(child(QStringLiteral("attendance-day-next"))), nextPlace);
            EXPECT_EQ(placeOf(first()), firstPlace);
            // The notes shown are whole, inside the header's box.
            for (const char* note : {"attendance-weekend", "attendance-outside-terms"}) {
                QWidget* line = child(QLatin1String(note));
                if (line->isHidden())
                    continue;
                QWidget* box = child(QStringLiteral("attendance-header-scroll"));
                // Where the header has no visible area of its own, the notes lie in the students'
                // scroll area, and that is the box they must fit in.
                if (box == nullptr || !box->isVisible())
                    box = child(QStringLiteral("attendance-scroll"));
                const QRect shown = placeOf(line);
                EXPECT_TRUE(placeOf(box).contains(shown)) << note;
                // heightForWidth() gives the height the wrapped text needs at the present width. A
                // lower line would cut off part of the note.
                EXPECT_GE(line->height(), line->heightForWidth(line->width())) << note;
            }
        }
        tab->selectDay(std::nullopt);
        host.layout()->removeWidget(tab);
        delete tab;
        tab = nullptr;
        // Deletions and other events still waiting are dealt with here, so the next page opens
        // without widgets left from this one.
        test::deliverPosted();
    }
}

} // namespace
} // namespace brevalo
