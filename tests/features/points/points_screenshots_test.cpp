/*
 * Renders the points tab, its sheets and the reasons screen with a sample class and saves an image
 * of each state in the light and the dark theme. SetUp seeds the group, its students and a few
 * points; the test then goes through three host windows per theme, wide, narrow and reasons,
 * waiting for loaded content before it saves. One database serves both passes, so what an earlier
 * step writes is still there for later images unless it is undone.
 */
#include "data/repositories/gradebook_repository.h"
#include "data/repositories/groups_repository.h"
#include "data/repositories/settings_repository.h"
#include "features/points/point_reasons_screen.h"
#include "features/points/points_tab.h"
#include "features/points/points_tab_views.h"
#include "features/points/points_test_support.h"
#include "features/points/points_text_field.h"
#include "features/points/points_widgets.h"
#include "features/points/reason_editor_dialog.h"
#include "features/points/student_points_sheet.h"
#include "features/points/today_points.h"
#include "ui/error_reporting.h"
#include "ui/theme.h"
#include "ui/widgets/bottom_sheet.h"

#include "support/input.h"
#include "support/screenshots.h"
#include <QDir>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace brevalo {
namespace {

using namespace test::points;
using test::await;
using test::pumpUntil;

// Date of three of the four seeded points; the one for the third student is from October.
const QString kToday = QStringLiteral("2026-11-16");

// Writes what the points screens look like, when BREVALO_SCREENSHOTS names a folder.
class PointsScreenshots : public test::ScreenshotTest<::testing::Test> {
protected:
    void SetUp() override {
        ScreenshotTest::SetUp();
        // A skip in the base class returns only from the base SetUp, so without this check the
        // seeding below would still run.
        if (IsSkipped())
            return;
        group = test::seed::group(f.db(), QStringLiteral("1r ESO A"),
                                  {.subject = QStringLiteral("Matemàtiques"), .color = 0xFF3B5BDB});
        const QStringList names{"Anna Puig",    "Marc Vila",   "Marc Soler", "Laia Ferrer", "Pol Serra",
                                "Núria Casals", "Jordi Martí", "Aina Roig",  "Oriol Sala",  "Berta Giménez"};
        // Splits at the first space: "Anna Puig" becomes first name Anna and surname Puig. The ids
        // keep the order of names, so students[0] is Anna throughout.
        for (const QString& name : names)
            students << test::seed::student(f.db(), group, name.section(' ', 0, 0), name.section(' ', 1));
        // Takes the first term, which must exist, because the category is added to a group and a
        // term.
        const qint64 term =
            await(f.db().run([](Db& db) { return SettingsRepository::getTerms(db); })).first().id;
        // The init capture copies the member's value, so the lambda doesn't hold the fixture's
        // this pointer.
        await(f.db().transaction([g = group, term](Db& db) {
            GradebookRepository::addCategory(db, g, term, QStringLiteral("Actitud"), 20,
                                             CategoryKind::dailyPoints, 5, 0.5);
        }));
        const qint64 participa = reasonId(f.db(), QStringLiteral("Participa"));
        addPoint(f.db(), kToday, group, students[0], QStringLiteral("Participa"), 1, participa);
        addPoint(f.db(), kToday, group, students[1], QStringLiteral("No porta el material"), -1,
                 reasonId(f.db(), QStringLiteral("No porta el material")));
        // No reason id is passed here or for the fourth student, so these points carry just their
        // own label and value.
        addPoint(f.db(), QStringLiteral("2026-10-02"), group, students[2], QStringLiteral("Feina ben feta"),
                 3);
        addPoint(f.db(), kToday, group, students[3], QStringLiteral("Ha endreçat l'aula"), 2);
    }

    // Finishes database work and handles waiting events before taking the picture, so late results
    // are painted in it.
    void save(QWidget* widget, const QString& name) {
        test::drain(f.db());
        QCoreApplication::processEvents();
        saveAs(widget, name);
    }
    static QString suffix(Brightness b) { return QLatin1Char('-') + test::themeName(b); }

