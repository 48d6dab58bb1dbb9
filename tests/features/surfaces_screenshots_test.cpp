// Sheets, dialogs, floating buttons and snacks over the pages that open them, as the window shows
// them: on a desktop without a compositor (run under xcb) each picture is read back from the
// screen, so a window of its own over the page would show as it really does.
#include "data/repositories/attendance_repository.h"
#include "data/repositories/gradebook_repository.h"
#include "features/attendance/attendance_mark_sheet.h"
#include "features/attendance/attendance_tab.h"
#include "features/competencies/competencies_screen.h"
#include "features/competencies/competency_dialogs.h"
#include "features/competencies/personal_competencies.h"
#include "features/formula/category_sheet.h"
#include "features/grades/grade_entry_screen.h"
#include "features/grades/gradebook_tab.h"
#include "features/grades/grades_test_support.h"
#include "features/grades/grid_header.h"
#include "features/grades/grid_view.h"
#include "features/points/points_tab.h"
#include "features/points/today_points.h"
#include "features/reports/student_detail_screen.h"
#include "features/settings/settings_dialogs.h"
#include "features/settings/wipe_flow.h"
#include "features/students/bulk_add_sheet.h"
#include "features/students/student_form/student_edit_screen.h"
#include "support/input.h"
#include "support/screenshots.h"
#include "ui/dialog_host.h"
#include "ui/open_dialog.h"
#include "ui/widgets/snack_bar.h"

#include <QAbstractButton>
#include <QApplication>
#include <QGuiApplication>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTableView>
#include <QTest>
#include <QVBoxLayout>
#include <QWindow>

#include <gtest/gtest.h>

namespace brevalo {
namespace {

using namespace test::grades;
using test::await;
using test::pumpUntil;

// Holds the data that the pictures show: a full class with grades, one very long competency, a
// column with a long name, and a second group left bare for the empty states. The windows are
// locals of the test, so they are gone before the scope and database they use.
class SurfacesScreenshots : public test::ScreenshotTest<::testing::Test> {
protected:
    void SetUp() override {
        ScreenshotTest::SetUp();
        // A skip raised in the base SetUp() only returns from that function, so without this check
        // the seeding below would still run.
        if (IsSkipped())
            return;
        c = makeClass(f.db(), 32, 16);
        // One transaction for all the grades and extras. The lambda may write to the fixture
        // through this because await() does not return until it has finished.
        await(f.db().transaction([this](Db& s) {
            for (int a = 0; a < c.activities.size(); ++a)
                for (int i = 0; i < c.students.size(); ++i)
                    GradebookRepository::setGrade(s, c.activities[a], c.students[i],
                                                  double((a * 3 + i * 7) % 21) / 2, GradeStatus::normal);
            // Six repetitions make a description far longer than a line, so that the pictures show
            // how long text is cut or wrapped.
            wordy = GradebookRepository::addCompetency(
                s, QStringLiteral("C4"),
                QStringLiteral("Interpretar i analitzar textos orals, escrits i multimodals ").repeated(6),
                c.group);
            GradebookRepository::addCriterion(s, QStringLiteral("4.1"), wordy, QStringLiteral("Criteri"));
            // A block of one column, its label narrower than its name and weight, and a long name.
            const qint64 attitude = GradebookRepository::addCategory(
                s, c.group, c.term, QStringLiteral("Actitud"), 20, CategoryKind::standard);
            // The only activity in its category, which gives the one-column block; its long name
            // cannot fit the column header and is what the focus picture has to show in full.
            const qint64 participation = GradebookRepository::addActivity(
                s, attitude, QStringLiteral("Participació i actitud a l'aula durant el trimestre"),
                QStringLiteral("2026-11-02"), 10, 1, ActivityType::numeric, std::nullopt, QString());
            // Spreads the grades from 5 to 10 in a cycle of six students. The grades above run
            // from 0 to 10 in half points: activity 2 and student 5 give (6 + 35) % 21 = 20,
            // halved to 10. The cast comes before the division there, so the halves are kept.
            for (int i = 0; i < c.students.size(); ++i)
                GradebookRepository::setGrade(s, participation, c.students[i], double(5 + i % 6),
                                              GradeStatus::normal);
        }));
        // Gets no competencies, so that its competencies page shows the empty state.
        bare = test::seed::group(f.db(), QStringLiteral("2n B"));
    }

