/*
 * Tests the attendance history of a group: the days under their months, the choice of a day, the
 * clearing of a day with its undo, and the tab that sorts students by absences. Marks are written
 * through the repository before the screen opens, and the tests then wait for the tiles that those
 * marks produce. Clearing passes through a confirmation dialog, which the fixture finds among the
 * top-level windows and accepts. What is left is counted in the database over both lists of the
 * day.
 */
#include "features/attendance/attendance_history.h"

#include "data/app_database.h"
#include "data/documents/attendance_sessions.h"
#include "data/repositories/attendance_repository.h"
#include "data/repositories/groups_repository.h"
#include "support/app_scope_fixture.h"
#include "support/qstring_printer.h"
#include "support/seed.h"
#include "support/wait.h"
#include "ui/error_reporting.h"
#include "ui/widgets/snack_bar.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace brevalo {
namespace {

using S = AttendanceStatus;
using test::pumpUntil;
using Repo = AttendanceRepository;

// The days come newest first, and a month entry is put in front of the first day of each month, so
// three days in two months give five entries.
TEST(AttendanceHistoryEntriesTest, MonthsHeadTheirDays) {
    const QList<DayCounts> days = {{QStringLiteral("2025-03-03"), {}, std::nullopt},
                                   {QStringLiteral("2025-02-27"), {}, std::nullopt},
                                   {QStringLiteral("2025-02-20"), {}, std::nullopt}};
    QStringList shown;
    // An entry holds either a month or a day, so the day is read only when the month is not set.
    for (const HistoryEntry& e : historyEntries(days))
        shown << (e.month ? QStringLiteral("# ") + *e.month : e.day->day);
    EXPECT_EQ(shown, (QStringList{"# 2025-03", "2025-03-03", "# 2025-02", "2025-02-27", "2025-02-20"}));
}

class AttendanceHistoryTest : public ::testing::Test {
protected:
    void SetUp() override {
        host.resize(900, 800);
        new QVBoxLayout(&host);
        host.layout()->setContentsMargins(0, 0, 0, 0);
        groupId = test::seed::group(f.db(), QStringLiteral("2n B"));
        ids = test::seed::students(f.db(), groupId, 3);
    }
    // A confirmation dialog is a window of its own, so one left open would be found by the next
    // test. The deletion is only queued, and the last call carries it out.
    void TearDown() override {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<QDialog*>(w))
                w->deleteLater();
        test::deliverPosted();
    }
    // Setting the excuse needs the record's id, so the row just written is read again inside the
    // same transaction.
    void mark(const QString& day, qint64 session, S status, qint64 student, bool justified = false) {
        // A local copy lets the lambda capture the number itself; naming the member there would
        // capture the fixture's pointer instead.
        const qint64 g = groupId;
        test::await(f.db().transaction([=](Db& db) {
            Repo::setStatus(db, day, g, session, status, student);
            if (justified)
                Repo::setJustified(db, Repo::getDay(db, g, day, session).value(student).id, true);
        }));
    }
    // Counts list 0 and list 1 together, so rows left behind in either one show up.
    int rowsOf(const QString& day) {
        const qint64 g = groupId;
        return test::await(f.db().run([=](Db& db) {
            return int(Repo::getDay(db, g, day, 0).size() + Repo::getDay(db, g, day, 1).size());
        }));
    }
    // Switches the group to a morning and an afternoon list. The group must already exist, because
    // the result of getGroup is used without a check.
    void twoLists() {
        const qint64 g = groupId;
        test::await(f.db().transaction(
            [=](Db& db) { writeAttendanceSessions(db, *GroupsRepository::getGroup(db, g), true); }));
    }
    // Returns before the days have loaded, so callers wait for a tile before using the screen.
    AttendanceHistoryScreen* open() {
        screen = new AttendanceHistoryScreen(*f.scope, groupId, &host);
        host.layout()->addWidget(screen);
        host.show();
        return screen;
    }
    // Null until the day is on screen, which lets it serve as the condition to wait for.
    QWidget* dayTile(const QString& day) {
        return screen->findChild<QWidget*>(QStringLiteral("attendance-day-") + day);
    }
    SnackMessenger* messenger() { return screen->messenger(); }
    // Empty while no message is shown, so it can be polled before the snack bar exists.
    QString snackText() { return messenger()->current() ? messenger()->current()->text() : QString(); }
    // Answers the confirmation dialog that the next clear opens.
    void confirmNextDialog() {
        // A failed wait ends only this helper; the test that called it goes on.
        ASSERT_TRUE(pumpUntil([] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w->objectName() == QStringLiteral("confirm-dialog") && w->isVisible())
                    return true;
            return false;
        }));
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == QStringLiteral("confirm-dialog") && w->isVisible()) {
                // The text is kept before the button is pressed, as the dialog goes away
                // afterwards. If the named label is missing or empty, the label starting with "Es
                // trauran" is taken.
                auto* message = w->findChild<QLabel*>(QStringLiteral("confirm-message"));
                lastMessage = message ? message->text() : QString();
                if (lastMessage.isEmpty())
                    for (QLabel* l : w->findChildren<QLabel*>())
                        if (l->text().startsWith(QStringLiteral("Es trauran")))
                            lastMessage = l->text();
                w->findChild<QPushButton*>(QStringLiteral("confirm-ok"))->click();
            }
    }

    test::ScopeFixture f;
    QWidget host;
    qint64 groupId = 0;
    QList<qint64> ids;
    AttendanceHistoryScreen* screen = nullptr;
    QString lastMessage;
};

