// What the grid's header cuts short can still be read: band labels fit where they can, and the
// whole texts show on hover and on the focused column.
#include "base/format.h"
#include "features/grades/grid_columns.h"
#include "features/grades/grid_header.h"
#include "support/qstring_printer.h"
#include "support/wait.h"
#include "ui/theme.h"

#include <QAccessible>
#include <QApplication>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

using namespace brevalo;
using namespace brevalo::test;

namespace {

const QString kLongName = QStringLiteral("Comentari de text sobre la lectura de l'obra");

QList<GradebookColumn> columns() {
    GradeCategory attitude;
    attitude.id = 1;
    attitude.name = QStringLiteral("Actitud");
    attitude.weight = 20;
    GradeCategory exams;
    exams.id = 2;
    exams.name = QStringLiteral("Exàmens");
    exams.weight = 80;
    QList<Activity> activities;
    const QList<std::pair<qint64, QString>> named{{1, kLongName},
                                                  {2, QStringLiteral("Tema 1")},
                                                  {3, QStringLiteral("Tema 2")},
                                                  {4, QStringLiteral("Tema 3")}};
    for (const auto& [id, name] : named) {
        Activity a;
        a.id = id;
        a.categoryId = id == 1 ? 1 : 2;
        a.name = name;
        a.day = QStringLiteral("2026-10-12");
        a.maxScore = 10;
        activities << a;
    }
    return buildColumns(activities, {attitude, exams}, false);
}

} // namespace

TEST(GridHeaderTest, AOneColumnBandKeepsItsWeightAndCutTextsAreReadInFull) {
    applyTheme(Brightness::light);
    for (const double width : {400.0, 800.0}) {
        SCOPED_TRACE(width);
        GridColumnHeader header;
        const GradebookDims dims = GradebookDims::forWidth(width);
        header.setColumns(columns(), dims);
        header.resize(dims.columnWidth * 4, header.height());
        header.show();
        QApplication::setActiveWindow(&header);
        // The window system's own word that the window is active comes later and would close a tip.
        ASSERT_TRUE(pumpUntil([&] { return header.windowHandle() && header.windowHandle()->isActive(); }));

        // The one-column band shows the block's weight whole, the name as far as it goes.
        const QString weight = QStringLiteral(" · ") + formatWeight(20);
        const QString band = header.bandLabelText(0);
        EXPECT_TRUE(band.endsWith(weight)) << band.toStdString();
        EXPECT_TRUE(band.startsWith(QStringLiteral("Act"))) << band.toStdString();
        EXPECT_EQ(header.bandLabelText(1), QStringLiteral("Exàmens · ") + formatWeight(80));
        EXPECT_FALSE(header.bandLabelCut(1));

        // Hovered: the band's whole label, or the column's whole title with its details and block.
        EXPECT_EQ(header.toolTipAt(QPoint(4, 4)), QStringLiteral("Actitud · ") + formatWeight(20));
        const QString full = header.toolTipAt(QPoint(4, kGridBandHeight + 8));
        EXPECT_TRUE(full.startsWith(kLongName + QLatin1Char('\n'))) << full.toStdString();
        EXPECT_TRUE(full.endsWith(QStringLiteral("Actitud · ") + formatWeight(20))) << full.toStdString();

        // Focused by the keyboard: a screen reader hears the focused column by its own name.
        header.setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(pumpUntil([&] { return header.hasFocus(); }));
        QAccessibleInterface* parts = QAccessible::queryAccessibleInterface(&header);
        ASSERT_NE(parts, nullptr);
        EXPECT_EQ(header.focusedColumn(), 0);
        ASSERT_NE(parts->focusChild(), nullptr);
        EXPECT_EQ(parts->focusChild()->text(QAccessible::Name), kLongName);
        QTest::keyClick(&header, Qt::Key_Right);
        EXPECT_EQ(header.focusedColumn(), 1);
        EXPECT_EQ(parts->focusChild()->text(QAccessible::Name), QStringLiteral("Tema 1"));
        QTest::keyClick(&header, Qt::Key_Left);
        EXPECT_EQ(parts->focusChild()->text(QAccessible::Name), kLongName);
        // The cut title is read whole beside the column.
        EXPECT_TRUE(pumpUntil([&] {
            for (QWidget* top : QApplication::topLevelWidgets())
                if (top->inherits("QTipLabel") && top->isVisible())
                    return true;
            return false;
        }));
        header.clearFocus();
    }
}
