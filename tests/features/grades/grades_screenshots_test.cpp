/*
 * Fills a class of 28 students with varied marks, then drives the gradebook tab, the quick grade
 * sheet and the entry screen through their states and saves a picture of each. SetUp seeds
 * everything in the database before a widget exists, and the test then reads the ids kept in `c`
 * and `outOf20Id`. Each theme goes through a wide and a narrow window and then two entry screens.
 * All passes share one scope and database, so a view switch, a saved mark or typed text is put
 * back before the next pass. Each step waits for a visible state before it goes on.
 */
#include "data/repositories/groups_repository.h"
#include "features/grades/grade_entry_screen.h"
#include "features/grades/gradebook_tab.h"
#include "features/grades/grid_view.h"
#include "features/grades/quick_grade_sheet.h"
#include "grades_test_support.h"
#include "support/screenshots.h"
#include "ui/error_reporting.h"
#include "ui/theme.h"

#include <QAbstractButton>
#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QTableView>

#include <gtest/gtest.h>

namespace brevalo {
namespace {

using namespace test::grades;
using test::await;
using test::pumpUntil;

// Writes what the grades screens look like with a full class, when BREVALO_SCREENSHOTS names a folder.
class GradesScreenshots : public test::ScreenshotTest<::testing::Test> {
protected:
    void SetUp() override {
        ScreenshotTest::SetUp();
        // A skip in the base SetUp only returns from that function, so this one has to stop by
        // itself before seeding.
        if (IsSkipped())
            return;
        c = makeClass(f.db(), 28, 14);
        // The lambda writes `outOf20Id` through `this`; `await` holds SetUp until the transaction
        // is done, so the test finds the id set.
        await(f.db().transaction([this](Db& s) {
            const QStringList first{"Anna",  "Marc", "Laia",  "Pol",   "Núria",
                                    "Jordi", "Aina", "Oriol", "Berta", "Pau"};
            // Nine surnames against ten first names: a pair comes back only after 90 students, so
            // 28 get different names. Student 0 becomes Anna Puig i Serra, from surnames 0 and 3.
            const QStringList last{"Puig",  "Vila", "Ferrer", "Serra",  "Casals",
                                   "Martí", "Roig", "Sala",   "Giménez"};
            for (int i = 0; i < c.students.size(); ++i) {
                auto st = s.prepare("UPDATE students SET first_name = ?, last_name = ? WHERE id = ?");
                // One name long enough to be cut in the list.
                st.bind(1, i == 5 ? std::string("Maria Antònia") : first[i % first.size()].toStdString());
                st.bind(2, i == 5
                               ? std::string("Albareda i Castellví de la Riera de Montserrat")
                               : (last[i % last.size()] + QStringLiteral(" i ") + last[(i + 3) % last.size()])
                                     .toStdString());
                st.bind(3, static_cast<int64_t>(c.students[i]));
                st.exec();
            }
            // The names were changed with plain SQL instead of a repository call, so the table
            // written is named by hand.
            s.declareWritten({QStringLiteral("students")});
            GradebookRepository::addCategory(s, c.group, c.term, QStringLiteral("Actitud"), 0,
                                             CategoryKind::dailyPoints);
            // Kept out of `c.activities`, so the loop that gives marks up to 10 passes it by.
            outOf20Id = GradebookRepository::addActivity(
                s, c.work, QStringLiteral("Comentari de text de l'obra"), QStringLiteral("2026-10-30"), 20, 1,
                ActivityType::numeric, std::nullopt, QString());
            // Only odd positions get a mark, from 9 (i = 1) to 19 (i = 11), all under the maximum
            // of 20. Student 0 stays without one, and the test types into that empty row.
            for (int i = 1; i < c.students.size(); i += 2)
                GradebookRepository::setGrade(s, outOf20Id, c.students[i], double(8 + i % 12));
            for (int a = 0; a < c.activities.size(); ++a)
                for (int i = 0; i < c.students.size(); ++i) {
                    // Leaves gaps along diagonals of the grid: activity 0 has no mark for students
                    // 0, 13 and 26.
                    if ((a + i) % 13 == 0)
                        continue;
                    // Sums of 17 and 34 become "not submitted" with no score. The rest get
                    // half-point marks from 0 to 10: activity 2 and student 1 give 13 % 21 = 13,
                    // so 6.5. Sums of 11, 22 and 33 also carry a note.
                    if ((a + i) % 17 == 0)
                        GradebookRepository::setGrade(s, c.activities[a], c.students[i], std::nullopt,
                                                      GradeStatus::notSubmitted);
                    else
                        GradebookRepository::setGrade(s, c.activities[a], c.students[i],
                                                      double((a * 3 + i * 7) % 21) / 2, GradeStatus::normal,
                                                      (a + i) % 11 == 0
                                                          ? std::optional<QString>(QStringLiteral("Revisar"))
                                                          : std::nullopt);
                }
            // One student with a photo: the name column shows it instead of the initials.
            QImage face(96, 96, QImage::Format_RGB32);
            face.fill(QColor(0x8F, 0xB8, 0xDE));
            QPainter painter(&face);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(Qt::NoPen);
            painter.setBrush(QColor(0xE8, 0xB8, 0x96));
            painter.drawEllipse(QRectF(28, 16, 40, 44));
            // Reaches down to y = 122 in an image 96 high, so the lower part is cut off at the
            // edge.
            painter.drawEllipse(QRectF(14, 62, 68, 60));
            // Painting has to end before the image is encoded below.
            painter.end();
            QByteArray png;
            QBuffer buffer(&png);
            buffer.open(QIODevice::WriteOnly);
            face.save(&buffer, "PNG");
            GroupsRepository::setPhoto(s, c.students[1], png);
        }));
    }

