/*
 * Takes pictures of the assessment page in three states (wide, narrow and blocked by a mark), once
 * in each theme, from the data that the page fixture stores.
 */
#include "rubric_assess_test_support.h"

#include "support/screenshots.h"
#include "ui/theme.h"

#include <QDir>
#include <QScrollArea>
#include <QScrollBar>

using namespace brevalo;
using namespace brevalo::test;
using namespace brevalo::test::assess;

namespace {

// Writes what the assessment page looks like, when BREVALO_SCREENSHOTS names a folder.
class RubricAssessScreenshots : public test::ScreenshotTest<AssessPageTest> {
protected:
    // Pending database work and events are dealt with before the picture is taken, so it shows the
    // finished page. The theme's name ends the file name and keeps the two rounds apart.
    void save(const QString& name, Brightness b) {
        drain(db());
        QCoreApplication::processEvents();
        saveAs(window->window.get(),
               QStringLiteral("rubric-assess-") + name + QLatin1Char('-') + test::themeName(b));
    }
};

TEST_F(RubricAssessScreenshots, AssessedBlockedAndNarrowInBothThemes) {
    assess(0, 0, 1);
    assess(0, 2, 2);
    for (const Brightness b : {Brightness::light, Brightness::dark}) {
        applyTheme(b);
        RubricAssessScreen* page = open(0);
        ASSERT_NE(page, nullptr);
        pumpUntil([&] { return page->view()->header()->countText() == "2/3 criteris"; });
        // C2 has no choice, so the picture shows a focused level beside chosen ones.
        levelButton(1, 1)->setFocus(Qt::TabFocusReason);
        save(QStringLiteral("wide"), b);

        window->window->resize(420, 760);
        pumpUntil([&] { return page->width() <= 420; });
        save(QStringLiteral("narrow"), b);
        // Back to the full size, so that the blocked picture and the next theme start from the
        // same window.
        window->window->resize(windowSize());

        const qint64 a = activity, s = students[0];
        await(db().transaction(
            [=](Db& d) { GradebookRepository::setGrade(d, a, s, std::nullopt, GradeStatus::notSubmitted); }));
        pumpUntil([&] { return page->view()->showsBlockedInfo(); });
        page->view()->scrollArea()->verticalScrollBar()->setValue(0);
        save(QStringLiteral("blocked"), b);
        // Takes the mark off again; otherwise the second round would start on a blocked page.
        await(db().transaction([=](Db& d) { GradebookRepository::clearGrade(d, a, s); }));
        pumpUntil([&] { return !page->view()->showsBlockedInfo(); });
    }
}

} // namespace
