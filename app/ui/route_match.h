#pragma once

#include <QHash>
#include <QString>
#include <QUrlQuery>
#include <QVariant>

#include <optional>
#include <vector>

namespace brevalo {

// One route of the table: a path relative to its parent ("groups/:groupId"), or absolute at the
// top ("/settings"); `name` says which screen it builds.
struct RouteDef {
    QString path;
    QString name;
    std::vector<RouteDef> children;
};

// What a page is built from: the route matched at its level and the whole navigation.
struct RouteState {
    QString name;
    // The location navigated to, query included.
    QString location;
    // The path matched up to this level ("/groups/7").
    QString matchedLocation;
    // Path parameters of this level and of its ancestors.
    QHash<QString, QString> params;
    QUrlQuery query;
    QVariant extra;
};

// The pages of a location: one per matched level, outermost first.
using RouteMatch = std::vector<RouteState>;

// Levels are tried in the order listed, children after their parent's own segments, so a fixed
// segment listed first wins over a parameter at the same place. None when nothing matches.
std::optional<RouteMatch> matchRoute(const std::vector<RouteDef>& table, const QString& location,
                                     const QVariant& extra = {});

// The path of a location without its query ("/onboarding?x=1" gives "/onboarding").
QString pathOf(const QString& location);

// A path parameter as a whole number; a FormatFailure when missing or not a whole number.
qint64 routeId(const RouteState& state, const QString& name);
// A query value as a whole number; none when missing or not a whole number.
std::optional<qint64> queryId(const RouteState& state, const QString& name);

} // namespace brevalo