    // A window of the program's kind at the top left of the screen, dialogs hosted in it.
    std::unique_ptr<QWidget> window(int width) {
        // The caller owns the window, and the layout, the messenger and the page belong to it, so
        // one block of the test leaves nothing open over the next. Hosting dialogs in the window
        // is what lets the test find them with openSheetIn() and openDialogIn().
        auto w = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(w.get());
        layout->setContentsMargins(0, 0, 0, 0);
        new SnackMessenger(w.get());
        hostDialogsIn(w.get());
        // Sits at the screen's origin and is 1000 high whatever the width, so pictures of the same
        // width can be compared.
        w->setGeometry(0, 0, width, 1000);
        return w;
    }
    // The window takes over the page through its layout, so callers pass a bare new and do not
    // delete it.
    void put(QWidget* w, QWidget* page) {
        w->layout()->addWidget(page);
        w->show();
        pumpUntil([&] { return w->isVisible(); });
    }
    // What the screen shows of the window, read from the display where there is one.
    void shot(QWidget* w, const QString& name) {
        // Pending database work is finished and the resulting events are handled before the
        // picture, so that it does not catch a page halfway through an update.
        test::drain(f.db());
        QCoreApplication::processEvents();
        const QString file = folder + QLatin1Char('/') + name + QStringLiteral(".png");
        if (QGuiApplication::platformName() == QStringLiteral("xcb")) {
            // Paints at once and then handles events, so that the screen holds the current
            // contents before it is read back.
            w->repaint();
            QCoreApplication::processEvents();
            // geometry() leaves out any window decoration, so the picture covers the contents
            // alone. Window 0 in the grab means the whole desktop, which is why these coordinates
            // are passed with it.
            const QRect frame = w->geometry();
            EXPECT_TRUE(
                w->screen()->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height()).save(file));
        } else {
            // Without an X screen to read, the widget renders itself and its children; a separate
            // window over it would not be in the picture.
            EXPECT_TRUE(w->grab().save(file));
        }
    }
    // Width and theme go into the file name, so the passes of the test do not overwrite each
    // other: a width of 1440 gives "-1440-" followed by the theme's name.
    static QString tag(Brightness b, int width) {
        return QStringLiteral("-%1-%2").arg(width).arg(test::themeName(b));
    }

