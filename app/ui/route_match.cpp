/*
 * Turns a location into the chain of route states that leads to it, by a depth-first walk of the
 * route table, and reads whole numbers back out of the parameters found. matchRoute separates path
 * and query, matchLevel recurses through the table and backtracks when a branch fails, and routeId
 * and queryId work on the states that come out.
 */
#include "ui/route_match.h"

#include "base/app_error.h"

#include <QRegularExpression>

namespace brevalo {

namespace {

QStringList segmentsOf(const QString& path) {
    return path.split(u'/', Qt::SkipEmptyParts);
}

// Tries the siblings of one depth on the segments from `at` on; when it returns false, `out` is
// untouched. For "/groups/7", a parent "/" consumes no segment and its child "groups/:groupId"
// consumes both, which gives two states.
bool matchLevel(const std::vector<RouteDef>& routes, const QStringList& segments, int at, RouteState base,
                RouteMatch& out) {
    for (const RouteDef& route : routes) {
        const QStringList pattern = segmentsOf(route.path);
        if (at + pattern.size() > segments.size())
            continue;
        // Each try starts from its own copy, so parameters stored by a pattern that fails halfway
        // do not leak into the next sibling.
        RouteState state = base;
        bool ok = true;
        for (int i = 0; i < pattern.size() && ok; ++i) {
            const QString& p = pattern[i];
            const QString& s = segments[at + i];
            if (p.startsWith(u':'))
                state.params.insert(p.mid(1), s);
            else
                ok = p == s;
        }
        if (!ok)
            continue;
        const int next = at + int(pattern.size());
        state.name = route.name;
        QStringList matched = segments.mid(0, next);
        state.matchedLocation = u'/' + matched.join(u'/');
        if (next == segments.size()) {
            out.push_back(state);
            return true;
        }
        RouteMatch deeper;
        if (matchLevel(route.children, segments, next, state, deeper)) {
            out.push_back(state);
            out.insert(out.end(), deeper.begin(), deeper.end());
            return true;
        }
    }
    return false;
}

} // namespace

QString pathOf(const QString& location) {
    const qsizetype q = location.indexOf(u'?');
    QString path = q < 0 ? location : location.left(q);
    const qsizetype hash = path.indexOf(u'#');
    return hash < 0 ? path : path.left(hash);
}

std::optional<RouteMatch> matchRoute(const std::vector<RouteDef>& table, const QString& location,
                                     const QVariant& extra) {
    const QString path = pathOf(location);
    if (!path.startsWith(u'/'))
        return std::nullopt;
    RouteState base;
    base.location = location;
    base.extra = extra;
    if (const qsizetype q = location.indexOf(u'?'); q >= 0)
        base.query = QUrlQuery(location.mid(q + 1));
    const QStringList segments = segmentsOf(path);
    RouteMatch out;
    if (!matchLevel(table, segments, 0, base, out))
        return std::nullopt;
    return out;
}

namespace {
std::optional<qint64> wholeNumber(const QString& text) {
    // The pattern is checked first because toLongLong alone would accept surrounding spaces. A
    // number too large for 64 bits passes the pattern but fails the conversion.
    static const QRegularExpression digits(QStringLiteral("^-?[0-9]+$"));
    if (!digits.match(text).hasMatch())
        return std::nullopt;
    bool ok = false;
    const qint64 value = text.toLongLong(&ok);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}
} // namespace

qint64 routeId(const RouteState& state, const QString& name) {
    // A missing parameter reads as an empty string, which fails the digit pattern, so it throws
    // like a malformed one.
    const auto value = wholeNumber(state.params.value(name));
    if (!value)
        throw FormatFailure(QStringLiteral("Identificador no vàlid: ") + name);
    return *value;
}

std::optional<qint64> queryId(const RouteState& state, const QString& name) {
    if (!state.query.hasQueryItem(name))
        return std::nullopt;
    return wholeNumber(state.query.queryItemValue(name, QUrl::FullyDecoded));
}

} // namespace brevalo
