/*
 * Builds the page that copies a group's grades to the clipboard for the esfer@ bookmarklet. Live
 * values of the terms, the group, its stage, its column definitions and each term's results call
 * refresh(), which stops at a loading, error or empty state until all it needs is there. Then
 * showGrades() computes the full grades, filters out the unticked columns and students, and
 * rebuilds the cards and the copy bar. The choices sit in the shared Held state, so a tick or a
 * chip changes that state and refreshes instead of editing widgets. The bookmarklet's URL loads on
 * its own and only affects its card.
 */
#include "features/reports/esfera/esfera_screen.h"

#include "base/error_log.h"
#include "base/while_alive.h"
#include "data/repositories/group_courses.h"
#include "features/reports/esfera/esfera_columns_screen.h"
#include "features/reports/esfera/esfera_screen_state.h"
#include "l10n/app_localizations.h"
#include "ui/error_reporting.h"
#include "ui/feedback.h"
#include "ui/router.h"
#include "ui/style.h"
#include "ui/widgets/card.h"
#include "ui/widgets/empty_state.h"
#include "ui/widgets/screen_parts.h"

#include <QClipboard>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace brevalo {

namespace {

// The replaceable source of the bookmarklet URL, shared by the pages. While it holds no function,
// loadBookmarklet() uses loadEsferaBookmarkletUrl().
std::function<QFuture<QString>()>& bookmarkletLoader() {
    static std::function<QFuture<QString>()> loader;
    return loader;
}

// Two absent lists are equal; lists are equal column by column.
bool sameColumns(const std::optional<QList<EsferaColumnDef>>& a,
                 const std::optional<QList<EsferaColumnDef>>& b) {
    // An absent list and an empty one differ, so going from no custom columns to an empty list
    // counts as a change.
    return a == b;
}

// The terms of the same course as the page's term, by start day, then by sort order. The order
// matters beyond the chips: the first loaded term is the fallback choice and the one whose
// students and competencies are looked at.
QList<Term> courseTermsOf(const QList<Term>& all, const Term& pageTerm) {
    QList<Term> terms = termsOfCourse(all, courseOfTerm(pageTerm));
    std::stable_sort(terms.begin(), terms.end(), [](const Term& a, const Term& b) {
        if (a.startDay != b.startDay)
            return a.startDay < b.startDay;
        return a.sortOrder < b.sortOrder;
    });
    return terms;
}

// The inner lambda is a coroutine, so it gets the text as a parameter, which is copied into the
// coroutine's frame. A capture would live in the temporary lambda object and be gone if the
// coroutine were resumed later.
AsyncAction clipboardWrite(const QString& text) {
    return [text]() {
        return [](QString copied) -> QCoro::Task<void> {
            QGuiApplication::clipboard()->setText(copied);
            co_return;
        }(text);
    };
}

// Puts the cards in a scrolling column. They arrive without a parent and get the column as theirs
// here; the stretch at the end keeps them at the top when they don't fill the height.
QWidget* spaced(const QList<QWidget*>& cards, const QString& objectName, int maxWidth, QWidget* parent) {
    ScrollColumn list = scrollColumn(
        {.maxWidth = maxWidth, .margins = QMargins(16, 16, 16, 24), .spacing = 12}, parent, objectName);
    for (QWidget* card : cards) {
        card->setParent(list.column);
        list.layout->addWidget(card);
    }
    list.layout->addStretch(1);
    return list.scroll;
}

} // namespace

// Affects pages built afterwards: each page asks the loader once, from its constructor.
void setEsferaBookmarkletLoader(std::function<QFuture<QString>()> loader) {
    bookmarkletLoader() = std::move(loader);
}