    // The database is drained before events are processed, so updates queued by finished work
    // reach the widgets before the picture is taken.
    void save(QWidget* widget, const QString& name) {
        test::drain(f.db());
        QCoreApplication::processEvents();
        saveAs(widget, name);
    }
    static QString suffix(Brightness b) { return QLatin1Char('-') + test::themeName(b); }

    test::ScopeFixture f;
    Class c;
    qint64 outOf20Id = 0;
};

TEST_F(GradesScreenshots, GridListSheetAndEntryInBothThemes) {
    for (const Brightness b : {Brightness::light, Brightness::dark}) {
        applyTheme(b);
        for (const QSize size : {QSize(1280, 800), QSize(400, 760)}) {
            Host host(size);
            auto* tab = new GradebookTab(*f.scope, c.group);
            host.put(tab);
            // The grid is filled some time after the tab is shown; without this wait the picture
            // could show it empty or partly built.
            ASSERT_TRUE(pumpUntil(
                [&] { return tab->table() != nullptr && tab->table()->model()->studentCount() == 28; }));
            tab->table()->cellsView()->setFocus();
            save(host.window.get(), QStringLiteral("grid-%1%2").arg(size.width()).arg(suffix(b)));
            // The block view is pictured in the wide window only. The second toggle is needed
            // because the view state belongs to the scope, which outlives this window and would
            // carry over to the next one.
            if (size.width() > 1000) {
                f.scope->local<GradebookViewNotifier>().toggleCategories();
                save(host.window.get(), QStringLiteral("grid-blocks%1").arg(suffix(b)));
                f.scope->local<GradebookViewNotifier>().toggleCategories();
            }
            f.scope->local<GradebookViewNotifier>().toggleListView();
            ASSERT_TRUE(pumpUntil([&] { return tab->list() != nullptr; }));
            save(host.window.get(), QStringLiteral("list-%1%2").arg(size.width()).arg(suffix(b)));
            f.scope->local<GradebookViewNotifier>().toggleListView();
            // The table must be back before the next step, which reads its model.
            ASSERT_TRUE(pumpUntil([&] { return tab->table() != nullptr; }));
            // The student is looked up by id, so the choice does not depend on the order of the
            // results. The seeded mark here is 0: (0 * 3 + 3 * 7) % 21 = 0.
            tab->openCell(*std::find_if(tab->table()->model()->results()->students.begin(),
                                        tab->table()->model()->results()->students.end(),
                                        [&](const Student& s) { return s.id == c.students[3]; }),
                          tab->table()->model()->results()->activities[0]);
            auto* sheet = waitForTopLevel<QuickGradeSheet>(QStringLiteral("quick-grade-sheet"));
            ASSERT_NE(sheet, nullptr);
            test::drain(f.db());
            QCoreApplication::processEvents();
            save(sheet, QStringLiteral("quick-sheet-%1%2").arg(size.width()).arg(suffix(b)));
            // After a save: the "Desat" line in the room kept for it; undone again afterwards.
            sheet->findChild<QAbstractButton*>(QStringLiteral("quick-key-7"))->click();
            // Both conditions count: the save has ended and its line is on screen.
            ASSERT_TRUE(pumpUntil([&] {
                return !sheet->isSaving() &&
                       sheet->findChild<QWidget*>(QStringLiteral("quick-saved"))->isVisible();
            }));
            test::drain(f.db());
            QCoreApplication::processEvents();
            save(sheet, QStringLiteral("quick-sheet-saved-%1%2").arg(size.width()).arg(suffix(b)));
            sheet->findChild<QAbstractButton*>(QStringLiteral("quick-undo"))->click();
            // The line disappearing is the sign that the undo went through, so the next pass
            // starts from the seeded mark again.
            ASSERT_TRUE(pumpUntil(
                [&] { return !sheet->findChild<QWidget*>(QStringLiteral("quick-saved"))->isVisible(); }));
            test::drain(f.db());
            // A refused mark: its error in the room kept for it under the field.
            sheet->field()->setText(QStringLiteral("12"));
            // These activities have a maximum of 10, so 12 is refused and the sheet stays open
            // with its error.
            sheet->findChild<QAbstractButton*>(QStringLiteral("quick-save-next"))->click();
            ASSERT_TRUE(pumpUntil([&] { return !sheet->errorText().isEmpty(); }));
            QCoreApplication::processEvents();
            save(sheet, QStringLiteral("quick-sheet-error-%1%2").arg(size.width()).arg(suffix(b)));
            // Closes the sheet before the next pass, which searches for a top-level window by the
            // same object name.
            sheet->reject();
            QCoreApplication::processEvents();
        }
        // Outside the size loop: the entry screens are pictured once per theme, at one size.
        Host host(QSize(900, 800));
        auto* entry = new GradeEntryScreen(*f.scope, c.group, c.activities[1]);
        host.put(entry);
        ASSERT_TRUE(pumpUntil([&] { return entry->bodyState() == "list"; }));
        save(host.window.get(), QStringLiteral("entry%1").arg(suffix(b)));
        // Out of 20: the maximum stays beside a typed mark.
        Host other(QSize(900, 800));
        auto* outOf20 = new GradeEntryScreen(*f.scope, c.group, outOf20Id);
        other.put(outOf20);
        ASSERT_TRUE(pumpUntil([&] { return outOf20->bodyState() == "list"; }));
        outOf20->numericRow(c.students[0])->field()->setText(QStringLiteral("17,5"));
        save(other.window.get(), QStringLiteral("entry-out-of-20%1").arg(suffix(b)));
        // Back to the empty field this student was seeded with, so the typed mark is not left
        // behind for the next theme.
        outOf20->numericRow(c.students[0])->field()->setText(QString());
    }
}

} // namespace
} // namespace brevalo
