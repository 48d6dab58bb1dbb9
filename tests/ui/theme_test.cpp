/*
 * Pins down the look of the program in two halves. The first calls the colour functions and
 * compares their results and the two themes with exact values. The second applies a theme to the
 * running application, then measures widgets or grabs their pixels. Applying a theme changes the
 * style and palette of the whole process, so the tests that do it finish on the light one, and
 * whatever runs next starts from there.
 */
#include "ui/theme.h"

#include <gtest/gtest.h>

namespace brevalo {
namespace {

struct ScoreCase {
    // Empty means no score, which has a grey of its own and does not share the colour of a 0.
    std::optional<double> score;
    QRgb expected;
};

TEST(AppColorsTest, ScoreBandsUseTheScoreRoundedToOneDecimal) {
    // Pairs on either side of an edge show that the rounding comes first: 4.94 becomes 4.9 and
    // stays in the lowest band, while 4.95 becomes 5.0 and moves up. In the same way 8.94 stays
    // below 9 and 8.95 reaches it. The slightly negative -0.04 rounds to zero and takes the lowest
    // band.
    const ScoreCase cases[] = {
        {std::nullopt, 0xFF9E9E9E}, {0.0, 0xFFC62828},  {4.94, 0xFFC62828}, {4.95, 0xFFEF6C00},
        {5.0, 0xFFEF6C00},          {5.95, 0xFF9E9D24}, {6.94, 0xFF9E9D24}, {7.0, 0xFF2E7D32},
        {8.94, 0xFF2E7D32},         {8.95, 0xFF1565C0}, {10.0, 0xFF1565C0}, {-0.04, 0xFFC62828},
    };
    for (const ScoreCase& c : cases)
        EXPECT_EQ(AppColors::score(c.score).rgba(), c.expected) << (c.score ? *c.score : -1);
}

TEST(AppColorsTest, LightInkKeepsADarkColourAndDarkensALightOneUntilItReads) {
    const QColor darkBlue = QColor::fromRgba(0xFF0D1B6B);
    EXPECT_EQ(AppColors::lightInk(darkBlue).rgba(), darkBlue.rgba());

    const QColor ink = AppColors::lightInk(Qt::white);
    // White has equal channels, and darkening has to keep them equal: the result is a grey without
    // a cast.
    EXPECT_EQ(ink.red(), ink.green());
    EXPECT_EQ(ink.green(), ink.blue());
    EXPECT_LT(ink.red(), 255);
    // The first grey that reaches 4.5 against its own tint: one step lighter does not.
    auto tintOf = [](const QColor& c) {
        // The tint is the ink at 16 % over the page colour. For a white ink the red channel gives
        // 255 * 0.16 + 246 * 0.84 = 247.44, so 247.
        const QColor page = QColor::fromRgba(0xFFF6F5F1);
        return QColor(qRound(c.red() * 0.16 + page.red() * 0.84),
                      qRound(c.green() * 0.16 + page.green() * 0.84),
                      qRound(c.blue() * 0.16 + page.blue() * 0.84));
    };
    // Channels are whole numbers, so the ratio cannot land exactly on 4.5; both checks leave 0.05
    // for that.
    EXPECT_GE(AppColors::contrastRatio(ink, tintOf(ink)), 4.45);
    // A step of 3 % towards white has to miss the ratio. Without this check an ink far darker than
    // needed would pass as well.
    const QColor lighter = AppColors::lerp(ink, Qt::white, 0.03);
    EXPECT_LT(AppColors::contrastRatio(lighter, tintOf(lighter)), 4.55);
}

TEST(AppColorsTest, LightInkIsComputedOncePerColour) {
    // An orange that nothing in this process asked for before (no theme, no other test, no earlier
    // run of this one), so that no ink of it is kept yet.
    static QRgb fresh = 0xFFFFA013;
    // The colour is used and then moved on by one, so a repeated run in the same process asks for
    // 0xFFFFA014 and again meets a colour without a kept ink.
    const QColor orange = QColor::fromRgba(fresh++);
    // The counter belongs to the process and other tests raise it too, so only the difference is
    // compared.
    const int before = AppColors::lightInkComputations();
    const QColor first = AppColors::lightInk(orange);
    const QColor second = AppColors::lightInk(orange);
    EXPECT_EQ(first, second);
    EXPECT_EQ(AppColors::lightInkComputations(), before + 1);
    EXPECT_NE(first, orange);
}

TEST(AppColorsTest, ReadableAndGroupInkDependOnBrightness) {
    const QColor green = QColor::fromRgba(0xFF2E7D32);
    EXPECT_EQ(AppColors::groupInk(green, Brightness::light), green);
    const QColor darkGroup = AppColors::groupInk(green, Brightness::dark);
    // On dark the group colour goes 45 % of the way to white, and on light it stays as it is. The
    // readable variant below goes 40 % on dark and uses the light ink on light.
    EXPECT_EQ(darkGroup, AppColors::lerp(green, Qt::white, 0.45));
    EXPECT_GT(darkGroup.lightnessF(), green.lightnessF());

    EXPECT_EQ(AppColors::readable(green, Brightness::dark), AppColors::lerp(green, Qt::white, 0.4));
    EXPECT_EQ(AppColors::readable(green, Brightness::light), AppColors::lightInk(green));
    // The channels and the alpha are blended separately, without weighting colour by alpha: red
    // goes from 0 to 200 and gives 100, and alpha from 0 to 255 gives 127.5, rounded to 128.
    EXPECT_EQ(AppColors::lerp(QColor(0, 0, 0, 0), QColor(200, 100, 50, 255), 0.5), QColor(100, 50, 25, 128));
}

TEST(ThemeTest, InputFillsAndReplacedRolesFollowBrightness) {
    EXPECT_EQ(darkTheme().inputFill.rgba(), 0xFF202226u);
    EXPECT_EQ(lightTheme().inputFill.rgba(), 0xFFFFFFFFu);
    EXPECT_EQ(lightTheme().scheme.primary.rgba(), 0xFF3B5BDBu);
    EXPECT_EQ(darkTheme().scheme.primary.rgba(), 0xFFA9B9FFu);
    // An alpha of 0 makes the tint invisible, whatever colour it carries.
    EXPECT_EQ(lightTheme().scheme.surfaceTint.alpha(), 0);
    EXPECT_EQ(darkTheme().scheme.surfaceTint.alpha(), 0);
    EXPECT_EQ(lightTheme().palette.color(QPalette::Window).rgba(), 0xFFF6F5F1u);
    EXPECT_EQ(darkTheme().palette.color(QPalette::Window).rgba(), 0xFF131418u);
    // The same value as the dark input fill above, so fields that take their background from the
    // palette match those that use the theme's fill.
    EXPECT_EQ(darkTheme().palette.color(QPalette::Base).rgba(), 0xFF202226u);
    EXPECT_EQ(lightTheme().inputBorder.rgba(), 0xFFCFCDC6u);
    EXPECT_EQ(darkTheme().inputBorder.rgba(), 0xFF4A4D55u);
    EXPECT_EQ(lightTheme().text.headlineSmall.weight(), 800);
    EXPECT_EQ(lightTheme().text.titleLarge.weight(), 700);
    EXPECT_EQ(effectiveBrightness(Brightness::dark), Brightness::dark);
    EXPECT_EQ(effectiveBrightness(Brightness::light), Brightness::light);
}

} // namespace
} // namespace brevalo

