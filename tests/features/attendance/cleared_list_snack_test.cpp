// The "Llista esborrada" snack closes by itself, later while a screen reader is in use.
#include "data/app_database.h"
#include "data/repositories/attendance_repository.h"
#include "features/attendance/attendance_history.h"
#include "support/app_scope_fixture.h"
#include "support/seed.h"
#include "support/wait.h"
#include "ui/feedback.h"
#include "ui/widgets/snack_bar.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QPushButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace brevalo {
namespace {

// Runs the test once for each value of the parameter, which says whether a screen reader is in
// use. The scope is declared before the host, so the host and the screen inside it are destroyed
// first, while the scope they refer to still exists.
class ClearedListSnackTest : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        // The override outlives a single test, so it is set before the screen is built and
        // TearDown has to clear it.
        setScreenReaderOverride(GetParam());
        host.resize(900, 800);
        new QVBoxLayout(&host);
        host.layout()->setContentsMargins(0, 0, 0, 0);
        groupId = test::seed::group(f.db(), QStringLiteral("2n B"));
        const qint64 student = test::seed::students(f.db(), groupId, 1).first();
        // A local copy lets the lambda capture the id by value and not the fixture's this pointer.
        const qint64 g = groupId;
        test::await(f.db().transaction([=](Db& db) {
            AttendanceRepository::setStatus(db, kDay, g, 0, AttendanceStatus::absent, student);
        }));
    }
    void TearDown() override {
        setScreenReaderOverride(std::nullopt);
        // deleteLater() only posts the deletion. Delivering the posted events here removes
        // leftover dialogs before the fixture's members go.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<QDialog*>(w))
                w->deleteLater();
        test::deliverPosted();
    }

    static inline const QString kDay = QStringLiteral("2026-11-12");
    test::ScopeFixture f;
    QWidget host;
    qint64 groupId = 0;
};

TEST_P(ClearedListSnackTest, ClosesByItselfAfterFourOrFifteenSeconds) {
    auto* screen = new AttendanceHistoryScreen(*f.scope, groupId, &host);
    host.layout()->addWidget(screen);
    host.show();
    QWidget* tile = nullptr;
    // The tile exists only once the history has loaded its days, so the search is repeated while
    // events run.
    ASSERT_TRUE(test::pumpUntil([&] {
        tile = screen->findChild<QWidget*>(QStringLiteral("attendance-day-") + kDay);
        return tile != nullptr;
    }));
    // The day's menu entry, then the confirmation.
    auto* clear = tile->findChild<QAction*>(QStringLiteral("attendance-day-clear"));
    ASSERT_NE(clear, nullptr);
    clear->trigger();
    QPushButton* confirm = nullptr;
    ASSERT_TRUE(test::pumpUntil([&] {
        // The confirmation is a top-level window and not found under the screen. Asking for a
        // visible one avoids picking up a dialog that is closed but not yet deleted.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == QStringLiteral("confirm-dialog") && w->isVisible())
                confirm = w->findChild<QPushButton*>(QStringLiteral("confirm-ok"));
        return confirm != nullptr;
    }));
    confirm->click();
    SnackMessenger* messenger = screen->messenger();
    ASSERT_TRUE(test::pumpUntil([&] {
        return messenger->current() &&
               messenger->current()->text().startsWith(QStringLiteral("Llista esborrada"));
    }));
    SnackBar* snack = messenger->current();
    EXPECT_TRUE(snack->hasAction());
    EXPECT_FALSE(snack->persists());
    // The time is read from the snack and not waited for. An action button alone must not keep it
    // open: it gets 15 seconds with a screen reader and 4 without.
    EXPECT_EQ(snack->displayTimeMs(), std::optional<int>(GetParam() ? 15000 : 4000));
}

INSTANTIATE_TEST_SUITE_P(ScreenReader, ClearedListSnackTest, ::testing::Bool());

} // namespace
} // namespace brevalo