    test::ScopeFixture f;
    qint64 group = 0;
    QList<qint64> students;
};

TEST_F(PointsScreenshots, PointsScreensInBothThemes) {
    for (const Brightness b : {Brightness::light, Brightness::dark}) {
        // Set before the widgets are created, so they are built under the theme they are pictured
        // in.
        applyTheme(b);
        {
            // The block ends the life of this window before the next one opens with another size.
            Host host(QSize(1280, 800));
            auto* tab = new PointsTab(*f.scope, group);
            host.put(tab);
            // A card is null until the tab has loaded, hence the check before its total. Anna's
            // only seeded point is worth 1, so a total of 1 means the points have arrived too.
            ASSERT_TRUE(
                pumpUntil([&] { return tab->card(students[0]) && tab->card(students[0])->total() == 1; }));
            save(host.window.get(), QStringLiteral("points-tab-wide") + suffix(b));
            tab->toggleBurst(reasonId(f.db(), QStringLiteral("Participa")));
            // Student 4 has no seeded points, so what the card shows comes from this click.
            test::click(tab->card(students[4]), Qt::LeftButton);
            pumpUntil([&] { return !host.snackText().isEmpty(); });
            // Half way through the pulse.
            tab->card(students[4])->pulse(1);
            save(host.window.get(), QStringLiteral("points-tab-burst") + suffix(b));
        }
        {
            Host host(QSize(700, 900));
            auto* tab = new PointsTab(*f.scope, group);
            host.put(tab);
            ASSERT_TRUE(pumpUntil(
                [&] { return tab->card(students[0]) && tab->findChild<TodayBar*>()->count() > 0; }));
            save(host.window.get(), QStringLiteral("points-tab-narrow") + suffix(b));

            // Runs detached because the test has to go on and operate the sheet while it is open.
            // The lookup result is dereferenced directly, so the student must exist.
            runDetached(tab->openSheet(*test::await(
                f.db().run([id = students[1]](Db& db) { return GroupsRepository::getStudent(db, id); }))));
            auto* sheet = waitForTopLevel<StudentPointsSheet>(QStringLiteral("student-points-sheet"));
            ASSERT_NE(sheet, nullptr);
            save(sheet, QStringLiteral("points-student-sheet") + suffix(b));
            // Switches the sheet to a point with its own label and value, whose fields are filled
            // in next.
            test::click(sheet->findChild<QPushButton*>(QStringLiteral("points-sheet-other")), Qt::LeftButton);
            sheet->labelField()->setText(QStringLiteral("Ha ajudat a endreçar l'aula"));
            test::click(sheet->selector()->segment(2), Qt::LeftButton);
            save(sheet, QStringLiteral("points-student-sheet-custom") + suffix(b));
            sheet->reject();
            // Delivers the events posted by closing, so the sheet is dealt with before the next
            // one is looked up.
            test::deliverPosted();

            test::click(tab->findChild<TodayBar*>(), Qt::LeftButton);
            auto* today = waitForTopLevel<BottomSheet>(QStringLiteral("today-points-sheet"));
            ASSERT_NE(today, nullptr);
            // The rows arrive after the sheet itself, so an early picture would show it empty.
            ASSERT_TRUE(pumpUntil([&] { return today->findChild<TodayPointRow*>() != nullptr; }));
            save(today, QStringLiteral("points-today-sheet") + suffix(b));
            today->reject();
            test::deliverPosted();
        }
        {
            // With one reason archived the picture shows an archived entry beside the active ones.
            await(f.db().transaction([](Db& db) {
                db.exec(QStringLiteral(
                    "UPDATE point_reasons SET archived = 1 WHERE label = 'Distreu la classe'"));
            }));
            Host host(QSize(900, 800));
            auto* screen = new PointReasonsScreen(*f.scope);
            host.put(screen);
            ASSERT_TRUE(pumpUntil([&] { return screen->findChild<ReasonTile*>() != nullptr; }));
            save(host.window.get(), QStringLiteral("points-reasons") + suffix(b));
            test::click(screen->findChild<QPushButton*>(QStringLiteral("reasons-add")), Qt::LeftButton);
            auto* editor = waitForTopLevel<ReasonEditorDialog>(QStringLiteral("reason-editor"));
            ASSERT_NE(editor, nullptr);
            editor->labelField()->setText(QStringLiteral("Silenci"));
            save(editor, QStringLiteral("points-reason-editor") + suffix(b));
            // Rejected rather than saved, so the typed reason doesn't turn up in the pictures of
            // the second theme.
            editor->reject();
            test::deliverPosted();
            // Makes the archived reason active again, so the second theme starts from the same
            // reasons as the first.
            await(f.db().transaction(
                [](Db& db) { db.exec(QStringLiteral("UPDATE point_reasons SET archived = 0")); }));
        }
    }
}

} // namespace
} // namespace brevalo
