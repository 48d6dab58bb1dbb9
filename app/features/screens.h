#pragma once

#include "ui/route_match.h"

#include <QHash>
#include <QString>

#include <functional>

class QWidget;

namespace brevalo {

class AppScope;

// Builds the screen of a route from the app scope and what the route matched. It may throw: the
// page then shows the friendly error view.
using ScreenBuilder = std::function<QWidget*(AppScope&, const RouteState&)>;

// The screens of the app by route name. Each feature folder adds its own through one function
// (`registerGroupsScreens` and the like) that the shell calls when it assembles the router.
class ScreenRegistry {
public:
    void add(const QString& routeName, ScreenBuilder builder) {
        m_builders.insert(routeName, std::move(builder));
    }
    const QHash<QString, ScreenBuilder>& builders() const { return m_builders; }

private:
    QHash<QString, ScreenBuilder> m_builders;
};

} // namespace brevalo