    test::ScopeFixture f;
    Class c;
    qint64 wordy = 0;
    qint64 bare = 0;
};

// Runs every surface in two themes and two widths, four passes of 19 pictures each. Each block
// builds its own window and follows one pattern: show the page, wait until it has loaded, open a
// surface, take the picture, reject it and wait for its task to end. Apart from a few failed
// expectations on the pictures, the checks are there to make sure that each surface really opened.
// A failed ASSERT ends the whole test, so later pictures are then not written.
TEST_F(SurfacesScreenshots, SheetsButtonsAndSnacksOverTheirPages) {
    for (const Brightness b : {Brightness::light, Brightness::dark}) {
        applyTheme(b);
        for (const int width : {1440, 700}) {
            const QString t = tag(b, width);
            {
                auto w = window(width);
                auto* tab = new GradebookTab(*f.scope, c.group);
                put(w.get(), tab);
                ASSERT_TRUE(
                    pumpUntil([&] { return tab->table() && tab->table()->model()->studentCount() == 32; }));
                // Read only after all 32 students are in the model, since the scroll bar's maximum
                // depends on the rows.
                QTableView* cells = tab->table()->cellsView();
                cells->verticalScrollBar()->setValue(cells->verticalScrollBar()->maximum());
                shot(w.get(), QStringLiteral("surf-grid-end") + t);
                // The last column (the one-column block) focused in the header: its cut name and
                // block label are read whole beside it.
                GridColumnHeader* header = tab->table()->columnHeader();
                // A bare X server has no window manager to give the window the keyboard.
                w->activateWindow();
                QApplication::setActiveWindow(w.get());
                // Waited for from the window system: its activation closes a tip shown before it.
                pumpUntil([&] { return w->windowHandle()->isActive(); }, 5000);
                // Focus arrives as if by the Tab key, and the column is then reached with the
                // arrow keys, the way a keyboard user would get there.
                header->setFocus(Qt::TabFocusReason);
                for (int i = 0; i < 20; ++i)
                    QTest::keyClick(header, Qt::Key_Right);
                // The full text shows as a tip beside the focused column.
                EXPECT_TRUE(pumpUntil([] {
                    // Qt shows tips in a private class without a public header, so it is
                    // recognised by name among the top-level windows.
                    for (QWidget* top : QApplication::topLevelWidgets())
                        if (top->inherits("QTipLabel") && top->isVisible())
                            return true;
                    return false;
                })) << "active: "
                    << w->isActiveWindow() << " focus: " << header->hasFocus();
                shot(w.get(), QStringLiteral("surf-grid-header-focus") + t);
                const auto& results = *tab->table()->model()->results();
                // The last student keeps the sheet over the end of the grid, where the page was
                // scrolled before.
                tab->openCell(results.students.last(), results.activities.last());
                ASSERT_TRUE(pumpUntil([&] { return openSheetIn(w.get()) != nullptr; }));
                shot(w.get(), QStringLiteral("surf-quick-sheet") + t);
                openSheetIn(w.get())->reject();
                // Lets the closing of the quick sheet take effect first; otherwise the next wait
                // could be met by the old sheet and not by the block sheet.
                test::deliverPosted();
                auto blocks = showCategorySheet(tab, *f.scope, {}, c.group, c.term);
                ASSERT_TRUE(pumpUntil([&] { return openSheetIn(w.get()) != nullptr; }));
                shot(w.get(), QStringLiteral("surf-block-sheet") + t);
                openSheetIn(w.get())->reject();
                // The task was started with the tab and the scope, so it has to finish before the
                // window is destroyed at the end of the block. The other sheets and dialogs that
                // return a task are closed in the same way.
                QCoro::waitFor(std::move(blocks));
            }
            {
                // Each pass starts from an unmarked day, so that its first mark and "Tots presents"
                // show what they do on a new day.
                const qint64 group = c.group;
                // Copied to locals so that the lambda captures plain values and not the fixture.
                const QString today = f.scope->today().value();
                // The database is shared by the four passes, so marks from the previous one would
                // still be there. Cleared before the tab exists, so that the page loads an
                // unmarked day.
                test::await(f.db().run([=](Db& db) { AttendanceRepository::clearDay(db, group, today); }));
                auto w = window(width);
                auto* tab = new AttendanceTab(*f.scope, c.group);
                put(w.get(), tab);
                // The button becoming enabled is taken as the sign that the class has loaded.
                ASSERT_TRUE(pumpUntil([&] { return tab->markAllButton()->isEnabled(); }));
                shot(w.get(), QStringLiteral("surf-attendance") + t);
                auto* first =
                    tab->findChild<QAbstractButton*>(QStringLiteral("attendance-card-%1").arg(c.students[0]));
                if (first != nullptr)
                    test::click(first, Qt::LeftButton);
                // Marking the first student brings up the copy control, so waiting for it means
                // the mark has reached the page.
                pumpUntil(
                    [&] { return tab->findChild<QWidget*>(QStringLiteral("attendance-copy"))->isVisible(); });
                shot(w.get(), QStringLiteral("surf-attendance-marked") + t);
                tab->markAllButton()->click();
                ASSERT_TRUE(pumpUntil([&] {
                    // The messenger can already have a current snack that is not on screen yet, so
                    // both are checked before the picture.
                    const SnackBar* snack = SnackMessenger::of(tab)->current();
                    return snack && snack->isVisible();
                }));
                shot(w.get(), QStringLiteral("surf-attendance-snack") + t);
                // Otherwise the snack would still lie over the bottom of the page in the next
                // picture.
                SnackMessenger::of(tab)->removeAll();
                auto* scroll = tab->findChild<QScrollArea*>(QStringLiteral("attendance-scroll"));
                scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
                shot(w.get(), QStringLiteral("surf-attendance-end") + t);
                // Built by hand with a stored student's id and a fixed name, because the sheet is
                // handed the student by its caller.
                Student student;
                student.id = c.students[2];
                student.firstName = QStringLiteral("Anna");
                student.lastName = QStringLiteral("Puig");
                auto marking = showAttendanceMarkSheet(tab, *f.scope, f.scope->today().value(), c.group, 0,
                                                       false, student);
                ASSERT_TRUE(pumpUntil([&] { return openSheetIn(w.get()) != nullptr; }));
                shot(w.get(), QStringLiteral("surf-mark-sheet") + t);
                openSheetIn(w.get())->reject();
                QCoro::waitFor(std::move(marking));
                // Takes only the page to open over and no group, so it can be pictured from the
                // attendance tab as well.
                auto adding = BulkAddSheet::show(tab);
                ASSERT_TRUE(pumpUntil([&] { return openSheetIn(w.get()) != nullptr; }));
                shot(w.get(), QStringLiteral("surf-bulk-add") + t);
                openSheetIn(w.get())->reject();
                QCoro::waitFor(std::move(adding));
            }
            {
                auto w = window(width);
                auto* tab = new PointsTab(*f.scope, c.group);
                put(w.get(), tab);
                auto today = showTodayPointsSheet(tab, *f.scope, c.group);
                ASSERT_TRUE(pumpUntil([&] { return openSheetIn(w.get()) != nullptr; }));
                shot(w.get(), QStringLiteral("surf-today-points") + t);
                openSheetIn(w.get())->reject();
                QCoro::waitFor(std::move(today));
            }
            {
                auto w = window(width);
                put(w.get(), new CompetenciesScreen(*f.scope, bare));
                // The page looks up its group first, and the picture is meant to show the empty
                // state and not the loading that comes before it.
                pumpUntil([&] { return w->findChild<QWidget*>(QStringLiteral("empty-state")) != nullptr; });
                shot(w.get(), QStringLiteral("surf-competencies-empty") + t);
                // The page is the only item that put() adds to the layout, so this recovers it to
                // open the dialogs over.
                QWidget* page = w->layout()->itemAt(0)->widget();
                auto known = showCompetencyDialog(page, *f.scope, {}, bare);
                ASSERT_TRUE(pumpUntil([&] { return openDialogIn(w.get()) != nullptr; }));
                shot(w.get(), QStringLiteral("surf-competency-dialog") + t);
                qobject_cast<QDialog*>(openDialogIn(w.get()))->reject();
                QCoro::waitFor(std::move(known));
                // Not stored anywhere: the adapted competencies dialog is given its list as an
                // argument, so a made-up entry is enough.
                Competency own;
                own.id = 1;
                own.code = QStringLiteral("CP1");
                own.description = QStringLiteral("Llegir i entendre textos breus amb suport visual");
                auto adapted = showAdaptedCompetenciesDialog(page, {own}, {}, QStringLiteral("Anna Puig"));
                ASSERT_TRUE(pumpUntil([&] { return openDialogIn(w.get()) != nullptr; }));
                shot(w.get(), QStringLiteral("surf-adapted-dialog") + t);
                qobject_cast<QDialog*>(openDialogIn(w.get()))->reject();
                QCoro::waitFor(std::move(adapted));
                auto where = showWhereIsData(page, true);
                ASSERT_TRUE(pumpUntil([&] { return openDialogIn(w.get()) != nullptr; }));
                shot(w.get(), QStringLiteral("surf-where-is-data") + t);
                qobject_cast<QDialog*>(openDialogIn(w.get()))->reject();
                QCoro::waitFor(std::move(where));
                // The guarded pointer turns null if the dialog is deleted on closing, and the
                // delete at the end of the block then does nothing; otherwise that delete removes
                // it. The options are made up to fill the dialog with an account and local copies,
                // and rejecting it means nothing is wiped.
                QPointer<WipeDialog> wipe =
                    new WipeDialog({.syncAvailable = true,
                                    .account = QStringLiteral("mestra@escola.cat"),
                                    .localCopies = 3,
                                    .localFolder = QStringLiteral("/home/mestra/Còpies")},
                                   w.get());
                auto wiping = openDialog(wipe);
                // Waits on the dialog itself, since the test created it and needs no search.
                ASSERT_TRUE(pumpUntil([&] { return wipe->isVisible(); }));
                shot(w.get(), QStringLiteral("surf-wipe-dialog") + t);
                wipe->reject();
                QCoro::waitFor(std::move(wiping));
                delete wipe;
            }
            {
                // Rows with their "⋮" and nothing beside it.
                auto w = window(width);
                auto* entry = new GradeEntryScreen(*f.scope, c.group, c.activities[0]);
                put(w.get(), entry);
                // Waits for the rows, since the body has other states before the list is ready.
                ASSERT_TRUE(pumpUntil([&] { return entry->bodyState() == "list"; }));
                shot(w.get(), QStringLiteral("surf-grade-entry") + t);
            }
            {
                auto w = window(width);
                put(w.get(), new StudentEditScreen(*f.scope, c.group, c.students[1]));
                // Looked up again on each turn, because the field may not exist until the student
                // has been loaded.
                ASSERT_TRUE(pumpUntil([&] {
                    auto* field = w->findChild<QWidget*>(QStringLiteral("student-first-name"));
                    return field != nullptr && field->isVisible();
                }));
                shot(w.get(), QStringLiteral("surf-student-form") + t);
            }
            {
                auto w = window(width);
                auto* screen = new StudentDetailScreen(*f.scope, c.group, c.students[0]);
                put(w.get(), screen);
                QWidget* card = nullptr;
                ASSERT_TRUE(pumpUntil([&] {
                    // Assigned to the outer variable, which the scrolling below uses once the wait
                    // has succeeded. A position above zero means the layout has already placed the
                    // card below others; a new widget starts at zero.
                    card = screen->findChild<QWidget*>(QStringLiteral("competencies-card"));
                    return card != nullptr && card->isVisible() && card->y() > 0;
                }));
                test::deliverPosted(); // the cards above it laid out first
                // Scroll areas may be nested, so each one that contains the card is scrolled. The
                // ancestor check matters because ensureWidgetVisible() expects a descendant of the
                // area's own widget.
                for (QScrollArea* scroll : screen->findChildren<QScrollArea*>())
                    if (scroll->widget() != nullptr && scroll->widget()->isAncestorOf(card))
                        scroll->ensureWidgetVisible(card, 0, 0);
                shot(w.get(), QStringLiteral("surf-student-competencies") + t);
            }
        }
    }
}

} // namespace
} // namespace brevalo