#include "ui/style.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>

namespace brevalo {
namespace {

TEST(AppStyleTest, ButtonsFieldsAndRowsKeepTheirMinimumSizes) {
    applyTheme(Brightness::light);
    // The sizes below are the work of this style; with another one installed they would say
    // nothing about the program.
    ASSERT_NE(qobject_cast<AppStyle*>(QApplication::style()), nullptr);
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), lightTheme().scheme.surface);

    QPushButton ok(QStringLiteral("D'acord"));
    setButtonKind(&ok, ButtonKind::filled);
    EXPECT_GE(ok.sizeHint().width(), 64);
    EXPECT_GE(ok.sizeHint().height(), 48);
    QPushButton wide(QStringLiteral("Importa la llista de l'alumnat"));
    setButtonKind(&wide, ButtonKind::outlined);
    // The text must fit with at least 40 pixels to spare at its sides, so a long caption widens
    // the button and is not cut.
    EXPECT_GE(wide.sizeHint().width(), QFontMetrics(wide.font()).horizontalAdvance(wide.text()) + 40);
    EXPECT_EQ(buttonKindOf(&wide), ButtonKind::outlined);

    QPushButton plain(QStringLiteral("Tanca"));
    // No kind was set on this button: it counts as outlined until it becomes the default button of
    // its window, and as filled from then on.
    EXPECT_EQ(buttonKindOf(&plain), ButtonKind::outlined);
    plain.setDefault(true);
    EXPECT_EQ(buttonKindOf(&plain), ButtonKind::filled);

