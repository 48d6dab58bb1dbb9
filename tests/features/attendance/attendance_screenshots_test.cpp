/*
 * Captures the attendance tab, the history screen and the mark sheet as pictures, in the light
 * theme and then in the dark one. The fixture seeds a group of thirty students, takeRegister()
 * writes the marks the screens will show, and host() supplies a bare window for each screen. A
 * test applies the theme, builds the screen inside a host, and waits with pumpUntil() for the
 * state it wants before save() takes the picture. Both themes run on the same scope and database,
 * so a setting changed in one pass has to be put back before the next.
 */
#include "data/app_database.h"
#include "data/documents/attendance_sessions.h"
#include "data/repositories/attendance_repository.h"
#include "data/repositories/groups_repository.h"
#include "features/attendance/attendance_history.h"
#include "features/attendance/attendance_mark_sheet.h"
#include "features/attendance/attendance_tab.h"
#include "support/app_scope_fixture.h"
#include "support/screenshots.h"
#include "support/seed.h"
#include "support/wait.h"
#include "ui/theme.h"
#include "ui/widgets/snack_bar.h"

#include <QAbstractButton>
#include <QDir>
#include <QVariantAnimation>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace brevalo {
namespace {

using S = AttendanceStatus;
using Repo = AttendanceRepository;

// Writes what the attendance screens look like, when BREVALO_SCREENSHOTS names a folder.
class AttendanceScreenshots : public test::ScreenshotTest<::testing::Test> {
protected:
    void SetUp() override {
        ScreenshotTest::SetUp();
        // A skip raised in the base SetUp() ends that function alone. Without this return the
        // seeding below would still run for a test that will not.
        if (IsSkipped())
            return;
        groupId = test::seed::group(f.db(), QStringLiteral("2n ESO B"),
                                    {.subject = QStringLiteral("Matemàtiques"), .color = 0xFF3B5BDB});
        const QStringList names = {
            "Anna Maria|Puig i Soler", "Marc|Vidal Roca",     "Laia|Ferrer Pons",       "Pol|Serra Mas",
            "Núria|Casals Bosch",      "Jordi|Martí Font",    "Aina|Roig Camps",        "Oriol|Sala Pujol",
            "Berta|Giménez Vila",      "Arnau|Coll Riera",    "Júlia|Torrent d'Andreu", "Èric|Navarro Gil",
            "Clara|Soler Prat",        "Biel|Mas Ribas",      "Queralt|Bosch Camps",    "Nil|Pujol Costa",
            "Emma|Riera Font",         "Pau|Soler Vila",      "Martina|Gil Roca",       "Jan|Ferrer Mas",
            "Ona|Vila Puig",           "Adrià|Camps Serra",   "Mireia|Costa Sala",      "Roger|Prat Coll",
            "Iris|Font Roig",          "Hugo|Ribas Marí",     "Carla|Marí Torrent",     "Àlex|Navarro Pons",
            "Sara|Casals Vidal",       "Guillem|Roca Giménez"};
        // The bar parts the given name from the surnames, since either side can hold spaces. The
        // ids keep the order of the list, and the tests rely on it: indexes 3, 7 and 10 are the
        // students with special marks.
        for (const QString& n : names)
            ids << test::seed::student(f.db(), groupId, n.section(u'|', 0, 0), n.section(u'|', 1, 1));
    }

