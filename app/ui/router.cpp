/*
 * Keeps a stack of page entries and makes a stacked widget show the topmost one. A location passes
 * through the redirect, is matched to route states and built into pages; the stack is changed, and
 * then show() puts the top page on screen, moves the focus and announces the location. A pushed
 * entry also carries a promise, which is completed when the entry leaves the stack, so the code
 * that pushed it gets its answer. Back guards live on the pages themselves as a property and are
 * asked only by the back action, not by pop() or go().
 */
#include "ui/router.h"

#include "ui/dialog_host.h"
#include "ui/error_reporting.h"
#include "ui/focus_keeper.h"
#include "ui/widgets/empty_state.h"
#include "ui/widgets/page_scaffold.h"

#include <qcoro/qcorofuture.h>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace brevalo {

namespace {
Router* s_appRouter = nullptr;
const char* kRouterProperty = "brevaloRouter";
const char* kGuardProperty = "brevaloBackGuard";

using Guard = std::function<QCoro::Task<bool>()>;
// Held on the heap so that a page's dynamic property can carry the guard as a plain pointer, which
// the methods that ask it cast back.
struct GuardBox {
    Guard guard;
};
} // namespace

Router::Router(std::vector<RouteDef> table, QHash<QString, PageBuilder> builders, Redirect redirect,
               QObject* parent)
    : QObject(parent), m_table(std::move(table)), m_builders(std::move(builders)),
      m_redirect(std::move(redirect)) {
    s_appRouter = this;
}

Router::~Router() {
    if (s_appRouter == this)
        s_appRouter = nullptr;
    // Code still waiting on a push gets a null value instead of waiting for ever.
    for (Entry& e : m_stack)
        finish(e, {});
    // The view may already have been destroyed by a parent widget; the QPointer is null then and
    // nothing is deleted twice.
    if (m_view)
        delete m_view.data();
}

QWidget* Router::view() {
    if (!m_view) {
        m_view = new QStackedWidget();
        m_view->setObjectName(QStringLiteral("router-view"));
        m_view->setProperty(kRouterProperty, QVariant::fromValue(static_cast<QObject*>(this)));
        // Navigation can happen before the view exists: show() does nothing then, so the pages
        // opened so far join here and the top one is shown now.
        for (Entry& e : m_stack)
            if (e.page)
                m_view->addWidget(e.page);
        show();
    }
    return m_view;
}

Router* Router::of(const QWidget* widget) {
    for (const QWidget* w = widget; w; w = w->parentWidget())
        if (auto* r = qobject_cast<Router*>(w->property(kRouterProperty).value<QObject*>()))
            return r;
    return s_appRouter;
}

// The redirect is applied once: its target is checked for a screen but not redirected again.
QString Router::redirected(const QString& location) const {
    if (!m_redirect)
        return location;
    const auto target = m_redirect(pathOf(location));
    if (!target)
        return location;
    // A redirect to a screen that is not there would only strand the user on the not-found page.
    bool found = false;
    pagesFor(*target, {}, found);
    return found ? *target : location;
}

std::vector<RouteState> Router::pagesFor(const QString& location, const QVariant& extra, bool& found) const {
    found = false;
    std::vector<RouteState> pages;
    const auto match = matchRoute(m_table, location, extra);
    // Only the last level must have a builder; levels above it without one are left out. When
    // `found` is true the result therefore holds at least one page, which push and replace rely on
    // when they take back().
    if (!match || match->empty() || !m_builders.contains(match->back().name))
        return pages;
    found = true;
    for (const RouteState& s : *match)
        if (m_builders.contains(s.name))
            pages.push_back(s);
    return pages;
}

// Always returns a widget: a builder that throws, is empty or returns null ends in the error view,
// so one broken screen does not stop the navigation.
QWidget* Router::build(const RouteState& state) {
    try {
        QWidget* page = m_builders.value(state.name)(state);
        if (page)
            return page;
    } catch (...) {
        reportFrameworkFailure(std::current_exception(), QStringLiteral("widgets"),
                               QStringLiteral("building ") + state.location, false);
    }
    return friendlyErrorWidget();
}

QWidget* Router::notFoundPage(const QString& location) {
    // Never a dead end: its app bar always has the way back (or home).
    auto* page = new PageScaffold(QStringLiteral("No s'ha trobat la pàgina"));
    page->setObjectName(QStringLiteral("not-found-page"));
    page->appBar()->setBackVisible(true);
    auto* empty = new EmptyState(AppIcon::inbox, QStringLiteral("No s'ha trobat la pàgina"), location);
    page->setBody(empty);
    return page;
}

void Router::finish(Entry& entry, const QVariant& value) {
    if (entry.result) {
        // The promise is taken out of the entry before it completes, so a second call for the same
        // entry does nothing. Entries made by go have no promise and are skipped.
        auto promise = std::exchange(entry.result, nullptr);
        promise->addResult(value);
        promise->finish();
    }
}