    QLineEdit field;
    EXPECT_GE(field.sizeHint().height(), 48);
    QComboBox combo;
    combo.addItem(QStringLiteral("Numèrica"));
    EXPECT_GE(combo.sizeHint().height(), 48);
    QListWidget list;
    list.addItem(QStringLiteral("Anna"));
    list.show();
    EXPECT_GE(list.visualItemRect(list.item(0)).height(), 48);

    applyTheme(Brightness::dark);
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), darkTheme().scheme.surface);
    EXPECT_EQ(currentTheme().brightness, Brightness::dark);
    applyTheme(Brightness::light);
}

// A button that only opens a menu (the ⋮ of a row) draws its symbol alone: the same pixels as
// the same button without a menu, no arrow beside it.
TEST(AppStyleTest, AMenuOnlyButtonDrawsNoArrow) {
    for (Brightness b : {Brightness::light, Brightness::dark}) {
        applyTheme(b);
        // Declared outside the inner loop, so the menu outlives the button that points to it.
        QMenu menu;
        menu.addAction(QStringLiteral("Edita"));
        // Indexed by the bool of the loop: 0 is the button without a menu, 1 the one with it.
        QImage drawn[2];
        for (bool withMenu : {false, true}) {
            QToolButton button;
            button.setText(QStringLiteral("⋮"));
            button.setAutoRaise(true);
            button.resize(40, 40);
            if (withMenu) {
                button.setMenu(&menu);
                button.setPopupMode(QToolButton::InstantPopup);
            }
            drawn[withMenu] = button.grab().toImage();
        }
        EXPECT_EQ(drawn[0], drawn[1]) << (b == Brightness::dark ? "dark" : "light");
    }
    applyTheme(Brightness::light);
}

// A frameless text area (inside a field that draws its own outline) gets no second outline.
TEST(AppStyleTest, AFramelessTextAreaDrawsNoOutline) {
    for (Brightness b : {Brightness::light, Brightness::dark}) {
        applyTheme(b);
        QWidget holder;
        holder.setAutoFillBackground(true);
        QPalette palette = holder.palette();
        // A strong green under the area: an outline or a background painted over it changes the
        // sampled pixels.
        palette.setColor(QPalette::Window, QColor(0x11, 0x77, 0x33));
        palette.setColor(QPalette::Base, Qt::transparent);
        holder.setPalette(palette);
        holder.resize(200, 100);
        // As in a notes field: see-through, on the field's own surface.
        auto* area = new QPlainTextEdit(&holder);
        area->setFrameShape(QFrame::NoFrame);
        area->viewport()->setAutoFillBackground(false);
        area->setGeometry(0, 0, 200, 100);
        const QImage drawn = holder.grab().toImage();
        // The middle of the four edges of the 200 by 100 area, so x is 0 or 199 and y is 0 or 99,
        // and one point just inside a corner, where an outline thicker than a pixel would show.
        for (const QPoint at :
             {QPoint(0, 50), QPoint(100, 0), QPoint(199, 50), QPoint(100, 99), QPoint(1, 1)})
            EXPECT_EQ(drawn.pixelColor(at), QColor(0x11, 0x77, 0x33))
                << at.x() << "," << at.y() << (b == Brightness::dark ? " dark" : " light");
    }
    applyTheme(Brightness::light);
}

} // namespace
} // namespace brevalo