    void takeRegister() {
        // Copied into locals so that the lambda captures plain values rather than the fixture
        // through its this pointer.
        const qint64 g = groupId;
        const QList<qint64> all = ids;
        test::await(f.db().transaction([=](Db& db) {
            // Everybody is marked first and the exceptions overwrite that mark, so the order
            // matters. Of the 30 students, two become absent and one late, which leaves the 27
            // present that the tests wait for.
            AttendanceQueries::markAllPresent(db, QStringLiteral("2026-11-16"), g, 0, all);
            Repo::setStatus(db, QStringLiteral("2026-11-16"), g, 0, S::absent, all[3]);
            Repo::setStatus(db, QStringLiteral("2026-11-16"), g, 0, S::absent, all[7]);
            // setJustified() and setNote() take the id of the attendance record, not of the
            // student, so the day is read back inside the same transaction once the mark exists.
            Repo::setJustified(db, Repo::getDay(db, g, QStringLiteral("2026-11-16"), 0).value(all[7]).id,
                               true);
            Repo::setStatus(db, QStringLiteral("2026-11-16"), g, 0, S::late, all[10]);
            Repo::setNote(db, Repo::getDay(db, g, QStringLiteral("2026-11-16"), 0).value(all[10]).id,
                          QStringLiteral("ha arribat a les 8:20"));
            // Earlier days give the history more than one entry. The student at index 3 is absent
            // on two days and late on a third, 30 October, where nobody else has a mark.
            for (const char* d : {"2026-11-12", "2026-11-13"})
                AttendanceQueries::markAllPresent(db, QString::fromLatin1(d), g, 0, all);
            Repo::setStatus(db, QStringLiteral("2026-11-13"), g, 0, S::absent, all[3]);
            Repo::setStatus(db, QStringLiteral("2026-10-30"), g, 0, S::late, all[3]);
        }));
    }
    // Closing the window also deletes it, together with the screen placed in it, so callers must
    // not use either pointer after close(). The layout has no margins, so the screen gets the full
    // width of the window.
    QWidget* host(int w = 1100, int h = 900) {
        auto* window = new QWidget();
        window->setAttribute(Qt::WA_DeleteOnClose);
        window->resize(w, h);
        auto* layout = new QVBoxLayout(window);
        layout->setContentsMargins(0, 0, 0, 0);
        new SnackMessenger(window);
        return window;
    }
    void save(QWidget* widget, const QString& name) {
        // The database goes first: its answers can post further events, such as rebuilt widgets
        // and layouts, and those must be delivered before the picture is taken.
        test::drain(f.db());
        test::deliverPosted();
        saveAs(widget, name);
    }

