// Text that must read well, measured on the rendered pixels in both themes: the highlighted entry
// of lists and drop-down lists, and the initials of avatars. With BREVALO_SCREENSHOTS set, the
// images are written there.
#include "support/wait.h"
#include "ui/theme.h"
#include "ui/widgets/score_badge.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QDir>
#include <QHash>
#include <QListView>
#include <QStandardItemModel>
#include <QTest>

#include <iostream>

#include <gtest/gtest.h>

namespace brevalo {
namespace {

// The contrast of the text in `area` of `image`: the most frequent colour is the background, the
// pixel furthest from it in contrast is the ink.
double textContrast(const QImage& image, const QRect& area) {
    // Counts are per exact colour, so the blended pixels on glyph edges land in many small buckets
    // while the flat background gathers in one. `area` is in image pixels and has to lie inside
    // the image.
    QHash<QRgb, int> counts;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            ++counts[image.pixel(x, y)];
    // A strict comparison keeps the first colour met on a tie, and QHash order is unspecified, so
    // the area should hold clearly more background than text.
    QRgb background = 0;
    int most = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > most) {
            most = it.value();
            background = it.key();
        }
    // 1 is the ratio of a colour with itself, so an area of one flat colour returns 1 and fails
    // the callers' 4.5 limit: text that was not drawn cannot pass.
    double best = 1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        best = std::max(best, AppColors::contrastRatio(QColor(background), QColor(it.key())));
    return best;
}

void save(const QImage& image, const QString& name) {
    const QString folder = qEnvironmentVariable("BREVALO_SCREENSHOTS");
    // Unset and empty count alike: nothing is written and the measurements still run.
    if (folder.isEmpty())
        return;
    QDir().mkpath(folder);
    image.save(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
}

// Goes into the file names, so the light and dark runs do not overwrite each other's images.
QString themeName() {
    return currentTheme().isDark() ? QStringLiteral("dark") : QStringLiteral("light");
}

class ContrastScreenshotsTest : public ::testing::TestWithParam<Brightness> {
protected:
    void SetUp() override { applyTheme(GetParam()); }
    // The theme is shared by the whole process; going back to light keeps the dark run from
    // leaking into later tests. GoogleTest calls this even after a failed ASSERT.
    void TearDown() override { applyTheme(Brightness::light); }
};

TEST_P(ContrastScreenshotsTest, TheHighlightedEntryOfAListReads) {
    // Declared before the view, so it is destroyed after it.
    QStandardItemModel model;
    for (const char* name : {"Puig i Soler, Anna", "Vidal Roca, Marc", "Serra, Pol"})
        model.appendRow(new QStandardItem(QString::fromUtf8(name)));
    QListView list;
    list.setModel(&model);
    list.resize(320, 200);
    list.show();
    list.setCurrentIndex(model.index(1, 0));
    // Leaves exactly this row selected, whatever selection the change of current index made.
    list.selectionModel()->select(model.index(1, 0), QItemSelectionModel::ClearAndSelect);
    ASSERT_TRUE(test::pumpUntil([&] { return list.isVisible(); }));
    const QImage shot = list.viewport()->grab().toImage();
    // Saved before the check, so the image is there to look at when the contrast is too low.
    save(shot, QStringLiteral("list-selected-") + themeName());
    // `visualRect` is in viewport coordinates, which is why the viewport is grabbed and not the
    // whole list. The inset drops the row's border: a row 20 pixels high is measured over its
    // middle 12.
    const QRect row = list.visualRect(model.index(1, 0)).adjusted(4, 4, -4, -4);
    const double contrast = textContrast(shot, row);
    // EXPECT, not ASSERT, so the drop-down part below still runs when the list fails.
    EXPECT_GE(contrast, 4.5) << "selected row";
    std::cout << "selected list row contrast (" << themeName().toStdString() << "): " << contrast << "\n";

    // The drop-down list of a combo box, its entry under the pointer highlighted.
    QComboBox combo;
    combo.addItems(
        {QStringLiteral("1r trimestre"), QStringLiteral("2n trimestre"), QStringLiteral("3r trimestre")});
    combo.resize(240, 48);
    combo.show();
    combo.showPopup();
    QAbstractItemView* popup = combo.view();
    ASSERT_TRUE(test::pumpUntil([&] { return popup->isVisible(); }));
    // Setting the current index stands in for the pointer; no mouse event is sent.
    popup->setCurrentIndex(popup->model()->index(1, 0));
    // Lets posted events run before the grab, so the image shows the new highlight.
    test::deliverPosted();
    const QImage popupShot = popup->viewport()->grab().toImage();
    save(popupShot, QStringLiteral("combo-popup-") + themeName());
    const double comboContrast =
        textContrast(popupShot, popup->visualRect(popup->model()->index(1, 0)).adjusted(4, 4, -4, -4));
    EXPECT_GE(comboContrast, 4.5) << "highlighted drop-down entry";
    std::cout << "highlighted combo entry contrast (" << themeName().toStdString() << "): " << comboContrast
              << "\n";
    combo.hidePopup();
}

TEST_P(ContrastScreenshotsTest, AvatarInitialsRead) {
    QWidget row;
    row.resize(8 * 48, 48);
    QList<StudentAvatar*> avatars;
    for (int id = 0; id < 8; ++id) {
        auto* avatar = new StudentAvatar(id, QStringLiteral("Marc"), QStringLiteral("Vidal"), 22, &row);
        // Slots are 48 wide with a margin of 2, so the avatars start at x = 2, 50, up to 338 in a
        // row 384 wide.
        avatar->move(id * 48 + 2, 2);
        avatars << avatar;
    }
    row.setAutoFillBackground(true);
    row.show();
    ASSERT_TRUE(test::pumpUntil([&] { return avatars.last()->isVisible(); }));
    const QImage shot = row.grab().toImage();
    save(shot, QStringLiteral("avatars-") + themeName());
    // Starts above the 21 of black on white, so the first avatar measured replaces it.
    double worst = 100;
    for (StudentAvatar* avatar : avatars) {
        // The middle of the circle: the tint and the initials only.
        const QRect inner = avatar->geometry().adjusted(10, 12, -10, -12);
        worst = std::min(worst, textContrast(shot, inner));
    }
    EXPECT_GE(worst, 4.5);
    std::cout << "worst avatar initials contrast (" << themeName().toStdString() << "): " << worst << "\n";
}

// Checks the colour rule by calculation, without widgets. It reads both schemes through `themeFor`
// and so does not touch the current theme.
TEST(ContrastRulesTest, InkOnReachesTheRatioOnTintsOfEveryAvatarColour) {
    for (Brightness brightness : {Brightness::light, Brightness::dark})
        for (int id = 0; id < 8; ++id) {
            const QColor color = avatarColorFor(id);
            // The tint lies 18 % of the way from the surface to the avatar colour; the ink is
            // measured against this tint, not against the bare surface.
            const QColor tint = AppColors::lerp(themeFor(brightness).scheme.surface, color, 0.18);
            EXPECT_GE(AppColors::contrastRatio(AppColors::inkOn(color, tint), tint), 4.5) << id;
        }
}

// Runs each TEST_P once per theme, with index 0 for light and 1 for dark in the test names.
INSTANTIATE_TEST_SUITE_P(Themes, ContrastScreenshotsTest,
                         ::testing::Values(Brightness::light, Brightness::dark));

} // namespace
} // namespace brevalo