TEST_F(AttendanceHistoryTest, TheChosenDayOrTodayIsSelected) {
    mark(QStringLiteral("2026-11-16"), 0, S::present, ids[0]);
    mark(QStringLiteral("2026-11-13"), 0, S::absent, ids[0]);
    open();
    ASSERT_TRUE(pumpUntil([&] { return dayTile(QStringLiteral("2026-11-13")); }));
    EXPECT_TRUE(screen->findChild<QLabel*>(QStringLiteral("attendance-month-2026-11")));
    // With no day chosen, the screen selects today, not simply the first tile.
    EXPECT_EQ(screen->selectedDay(), QStringLiteral("2026-11-16"));

    // Opening a day selects it for the tab.
    screen->openDay(QStringLiteral("2026-11-13"));
    // This is the value the screen writes its choice to, so reading it here shows what the rest of
    // the program would see.
    auto day = f.scope->watch<AttendanceDayValue>(groupId);
    EXPECT_EQ(*day->value(), std::optional<QString>(QStringLiteral("2026-11-13")));
    EXPECT_EQ(screen->selectedDay(), QStringLiteral("2026-11-13"));
    screen->openDay(QStringLiteral("2026-11-16"));
    EXPECT_EQ(*day->value(), std::nullopt); // today is kept as none
}

TEST_F(AttendanceHistoryTest, ClearingOneListAndUndoingAfterAStudentWentAway) {
    const QString day = QStringLiteral("2026-11-12");
    mark(day, 0, S::absent, ids[0], true);
    mark(day, 0, S::late, ids[1]);
    mark(day, 0, S::present, ids[2]);
    mark(day, 1, S::absent, ids[0]); // kept from a time with two lists
    open();
    ASSERT_TRUE(pumpUntil([&] { return dayTile(day); }));
    // Started without waiting, because clearDay cannot finish until the dialog is answered, and
    // the test itself has to do that. The missing second counts stand for a group with one list.
    runDetached(screen->clearDay(DayCounts{day, {1, 1, 1, 0}, std::nullopt}));
    confirmNextDialog();
    EXPECT_EQ(lastMessage,
              QStringLiteral("Es trauran totes les marques de dijous, 12 de novembre del 2026, amb les "
                             "justificacions i les observacions."));
    ASSERT_TRUE(
        pumpUntil([&] { return snackText() == QStringLiteral("Llista esborrada: dj., 12 de nov."); }));
    // Four rows were written; the three of list 0 are gone.
    EXPECT_EQ(rowsOf(day), 1); // the afternoon row stays

    // Removes the student with the late mark, so the undo has a row that it can no longer put
    // back.
    test::await(f.db().transaction([&](Db& db) { GroupsRepository::deleteStudent(db, ids[1]); }));
    messenger()->current()->findChild<QPushButton*>(QStringLiteral("snack-action"))->click();
    // Two of the three cleared rows return, and with the afternoon row that makes 3. Waiting for 4
    // would never end.
    ASSERT_TRUE(pumpUntil([&] { return rowsOf(day) == 3; }));
    const qint64 g = groupId;
    const auto back = test::await(f.db().run([=](Db& db) { return Repo::getDay(db, g, day, 0); }));
    // The undo restores the excuse as well as the status.
    EXPECT_TRUE(back.value(ids[0]).justified);
    EXPECT_FALSE(back.contains(ids[1]));
}

