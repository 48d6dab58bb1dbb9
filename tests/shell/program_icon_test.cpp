/*
 * Checks that programIcon() holds seven sizes and gives a drawn picture for sizes it holds and
 * sizes it does not.
 */
#include "program_icon.h"

#include <QPixmap>

#include <gtest/gtest.h>

namespace brevalo {
namespace {

TEST(ProgramIcon, EveryShippedSizeIsReadAndOthersComeFromTheNextLarger) {
    const QIcon icon = programIcon();
    ASSERT_FALSE(icon.isNull());
    EXPECT_EQ(icon.availableSizes().size(), 7);
    // QIcon scales a picture down but never up: 20 gives 20, while 512 gives only 256.
    const struct {
        int asked;
        int shown;
    } cases[] = {{16, 16}, {32, 32}, {256, 256}, {20, 20}, {100, 100}, {512, 256}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.asked);
        const QPixmap picture = icon.pixmap(QSize(c.asked, c.asked));
        ASSERT_FALSE(picture.isNull());
        // Compared without the screen's scale: 64 pixels at ratio 2 count as 32.
        EXPECT_EQ(picture.size() / picture.devicePixelRatio(), QSize(c.shown, c.shown));
        // The picture, not an empty square: its middle is drawn.
        EXPECT_GT(picture.toImage().pixelColor(picture.width() / 2, picture.height() / 2).alpha(), 0);
    }
    EXPECT_FALSE(icon.pixmap(QSize(32, 32), QIcon::Disabled).isNull());
}

} // namespace
} // namespace brevalo
