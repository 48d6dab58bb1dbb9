/*
 * Drives a Router over the application's route table with plain QLabel pages in place of the real
 * screens, so that a test reads from a label's text which arguments its page was built with, and
 * from pageNames() which pages lie under it. One group of tests checks how a location becomes a
 * stack of pages, one checks the onboarding rule as a plain function, and the rest move a live
 * stack with go, push, pop, refresh, replaceFrom and the back guard. Each test has its own Router,
 * so no stack carries over. Where a result is awaited, a coroutine stores it in an optional and
 * the test pumps the event loop until that is filled.
 */
#include "data/repositories/settings_repository.h"
#include "shell/routes.h"
#include "support/wait.h"
#include "ui/feedback.h"

#include <QLabel>
#include <QPointer>
#include <QStackedWidget>

#include <gtest/gtest.h>

using namespace brevalo;

namespace {

// Every route of the table builds a label that says what it was built with.
QHash<QString, PageBuilder> labelBuilders(const QStringList& skip = {}) {
    QHash<QString, PageBuilder> builders;
    // The list is kept by hand. A route left out of it has no builder, so going straight to its
    // location ends on the not-found page.
    const QStringList names = {route::home,          route::groupNew,       route::group,
                               route::groupEdit,     route::groupImport,    route::studentNew,
                               route::student,       route::studentEdit,    route::formula,
                               route::competencies,  route::activityNew,    route::activity,
                               route::activityEdit,  route::rubricAssess,   route::attendanceHistory,
                               route::groupReport,   route::onboarding,     route::settings,
                               route::settingsTerms, route::settingsBackup, route::settingsReasons,
                               route::rubrics,       route::rubricNew,      route::rubric};
    for (const QString& name : names) {
        // A skipped route stays in the route table but has no screen, which is the case two of the
        // tests below are about.
        if (skip.contains(name))
            continue;
        // The name is captured by value because the builder runs long after this loop has moved
        // on.
        builders.insert(name, [name](const RouteState& s) {
            QStringList args;
            // The keys are tried in this fixed order, not in the order of the path:
            // /groups/3/activities/5/rubric/9 gives "groupId=3 studentId=9 activityId=5". A key
            // the location lacks adds nothing, so "/" gives an empty text.
            for (const QString& key : {QStringLiteral("groupId"), QStringLiteral("studentId"),
                                       QStringLiteral("activityId"), QStringLiteral("rubricId")})
                if (s.params.contains(key))
                    args << key + u'=' + QString::number(routeId(s, key));
            if (name == route::group) {
                // The tab is written as it stands in the query, and only an empty or absent one
                // becomes "attendance". So ?tab=points gives "tab=points", and an unknown name
                // passes through unchanged.
                const QString tab = s.query.queryItemValue(QStringLiteral("tab"));
                args << QStringLiteral("tab=") + (tab.isEmpty() ? QStringLiteral("attendance") : tab);
                if (auto snack = groupShellSnackFrom(s.extra))
                    args << QStringLiteral("snack=") + *snack;
            }
            if (name == route::activityNew) {
                // An id that does not parse counts as absent: ?categoryId=12 gives "block=12",
                // ?categoryId=x gives "block=none".
                const auto block = queryId(s, QStringLiteral("categoryId"));
                args << QStringLiteral("block=") + (block ? QString::number(*block) : QStringLiteral("none"));
            }
            if (name == route::groupImport)
                args << QStringLiteral("text=") + importTextFrom(s.extra).value_or(QStringLiteral("none"));
            auto* label = new QLabel(args.join(u' '));
            // The object name tells these labels from the pages the router puts up itself, which
            // are named "not-found-page" and "friendly-error".
            label->setObjectName(name);
            return label;
        });
    }
    return builders;
}

// The cast yields null when there is no top page or it is not a label, and the text is then a null
// string. That compares equal to an empty one, so in rows without arguments it is pageNames() that
// identifies the page.
QString topText(Router& router) {
    auto* label = qobject_cast<QLabel*>(router.topPage());
    return label ? label->text() : QString();
}

} // namespace

