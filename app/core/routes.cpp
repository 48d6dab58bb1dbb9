/*
 * Holds the app's route tree, decides when onboarding takes over, and joins both with the
 * registered screens into one router. Screens put their builders into a process-wide registry, and
 * createAppRouter copies that registry once, so a screen registered afterwards is absent from that
 * router. Builders and redirect keep a reference to the AppScope, which must outlive the router.
 * The last functions pack and unpack the extra values that travel with a navigation.
 */
#include "core/routes.h"

#include "core/providers.h"

namespace brevalo {

const std::vector<RouteDef>& appRouteTable() {
    static const std::vector<RouteDef> table = [] {
        RouteDef studentDetail{QStringLiteral("students/:studentId"), route::student,
                               {{QStringLiteral("edit"), route::studentEdit, {}}}};
        RouteDef activity{QStringLiteral("activities/:activityId"),
                          route::activity,
                          {{QStringLiteral("edit"), route::activityEdit, {}},
                           {QStringLiteral("rubric/:studentId"), route::rubricAssess, {}}}};
        // Order matters among siblings because routes are tried in turn: "students/new" stands
        // before "students/:studentId", which would otherwise take "new" as an id. The same holds
        // for "activities/new" here, and for "groups/new" and the rubrics' "new" in the list
        // below.
        RouteDef group{QStringLiteral("groups/:groupId"),
                       route::group,
                       {{QStringLiteral("edit"), route::groupEdit, {}},
                        {QStringLiteral("import"), route::groupImport, {}},
                        {QStringLiteral("students/new"), route::studentNew, {}},
                        studentDetail,
                        {QStringLiteral("formula"), route::formula, {}},
                        {QStringLiteral("competencies"), route::competencies, {}},
                        {QStringLiteral("activities/new"), route::activityNew, {}},
                        activity,
                        {QStringLiteral("attendance/history"), route::attendanceHistory, {}},
                        {QStringLiteral("report"), route::groupReport, {}}}};
        return std::vector<RouteDef>{
            {QStringLiteral("/"), route::home, {{QStringLiteral("groups/new"), route::groupNew, {}}, group}},
            {QStringLiteral("/onboarding"), route::onboarding, {}},
            {QStringLiteral("/settings"),
             route::settings,
             {{QStringLiteral("terms"), route::settingsTerms, {}},
              {QStringLiteral("backup"), route::settingsBackup, {}},
              {QStringLiteral("reasons"), route::settingsReasons, {}}}},
            {QStringLiteral("/rubrics"),
             route::rubrics,
             {{QStringLiteral("new"), route::rubricNew, {}}, {QStringLiteral(":rubricId"), route::rubric, {}}}},
        };
    }();
    return table;
}

std::optional<QString> onboardingRedirect(const std::optional<AppSettings>& settings, const QString& path) {
    // Unloaded settings give no decision; the change handler in createAppRouter runs this again
    // once they have a value.
    if (!settings)
        return std::nullopt;
    const QString onboarding = QStringLiteral("/onboarding");
    if (!settings->onboardingDone) {
        // Both comparisons are exact, so "/settings/backup" stays reachable while "/settings"
        // itself is sent to onboarding.
        if (path == onboarding || path == QStringLiteral("/settings/backup"))
            return std::nullopt;
        return onboarding;
    }
    if (path == onboarding)
        return QStringLiteral("/");
    return std::nullopt;
}

namespace {
// A function-local static is built on first use, so a static registrar in another source file can
// insert here whatever order the files are initialised in.
QHash<QString, std::function<QWidget*(AppScope&, const RouteState&)>>& registry() {
    static QHash<QString, std::function<QWidget*(AppScope&, const RouteState&)>> screens;
    return screens;
}
} // namespace

void registerScreen(const QString& routeName, std::function<QWidget*(AppScope&, const RouteState&)> builder) {
    // A second registration under the same name replaces the first.
    registry().insert(routeName, std::move(builder));
}

QHash<QString, PageBuilder> registeredScreens(AppScope& scope) {
    QHash<QString, PageBuilder> builders;
    // Each builder is copied into its lambda, so later changes to the registry do not affect the
    // result; only the scope is held by reference.
    for (auto it = registry().cbegin(); it != registry().cend(); ++it)
        builders.insert(it.key(), [&scope, build = it.value()](const RouteState& state) { return build(scope, state); });
    return builders;
}

std::unique_ptr<Router> createAppRouter(AppScope& scope) {
    auto router = std::make_unique<Router>(appRouteTable(), registeredScreens(scope),
                                           [&scope](const QString& path) {
                                               return onboardingRedirect(scope.settings().value(), path);
                                           });
    // The redirect runs again whenever the onboarding flag changes.
    auto last = std::make_shared<std::optional<bool>>();
    // `last` stays empty while the settings have no value, which keeps "not loaded" apart from
    // "onboarding not done".
    if (scope.settings().hasValue())
        *last = scope.settings().value()->onboardingDone;
    // The router is the connection's context object, so the connection ends with it and `r` cannot
    // be used after its deletion.
    QObject::connect(&scope.settings(), &LiveBase::changed, router.get(), [&scope, last, r = router.get()] {
        std::optional<bool> now;
        if (scope.settings().hasValue())
            now = scope.settings().value()->onboardingDone;
        // Other settings changes leave the flag equal and stop here. A first load goes from empty
        // to false, which differs, so the refresh can move "/" to "/onboarding".
        if (now == *last)
            return;
        *last = now;
        r->refresh();
    });
    router->go(QStringLiteral("/"));
    return router;
}

QVariant groupShellSnackExtra(const QString& message) {
    return QVariantMap{{QStringLiteral("snack"), message}};
}

std::optional<QString> groupShellSnackFrom(const QVariant& extra) {
    // The type must match exactly: a bare string is not read as a message, and a map without
    // "snack" yields an invalid variant that fails the next check.
    if (extra.typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    const QVariant snack = extra.toMap().value(QStringLiteral("snack"));
    if (snack.typeId() != QMetaType::QString)
        return std::nullopt;
    return snack.toString();
}

std::optional<QString> importTextFrom(const QVariant& extra) {
    // A snack map fails this check, so a message meant for the group shell is not taken for import
    // text.
    if (extra.typeId() != QMetaType::QString)
        return std::nullopt;
    return extra.toString();
}

} // namespace brevalo