// The page starts on the grades of the term it was opened with.
EsferaScreen::EsferaScreen(AppScope& scope, qint64 groupId, Term term, QWidget* parent)
    : PageScaffold(QString(), false, parent), m_held(std::make_unique<Held>()), m_scope(scope),
      m_groupId(groupId), m_term(std::move(term)) {
    setObjectName(QStringLiteral("esfera-screen"));
    m_held->choice = m_term.id;
    m_held->title = new EsferaTitle(QStringLiteral("Passa a esfer@"), this);
    appBar()->setTitleWidget(m_held->title);
    m_held->body = new AsyncValueView(this);
    m_held->body->setObjectName(QStringLiteral("esfera-body"));
    m_held->body->setOnRetryAfresh(
        [this] {
            // Every course term's results are computed afresh.
            m_held->retrying = true;
            // While retrying is set, refresh() stops at the loading state before it watches any
            // results. So the old handles are dropped here, and new ones are made only when the
            // second callback clears the flag and refreshes.
            m_held->results.clear();
        },
        [this] {
            m_held->retrying = false;
            refresh();
        });
    bodyLayout()->addWidget(m_held->body, 1);

    m_held->copyBar = new QWidget(this);
    m_held->copyBar->setObjectName(QStringLiteral("esfera-copy-bar"));
    auto* bar = new QVBoxLayout(m_held->copyBar);
    bar->setContentsMargins(16, 8, 16, 16);
    bar->setSpacing(8);
    m_held->copyMessage = esferaMutedText(QString(), m_held->copyBar, QStringLiteral("esfera-copy-message"));
    bar->addWidget(m_held->copyMessage);
    m_held->copyButton =
        pushButton(QStringLiteral("Copia les notes"), {.symbol = QStringLiteral("content_copy")},
                   m_held->copyBar, QStringLiteral("esfera-copy"));
    bar->addWidget(m_held->copyButton);
    connect(m_held->copyButton, &QPushButton::clicked, this, [this] { runDetached(copy()); });
    m_held->copyBar->hide();
    bodyLayout()->addWidget(m_held->copyBar);

    // Must come before loadBookmarklet(), which may end in refresh(), and that reads the group
    // handle set here. The body and the copy bar have to exist by then too.
    follow();
    runDetached(loadBookmarklet());
    // Rich texts take their colours when built: a theme switch builds the page again.
    followTheme(this, [](QWidget* w) { static_cast<EsferaScreen*>(w)->refresh(); });
}

// Defined here because the header only declares Held, and the unique_ptr needs the complete type
// to delete it.
EsferaScreen::~EsferaScreen() = default;

// Gathers changes: the first one queues a refresh for the next turn of the event loop and later
// ones find the flag set. If terms, group and stage change together, the page is rebuilt once, not
// three times. The timer has the page as its context, so it does not fire after the page is
// destroyed.
void EsferaScreen::follow() {
    auto later = [this] {
        if (m_held->refreshQueued)
            return;
        m_held->refreshQueued = true;
        QTimer::singleShot(0, this, [this] {
            m_held->refreshQueued = false;
            refresh();
        });
    };
    connect(&m_scope.terms(), &LiveBase::changed, this, later);
    m_held->group = m_scope.watch<GroupValue>(m_groupId);
    connect(m_held->group.get(), &LiveBase::changed, this, later);
    m_held->stage = m_scope.watch<GroupCurriculumStageValue>(m_groupId);
    connect(m_held->stage.get(), &LiveBase::changed, this, later);
}

// Loads the URL once per page. The page may be closed during the wait, so self is checked after it
// and before any member is touched.
QCoro::Task<void> EsferaScreen::loadBookmarklet() {
    QPointer<EsferaScreen> self(this);
    ErrorLog* log = &m_scope.errorLog();
    QPointer<AppScope> scope(&m_scope);
    QFuture<QString> loading = bookmarkletLoader() ? bookmarkletLoader()() : loadEsferaBookmarkletUrl();
    try {
        // Awaited on behalf of the scope: a failure is recorded even after the page has closed.
        auto waiting = whileAlive(scope.data(), loading);
        const std::optional<QString> url = co_await waiting;
        if (!url || !self)
            co_return;
        m_held->bookmarkletUrl = *url;
    } catch (...) {
        // Comes before the check of self, so that a closed page does not hide the failure. The log
        // belongs to the scope, hence the check that the scope still exists.
        if (scope)
            log->record(FailureRef(std::current_exception()), std::nullopt,
                        QStringLiteral("marcador d'esfer@"));
        if (!self)
            co_return;
        m_held->bookmarkletFailed = true;
    }
    // Reached on success and on failure: the card has to be built again to enable its button or to
    // show the error.
    refresh();
}

