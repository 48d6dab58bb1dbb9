// The grade-entry page among the app's routes: it closes itself once its activity is gone, also
// when it was covered by other pages at that moment.
#include "data/settings_keys.h"
#include "features/grades/grade_entry_screen.h"
#include "features/groups/home_test_support.h"
#include "grades_test_support.h"
#include "ui/routes.h"

#include <gtest/gtest.h>

using namespace brevalo;
using namespace brevalo::test;
using namespace brevalo::test::grades;

namespace {

// Takes the location by value, so that the coroutine keeps its own copy while it is suspended and
// the caller's string may already be gone.
QCoro::Task<void> pushed(Router* router, QString location) {
    co_await router->push(location);
}

// Runs the whole app window with its router over a test scope. The window uses the scope, so
// TearDown removes it while the scope still exists.
struct GradeEntryRoutesTest : ::testing::Test {
    ScopeFixture f;
    AppDatabase& db = f.db();
    Class c;
    std::unique_ptr<RoutedWindow> window;

    void SetUp() override {
        await(db.transaction([](Db& s) {
            SettingsRepository::setValue(s, settingKey::onboardingDone, QStringLiteral("true"));
        }));
        // The router is used only after the settings have loaded, since it needs to know that
        // onboarding is done before it leads home.
        ASSERT_TRUE(pumpUntil([&] { return f.scope->settings().hasValue(); }));
        c = makeClass(db, 2, 1);
        window = std::make_unique<RoutedWindow>(*f.scope);
        router().go(location::home());
    }
    void TearDown() override { window.reset(); }

    Router& router() { return appRouter(*f.scope); }
    QString top() { return router().topPage() ? router().topPage()->objectName() : QString(); }
    // Pushes `where` and waits until its page is on top.
    bool pushAndWait(const QString& where) {
        // Depth and top page are noted before the push. Both have to change: the depth alone could
        // grow before the new page is in place.
        const qsizetype depth = router().pageNames().size();
        QWidget* before = router().topPage();
        runDetached(pushed(&router(), where));
        return pumpUntil([&] {
            return router().pageNames().size() == depth + 1 && router().topPage() != nullptr &&
                   router().topPage() != before;
        });
    }
};

} // namespace

// The page must not close while another covers it, as closing then could take away the wrong page.
// It has to remember that its activity is gone and leave when it comes back to the top.
TEST_F(GradeEntryRoutesTest, ACoveredPageWhoseActivityWentClosesOnceItIsOnTopAgain) {
    const qsizetype home = router().pageNames().size();
    ASSERT_TRUE(pushAndWait(location::activity(c.group, c.activities[0])));
    // A QPointer turns null when the page is deleted, so the waits below can test it before use.
    QPointer<GradeEntryScreen> entry = qobject_cast<GradeEntryScreen*>(router().topPage());
    ASSERT_NE(entry, nullptr);
    ASSERT_TRUE(pumpUntil([&] { return entry->activityState() == "present"; }));

    // Covered by one page; the activity goes; a second page comes and goes on top.
    ASSERT_TRUE(pushAndWait(location::formula(c.group)));
    QWidget* cover = router().topPage();
    await(db.transaction([&](Db& s) { GradebookRepository::deleteActivity(s, c.activities[0]); }));
    ASSERT_TRUE(pumpUntil([&] { return entry && entry->activityState() == "gone"; }));
    ASSERT_TRUE(pushAndWait(location::competencies(c.group)));
    router().pop();
    ASSERT_TRUE(pumpUntil([&] { return router().topPage() == cover; }));
    drain(db);
    deliverPosted();
    // The two pages above home are the grade entry and the formula that covers it. The
    // competencies page has already been popped.
    EXPECT_EQ(router().pageNames().size(), home + 2) << "a covered page waits for its turn";

    // One pop removes the formula and uncovers the grade entry, which then closes by itself: the
    // depth falls from home + 2 to home.
    router().pop();
    EXPECT_TRUE(pumpUntil([&] { return router().pageNames().size() == home; }))
        << "the page stayed: " << router().pageNames().join(", ").toStdString();
}
