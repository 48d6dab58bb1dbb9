// The grade-entry page's app bar: a long activity name is cut to the room there is, again at each
// resize, and never holds the window wide; the fill entry of its menu has its icon.
#include "data/repositories/gradebook_repository.h"
#include "features/grades/grade_entry_screen.h"
#include "grades_test_support.h"
#include "support/qstring_printer.h"
#include "support/screenshots.h"
#include "ui/widgets/group_views.h"

#include <QAction>
#include <QApplication>
#include <QLayout>
#include <QMenu>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace brevalo;
using namespace brevalo::test;
using namespace brevalo::test::grades;

namespace {

struct GradeEntryTitleTest : ScreenTest {};

} // namespace

TEST_F(GradeEntryTitleTest, ALongNameIsCutAgainAtEachWidthAndSetsNoMinimum) {
    // The class comes without activities, so the only one is added below under the long name, and
    // its id is what the screen opens.
    const Class c = makeClass(db, 2, 0);
    // As long as a name may be (80).
    const QString name =
        QStringLiteral("Projecte interdisciplinari de llarga durada sobre el riu, el bosc i la ciutat");
    const qint64 activity = await(db.transaction([&](Db& s) {
        return GradebookRepository::addActivity(s, c.exams, name, QStringLiteral("2026-10-10"), 10, 1,
                                                ActivityType::numeric, std::nullopt, QString());
    }));
    host.window->resize(900, 700);
    auto* screen = new GradeEntryScreen(scope, c.group, activity);
    host.put(screen);
    ASSERT_TRUE(pumpUntil([&] { return screen->bodyState() == "list"; }));
    auto* title = screen->findChild<ElidedLabel*>(QStringLiteral("grade-entry-title"));
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->fullText(), name);
    EXPECT_EQ(title->toolTip(), name);

    // The window may be as narrow as its other contents allow, whatever the name.
    EXPECT_LT(host.window->minimumSizeHint().width(), 700);

    // Resizing only asks for a new layout, so this waits until the window really has the width and
    // the title has a place and some text, then delivers the events still posted. Reading the text
    // sooner could give the cut made for the previous width.
    const auto shownAt = [&](int width) {
        host.window->resize(width, 700);
        pumpUntil([&] {
            return title->width() > 0 && title->window()->width() == width && !title->text().isEmpty();
        });
        deliverPosted();
        return title->text();
    };
    const QString narrow = shownAt(700);
    EXPECT_TRUE(narrow.endsWith(QChar(u'…'))) << narrow.toStdString();
    // An ellipsis alone does not prove that the text fits, so the cut text is measured in the
    // label's own font against the width the label got.
    EXPECT_LE(title->fontMetrics().horizontalAdvance(narrow), title->width());
    const QString wide = shownAt(1500);
    // At 1500 the name may still be cut; what counts is that more of it shows than at 700.
    EXPECT_GT(wide.size(), narrow.size()) << wide.toStdString();
    EXPECT_LE(title->fontMetrics().horizontalAdvance(wide), title->width());
    // Going back to 700 must give the very same text. A label that cut its already cut text, or
    // kept the wide one, would pass the first two widths and fail here.
    EXPECT_EQ(shownAt(700), narrow);
}

TEST_F(GradeEntryTitleTest, TheFillEntryHasItsIcon) {
    const Class c = makeClass(db, 2, 1);
    auto* screen = new GradeEntryScreen(scope, c.group, c.activities[0]);
    host.put(screen);
    ASSERT_TRUE(pumpUntil([&] { return screen->bodyState() == "list"; }));
    auto* fill = screen->findChild<QAction*>(QStringLiteral("grade-entry-fill"));
    ASSERT_NE(fill, nullptr);
    EXPECT_EQ(fill->text(), QStringLiteral("Omple els buits amb…"));
    EXPECT_FALSE(fill->icon().isNull());
}

// The app bar with a long name cut, and its menu with the fill icon, in each theme.
struct GradeEntryTitleScreenshots : ScreenshotTest<ScreenTest> {};

TEST_F(GradeEntryTitleScreenshots, TitleAndFillMenu) {
    const Class c = makeClass(db, 2, 0);
    const qint64 activity = await(db.transaction([&](Db& s) {
        return GradebookRepository::addActivity(
            s, c.exams,
            QStringLiteral("Projecte interdisciplinari de llarga durada sobre el riu i el seu entorn"),
            QStringLiteral("2026-10-10"), 8, 1, ActivityType::numeric, std::nullopt, QString());
    }));
    host.window->resize(700, 500);
    auto* screen = new GradeEntryScreen(scope, c.group, activity);
    host.put(screen);
    ASSERT_TRUE(pumpUntil([&] { return screen->bodyState() == "list"; }));
    auto* more = screen->findChild<QToolButton*>(QStringLiteral("grade-entry-menu"));
    ASSERT_NE(more, nullptr);
    inEachTheme([&](Brightness brightness) {
        // The theme change leaves work posted to the widgets, which has to be delivered before the
        // window is drawn into the picture.
        deliverPosted();
        saveAs(host.window.get(), QStringLiteral("grade-entry-title-") + themeName(brightness));
        QMenu* menu = more->menu();
        // The menu is drawn without being popped up, so the styling and sizing that showing it
        // would bring are done by hand, polish first because the size depends on the style.
        menu->ensurePolished();
        menu->adjustSize();
        saveAs(menu, QStringLiteral("grade-entry-fill-menu-") + themeName(brightness));
    });
}