// The choice in effect, which can differ from the one asked for: showGrades() replaces the id of a
// term that isn't loaded with the first loaded term.
qint64 EsferaScreen::choice() const {
    return m_held->effective;
}

// The id is stored unchecked; showGrades() settles what it stands for.
void EsferaScreen::choose(qint64 termIdOrCourse) {
    m_held->choice = termIdOrCourse;
    refresh();
}

// Only unticked columns are remembered, so a column that appears later starts ticked.
void EsferaScreen::setColumnShown(const EsferaColumn& column, bool shown) {
    if (shown)
        m_held->hiddenColumns.remove(column);
    else
        m_held->hiddenColumns.insert(column);
    refresh();
}

// Kept by student id and not by row, so an unticked student stays unticked when another term is
// chosen.
void EsferaScreen::setStudentShown(qint64 studentId, bool shown) {
    if (shown)
        m_held->hiddenStudents.remove(studentId);
    else
        m_held->hiddenStudents.insert(studentId);
    refresh();
}

std::optional<EsferaGrades> EsferaScreen::shownGrades() const {
    return m_held->shown;
}

bool EsferaScreen::bookmarkletReady() const {
    return m_held->bookmarkletUrl.has_value();
}

bool EsferaScreen::bookmarkletFailed() const {
    return m_held->bookmarkletFailed;
}

// Rebuilds only when the width crosses the two-pane limit, not on each step of a drag.
// showGrades() stores the new layout in wide, which stops further rebuilds until the limit is
// crossed again.
void EsferaScreen::resizeEvent(QResizeEvent* event) {
    PageScaffold::resizeEvent(event);
    if (m_held->shown && (width() >= kEsferaTwoPanesWidth) != m_held->wide)
        refresh();
}

// Goes through what the page needs in order: terms and group, column definitions, then the results
// of each course term. The first thing lacking decides what is shown and ends the pass; the next
// change starts again from the top. Handles already held are reused, so a repeated pass costs no
// new watches.
void EsferaScreen::refresh() {
    Held& h = *m_held;
    const auto loading = [&h] {
        h.shown.reset();
        h.copyBar->hide();
        h.body->showLoading();
    };
    // Clearing shown makes copy() do nothing while there are no grades on the page.
    const auto empty = [&h](const QString& symbol, const QString& title, const QString& objectName) {
        h.shown.reset();
        h.copyBar->hide();
        auto* state = new EmptyState(symbol, title);
        state->setObjectName(objectName);
        h.body->showData(state);
    };
    const Live<QList<Term>>& terms = m_scope.terms();
    // Two checks, as the value can have arrived and still hold no group; then no name is shown.
    h.title->setGroupName(h.group->hasValue() && *h.group->value() ? std::optional((*h.group->value())->name)
                                                                   : std::nullopt);
    if (!terms.hasValue() || !h.group->hasValue())
        return loading();
    h.groupRow = *h.group->value();
    if (h.groupRow) {
        const QString key = esferaGroupKey(*h.groupRow);
        if (!h.columnDefs || key != h.columnsKey) {
            // The old watch is cut off before it is replaced, so that changes under the former key
            // no longer refresh this page.
            if (h.columnDefs)
                disconnect(h.columnDefs.get(), nullptr, this, nullptr);
            h.columnsKey = key;
            h.columnDefs = m_scope.watch<EsferaColumnsValue>(key);
            connect(h.columnDefs.get(), &LiveBase::changed, this, &EsferaScreen::refresh);
        }
        if (!h.columnDefs->hasValue()) {
            if (h.columnDefs->hasError())
                return h.body->showError(h.columnDefs->error());
            return loading();
        }
        h.customColumns = *h.columnDefs->value();
    } else {
        h.customColumns.reset();
    }
    // Only entries with an index, the custom columns, are forgotten, as the same index may now
    // mean another column. Unticked competencies and the subject column stay unticked.
    if (!sameColumns(h.customColumns, h.rememberedColumns)) {
        // Custom columns were saved anew or reset: their old choices no longer apply.
        for (auto it = h.hiddenColumns.begin(); it != h.hiddenColumns.end();)
            it = it->index ? h.hiddenColumns.erase(it) : std::next(it);
        h.rememberedColumns = h.customColumns;
    }

    const QList<Term> courseTerms = courseTermsOf(*terms.value(), m_term);
    if (courseTerms.isEmpty())
        return empty(QStringLiteral("event_busy"), QStringLiteral("No hi ha cap trimestre"),
                     QStringLiteral("esfera-no-terms"));
    if (h.retrying)
        return loading();
    QMap<qint64, AppScope::Handle<GroupTermResultsValue>> results;
    // A handle is connected only when it is new; connecting a reused one again would refresh twice
    // per change. Terms no longer in the course are not carried over to the new map.
    for (const Term& t : courseTerms) {
        AppScope::Handle<GroupTermResultsValue> handle = h.results.value(t.id);
        if (!handle) {
            handle = m_scope.watch<GroupTermResultsValue>({m_groupId, t.id});
            connect(handle.get(), &LiveBase::changed, this, &EsferaScreen::refresh);
        }
        results.insert(t.id, handle);
    }
    h.results = results;
    // Errors are looked for in all terms before waiting for any, so a failed term shows at once
    // even if another is still loading.
    for (const Term& t : courseTerms)
        if (h.results[t.id]->hasError())
            return h.body->showError(h.results[t.id]->error());
    for (const Term& t : courseTerms)
        if (!h.results[t.id]->hasValue())
            return loading();
    // Terms whose result is empty are skipped; if none is left, the group is taken as not found.
    h.loaded.clear();
    for (const Term& t : courseTerms)
        if (const auto& value = *h.results[t.id]->value())
            h.loaded << *value;
    if (h.loaded.isEmpty())
        return empty(QStringLiteral("group_off"), QStringLiteral("No s'ha trobat el grup"),
                     QStringLiteral("esfera-no-group"));
    if (h.loaded.first().students.isEmpty())
        return empty(QStringLiteral("people"), QStringLiteral("Aquest grup encara no té alumnes"),
                     QStringLiteral("esfera-no-students"));
    showGrades();
}

