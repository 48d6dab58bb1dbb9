// The formula with the keyboard: after a preset, its undo and the block sheet's opening, the focus is
// on a control of what the page shows, never on the page or its back button.
#include "features/formula/category_list.h"
#include "features/formula/formula_screen.h"
#include "features/formula/formula_test_support.h"
#include "ui/theme.h"
#include "ui/widgets/card.h"

#include <QLineEdit>
#include <QTest>

namespace brevalo {
namespace {

using test::pumpUntil;

class FormulaFocusTest : public test::FormulaFixture {
protected:
    void SetUp() override {
        applyTheme(Brightness::light);
        FormulaFixture::SetUp();
    }
    static QString focusName() {
        QWidget* w = QApplication::focusWidget();
        return w ? w->objectName() : QStringLiteral("<none>");
    }
    // Whether the focus is on a control inside the shown widget named `name`.
    bool focusInside(const QString& name) {
        QWidget* box = shown(name);
        QWidget* focus = QApplication::focusWidget();
        return box != nullptr && focus != nullptr && focus->isVisible() && box->isAncestorOf(focus);
    }
};

TEST_F(FormulaFocusTest, APresetAndItsUndoLeaveTheFocusOnTheNewContent) {
    open();
    auto* preset = shown<ListTile>(QStringLiteral("formula-preset-0"));
    ASSERT_NE(preset, nullptr);
    preset->setFocus(Qt::TabFocusReason);
    QTest::keyClick(preset, Qt::Key_Return);
    ASSERT_TRUE(waitSnack(QStringLiteral("Fórmula creada")));
    ASSERT_TRUE(pumpUntil([&] { return shownNames().size() == 3; }));
    EXPECT_TRUE(pumpUntil([&] {
        QWidget* focus = QApplication::focusWidget();
        CategoryList* list = view()->list();
        return list != nullptr && focus != nullptr && (focus == list || list->isAncestorOf(focus));
    })) << "focus: "
        << focusName().toStdString();

    // "Desfés" from the keyboard: the presets come back, and the focus with them.
    QPushButton* undo = snackAction();
    ASSERT_NE(undo, nullptr);
    undo->setFocus(Qt::TabFocusReason);
    QTest::keyClick(undo, Qt::Key_Return);
    ASSERT_TRUE(pumpUntil([&] { return stored(first).isEmpty(); }));
    ASSERT_TRUE(pumpUntil([&] { return shown(QStringLiteral("formula-empty")) != nullptr; }));
    EXPECT_TRUE(pumpUntil([&] { return focusInside(QStringLiteral("formula-empty")); }))
        << "focus: " << focusName().toStdString();
}

// Opened on a block, the sheet starts on its name; Ctrl+S from another field saves it.
TEST_F(FormulaFocusTest, TheBlockSheetOpensOnTheNameAndSavesWithCtrlS) {
    const qint64 exams = block(first, QStringLiteral("Exàmens"), 50);
    open();
    ASSERT_TRUE(pumpUntil([&] { return view()->list() && view()->list()->tile(exams); }));
    CategoryTile* tile = view()->list()->tile(exams);
    tile->setFocus(Qt::TabFocusReason);
    QTest::keyClick(tile, Qt::Key_Return);
    QWidget* sheet = waitTopLevel(QStringLiteral("category-sheet"));
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(pumpUntil([&] {
        return sheet->focusWidget() && sheet->focusWidget()->objectName() == u"category-name";
    })) << (sheet->focusWidget() ? sheet->focusWidget()->objectName().toStdString() : "none");

    auto* weight = sheet->findChild<QLineEdit*>(QStringLiteral("category-weight"));
    weight->setFocus();
    weight->selectAll();
    QTest::keyClicks(weight, QStringLiteral("40"));
    QTest::keyClick(weight, Qt::Key_S, Qt::ControlModifier);
    EXPECT_TRUE(pumpUntil([&] { return !stored(first).isEmpty() && stored(first).first().weight == 40; }));
    EXPECT_TRUE(pumpUntil([&] { return topLevel(QStringLiteral("category-sheet")) == nullptr; }));
}

} // namespace
} // namespace brevalo