// One router serves all the rows, so each location is also reached from the stack the row before
// it left behind. The location must come back with its query intact.
TEST(RouteTable, EveryPathBuildsItsScreenWithItsArguments) {
    struct Case {
        const char* location;
        QStringList pages;
        const char* args;
    };
    // The pages are listed from the bottom of the stack to the top. A fixed word wins over an id
    // in the same place: /rubrics/new opens rubricNew, while /rubrics/4 opens rubric with id 4. A
    // path segment without a route of its own adds no page: /groups/3/students/9 has nothing
    // between the group and the student.
    const std::vector<Case> cases = {
        {"/", {route::home}, ""},
        {"/groups/new", {route::home, route::groupNew}, ""},
        {"/groups/3", {route::home, route::group}, "groupId=3 tab=attendance"},
        {"/groups/3?tab=points", {route::home, route::group}, "groupId=3 tab=points"},
        {"/groups/3/edit", {route::home, route::group, route::groupEdit}, "groupId=3"},
        {"/groups/3/import", {route::home, route::group, route::groupImport}, "groupId=3 text=none"},
        {"/groups/3/students/new", {route::home, route::group, route::studentNew}, "groupId=3"},
        {"/groups/3/students/9", {route::home, route::group, route::student}, "groupId=3 studentId=9"},
        {"/groups/3/students/9/edit",
         {route::home, route::group, route::student, route::studentEdit},
         "groupId=3 studentId=9"},
        {"/groups/3/formula", {route::home, route::group, route::formula}, "groupId=3"},
        {"/groups/3/competencies", {route::home, route::group, route::competencies}, "groupId=3"},
        {"/groups/3/activities/new?categoryId=12",
         {route::home, route::group, route::activityNew},
         "groupId=3 block=12"},
        {"/groups/3/activities/new?categoryId=x",
         {route::home, route::group, route::activityNew},
         "groupId=3 block=none"},
        {"/groups/3/activities/5", {route::home, route::group, route::activity}, "groupId=3 activityId=5"},
        {"/groups/3/activities/5/edit",
         {route::home, route::group, route::activity, route::activityEdit},
         "groupId=3 activityId=5"},
        {"/groups/3/activities/5/rubric/9",
         {route::home, route::group, route::activity, route::rubricAssess},
         "groupId=3 studentId=9 activityId=5"},
        {"/groups/3/attendance/history", {route::home, route::group, route::attendanceHistory}, "groupId=3"},
        {"/groups/3/report", {route::home, route::group, route::groupReport}, "groupId=3"},
        {"/onboarding", {route::onboarding}, ""},
        {"/settings", {route::settings}, ""},
        {"/settings/terms", {route::settings, route::settingsTerms}, ""},
        {"/settings/backup", {route::settings, route::settingsBackup}, ""},
        {"/settings/reasons", {route::settings, route::settingsReasons}, ""},
        {"/rubrics", {route::rubrics}, ""},
        {"/rubrics/new", {route::rubrics, route::rubricNew}, ""},
        {"/rubrics/4", {route::rubrics, route::rubric}, "rubricId=4"},
    };
    Router router(appRouteTable(), labelBuilders());
    for (const Case& c : cases) {
        // All rows fail on the same lines, so the trace names the location that was being tried.
        SCOPED_TRACE(c.location);
        router.go(QString::fromUtf8(c.location));
        EXPECT_EQ(router.pageNames(), c.pages);
        EXPECT_EQ(topText(router), QString::fromUtf8(c.args));
        EXPECT_EQ(router.location(), QString::fromUtf8(c.location));
    }
}