// Settles the choice, computes the grades and replaces the whole content. With terms 4, 5 and 6
// loaded, choice 5 gives term 5, choice 9 falls back to term 4, and 0 gives the whole course. The
// stored choice is left as it was, so a term that comes back is picked again.
void EsferaScreen::showGrades() {
    Held& h = *m_held;
    const GroupTermResults* chosen = nullptr;
    for (const GroupTermResults& r : h.loaded)
        if (r.term.id == h.choice)
            chosen = &r;
    if (h.choice != 0 && !chosen)
        chosen = &h.loaded.first();
    h.effective = chosen ? chosen->term.id : 0;
    // Two versions are kept: grades has every column and student, for the cards to list, and shown
    // only the ticked ones, for copying.
    h.grades =
        chosen ? esferaTermGrades(*chosen, h.customColumns) : esferaCourseGrades(h.loaded, h.customColumns);
    h.shown = h.grades->without(h.hiddenColumns, h.hiddenStudents);
    h.primary = h.stage->hasValue() && *h.stage->value() == CurriculumStage::primary;

    KeptPlace place;
    // Must be read from the old view before showData() replaces it; restore() below looks in the
    // new one.
    place.take(h.body->dataView());
    h.wide = width() >= kEsferaTwoPanesWidth;
    QList<QWidget*> groupA;
    groupA << textLabel(
                  QStringLiteral("Copia les notes del grup per posar-les a esfer@ amb el marcador «Brevalo → "
                                 "esfer@» del navegador. Brevalo no entra a esfer@: només copia les notes."),
                  {}, nullptr, QStringLiteral("esfera-intro"))
           << gradeChoiceCard(nullptr);
    if (h.grades->numbers)
        groupA << esferaNumbersNotice();
    groupA << columnsCard(nullptr);
    const QList<QWidget*> groupB{esferaNamesNotice(), studentsCard(nullptr)};
    QWidget* steps = esferaStepsCard();
    const QList<QWidget*> groupC{bookmarkletCard(nullptr), steps};

    QWidget* view = nullptr;
    // Wide: choices, columns and instructions on the left, students on the right. Narrow: one
    // column, with the students between the columns card and the instructions.
    if (h.wide) {
        view = new QWidget();
        auto* row = new QHBoxLayout(view);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(0);
        QWidget* left = spaced(groupA + groupC, QStringLiteral("esfera-left"), 420, view);
        left->setFixedWidth(420);
        row->addWidget(left, 0);
        auto* divider = new QFrame(view);
        divider->setFrameShape(QFrame::VLine);
        divider->setFixedWidth(1);
        // A plain frame line is drawn in the WindowText colour, so the palette is set again on
        // each theme change.
        followTheme(divider, [](QWidget* w) {
            QPalette p = w->palette();
            p.setColor(QPalette::WindowText, currentTheme().scheme.outlineVariant);
            w->setPalette(p);
        });
        row->addWidget(divider);
        row->addWidget(spaced(groupB, QStringLiteral("esfera-right"), 880, view), 1);
    } else {
        view = spaced(groupA + groupB + groupC, QStringLiteral("esfera-list"), 720, nullptr);
    }
    view->setObjectName(view->objectName().isEmpty() ? QStringLiteral("esfera-panes") : view->objectName());
    h.body->showData(view);
    fillCopyBar();
    place.restore(view);
}