// Closes entries from the top down until `index` are left. Each one is off the stack before its
// promise completes, so code that was waiting for it finds it gone. Pages are deleted later
// because the call may come from one of their own signal handlers.
void Router::removeFrom(size_t index) {
    while (m_stack.size() > index) {
        Entry e = std::move(m_stack.back());
        m_stack.pop_back();
        if (e.page) {
            if (m_view)
                m_view->removeWidget(e.page);
            e.page->hide();
            e.page->deleteLater();
        }
        finish(e, {});
    }
}

void Router::show() {
    if (!m_view || m_stack.empty())
        return;
    if (QWidget* top = m_stack.back().page) {
        // Read before the current widget changes, because hiding the old page can move the focus.
        QWidget* focus = m_view->window()->focusWidget();
        const bool changed = m_shown != top;
        // A page about to be covered keeps where its focus was, for when it shows again.
        if (changed && m_shown)
            for (Entry& e : m_stack)
                if (e.page == m_shown) {
                    e.covered = true;
                    const bool inside = focus != nullptr && m_shown->isAncestorOf(focus);
                    // The pointer goes null if the control is deleted while the page is covered;
                    // the name is kept beside it as a second way to find the control.
                    e.focus = inside ? focus : nullptr;
                    e.focusName = inside ? focus->objectName() : QString();
                }
        // Pages that go() builds beneath the top one join the view only when they first come to
        // the top.
        if (m_view->indexOf(top) < 0)
            m_view->addWidget(top);
        m_view->setCurrentWidget(top);
        m_shown = top;
        // The page shown takes the focus of its window, never from a dialog: back to the control
        // it was on when the page was covered, else to the page's first useful control (a new
        // page's own choice first).
        if (changed && m_view->isVisible() && openDialogIn(m_view->window()) == nullptr &&
            openSheetIn(m_view->window()) == nullptr) {
            Entry& entry = m_stack.back();
            if (entry.covered)
                focusPageAgain(top, entry.focus, entry.focusName);
            else
                focusPageStart(top);
            entry.focus = nullptr;
            entry.focusName.clear();
        }
    }
    Q_EMIT locationChanged(location());
}

// Rebuilds only the part of the stack that differs. From "/groups/7" to "/groups/8", with a page
// for "/" below both, the "/" page is kept and the group page is built anew.
void Router::go(const QString& requested, const QVariant& extra) {
    const QString target = redirected(requested);
    bool found = false;
    // The extra was meant for the requested location, so it is not handed to the page of a
    // redirect.
    const auto pages = pagesFor(target, target == requested ? extra : QVariant(), found);
    if (!found) {
        removeFrom(0);
        RouteState state;
        state.location = target;
        m_stack.push_back({notFoundPage(target), state, nullptr});
        return show();
    }
    // Keep the pages that stay the same, from the bottom up.
    size_t keep = 0;
    // A lower page counts as the same by name and matched path alone. The last one must also agree
    // in full location and extra, so a changed query rebuilds it.
    while (keep < pages.size() && keep < m_stack.size() && m_stack[keep].page &&
           m_stack[keep].state.name == pages[keep].name &&
           m_stack[keep].state.matchedLocation == pages[keep].matchedLocation &&
           (keep + 1 < pages.size() || (m_stack[keep].state.location == pages[keep].location &&
                                        m_stack[keep].state.extra == pages[keep].extra)))
        ++keep;
    removeFrom(keep);
    for (size_t i = keep; i < pages.size(); ++i)
        m_stack.push_back({build(pages[i]), pages[i], nullptr});
    show();
}

// The parameters are taken by value because a coroutine can outlive the caller's arguments. Only
// the last matched level is put on the stack, not the levels above it.
QCoro::Task<QVariant> Router::push(QString requested, QVariant extra) {
    const QString target = redirected(requested);
    bool found = false;
    const auto pages = pagesFor(target, extra, found);
    Entry entry;
    if (found) {
        entry.state = pages.back();
        entry.page = build(entry.state);
    } else {
        entry.state.location = target;
        entry.page = notFoundPage(target);
    }
    co_return co_await pushPage(entry.page.data(), entry.state);
}

QCoro::Task<QVariant> Router::pushPage(QWidget* page) {
    RouteState state;
    // The page takes over the current location, so location() answers the same while it is on top.
    state.location = location();
    co_return co_await pushPage(page, state);
}

// Puts the page on top at once, then suspends until finish() completes the promise, on pop or on
// removal. The stack entry and this coroutine share ownership of the promise.
QCoro::Task<QVariant> Router::pushPage(QWidget* page, RouteState state) {
    auto promise = std::make_shared<QPromise<QVariant>>();
    promise->start();
    QFuture<QVariant> future = promise->future();
    m_stack.push_back({page, std::move(state), promise});
    show();
    co_return co_await future;
}

void Router::replace(const QString& requested, const QVariant& extra) {
    if (m_stack.empty())
        return go(requested, extra);
    const QString target = redirected(requested);
    bool found = false;
    const auto pages = pagesFor(target, extra, found);
    // Only the state and the page of the entry change. Its promise stays, so code that pushed the
    // old page receives the value the new page pops with.
    Entry& top = m_stack.back();
    QWidget* old = top.page;
    if (found) {
        top.state = pages.back();
        top.page = build(top.state);
    } else {
        top.state = RouteState{};
        top.state.location = target;
        top.page = notFoundPage(target);
    }
    if (old) {
        if (m_view)
            m_view->removeWidget(old);
        old->deleteLater();
    }
    show();
}