TEST(RouteTable, UnknownTabsExtrasAndPathsFallBack) {
    Router router(appRouteTable(), labelBuilders());
    router.go(QStringLiteral("/groups/3?tab=foo"));
    EXPECT_EQ(topText(router), QStringLiteral("groupId=3 tab=foo")); // the shell maps unknown names itself
    // A label's text is fixed when it is built, so the changed text shows that the builder ran
    // again for the new extra although the group is the same.
    router.go(QStringLiteral("/groups/3"), groupShellSnackExtra(QStringLiteral("Grup creat")));
    EXPECT_EQ(topText(router), QStringLiteral("groupId=3 tab=attendance snack=Grup creat"));
    // An extra of the wrong type is ignored rather than treated as an error: the page opens as if
    // none had been given.
    router.go(QStringLiteral("/groups/3"), QStringLiteral("not a map"));
    EXPECT_EQ(topText(router), QStringLiteral("groupId=3 tab=attendance"));
    // The import page, unlike the group page, takes a plain string as its extra.
    router.go(QStringLiteral("/groups/3/import"), QStringLiteral("Pere Puig"));
    EXPECT_EQ(topText(router), QStringLiteral("groupId=3 text=Pere Puig"));
    router.go(QStringLiteral("/nowhere/at/all"));
    EXPECT_EQ(router.topPage()->objectName(), QStringLiteral("not-found-page"));
}

// The path fits the pattern of the edit route, so this is not the not-found case: "abc" fails only
// when it is read as a number, and the error takes the place of the page.
TEST(RouteTable, AnIdThatIsNotANumberShowsTheFriendlyErrorInPlace) {
    Router router(appRouteTable(), labelBuilders());
    router.go(QStringLiteral("/groups/abc/edit"));
    ASSERT_NE(router.topPage(), nullptr);
    EXPECT_EQ(router.topPage()->objectName(), QStringLiteral("friendly-error"));
}

// Without a student screen, the edit page lies directly on the group, giving three pages instead
// of four. The same lack at the end of the path leaves nothing to show, hence the not-found page.
TEST(RouteTable, LevelsWithoutAScreenAddNoPageAndLeavesWithoutOneAreNotFound) {
    Router router(appRouteTable(), labelBuilders({route::student, route::formula}));
    router.go(QStringLiteral("/groups/3/students/9/edit"));
    EXPECT_EQ(router.pageNames(), (QStringList{route::home, route::group, route::studentEdit}));
    router.go(QStringLiteral("/groups/3/formula"));
    EXPECT_EQ(router.topPage()->objectName(), QStringLiteral("not-found-page"));
}

TEST(RouteTable, GoingDeeperKeepsThePagesThatStay) {
    Router router(appRouteTable(), labelBuilders());
    router.go(QStringLiteral("/groups/3"));
    // A QPointer turns null when its widget is deleted. With a raw pointer, a rebuilt page that
    // happened to get the same address would pass for the old one.
    QPointer<QWidget> shell = router.topPage();
    router.go(QStringLiteral("/groups/3/formula"));
    EXPECT_EQ(router.depth(), 3);
    router.go(QStringLiteral("/groups/3"));
    EXPECT_EQ(router.topPage(), shell.data());
}

