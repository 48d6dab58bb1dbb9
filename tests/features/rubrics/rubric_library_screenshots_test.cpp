/*
 * Captures the rubric pages and dialogs as images, once in the light theme and once in the dark
 * one. The assertions are there to make sure that each view is ready before it is saved, not to
 * test behaviour in depth. The order matters: the empty library is captured in both themes before
 * sample rubrics are stored, and the second loop then goes through library, sheet, editor, change
 * dialog and new form on that data. Each round closes what it opened and cancels its edit, so that
 * the next theme starts from the same state.
 */
#include "features/rubrics/rubric_library_test_support.h"
#include "features/rubrics/rubrics_widgets.h"
#include "support/screenshots.h"
#include "ui/theme.h"
#include "ui/widgets/bottom_sheet.h"
#include "ui/widgets/card.h"

#include <QDir>
#include <QLineEdit>

namespace brevalo {
namespace {

using namespace test::rubrics;
using test::pumpUntil;

// Writes what the library, the editor and the change dialog look like, when BREVALO_SCREENSHOTS
// names a folder.
class RubricLibraryScreenshots : public test::ScreenshotTest<RubricsPageTest> {
protected:
    // Pending database work and events are handled first, so that the image shows the loaded data
    // and the finished layout. The name is built from three parts: "library" becomes
    // "rubrics-library-" followed by the theme's name.
    void save(QWidget* widget, const QString& name, Brightness b) {
        test::drain(f.db());
        QCoreApplication::processEvents();
        saveAs(widget, QStringLiteral("rubrics-") + name + QLatin1Char('-') + test::themeName(b));
    }
};

TEST_F(RubricLibraryScreenshots, LibraryEditorAndChangeDialog) {
    for (const Brightness b : {Brightness::light, Brightness::dark}) {
        applyTheme(b);
        RubricsScreen* library = openLibrary();
        ASSERT_TRUE(pumpUntil([&] { return library->findChild<QWidget*>(QStringLiteral("rubrics-empty")); }));
        save(window->window.get(), QStringLiteral("library-empty"), b);
    }
    // The rest with data.
    const qint64 oral =
        rubric(QStringLiteral("Exposició oral del projecte de ciències"),
               {{QStringLiteral("No assoliment"), 2.5},
                {QStringLiteral("Assoliment satisfactori"), 6},
                {QStringLiteral("Assoliment notable"), 8},
                {QStringLiteral("Assoliment excel·lent"), 10}},
               {{QStringLiteral("Domina el tema i aporta informació rellevant i ben triada."),
                 QStringLiteral("Contingut"), 2},
                {QStringLiteral(
                     "Segueix una estructura clara: presenta el tema, el desenvolupa per parts ben "
                     "enllaçades, en remarca les idees principals amb exemples, respon les preguntes "
                     "del públic i acaba amb una conclusió que recull el que ha explicat, sense llegir "
                     "les notes i mirant el públic, amb un suport visual que ajuda a seguir-lo. Fa servir "
                     "un to adequat i respecta el temps que té per parlar."),
                 QStringLiteral("Organització de les idees"), 1},
                {QString(), QStringLiteral("Fluïdesa i vocabulari"), 1}});
    // These two stay unused, so the library image shows cards with and without a use side by side.
    plainRubric(QStringLiteral("Treball en grup"));
    plainRubric(QStringLiteral("Resolució de problemes"));
    const qint64 activity = useIn(oral);
    // Read once for both themes. The ids stay valid because no round of the loop saves a change.
    const RubricDetail d = *detail(oral);
    // The first student gets the level with score 10, the one edited below. Without a mark that
    // depends on it, the edit would have no given mark to change and nothing to ask about.
    assess(activity, m_students[0], d.criteria[0].id, d.levels[3].id);
    assess(activity, m_students[1], d.criteria[0].id, d.levels[2].id);

    for (const Brightness b : {Brightness::light, Brightness::dark}) {
        applyTheme(b);
        window->window->resize(1280, 800);
        RubricsScreen* library = openLibrary();
        ASSERT_TRUE(pumpUntil([&] { return library->card(oral) != nullptr; }));
        save(window->window.get(), QStringLiteral("library"), b);
        window->window->resize(600, 800);
        // 600 pixels is below the 840 from which the grid has two columns. The image has to wait
        // until the grid has followed the resize.
        ASSERT_TRUE(pumpUntil([&] { return library->grid() && library->grid()->columns() == 1; }));
        save(window->window.get(), QStringLiteral("library-narrow"), b);
        window->window->resize(1280, 800);

        auto* fab = find<QPushButton>(QStringLiteral("rubrics-new"));
        QTest::keyClick(fab, Qt::Key_Space);
        auto* sheet = waitForTopLevel<BottomSheet>(QStringLiteral("new-rubric-sheet"));
        ASSERT_NE(sheet, nullptr);
        QCoreApplication::processEvents();
        save(sheet, QStringLiteral("new-sheet"), b);
        sheet->reject();
        // The sheet has to be gone before the editor opens, and the next round looks up its own
        // sheet by this same name.
        ASSERT_TRUE(pumpUntil([&] { return shownTopLevel(QStringLiteral("new-rubric-sheet")) == nullptr; }));

        openEditor(oral);
        ASSERT_TRUE(
            pumpUntil([&] { return inEditor<QWidget>(QStringLiteral("rubric-in-use-banner")) != nullptr; }));
        window->window->resize(1280, 1400); // the whole page, criteria included
        QCoreApplication::processEvents();
        save(window->window.get(), QStringLiteral("editor"), b);
        window->window->resize(1280, 800);

        auto* row = inEditor<ListTile>(QStringLiteral("level-%1").arg(d.levels[3].id));
        row->setFocus(Qt::TabFocusReason);
        QTest::keyClick(row, Qt::Key_Return);
        auto* level = waitForTopLevel<RubricLevelDialog>(QStringLiteral("level-dialog"));
        ASSERT_NE(level, nullptr);
        // Selecting the old score makes the typed 9 replace it.
        level->scoreField()->selectAll();
        QTest::keyClicks(level->scoreField(), QStringLiteral("9"));
        press(level, QStringLiteral("dialog-save"));
        auto* change = waitForTopLevel<QDialog>(QStringLiteral("rubric-change-dialog"));
        ASSERT_NE(change, nullptr);
        QCoreApplication::processEvents();
        save(change, QStringLiteral("change-dialog"), b);
        // Cancelling keeps the score at 10. If the change were applied, the dark round would type
        // 9 over 9 and there would be no change to show in the dialog.
        press(change, QStringLiteral("rubric-change-cancel"));
        ASSERT_TRUE(
            pumpUntil([&] { return shownTopLevel(QStringLiteral("rubric-change-dialog")) == nullptr; }));

        router().go(location::rubricNew());
        ASSERT_TRUE(pumpUntil([&] { return editor() != nullptr && editor()->newForm() != nullptr; }));
        save(window->window.get(), QStringLiteral("new-form"), b);
    }
}

} // namespace
} // namespace brevalo
