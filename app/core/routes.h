#pragma once

#include "core/router.h"

#include <QVariant>

#include <memory>
#include <optional>
#include <vector>

namespace brevalo {

class AppScope;
struct AppSettings;

// Route names: each screen registers its builder under one of these.
namespace route {
inline const QString home = QStringLiteral("home");
inline const QString groupNew = QStringLiteral("groupNew");
inline const QString group = QStringLiteral("group");
inline const QString groupEdit = QStringLiteral("groupEdit");
inline const QString groupImport = QStringLiteral("groupImport");
inline const QString studentNew = QStringLiteral("studentNew");
inline const QString student = QStringLiteral("student");
inline const QString studentEdit = QStringLiteral("studentEdit");
inline const QString formula = QStringLiteral("formula");
inline const QString competencies = QStringLiteral("competencies");
inline const QString activityNew = QStringLiteral("activityNew");
inline const QString activity = QStringLiteral("activity");
inline const QString activityEdit = QStringLiteral("activityEdit");
inline const QString rubricAssess = QStringLiteral("rubricAssess");
inline const QString attendanceHistory = QStringLiteral("attendanceHistory");
inline const QString groupReport = QStringLiteral("groupReport");
inline const QString onboarding = QStringLiteral("onboarding");
inline const QString settings = QStringLiteral("settings");
inline const QString settingsTerms = QStringLiteral("settingsTerms");
inline const QString settingsBackup = QStringLiteral("settingsBackup");
inline const QString settingsReasons = QStringLiteral("settingsReasons");
inline const QString rubrics = QStringLiteral("rubrics");
inline const QString rubricNew = QStringLiteral("rubricNew");
inline const QString rubric = QStringLiteral("rubric");
} // namespace route

// The app's route table, in the order routes are tried.
const std::vector<RouteDef>& appRouteTable();

// Onboarding first: with it not done only "/onboarding" and "/settings/backup" can be reached;
// with it done "/onboarding" goes home. None: stay. `path` is the location without its query.
std::optional<QString> onboardingRedirect(const std::optional<AppSettings>& settings, const QString& path);

// Screens register themselves here, before the router is made (a static registrar in the screen's
// file does it when the library loads).
void registerScreen(const QString& routeName, std::function<QWidget*(AppScope&, const RouteState&)> builder);
QHash<QString, PageBuilder> registeredScreens(AppScope& scope);

struct ScreenRegistrar {
    ScreenRegistrar(const QString& routeName, std::function<QWidget*(AppScope&, const RouteState&)> builder) {
        registerScreen(routeName, std::move(builder));
    }
};

// The router of the app: the route table, the registered screens, the onboarding redirect over
// the current settings, re-run when the onboarding flag changes. Starts at "/".
std::unique_ptr<Router> createAppRouter(AppScope& scope);

// The one-shot message a page hands to the group shell it opens: the extra value {"snack": text}.
QVariant groupShellSnackExtra(const QString& message);
std::optional<QString> groupShellSnackFrom(const QVariant& extra);
// The text to import handed to the import route, when the extra value is a text.
std::optional<QString> importTextFrom(const QVariant& extra);

} // namespace brevalo