TEST_F(AttendanceHistoryTest, WithTwoListsBothAreCleared) {
    const QString day = QStringLiteral("2026-11-12");
    twoLists();
    // Only the afternoon has a mark, so clearing must also cope with an empty morning list.
    mark(day, 1, S::absent, ids[0]);
    open();
    ASSERT_TRUE(pumpUntil([&] { return dayTile(day); }));
    runDetached(screen->clearDay(DayCounts{day, {}, AttendanceCounts{0, 1, 0, 0}}));
    confirmNextDialog();
    EXPECT_TRUE(lastMessage.contains(QStringLiteral("les del matí i les de la tarda")));
    ASSERT_TRUE(pumpUntil([&] { return rowsOf(day) == 0; }));
    // That was the only day with marks, so the screen falls back to its empty state.
    ASSERT_TRUE(
        pumpUntil([&] { return screen->findChild<QWidget*>(QStringLiteral("attendance-history-empty")); }));
}

TEST_F(AttendanceHistoryTest, StudentsByMostAbsencesAndHalfDays) {
    test::seed::term(f.db(), QStringLiteral("1r trimestre"), QStringLiteral("2026-09-08"),
                     QStringLiteral("2026-12-22"));
    // Alumne 1: 2 absent days and 5 lates; Alumne 3: 3 absent days, one a half day.
    for (const char* d : {"2026-11-02", "2026-11-03"})
        mark(QString::fromLatin1(d), 0, S::absent, ids[0]);
    for (const char* d : {"2026-11-04", "2026-11-05", "2026-11-06", "2026-11-09", "2026-11-10"})
        mark(QString::fromLatin1(d), 0, S::late, ids[0]);
    for (const char* d : {"2026-11-02", "2026-11-03", "2026-11-04"})
        mark(QString::fromLatin1(d), 0, S::absent, ids[2]);
    // Absent in list 0 but present in list 1 on the same day makes this absence a half day.
    mark(QStringLiteral("2026-11-04"), 1, S::present, ids[2]);
    open();
    screen->setCurrentTab(1);
    // Takes the student ids from the tiles' object names: the prefix is 19 characters long and the
    // rest is the id. The rate labels share the prefix and are left out.
    const auto order = [&] {
        QList<qint64> out;
        for (QWidget* w : screen->findChildren<QWidget*>())
            if (w->objectName().startsWith(QStringLiteral("attendance-student-")) &&
                !w->objectName().endsWith(u"rate"))
                out << w->objectName().mid(19).toLongLong();
        return out;
    };
    ASSERT_TRUE(pumpUntil([&] { return order().size() == 3; }));
    // Before sorting, the students stand in the order of the group.
    EXPECT_EQ(order(), (QList<qint64>{ids[0], ids[1], ids[2]}));
    auto* tile3 = screen->findChild<QWidget*>(QStringLiteral("attendance-student-%1").arg(ids[2]));
    QStringList texts;
    for (QLabel* l : tile3->findChildren<QLabel*>())
        texts << l->text();
    EXPECT_TRUE(texts.contains(QStringLiteral("1 de mig dia"))) << texts.join(u'|').toStdString();
    auto* tile2 = screen->findChild<QWidget*>(QStringLiteral("attendance-student-%1").arg(ids[1]));
    // This student has no marks, so a dash takes the place of a percentage.
    EXPECT_EQ(tile2->findChild<QLabel*>(QStringLiteral("attendance-student-rate"))->text(),
              QStringLiteral("\u2014"));

    screen->findChild<QPushButton*>(QStringLiteral("attendance-most-absences"))->click();
    // Sorted by absent days: 3, 2 and 0. The five lates of the first student do not count, or
    // seven marks would put that student on top.
    ASSERT_TRUE(pumpUntil([&] { return order() == (QList<qint64>{ids[2], ids[0], ids[1]}); }));
}

} // namespace
} // namespace brevalo
