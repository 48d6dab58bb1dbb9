/*
 * Builds the app's router, binding the screens of the features to a scope and holding the user in
 * onboarding until it is done. createAppRouter hands the Router the page builders from appScreens
 * and a callback to onboardingRedirect, then watches the settings to refresh it when the
 * onboarding flag changes. appRouter gives out the router kept in the scope's local state. The
 * builders and callbacks hold the scope by reference, so the router must not outlive it.
 */
#include "shell/routes.h"

#include "data/repositories/settings_repository.h"
#include "features/activities/activities_screens.h"
#include "features/attendance/attendance_screens.h"
#include "features/backup/backup_screens.h"
#include "features/competencies/competencies_screens.h"
#include "features/formula/formula_screens.h"
#include "features/grades/grades_screens.h"
#include "features/group/group_screens.h"
#include "features/groups/groups_screens.h"
#include "features/onboarding/onboarding_screens.h"
#include "features/points/points_screens.h"
#include "features/reports/reports_screens.h"
#include "features/rubrics/rubrics_screens.h"
#include "features/screens.h"
#include "features/settings/settings_screens.h"
#include "features/students/students_screens.h"
#include "features/terms/terms_screens.h"
#include "state/shared_values.h"

namespace brevalo {

namespace {

// Holds the app's router for the scope's lifetime.
struct AppRouterHolder {
    explicit AppRouterHolder(AppScope& scope) : router(createAppRouter(scope)) {}
    std::unique_ptr<Router> router;
};

} // namespace

std::optional<QString> onboardingRedirect(const std::optional<AppSettings>& settings, const QString& path) {
    // Until the settings have loaded the flag is unknown, so no page is redirected.
    if (!settings)
        return std::nullopt;
    const QString onboarding = location::onboarding();
    if (!settings->onboardingDone) {
        // The backup page stays open during onboarding, and onboarding itself must not redirect to
        // itself.
        if (path == onboarding || path == location::settingsBackup())
            return std::nullopt;
        return onboarding;
    }
    if (path == onboarding)
        return location::home();
    return std::nullopt;
}

void startFirstPageReads(AppScope& scope) {
    // The start page; the welcome tour, shown instead on a first start, reads nothing of its own.
    startHomeReads(scope);
}

QHash<QString, PageBuilder> appScreens(AppScope& scope) {
    ScreenRegistry screens;
    registerGroupsScreens(screens);
    registerBackupScreens(screens);
    registerGroupScreens(screens);
    registerStudentsScreens(screens);
    registerAttendanceScreens(screens);
    registerFormulaScreens(screens);
    registerCompetenciesScreens(screens);
    registerActivitiesScreens(screens);
    registerPointsScreens(screens);
    registerGradesScreens(screens);
    registerSettingsScreens(screens);
    registerTermsScreens(screens);
    registerOnboardingScreens(screens);
    registerReportsScreens(screens);
    registerRubricsScreens(screens);
    QHash<QString, PageBuilder> builders;
    // Each builder is copied into its lambda because `screens` is a local that is gone once this
    // returns; the scope is only referenced.
    for (auto it = screens.builders().cbegin(); it != screens.builders().cend(); ++it)
        builders.insert(
            it.key(), [&scope, build = it.value()](const RouteState& state) { return build(scope, state); });
    return builders;
}

std::unique_ptr<Router> createAppRouter(AppScope& scope) {
    auto router = std::make_unique<Router>(appRouteTable(), appScreens(scope), [&scope](const QString& path) {
        return onboardingRedirect(scope.settings().value(), path);
    });
    // The redirect runs again whenever the onboarding flag changes.
    auto last = std::make_shared<std::optional<bool>>();
    // Starts from the flag already loaded, if there is one, so that a first change signal that
    // leaves it alone causes no refresh.
    if (scope.settings().hasValue())
        *last = scope.settings().value()->onboardingDone;
    // The router is the connection's context object, so the connection ends with it and the raw
    // pointer is not used afterwards.
    QObject::connect(&scope.settings(), &LiveBase::changed, router.get(), [&scope, last, r = router.get()] {
        std::optional<bool> now;
        if (scope.settings().hasValue())
            now = scope.settings().value()->onboardingDone;
        // The signal also comes for other settings. Going from none to false refreshes; a later
        // theme change compares false with false and stops here.
        if (now == *last)
            return;
        *last = now;
        r->refresh();
    });
    // Home is asked for even on a first start: with the flag known to be false, onboardingRedirect
    // turns it into the onboarding page.
    router->go(location::home());
    return router;
}

Router& appRouter(AppScope& scope) {
    return *scope.local<AppRouterHolder>().router;
}

} // namespace brevalo