    test::ScopeFixture f;
    qint64 groupId = 0;
    QList<qint64> ids;
};

TEST_F(AttendanceScreenshots, AttendanceInBothThemes) {
    takeRegister();
    // The term ends on 22 December, so 16 November lies inside it and the Saturday picked further
    // down, 26 December, lies outside.
    test::seed::term(f.db(), QStringLiteral("1r trimestre"), QStringLiteral("2026-09-08"),
                     QStringLiteral("2026-12-22"));
    for (Brightness brightness : {Brightness::light, Brightness::dark}) {
        applyTheme(brightness);
        const QString suffix =
            brightness == Brightness::light ? QStringLiteral("-light") : QStringLiteral("-dark");
        QWidget* window = host();
        auto* tab = new AttendanceTab(*f.scope, groupId, window);
        window->layout()->addWidget(tab);
        window->show();
        // Waiting for the count as well as for the end of loading makes sure that the marks of 16
        // November have reached the tab: 30 students less two absent and one late.
        ASSERT_TRUE(test::pumpUntil([&] { return !tab->loading() && tab->counts().present == 27; }));
        save(window, QStringLiteral("attendance-grid") + suffix);

        // The view mode belongs to the scope, not to the tab. It is toggled back after the list
        // picture, or the later waits for cards, here and in the dark pass, would meet rows
        // instead.
        AttendanceViewModeValue::toggle(*f.scope);
        ASSERT_TRUE(test::pumpUntil(
            [&] { return tab->findChild<QWidget*>(QStringLiteral("attendance-row-%1").arg(ids[0])); }));
        save(window, QStringLiteral("attendance-list") + suffix);
        AttendanceViewModeValue::toggle(*f.scope);

        // Another day: "Torna a avui" beside the day, in the room it keeps on today too.
        tab->selectDay(QStringLiteral("2026-11-13"));
        ASSERT_TRUE(test::pumpUntil([&] {
            return !tab->loading() && tab->shownDay() == QStringLiteral("2026-11-13") &&
                   tab->findChild<QWidget*>(QStringLiteral("attendance-card-%1").arg(ids[0]));
        }));
        save(window, QStringLiteral("attendance-other-day") + suffix);
        // A Saturday after the term: both notes, in the room the day keeps for them.
        tab->selectDay(QStringLiteral("2026-12-26"));
        ASSERT_TRUE(test::pumpUntil([&] {
            return !tab->loading() && tab->shownDay() == QStringLiteral("2026-12-26") &&
                   tab->findChild<QWidget*>(QStringLiteral("attendance-card-%1").arg(ids[0]));
        }));
        save(window, QStringLiteral("attendance-weekend-outside") + suffix);
        // Narrow, where the notes wrap: the room kept for them follows.
        window->resize(420, 900);
        // The new width reaches the tab through the window's layout, so the picture waits until
        // the tab itself has it.
        ASSERT_TRUE(test::pumpUntil([&] { return tab->width() == 420; }));
        save(window, QStringLiteral("attendance-weekend-outside-narrow") + suffix);
        tab->selectDay(std::nullopt);
        // The number also tells the days apart: 13 November has 29 present, 12 November has 30,
        // and 16 November has 27.
        ASSERT_TRUE(test::pumpUntil([&] { return !tab->loading() && tab->counts().present == 27; }));
        save(window, QStringLiteral("attendance-narrow") + suffix);
        window->resize(1100, 900);
        tab->selectDay(std::nullopt);
        ASSERT_TRUE(test::pumpUntil([&] { return !tab->loading() && tab->counts().present == 27; }));

        window->close();

        QWidget* historyHost = host(900, 900);
        auto* history = new AttendanceHistoryScreen(*f.scope, groupId, historyHost);
        historyHost->layout()->addWidget(history);
        historyHost->show();
        ASSERT_TRUE(test::pumpUntil(
            [&] { return history->findChild<QWidget*>(QStringLiteral("attendance-day-2026-11-16")); }));
        save(historyHost, QStringLiteral("attendance-history-days") + suffix);
        // The second tab lists students instead of days. The wait looks for the student at index
        // 3, who has marks on all the days written except none of the others' exceptions.
        history->setCurrentTab(1);
        ASSERT_TRUE(test::pumpUntil([&] {
            return history->findChild<QWidget*>(QStringLiteral("attendance-student-%1").arg(ids[3]));
        }));
        save(historyHost, QStringLiteral("attendance-history-students") + suffix);
        historyHost->close();
    }
}

TEST_F(AttendanceScreenshots, TwoListsAndTheMarkSheet) {
    takeRegister();
    const qint64 g = groupId;
    // The switch to two lists is stored with the group, so the group is read and written in one
    // transaction, before any tab opens. The marks already taken belong to session 0, the morning.
    test::await(f.db().transaction(
        [=](Db& db) { writeAttendanceSessions(db, *GroupsRepository::getGroup(db, g), true); }));
    for (Brightness brightness : {Brightness::light, Brightness::dark}) {
        applyTheme(brightness);
        const QString suffix =
            brightness == Brightness::light ? QStringLiteral("-light") : QStringLiteral("-dark");
        QWidget* window = host(700, 900);
        auto* tab = new AttendanceTab(*f.scope, groupId, window);
        window->layout()->addWidget(tab);
        window->show();
        ASSERT_TRUE(test::pumpUntil([&] { return tab->twoSessions() && !tab->loading(); }));
        save(window, QStringLiteral("attendance-two-lists") + suffix);
        // The afternoon has no marks yet: its hint stands under the morning's copy button.
        const auto showList = [&](int session) {
            tab->findChild<QAbstractButton*>(QStringLiteral("attendance-session-%1").arg(session))->click();
            ASSERT_TRUE(test::pumpUntil([&] { return tab->shownSession() == session && !tab->loading(); }));
            // The cards take their new colours over a moment.
            ASSERT_TRUE(test::pumpUntil([&] {
                // A picture taken while one of the tab's animations runs would catch a colour
                // halfway, so the wait ends when none of them is in the Running state.
                for (const QVariantAnimation* change : tab->findChildren<QVariantAnimation*>())
                    if (change->state() == QAbstractAnimation::Running)
                        return false;
                return true;
            }));
            test::deliverPosted();
        };
        showList(1);
        save(window, QStringLiteral("attendance-two-lists-afternoon") + suffix);
        // Back to the morning, so that the tab behind the sheet shows the same list, session 0,
        // that the sheet is opened for.
        showList(0);

        // The first student is a starting value, replaced in the loop by the one at index 10. That
        // one is late and has a note, so the sheet has both to show.
        Student student = *f.scope->watch<StudentsValue>(groupId)->value()->begin();
        for (const Student& s : *f.scope->watch<StudentsValue>(groupId)->value())
            if (s.id == ids[10])
                student = s;
        auto* sheet = new AttendanceMarkSheet(*f.scope, groupId, QStringLiteral("2026-11-16"), student, 0,
                                              true, nullptr, window);
        sheet->show();
        // The sheet reads its record after it opens. A picture before currentRow() has a value
        // would miss the mark.
        ASSERT_TRUE(test::pumpUntil([&] { return sheet->currentRow().has_value(); }));
        save(sheet, QStringLiteral("attendance-mark-sheet") + suffix);
        // The sheet is a child of the window, so it is deleted while its parent still exists, and
        // the window then closes without it.
        delete sheet;
        window->close();
    }
}

} // namespace
} // namespace brevalo
