#pragma once

#include "ui/router.h"
#include "ui/routes.h"

#include <memory>
#include <optional>

namespace brevalo {

class AppScope;
struct AppSettings;

// Onboarding first: with it not done only "/onboarding" and "/settings/backup" can be reached;
// with it done "/onboarding" goes home. None: stay. `path` is the location without its query.
std::optional<QString> onboardingRedirect(const std::optional<AppSettings>& settings, const QString& path);

// The screens of every feature folder, by route name, over `scope`.
QHash<QString, PageBuilder> appScreens(AppScope& scope);

// Starts the reads of the page the app opens on, so that they run while the first screen is built.
void startFirstPageReads(AppScope& scope);

// The router of the app: the route table, the screens of every feature, the onboarding redirect
// over the current settings, re-run when the onboarding flag changes. Starts at "/".
std::unique_ptr<Router> createAppRouter(AppScope& scope);

// The app's router kept by the scope: made on first use, it lives as long as the scope.
Router& appRouter(AppScope& scope);

} // namespace brevalo
