// Widgets made before a switch of theme take the new theme's colours.
#include "support/wait.h"
#include "ui/feedback.h"
#include "ui/theme.h"
#include "ui/widgets/page_scaffold.h"
#include "ui/widgets/snack_bar.h"

#include <QImage>
#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

namespace brevalo {
namespace {

// The colours of the drawn (non-clear) pixels of `image`, counted.
QHash<QRgb, int> inkOf(const QImage& image) {
    QHash<QRgb, int> counts;
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < argb.height(); ++y)
        for (int x = 0; x < argb.width(); ++x)
            if (qAlpha(argb.pixel(x, y)) == 255)
                ++counts[argb.pixel(x, y) & 0xFFFFFF];
    return counts;
}

// Whether the image's most used opaque colour is `color`.
bool mostlyIn(const QImage& image, const QColor& color) {
    const QHash<QRgb, int> counts = inkOf(image);
    QRgb best = 0;
    int most = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > most) {
            most = it.value();
            best = it.key();
        }
    return most > 0 && best == (color.rgb() & 0xFFFFFF);
}

class ThemeSwitchTest : public ::testing::Test {
protected:
    void SetUp() override { applyTheme(Brightness::light); }
    void TearDown() override { applyTheme(Brightness::light); }
};

TEST_F(ThemeSwitchTest, APageBuiltInLightShowsItsSnackAndButtonIconsInTheDarkTheme) {
    PageScaffold page(QStringLiteral("Rúbriques"), true);
    page.resize(600, 480);
    QPushButton* fab = page.setFloatingAction(QStringLiteral("add"), QStringLiteral("Nova rúbrica"),
                                              QStringLiteral("rubrics-new"));
    page.show();
    // A snack on screen when the theme switches takes the new colours too.
    showSnack(&page, QStringLiteral("Desat"), SnackAction{QStringLiteral("Desfés"), [] {}});
    SnackBar* before = page.findChild<SnackBar*>(QStringLiteral("snack-bar"));
    ASSERT_NE(before, nullptr);
    const QImage lightIcon = fab->icon().pixmap(24, 24).toImage();
    EXPECT_TRUE(mostlyIn(lightIcon, currentTheme().scheme.onPrimaryContainer));

    applyTheme(Brightness::dark);
    const ColorScheme& dark = currentTheme().scheme;
    EXPECT_TRUE(mostlyIn(fab->icon().pixmap(24, 24).toImage(), dark.onPrimaryContainer))
        << "the FAB's symbol follows the theme";

    EXPECT_EQ(before->findChild<QLabel*>(QStringLiteral("snack-text"))->palette().color(QPalette::WindowText),
              dark.onInverseSurface);
    EXPECT_EQ(before->findChild<QPushButton*>(QStringLiteral("snack-action"))
                  ->palette()
                  .color(QPalette::ButtonText),
              dark.inversePrimary);

    showSnack(&page, QStringLiteral("Rúbrica desada"));
    SnackBar* snack = page.messenger()->current();
    ASSERT_NE(snack, nullptr);
    ASSERT_NE(snack, before);
    ASSERT_TRUE(test::pumpUntil([&] { return snack->isVisible(); }));
    auto* text = snack->findChild<QLabel*>(QStringLiteral("snack-text"));
    EXPECT_EQ(text->palette().color(QPalette::WindowText), dark.onInverseSurface);
    // Drawn: the snack's surface is the dark theme's inverse surface, its letters in the ink on it.
    const QImage drawn = snack->grab().toImage();
    EXPECT_TRUE(inkOf(drawn).contains(dark.inverseSurface.rgb() & 0xFFFFFF));
    EXPECT_TRUE(inkOf(text->grab().toImage()).contains(dark.onInverseSurface.rgb() & 0xFFFFFF))
        << "the text is drawn in the dark theme's ink";
}

} // namespace
} // namespace brevalo