// Finds the first reason why nothing can be copied: no columns, no students, or no grade among
// those ticked. The button is enabled exactly when there is no reason to show. Needs shown to be
// set.
void EsferaScreen::fillCopyBar() {
    Held& h = *m_held;
    QString message;
    if (h.shown->columns.isEmpty())
        message = QStringLiteral("Marca alguna columna per copiar.");
    else if (h.shown->rows.isEmpty())
        message = QStringLiteral("Marca algun alumne per copiar.");
    else if (!h.shown->hasAnyLevel())
        message = QStringLiteral("Encara no hi ha cap nota per copiar.");
    h.copyMessage->setText(message);
    h.copyMessage->setVisible(!message.isEmpty());
    h.copyButton->setEnabled(message.isEmpty());
    h.copyBar->show();
}

// Text, row count and messenger are taken before the wait, and no member is used after it, since
// the page may be closed by then.
QCoro::Task<void> EsferaScreen::copy() {
    if (!m_held->shown || !m_held->copyButton->isEnabled())
        co_return;
    const QString text = esferaText(*m_held->shown);
    const int count = int(m_held->shown->rows.size());
    QPointer<SnackMessenger> messenger = messengerOf(this);
    const AppLocalizations& l10n = catalan();
    auto writing = tryOn(messenger, l10n, clipboardWrite(text));
    const bool done = co_await writing;
    if (done && messenger)
        showSnackOn(messenger, l10n.esferaCopied(count));
}

QCoro::Task<void> EsferaScreen::copyBookmarklet() {
    if (!m_held->bookmarkletUrl)
        co_return;
    // Copied for the same reason as in copy(): the wait may outlast the page.
    const QString url = *m_held->bookmarkletUrl;
    QPointer<SnackMessenger> messenger = messengerOf(this);
    auto writing = tryOn(messenger, catalan(), clipboardWrite(url));
    const bool done = co_await writing;
    if (done && messenger)
        showSnackOn(messenger,
                    QStringLiteral("S'ha copiat el marcador. Ara enganxa'l a l'adreça (URL) d'una adreça "
                                   "d'interès o d'un preferit nou."));
}

// Nothing is done after the editor closes: saved columns come back through the page's watch on the
// column definitions, which refreshes it.
QCoro::Task<void> EsferaScreen::editColumns() {
    Held& h = *m_held;
    if (!h.groupRow || h.loaded.isEmpty())
        co_return;
    auto editing = openEsferaColumnsEditor(this, m_scope, h.loaded.first().competencies, h.customColumns,
                                           *h.groupRow, h.primary);
    co_await editing;
}

// Without a router around the context it ends at once and builds no page.
QCoro::Task<void> openEsferaScreen(QWidget* context, AppScope& scope, qint64 groupId, Term term) {
    Router* router = Router::of(context);
    if (!router)
        co_return;
    auto pushing = router->pushPage(new EsferaScreen(scope, groupId, std::move(term)));
    co_await pushing;
}

} // namespace brevalo
