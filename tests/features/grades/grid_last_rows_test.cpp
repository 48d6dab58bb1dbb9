// The grid's last rows rise above its empty bottom strip however the grid came on screen: laid out
// while hidden (the grades tab shows no grid while the term has no activity) and shown later.
#include "data/repositories/term_results_service.h"
#include "features/grades/grades_test_support.h"
#include "features/grades/grid_model.h"
#include "features/grades/grid_view.h"
#include "support/wait.h"

#include <QHeaderView>
#include <QScrollBar>
#include <QTableView>
#include <QVBoxLayout>

using namespace brevalo;
using namespace brevalo::test;
using namespace brevalo::test::grades;

TEST(GridLastRowsTest, AGridLaidOutWhileHiddenScrollsToItsLastRowsOnceShown) {
    ScopeFixture fixture;
    const Class c = makeClass(fixture.db(), 12, 2);
    const GroupTermResults results = *await(
        fixture.db().run([=](Db& s) { return TermResultsService::load(s, c.group, c.term); }));

    for (const QSize size : {QSize(1000, 420), QSize(1280, 560)}) {
        QWidget window;
        auto* column = new QVBoxLayout(&window);
        auto* table = new GradebookTable({}, &window);
        column->addWidget(table);
        table->setData(results, buildColumns(results.activities, results.categories, true));
        // Sized and laid out before it is ever on screen, as a page below another one is.
        window.resize(size);
        window.layout()->activate();
        window.show();
        ASSERT_TRUE(pumpUntil([&] { return table->cellsView()->isVisible(); }));
        deliverPosted();

        QTableView* cells = table->cellsView();
        QScrollBar* bar = cells->verticalScrollBar();
        // Every row can be scrolled clear of the strip: the range is that of the viewport the
        // rows are shown in, not of the one without the strip.
        EXPECT_EQ(bar->maximum(), std::max(0, cells->verticalHeader()->length() - cells->viewport()->height()))
            << size.width() << "x" << size.height();
        bar->setValue(bar->maximum());
        deliverPosted();
        const QRect averages = cells->visualRect(table->model()->index(table->model()->rowCount() - 1, 0));
        EXPECT_TRUE(cells->viewport()->rect().contains(averages))
            << size.width() << "x" << size.height() << ": the averages row ends at " << averages.bottom()
            << " of " << cells->viewport()->height();
    }
}
