#include "features/sync/sync_notices_view.h"
#include "features/sync/sync_test_support.h"
#include "ui/feedback.h"
#include "ui/widgets/snack_bar.h"

#include <QScopeGuard>

#include <gtest/gtest.h>

namespace brevalo {
namespace {

// The announcement comes unasked, over whatever page is open: it stays 6 s (others 4 s), and a
// notice of the clock alone is not announced.
TEST(SyncNoticeAnnouncerTest, AnnouncesNewNoticesForSixSeconds) {
    setScreenReaderOverride(false);
    const auto reset = qScopeGuard([] { setScreenReaderOverride(std::nullopt); });
    test::SyncedScope s;
    QWidget page;
    auto* messenger = new SnackMessenger(&page);
    page.resize(600, 400);
    page.show();
    SyncNoticeAnnouncer announcer(s.controller(), [&page]() -> QWidget* { return &page; });

    Q_EMIT s.controller().noticesArrived({SyncNotice::clockAhead});
    EXPECT_EQ(messenger->current(), nullptr);

    Q_EMIT s.controller().noticesArrived({SyncNotice::clockAhead, SyncNotice::rubricKept});
    SnackBar* snack = messenger->current();
    ASSERT_NE(snack, nullptr);
    EXPECT_EQ(snack->text(), QStringLiteral("La sincronia ha trobat una cosa que has de saber."));
    EXPECT_FALSE(snack->persists());
    EXPECT_EQ(snack->displayTimeMs(), std::optional<int>(6000));
    EXPECT_EQ(messenger->displayTime(), SnackMessenger::defaultDisplayTimeMs) << "others keep theirs";
}

} // namespace
} // namespace brevalo