// The rule has three inputs: no settings at all never redirects here, unfinished settings lead to
// the tour except from the backup screen and the tour itself, and finished settings only turn the
// tour into home. An empty target means the location stays as asked.
TEST(OnboardingRedirect, SendsNewUsersToOnboardingAndFinishedOnesHome) {
    AppSettings fresh;
    fresh.onboardingDone = false;
    AppSettings done;
    done.onboardingDone = true;
    struct Case {
        std::optional<AppSettings> settings;
        const char* path;
        std::optional<QString> target;
    };
    const std::vector<Case> cases = {
        {std::nullopt, "/settings", std::nullopt},
        {fresh, "/", QStringLiteral("/onboarding")},
        {fresh, "/settings", QStringLiteral("/onboarding")},
        {fresh, "/settings/backup", std::nullopt},
        {fresh, "/onboarding", std::nullopt},
        {done, "/onboarding", QStringLiteral("/")},
        {done, "/settings", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(onboardingRedirect(c.settings, QString::fromUtf8(c.path)), c.target);
    }
    // The rule compares bare paths, so a query has to be cut off before it is asked.
    EXPECT_EQ(pathOf(QStringLiteral("/onboarding?x=1")), QStringLiteral("/onboarding"));
}

TEST(Router, RedirectRunsOnEveryNavigationAndOnRefresh) {
    std::optional<AppSettings> settings = AppSettings{};
    settings->onboardingDone = false;
    // The settings are captured by reference, so a change made later in the test counts at the
    // next navigation or refresh without a new router.
    Router router(appRouteTable(), labelBuilders(),
                  [&settings](const QString& path) { return onboardingRedirect(settings, path); });
    router.go(QStringLiteral("/settings"));
    EXPECT_EQ(router.location(), QStringLiteral("/onboarding"));
    // The tour with a query is still the tour: it is neither redirected to itself again nor
    // stripped of its query.
    router.go(QStringLiteral("/onboarding?x=1"));
    EXPECT_EQ(router.location(), QStringLiteral("/onboarding?x=1"));
    settings->onboardingDone = true;
    // Changing the settings moves nothing by itself. The refresh asks the redirect again about the
    // current location.
    router.refresh();
    EXPECT_EQ(router.location(), QStringLiteral("/"));
}

// The backup screen opened over onboarding restores settings that finished the first start: the
// page it goes back to is the one the redirect sends there, not the tour.
TEST(Router, GoingBackLetsTheRedirectDecideOnThePageBelow) {
    std::optional<AppSettings> settings = AppSettings{};
    settings->onboardingDone = false;
    Router router(appRouteTable(), labelBuilders(),
                  [&settings](const QString& path) { return onboardingRedirect(settings, path); });
    router.go(QStringLiteral("/"));
    // The rest depends on the tour, not home, being the page under the backup screen.
    ASSERT_EQ(router.location(), QStringLiteral("/onboarding"));
    auto pushing = router.push(QStringLiteral("/settings/backup"));
    // What the pushed page pops with does not matter here, so the callback ignores it.
    QCoro::connect(std::move(pushing), &router, [](const QVariant&) {});
    ASSERT_EQ(router.pageNames().last(), route::settingsBackup);

    settings->onboardingDone = true;
    router.refresh(); // the backup screen itself stays
    EXPECT_EQ(router.pageNames().last(), route::settingsBackup);
    // The page below is the tour, which the redirect now turns into "/". The stack becomes home
    // alone, with no tour left under it.
    router.pop();
    EXPECT_EQ(router.location(), QStringLiteral("/"));
    EXPECT_EQ(router.pageNames(), QStringList{route::home});

    // Nothing changed meanwhile: back shows the page below, as ever.
    auto again = router.push(QStringLiteral("/settings"));
    QCoro::connect(std::move(again), &router, [](const QVariant&) {});
    router.pop();
    EXPECT_EQ(router.pageNames(), QStringList{route::home});
}

TEST(Router, ARedirectToAMissingScreenIsNotFollowed) {
    // The redirect's target has no builder here. The router keeps the location that was asked for
    // instead of ending on the not-found page.
    Router router(appRouteTable(), labelBuilders({route::onboarding}),
                  [](const QString& path) { return onboardingRedirect(AppSettings{}, path); });
    router.go(QStringLiteral("/"));
    EXPECT_EQ(router.pageNames(), QStringList{route::home});
}

TEST(Router, PushReturnsWhatThePagePopsWith) {
    Router router(appRouteTable(), labelBuilders());
    router.go(QStringLiteral("/groups/3"));
    // The two layers answer different questions: the optional says whether the push has finished,
    // the QVariant inside whether the page handed anything back.
    std::optional<QVariant> result;
    // The coroutine reaches its captures through this lambda object, so the lambda must outlive
    // every run of it. A temporary lambda would leave the suspended coroutine with dangling
    // captures.
    auto task = [&]() -> QCoro::Task<void> {
        result = co_await router.push(QStringLiteral("/groups/3/students/new"));
    };
    QCoro::connect(task(), &router, [] {});
    EXPECT_EQ(router.pageNames().last(), route::studentNew);
    EXPECT_TRUE(router.canPop());
    router.pop(QVariant::fromValue(PopSnack{QStringLiteral("S'ha afegit la Marta"), std::nullopt, false}));
    // The awaiting coroutine may resume only from the event loop, so the result is not read
    // straight after the pop.
    ASSERT_TRUE(test::pumpUntil([&] { return result.has_value(); }));
    ASSERT_TRUE(result->canConvert<PopSnack>());
    EXPECT_EQ(result->value<PopSnack>().message, QStringLiteral("S'ha afegit la Marta"));
    EXPECT_EQ(router.pageNames().last(), route::group);

    // A pushed page that goes another way hands back nothing.
    result.reset();
    QCoro::connect(task(), &router, [] {});
    // Going elsewhere removes the pushed page without a pop. The push must still finish, with an
    // invalid QVariant, or its caller would wait forever.
    router.go(QStringLiteral("/"));
    ASSERT_TRUE(test::pumpUntil([&] { return result.has_value(); }));
    EXPECT_FALSE(result->isValid());
}

// A page that saved and then wants its result shown in its place does so only while it is still
// on top: the teacher who went elsewhere meanwhile stays there.
TEST(Router, AReplaceFromAPageLeftMeanwhileChangesNothing) {
    Router router(appRouteTable(), labelBuilders());
    router.go(QStringLiteral("/rubrics/new"));
    QPointer<QWidget> form = router.topPage();
    // The caller is named by a widget inside the page, as a button or field of a form would be.
    // Further down, the page itself is passed.
    auto* inside = new QWidget(form);
    router.go(QStringLiteral("/groups/3/activities/new"));
    // The child is passed on as a raw pointer below, so the form that owns it must still be alive
    // at that point.
    ASSERT_TRUE(form) << "a page left goes only later";
    router.replaceFrom(inside, QStringLiteral("/rubrics/9"));
    EXPECT_EQ(router.location(), QStringLiteral("/groups/3/activities/new"));
    EXPECT_EQ(router.pageNames().last(), route::activityNew);

    QWidget* top = router.topPage();
    router.replaceFrom(top, QStringLiteral("/groups/3/activities/7"));
    EXPECT_EQ(router.pageNames().last(), route::activity);
    // Without a widget there is no page to replace, so the stack stays as it is.
    router.replaceFrom(nullptr, QStringLiteral("/"));
    EXPECT_EQ(router.pageNames().last(), route::activity);
}

TEST(Router, BackGuardCanKeepThePage) {
    Router router(appRouteTable(), labelBuilders());
    router.go(QStringLiteral("/groups/3/edit"));
    bool allow = false;
    // The guard belongs to the page widget, and it reads the flag at each attempt, so one guard
    // can first refuse and then agree.
    Router::setBackGuard(router.topPage(), [&allow]() -> QCoro::Task<bool> { co_return allow; });
    std::optional<bool> popped;
    auto attempt = [&]() -> QCoro::Task<void> { popped = co_await router.maybePop(); };
    QCoro::connect(attempt(), &router, [] {});
    ASSERT_TRUE(test::pumpUntil([&] { return popped.has_value(); }));
    EXPECT_FALSE(*popped);
    // The three pages are home, group and edit. A refusal leaves all of them.
    EXPECT_EQ(router.depth(), 3);
    allow = true;
    // The old answer has to go first, or the wait below would end at once on the value from the
    // first attempt.
    popped.reset();
    QCoro::connect(attempt(), &router, [] {});
    ASSERT_TRUE(test::pumpUntil([&] { return popped.has_value(); }));
    EXPECT_TRUE(*popped);
    EXPECT_EQ(router.depth(), 2);
}