void Router::replaceFrom(const QWidget* from, const QString& location, const QVariant& extra) {
    QWidget* top = topPage();
    // isAncestorOf is false for a widget and itself, hence the separate comparison. `from` must be
    // null or still alive, since its parents are walked.
    if (from == nullptr || top == nullptr || (top != from && !top->isAncestorOf(from)))
        return;
    replace(location, extra);
}

void Router::focusBelowOn(const QWidget* from, const QString& name) {
    QWidget* top = topPage();
    if (from == nullptr || top == nullptr || (top != from && !top->isAncestorOf(from)) || m_stack.size() < 2)
        return;
    Entry& below = m_stack[m_stack.size() - 2];
    // With the remembered pointer cleared, the name alone decides where the focus goes when show()
    // returns to that page.
    below.focus = nullptr;
    below.focusName = name;
}

bool Router::canPop() const {
    return m_stack.size() > 1;
}

void Router::pop(const QVariant& value) {
    if (!canPop())
        return;
    // The entry leaves the stack before its promise completes, and from here on location()
    // describes the page below.
    Entry e = std::move(m_stack.back());
    m_stack.pop_back();
    finish(e, value);
    if (e.page) {
        if (m_view)
            m_view->removeWidget(e.page);
        e.page->hide();
        e.page->deleteLater();
    }
    // The page below was let through when it was opened; what changed while it was covered (a
    // restore that finished the first start, say) decides now.
    const QString below = location();
    const QString target = redirected(below);
    if (target != below)
        return go(target);
    show();
}

void Router::setBackGuard(QWidget* page, std::function<QCoro::Task<bool>()> guard) {
    auto* box = new GuardBox{std::move(guard)};
    auto* old = static_cast<GuardBox*>(page->property(kGuardProperty).value<void*>());
    delete old;
    page->setProperty(kGuardProperty, QVariant::fromValue(static_cast<void*>(box)));
    QObject::connect(page, &QObject::destroyed, [box] { delete box; });
}

QCoro::Task<bool> Router::maybePop() {
    if (!canPop())
        co_return false;
    QPointer<QWidget> top = m_stack.back().page;
    QPointer<Router> self(this);
    if (top)
        if (auto* box = static_cast<GuardBox*>(top->property(kGuardProperty).value<void*>());
            box && box->guard) {
            const bool leave = co_await box->guard();
            // The guard may wait for an answer, and meanwhile the router or page may be destroyed
            // or another page opened. `self` is tested before any member is used, and the pop goes
            // ahead only if the page that was asked is still on top.
            if (!leave || !self || !top || self->m_stack.empty() || self->m_stack.back().page != top)
                co_return false;
        }
    pop();
    co_return true;
}

bool Router::topPageAsks() const {
    if (m_stack.empty() || !m_stack.back().page)
        return false;
    auto* box = static_cast<GuardBox*>(m_stack.back().page->property(kGuardProperty).value<void*>());
    return box != nullptr && box->guard;
}

QCoro::Task<bool> Router::askTopPage() {
    if (!topPageAsks())
        co_return true;
    QPointer<QWidget> top = m_stack.back().page;
    // Copied into the coroutine, so the guard stays alive even if the page goes while the question
    // is open.
    const Guard guard = static_cast<GuardBox*>(top->property(kGuardProperty).value<void*>())->guard;
    co_return co_await guard();
}

bool Router::canGoBack() const {
    if (canPop())
        return true;
    // After go("/nope") finds no match, the single entry has no route name and its location is
    // "/nope", so this is true; a lone page with a route name gives false.
    return !m_stack.empty() && m_stack.back().state.name.isEmpty() && location() != QStringLiteral("/");
}

QCoro::Task<bool> Router::back() {
    if (canPop())
        co_return co_await maybePop();
    if (!canGoBack())
        co_return false;
    go(QStringLiteral("/"));
    co_return true;
}

// Does nothing, not even a signal, when the redirect agrees with the current location. Otherwise
// go() closes the pages the new location does not share, pushed ones included.
void Router::refresh() {
    if (m_stack.empty())
        return;
    const QString current = location();
    const QString target = redirected(current);
    if (target != current)
        go(target);
}

// Entries without a location are skipped in favour of the nearest one below; an empty stack counts
// as "/".
QString Router::location() const {
    for (auto it = m_stack.rbegin(); it != m_stack.rend(); ++it)
        if (!it->state.location.isEmpty())
            return it->state.location;
    return QStringLiteral("/");
}

QWidget* Router::topPage() const {
    return m_stack.empty() ? nullptr : m_stack.back().page.data();
}

QStringList Router::pageNames() const {
    QStringList names;
    for (const Entry& e : m_stack)
        names << e.state.name;
    return names;
}

} // namespace brevalo
