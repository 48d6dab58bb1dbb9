#pragma once

#include "ui/route_match.h"

#include <QCoroTask>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QPromise>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QStackedWidget;
class QWidget;

namespace brevalo {

// Builds the page of one route. It may throw: the page then shows the friendly error view.
using PageBuilder = std::function<QWidget*(const RouteState&)>;
// Answers where to go instead of a path (query left out), or none to stay.
using Redirect = std::function<std::optional<QString>(const QString& path)>;

// The app's navigation: a stack of pages shown one at a time. Locations are matched against the
// route table; a level whose screen is not there yet adds no page, and a location whose last level
// has none shows the not-found page.
class Router : public QObject {
    Q_OBJECT
public:
    Router(std::vector<RouteDef> table, QHash<QString, PageBuilder> builders, Redirect redirect = {},
           QObject* parent = nullptr);
    ~Router() override;

    // The widget that shows the top page. Created on first use; the router keeps it.
    QWidget* view();
    // The router that shows `widget` (or one of its ancestors), else the current app router.
    static Router* of(const QWidget* widget);

    // Replaces the stack with the pages of `location`. Pages that stay the same keep their state.
    void go(const QString& location, const QVariant& extra = {});
    // Puts the page of `location` on top; completes with the value it pops with (null when it
    // went another way).
    QCoro::Task<QVariant> push(QString location, QVariant extra = {});
    // A page without a route on top of the stack.
    QCoro::Task<QVariant> pushPage(QWidget* page);
    // Replaces the top page by the page of `location`.
    void replace(const QString& location, const QVariant& extra = {});
    // The same, while `from` is (on) the top page: a teacher who went elsewhere while `from` was
    // saving stays where they went.
    void replaceFrom(const QWidget* from, const QString& location, const QVariant& extra = {});
    // While `from` is (on) the top page: the page under it shows again with the focus on its
    // control named `name` (what the top page made), not on the control that opened the top page.
    void focusBelowOn(const QWidget* from, const QString& name);
    bool canPop() const;
    // Closes the top page with `value`.
    void pop(const QVariant& value = {});
    // Closes the top page unless its back guard says no.
    QCoro::Task<bool> maybePop();
    // Whether the back action leads anywhere: a page to close, or a page with nothing under it
    // that is not the start (the not-found page), which leads home.
    bool canGoBack() const;
    // The back action of the app bar, the keyboard and the mouse: maybePop, or home from a page
    // with nothing under it.
    QCoro::Task<bool> back();
    // A page asks before it is closed by the back action; false keeps it.
    static void setBackGuard(QWidget* page, std::function<QCoro::Task<bool>()> guard);
    // Asks what the back action would ask of the top page (its back guard) without closing it;
    // true when the page lets itself go (or asks nothing), false when it stays.
    QCoro::Task<bool> askTopPage();
    // Whether the top page has a back guard.
    bool topPageAsks() const;

    // Runs the redirect again for the current location.
    void refresh();

    QString location() const;
    QWidget* topPage() const;
    int depth() const { return int(m_stack.size()); }
    // The route name of each page, outermost first ("" for pages without a route).
    QStringList pageNames() const;
    bool hasScreen(const QString& routeName) const { return m_builders.contains(routeName); }

Q_SIGNALS:
    void locationChanged(const QString& location);

private:
    struct Entry {
        QPointer<QWidget> page;
        RouteState state;
        std::shared_ptr<QPromise<QVariant>> result;
        // The control that had the focus when a page covered this one, and its name.
        QPointer<QWidget> focus;
        QString focusName;
        bool covered = false;
    };

    QCoro::Task<QVariant> pushPage(QWidget* page, RouteState state);
    QString redirected(const QString& location) const;
    std::vector<RouteState> pagesFor(const QString& location, const QVariant& extra, bool& found) const;
    QWidget* build(const RouteState& state);
    QWidget* notFoundPage(const QString& location);
    void removeFrom(size_t index);
    void show();
    static void finish(Entry& entry, const QVariant& value);

    std::vector<RouteDef> m_table;
    QHash<QString, PageBuilder> m_builders;
    Redirect m_redirect;
    std::vector<Entry> m_stack;
    QPointer<QStackedWidget> m_view;
    QPointer<QWidget> m_shown; // the page show() put on screen last
};

} // namespace brevalo
