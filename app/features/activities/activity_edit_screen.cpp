/*
 * Hosts the activity form as a page and decides which term it works on. With an activity id it
 * reads that activity once in loadEdit() and opens the form on the activity's own term; without
 * one it watches the group's current term, and showNew() runs on every change of it. Both ways end
 * in showForm(), which replaces the form and the title together. The back guard asks the form
 * before the page is left, and leave() takes the form's closing message to the router.
 */
#include "features/activities/activity_form.h"

#include "base/while_alive.h"
#include "features/formula/formula_views.h"
#include "l10n/app_localizations.h"
#include "l10n/friendly_error.h"
#include "state/shared_values.h"
#include "ui/error_reporting.h"
#include "ui/feedback.h"
#include "ui/router.h"
#include "ui/routes.h"
#include "ui/widgets/empty_state.h"

#include <QStackedWidget>
#include <QVBoxLayout>

namespace brevalo {

struct ActivityEditScreen::Held {
    AppScope::Handle<GroupTermValue> term;
    QStackedWidget* stack = nullptr;
    // Placeholder shown instead of the form: the spinner or an empty state. Being a QPointer, it
    // turns null by itself once the widget is destroyed.
    QPointer<QWidget> state;
    FormulaAppBarTitle* title = nullptr;
};

ActivityEditScreen::ActivityEditScreen(AppScope& scope, qint64 groupId, std::optional<qint64> activityId,
                                       std::optional<qint64> categoryId, QWidget* parent)
    : PageScaffold(QString(), false, parent), m_held(std::make_unique<Held>()), m_scope(scope),
      m_groupId(groupId), m_activityId(activityId), m_categoryId(categoryId) {
    setObjectName(QStringLiteral("activity-edit-screen"));
    m_held->stack = new QStackedWidget(this);
    setBody(m_held->stack);
    m_held->title = new FormulaAppBarTitle(
        scope, activityId ? QStringLiteral("Edita l'activitat") : QStringLiteral("Activitat nova"), groupId,
        std::nullopt, this);
    appBar()->setTitleWidget(m_held->title);

    QPointer<ActivityEditScreen> self(this);
    Router::setBackGuard(this, [self]() -> QCoro::Task<bool> {
        // The page pointer goes in as a parameter, so the coroutine's own frame holds it; a
        // capture would live in the lambda object, which can be gone when the coroutine resumes.
        return [](QPointer<ActivityEditScreen> page) -> QCoro::Task<bool> {
            // Leaving needs no question when there is no form, nothing was changed, or a write is
            // already under way.
            if (!page || !page->m_form || !page->m_form->isDirty() || page->m_form->isBusy())
                co_return true;
            QPointer<ActivityForm> form = page->m_form;
            const bool leave = co_await form->confirmDiscard();
            co_return leave;
        }(self);
    });

    if (activityId) {
        runDetached(loadEdit());
    } else {
        m_held->term = scope.watch<GroupTermValue>(groupId);
        connect(m_held->term.get(), &LiveBase::changed, this, &ActivityEditScreen::showNew);
        showNew();
    }
}

ActivityEditScreen::~ActivityEditScreen() = default;

void ActivityEditScreen::showNew() {
    const auto& term = *m_held->term;
    const std::optional<Term> shown = term.valueOr(std::nullopt);
    if (shown) {
        // The watched term also reports changes that keep its id. Replacing the form then would
        // throw away what the user has typed, so only a different id builds a new one.
        if (m_formTermId != shown->id)
            showForm(shown->id, std::nullopt);
        return;
    }
    // Without a term the remembered id is dropped, so that even the same term coming back builds a
    // form again.
    m_formTermId.reset();
    QWidget* state = term.hasValue()
                         ? static_cast<QWidget*>(new EmptyState(QStringLiteral("calendar_today"),
                                                                QStringLiteral("No hi ha cap trimestre")))
                         : static_cast<QWidget*>(new Spinner());
    if (m_held->state)
        m_held->state->deleteLater();
    m_held->state = state;
    m_held->stack->addWidget(state);
    m_held->stack->setCurrentWidget(state);
}

QCoro::Task<void> ActivityEditScreen::loadEdit() {
    auto* spinner = new Spinner();
    m_held->stack->addWidget(spinner);
    m_held->state = spinner;
    const qint64 id = *m_activityId;
    auto reading =
        whileAlive(this, m_scope.database().run([id](Db& db) { return readActivityInitial(db, id); }));
    // Two levels: an empty outer optional means there is no longer a page to fill, an empty inner
    // one that the activity was not found.
    std::optional<std::optional<ActivityInitial>> initial;
    QWidget* state = nullptr;
    try {
        initial = co_await reading;
        if (!initial)
            co_return;
        if (!*initial)
            state = new EmptyState(QStringLiteral("search"), QStringLiteral("No s'ha trobat l'activitat"));
    } catch (...) {
        // The error text has to be built inside the catch block, since std::current_exception() is
        // null outside it.
        const AppLocalizations& l10n = AppLocalizations::of();
        state =
            new EmptyState(QStringLiteral("error"), QStringLiteral("Alguna cosa no ha anat bé"),
                           l10n.commonErrorDetail(friendlyError(FailureRef(std::current_exception()), l10n)));
    }
    if (state) {
        m_held->stack->addWidget(state);
        m_held->stack->setCurrentWidget(state);
        co_return;
    }
    showForm((*initial)->category.termId, **initial);
}

void ActivityEditScreen::showForm(qint64 termId, std::optional<ActivityInitial> initial) {
    m_formTermId = termId;
    if (m_form) {
        m_form->hide();
        m_form->deleteLater();
    }
    m_form = new ActivityForm(m_scope, m_groupId, termId, std::move(initial), m_categoryId);
    m_form->setObjectName(m_activityId ? QStringLiteral("activity-form") : QStringLiteral("activity-form"));
    connect(m_form, &ActivityForm::leave, this, &ActivityEditScreen::leave);
    m_held->stack->addWidget(m_form);
    m_held->stack->setCurrentWidget(m_form);
    QString termName;
    // While the terms are not loaded, or the id is not among them, the name stays empty and the
    // title gets no term.
    for (const Term& t : m_scope.terms().valueOr({}))
        if (t.id == termId)
            termName = t.name;
    if (m_held->title) {
        m_held->title->hide();
        m_held->title->deleteLater();
    }
    auto* title = new FormulaAppBarTitle(
        m_scope, m_activityId ? QStringLiteral("Edita l'activitat") : QStringLiteral("Activitat nova"),
        m_groupId, termName.isEmpty() ? std::nullopt : std::optional(termName), this);
    m_held->title = title;
    appBar()->setTitleWidget(title);
}

void ActivityEditScreen::leave(const QString& message, bool subjectDeleted, const QString& fallback) {
    Router* router = Router::of(this);
    // With no page beneath, for example when the form was opened directly, the message is shown
    // here and the router goes to the fallback, or to the group's grades if it is empty. Otherwise
    // the message travels back as the result of the pop.
    if (router && !router->canPop()) {
        showSnack(this, message);
        router->go(fallback.isEmpty() ? location::group(m_groupId, GroupTab::grades) : fallback);
        return;
    }
    if (router)
        router->pop(QVariant::fromValue(PopSnack{message, std::nullopt, subjectDeleted}));
}

} // namespace brevalo
