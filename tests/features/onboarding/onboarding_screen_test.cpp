#include "data/repositories/settings_repository.h"
#include "data/settings_keys.h"
#include "features/backup/backup_test_support.h"
#include "features/groups/home_test_support.h"
#include "features/onboarding/onboarding_screen.h"
#include "ui/error_reporting.h"
#include "ui/router.h"
#include "ui/routes.h"
#include "ui/widgets/text_field.h"

#include "support/screenshots.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QVariantAnimation>
#include <QWheelEvent>

#include <gtest/gtest.h>

namespace brevalo {
namespace {

class OnboardingTest : public ::testing::Test {
protected:
    test::ScopeFixture f;
    std::unique_ptr<test::RoutedWindow> window;

    void SetUp() override {
        ASSERT_TRUE(test::pumpUntil([&] { return f.scope->settings().hasValue(); }));
        window = std::make_unique<test::RoutedWindow>(*f.scope);
        appRouter(*f.scope).go(location::home());
        ASSERT_TRUE(window->waitFor<OnboardingScreen>(QStringLiteral("onboarding-screen")));
    }
    void TearDown() override { window.reset(); }

    OnboardingScreen* screen() { return window->find<OnboardingScreen>(QStringLiteral("onboarding-screen")); }
    QHash<QString, QString> stored() {
        auto reading = f.db().run([](Db& db) { return SettingsRepository::readValues(db); });
        return test::await(reading);
    }
    QString location() { return appRouter(*f.scope).location(); }
};

TEST_F(OnboardingTest, SkipThenStartWithNamesLandsHome) {
    auto* dots = window->find<OnboardingDots>(QStringLiteral("onboarding-dots"));
    EXPECT_EQ(dots->accessibleName(), QStringLiteral("Pàgina 1 de 3"));
    test::click(screen(), QStringLiteral("onboarding-next"));
    EXPECT_EQ(screen()->currentPage(), 1);
    test::click(screen(), QStringLiteral("onboarding-skip"));
    EXPECT_EQ(screen()->currentPage(), 2);
    EXPECT_EQ(dots->accessibleName(), QStringLiteral("Pàgina 3 de 3"));
    EXPECT_FALSE(window->find<QPushButton>(QStringLiteral("onboarding-skip"))->isVisible());
    EXPECT_FALSE(window->find<QPushButton>(QStringLiteral("onboarding-next"))->isVisible());

    QTest::keyClicks(window->find<QLineEdit>(QStringLiteral("onboarding-school")),
                     QStringLiteral("  Escola Nova  "));
    test::click(screen(), QStringLiteral("onboarding-start"));
    EXPECT_FALSE(window->find<QPushButton>(QStringLiteral("onboarding-demo"))->isEnabled());
    EXPECT_FALSE(window->find<QPushButton>(QStringLiteral("onboarding-restore"))->isEnabled());
    EXPECT_TRUE(window->find<QWidget>(QStringLiteral("onboarding-start-spinner"))->isVisible());
    ASSERT_TRUE(test::pumpUntil([&] { return location() == location::home(); }));
    const auto s = stored();
    EXPECT_EQ(s.value(settingKey::onboardingDone), QStringLiteral("true"));
    EXPECT_EQ(s.value(settingKey::schoolName), QStringLiteral("Escola Nova"));
    EXPECT_FALSE(s.contains(settingKey::teacherName));
    // Done: the onboarding location now leads home.
    appRouter(*f.scope).go(location::onboarding());
    ASSERT_TRUE(test::pumpUntil([&] { return location() == location::home(); }));
}

TEST_F(OnboardingTest, DemoOpensTheDemoGroup) {
    screen()->goTo(2);
    QTest::keyClicks(window->find<QLineEdit>(QStringLiteral("onboarding-teacher")), QStringLiteral("Pep"));
    test::click(screen(), QStringLiteral("onboarding-demo"));
    ASSERT_TRUE(test::pumpUntil([&] { return location().startsWith(QStringLiteral("/groups/")); }));
    auto reading = f.db().run([](Db& db) {
        auto st = db.prepare(QStringLiteral("SELECT id FROM groups WHERE name = '2n ESO B · Demo'"));
        st.executeStep();
        return st.getColumn(0).getInt64();
    });
    const qint64 groupId = test::await(reading);
    EXPECT_EQ(location(), location::group(groupId));
    EXPECT_EQ(stored().value(settingKey::teacherName), QStringLiteral("Pep"));
    EXPECT_EQ(stored().value(settingKey::onboardingDone), QStringLiteral("true"));
}

// The form's page is built when first turned to; starting from the first page still works.
TEST_F(OnboardingTest, StartingFromTheFirstPageLandsHome) {
    ASSERT_EQ(screen()->currentPage(), 0);
    runDetached(screen()->start());
    ASSERT_TRUE(test::pumpUntil([&] { return location() == location::home(); }));
    EXPECT_EQ(stored().value(settingKey::onboardingDone), QStringLiteral("true"));
}

// Page Down and Right turn forward, Page Up and Left back, wherever the focus is on the screen,
// but Left and Right stay with a text field's cursor.
TEST_F(OnboardingTest, KeysTurnThePagesBothWays) {
    QWidget* top = window->window.get();
    top->activateWindow();
    QApplication::setActiveWindow(top);
    ASSERT_TRUE(test::pumpUntil([&] { return QApplication::activeWindow() == top; }));
    auto key = [](Qt::Key k) { QTest::keyClick(QApplication::focusWidget(), k); };
    ASSERT_NE(QApplication::focusWidget(), nullptr);
    ASSERT_TRUE(screen()->isAncestorOf(QApplication::focusWidget()));
    key(Qt::Key_Right);
    EXPECT_EQ(screen()->currentPage(), 1);
    key(Qt::Key_Left);
    EXPECT_EQ(screen()->currentPage(), 0);
    key(Qt::Key_Left); // nothing before the first
    EXPECT_EQ(screen()->currentPage(), 0);
    key(Qt::Key_PageDown);
    key(Qt::Key_PageDown);
    EXPECT_EQ(screen()->currentPage(), 2);
    // On the last page the focus is in the name field, inside a page that scrolls.
    auto* teacher = window->find<QLineEdit>(QStringLiteral("onboarding-teacher"));
    ASSERT_TRUE(teacher->hasFocus());
    QTest::keyClicks(teacher, QStringLiteral("Anna"));
    key(Qt::Key_Left);
    EXPECT_EQ(screen()->currentPage(), 2);
    EXPECT_EQ(teacher->cursorPosition(), 3);
    key(Qt::Key_PageUp);
    EXPECT_EQ(screen()->currentPage(), 1);
    EXPECT_EQ(window->find<OnboardingDots>(QStringLiteral("onboarding-dots"))->accessibleName(),
              QStringLiteral("Pàgina 2 de 3"));
}

// A page slides in over 300 ms with an ease-out cubic curve; the dots change over 200 ms, linearly.
TEST_F(OnboardingTest, PageChangesAndDotsAreAnimated) {
    auto* dots = window->find<OnboardingDots>(QStringLiteral("onboarding-dots"));
    const QImage before = dots->grab().toImage();
    test::click(screen(), QStringLiteral("onboarding-next"));
    auto* slide = screen()->findChild<QVariantAnimation*>(QStringLiteral("onboarding-page-animation"));
    ASSERT_NE(slide, nullptr);
    EXPECT_EQ(slide->duration(), 300);
    EXPECT_EQ(slide->easingCurve().type(), QEasingCurve::OutCubic);
    auto* dotsMoving = dots->findChild<QVariantAnimation*>(QStringLiteral("onboarding-dots-animation"));
    ASSERT_NE(dotsMoving, nullptr);
    EXPECT_EQ(dotsMoving->duration(), 200);
    EXPECT_EQ(dotsMoving->easingCurve().type(), QEasingCurve::Linear);
    EXPECT_EQ(dotsMoving->state(), QAbstractAnimation::Running);

    // Half-way: the dots stand between the two pages, and both pages show.
    dotsMoving->pause();
    dotsMoving->setCurrentTime(100);
    slide->pause();
    slide->setCurrentTime(150);
    const QImage middle = dots->grab().toImage();
    EXPECT_NE(middle, before);
    if (const QString folder = test::screenshotFolder(); !folder.isEmpty())
        test::saveScreenshot(window->window.get(), folder, QStringLiteral("onboarding-page-change-midway"));
    dotsMoving->setCurrentTime(200);
    slide->setCurrentTime(300);
    EXPECT_TRUE(test::pumpUntil([&] {
        test::deliverPosted();
        return !screen()->findChild<QWidget*>(QStringLiteral("onboarding-page-slide"));
    }));
    EXPECT_NE(dots->grab().toImage(), middle);
    EXPECT_NE(dots->grab().toImage(), before);
}

// A press at a point of the window, moves in steps and a release at another, as a mouse does: the
// widget under the first point gets them all.
void drag(QWidget* top, QPoint from, QPoint to) {
    QWidget* target = top->childAt(from);
    ASSERT_NE(target, nullptr);
    const auto at = [&](QPoint p) { return target->mapFrom(top, p); };
    QTest::mousePress(target, Qt::LeftButton, Qt::NoModifier, at(from));
    for (int step = 1; step <= 4; ++step)
        QTest::mouseMove(target, at(from + (to - from) * step / 4));
    QTest::mouseRelease(target, Qt::LeftButton, Qt::NoModifier, at(to));
}

// Where the pages stand in the window.
QRect pagesArea(test::RoutedWindow& window) {
    auto* pages = window.find<QWidget>(QStringLiteral("onboarding-pages"));
    return QRect(pages->mapTo(window.window.get(), QPoint(0, 0)), pages->size());
}

TEST_F(OnboardingTest, DraggingAcrossThePagesTurnsThemBothWays) {
    QWidget* top = window->window.get();
    const QRect area = pagesArea(*window);
    const int x = area.center().x();
    const int y = area.top() + area.height() / 3;
    drag(top, {x + 150, y}, {x - 150, y}); // to the left: the next page
    EXPECT_EQ(screen()->currentPage(), 1);
    EXPECT_EQ(window->find<OnboardingDots>(QStringLiteral("onboarding-dots"))->current(), 1);
    // A short drag, or one more down than across, turns nothing.
    drag(top, {x, y}, {x - 20, y});
    drag(top, {x, y}, {x - 60, y + 150});
    EXPECT_EQ(screen()->currentPage(), 1);
    drag(top, {x + 150, y}, {x - 150, y});
    ASSERT_EQ(screen()->currentPage(), 2);
    drag(top, {x + 150, y}, {x - 150, y}); // nothing after the last
    EXPECT_EQ(screen()->currentPage(), 2);

    // On the last page the way back is a drag to the right, also one that starts on "Comença",
    // which it does not press; a drag in a name field selects its text instead.
    ASSERT_TRUE(test::pumpUntil([&] {
        test::deliverPosted();
        return !screen()->findChild<QWidget*>(QStringLiteral("onboarding-page-slide"));
    }));
    auto* teacher = window->find<QLineEdit>(QStringLiteral("onboarding-teacher"));
    QTest::keyClicks(teacher, QStringLiteral("Anna Puig"));
    const QPoint field = teacher->mapTo(top, teacher->rect().center());
    drag(top, field + QPoint(60, 0), field - QPoint(60, 0));
    EXPECT_EQ(screen()->currentPage(), 2);
    auto* start = window->find<QPushButton>(QStringLiteral("onboarding-start"));
    const QPoint button = start->mapTo(top, start->rect().center());
    ASSERT_EQ(top->childAt(button - QPoint(120, 0)), start);
    drag(top, button - QPoint(120, 0), button + QPoint(120, 0));
    EXPECT_EQ(screen()->currentPage(), 1);
    EXPECT_FALSE(screen()->isBusy());
    EXPECT_FALSE(start->isDown());
    test::drain(f.db());
    EXPECT_FALSE(stored().contains(settingKey::onboardingDone));
    drag(top, {x - 150, y}, {x + 150, y});
    EXPECT_EQ(screen()->currentPage(), 0);
}

TEST_F(OnboardingTest, ATouchpadOrTouchSwipeTurnsThePages) {
    QWidget* top = window->window.get();
    const QRect area = pagesArea(*window);
    const QPoint middle(area.center().x(), area.top() + area.height() / 3);
    // A touchpad's horizontal scroll over the page, as the toolkit delivers it, in pixels.
    quint64 time = 1000;
    const auto scroll = [&](QPoint pixels, Qt::ScrollPhase phase = Qt::NoScrollPhase) {
        QWidget* target = top->childAt(middle);
        QWheelEvent event(target->mapFrom(top, middle), top->mapToGlobal(middle), pixels, pixels * 4,
                          Qt::NoButton, Qt::NoModifier, phase, false);
        event.setTimestamp(time += 16);
        QApplication::sendEvent(target, &event);
    };
    // Fingers to the left: one gesture turns one page, however far it goes.
    scroll({0, 0}, Qt::ScrollBegin);
    for (int i = 0; i < 12; ++i)
        scroll({-15, 2}, Qt::ScrollUpdate);
    scroll({0, 0}, Qt::ScrollEnd);
    EXPECT_EQ(screen()->currentPage(), 1);
    // Without phases (as under X11) a pause ends the gesture.
    time += 1000;
    for (int i = 0; i < 8; ++i)
        scroll({-20, 0});
    EXPECT_EQ(screen()->currentPage(), 2);
    time += 1000;
    for (int i = 0; i < 4; ++i)
        scroll({20, 0});
    EXPECT_EQ(screen()->currentPage(), 1);
    // Up and down stay the page's own.
    time += 1000;
    for (int i = 0; i < 8; ++i)
        scroll({4, -30});
    EXPECT_EQ(screen()->currentPage(), 1);

    // A finger on a touch screen, back and forth.
    QPointingDevice* touch = QTest::createTouchDevice();
    const auto swipe = [&](QPoint from, QPoint to) {
        QTest::touchEvent(top, touch).press(0, from, top);
        for (int step = 1; step <= 4; ++step)
            QTest::touchEvent(top, touch).move(0, from + (to - from) * step / 4, top);
        QTest::touchEvent(top, touch).release(0, to, top);
    };
    swipe(middle + QPoint(150, 0), middle - QPoint(150, 0));
    EXPECT_EQ(screen()->currentPage(), 2);
    swipe(middle - QPoint(150, 0), middle + QPoint(150, 0));
    EXPECT_EQ(screen()->currentPage(), 1);
}

TEST_F(OnboardingTest, TheNameFieldsHaveTheirIcons) {
    screen()->goTo(2);
    EXPECT_EQ(window->find<TextField>(QStringLiteral("onboarding-teacher"))->leadingSymbol(),
              QStringLiteral("person"));
    EXPECT_EQ(window->find<TextField>(QStringLiteral("onboarding-school"))->leadingSymbol(),
              QStringLiteral("school"));
}

TEST_F(OnboardingTest, RestoreLinkOpensTheBackupScreenBeforeOnboardingIsDone) {
    screen()->goTo(2);
    test::click(screen(), QStringLiteral("onboarding-restore"));
    ASSERT_TRUE(test::pumpUntil([&] { return location() == location::settingsBackup(); }));
}

} // namespace
} // namespace brevalo
