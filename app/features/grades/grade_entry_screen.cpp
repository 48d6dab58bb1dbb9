/*
 * Shows one activity with a row per student for entering marks, and follows the stored data while
 * it is open. The activity is watched first; once it exists, buildPage watches the results of its
 * category's term, and refreshResults turns those into a message or into rows. Edits go the other
 * way, through coroutines that write by m_actions or in a transaction; they leave the rows' data
 * alone, which is set again when the watched results change. Since the page can go during any
 * wait, the coroutines take what they need beforehand and check before touching the page again.
 */
#include "features/grades/grade_entry_screen.h"

#include "base/format.h"
#include "base/text.h"
#include "base/while_alive.h"
#include "data/repositories/gradebook_repository.h"
#include "domain/day_format.h"
#include "features/competencies/personal_competencies.h"
#include "features/grades/grade_dialogs.h"
#include "l10n/app_localizations.h"
#include "l10n/friendly_error.h"
#include "ui/desktop_conventions.h"
#include "ui/error_reporting.h"
#include "ui/router.h"
#include "ui/routes.h"
#include "ui/theme.h"
#include "ui/widgets/card.h"
#include "ui/widgets/empty_state.h"
#include "ui/widgets/group_views.h"
#include "ui/widgets/screen_parts.h"
#include "ui/widgets/snack_bar.h"
#include "ui/widgets/symbols.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace brevalo {

namespace {

const QString kAllMarked = QStringLiteral("Tots els alumnes ja tenen nota");

// The parameters are taken by value so that they live in the coroutine's frame: the row or snack
// bar that started the save may be gone before it ends.
QCoro::Task<void> applyGrade(GradeActions actions, qint64 activityId, GradeInput input, qint64 studentId) {
    auto work = actions.apply(activityId, input, studentId);
    co_await work;
}

QCoro::Task<void> restoreOne(GradeActions actions, qint64 activityId, std::optional<Grade> previous,
                             qint64 studentId) {
    auto work = actions.restore(activityId, previous, studentId);
    co_await work;
}

QCoro::Task<void> restoreMany(GradeActions actions, qint64 activityId, QList<FilledGrade> entries) {
    auto work = actions.restoreAll(activityId, entries);
    co_await work;
}

// A stored grade does not by itself mean that there is a mark, so both a missing grade and one
// that is not marked count as blank.
bool blank(const std::optional<Grade>& grade) {
    return !grade || !gradeMarkOf(grade)->marked();
}

} // namespace

GradeEntryScreen::GradeEntryScreen(AppScope& scope, qint64 groupId, qint64 activityId, QWidget* parent)
    : PageScaffold(QString(), true, parent), m_scope(scope), m_groupId(groupId), m_activityId(activityId),
      m_actions(gradeActions(scope)) {
    setObjectName(QStringLiteral("grade-entry-screen"));
    m_activity = scope.watch<ActivityWithCategoryValue>(activityId);
    connect(m_activity.get(), &LiveBase::changed, this, &GradeEntryScreen::refreshActivity);
    // A page covered when its activity went checks again each time it may be on top once more.
    if (Router* router = Router::of(this))
        connect(router, &Router::locationChanged, this, [this] {
            if (m_shown && m_activityState == u"gone")
                scheduleClose();
        });
    // Draws the first state now, as the value may already be loaded and would then send no signal.
    refreshActivity();
}

GradeEntryScreen::~GradeEntryScreen() {
    // Rows save what was typed as they go; they go before the rest of the page.
    for (const auto& row : std::as_const(m_rows))
        delete row.data();
}

// Null while no results are watched, while they load, and when the answer is that there is no
// group. The pointer reaches into the live value, so it must not be used after a co_await: the
// next update may replace what it points to. Copy what is needed first.
const GroupTermResults* GradeEntryScreen::results() const {
    if (!m_results || !m_results->hasValue() || !m_results->value()->has_value())
        return nullptr;
    return &**m_results->value();
}

// Answers a copy, which unlike results() stays usable across a wait.
std::optional<Student> GradeEntryScreen::studentOf(qint64 id) const {
    if (const GroupTermResults* r = results())
        for (const Student& s : r->students)
            if (s.id == id)
                return s;
    return std::nullopt;
}

// Null both for an unknown student and for a row of the other kind, so callers can use it to ask
// which kind of row is there.
NumericGradeRow* GradeEntryScreen::numericRow(qint64 studentId) const {
    return qobject_cast<NumericGradeRow*>(m_rows.value(studentId).data());
}

RubricGradeRow* GradeEntryScreen::rubricRow(qint64 studentId) const {
    return qobject_cast<RubricGradeRow*>(m_rows.value(studentId).data());
}

QString GradeEntryScreen::subtitle() const {
    return m_subtitle && m_activityState == u"present" ? m_subtitle->fullText() : QString();
}

// True only while no other page covers this one and the page is inside a router.
bool GradeEntryScreen::isCurrentRoute() const {
    const Router* router = Router::of(this);
    return router != nullptr && router->topPage() == this;
}

void GradeEntryScreen::snack(const QString& text, std::optional<SnackAction> action) {
    showSnackOn(messenger(), text, std::move(action));
}

// The old body is hidden at once but deleted later, because the change may have been started by a
// control inside it, such as the retry of the error view.
void GradeEntryScreen::replaceBody(QWidget* widget) {
    if (m_shownBody) {
        m_shownBody->hide();
        m_shownBody->deleteLater();
    }
    m_shownBody = widget;
    setBody(widget);
}

// Rows are deleted here directly and not left to the body's delayed deletion, so that what was
// typed in them is saved before the new body shows. Everything that points into the old body is
// cleared with them. Callers that build a list must set m_rowOrder and the layout pointers after
// this call, never before.
void GradeEntryScreen::showBody(const QString& state, QWidget* widget) {
    m_bodyState = state;
    for (const auto& row : std::as_const(m_rows))
        delete row.data();
    m_rows.clear();
    m_rowOrder.clear();
    m_stats = nullptr;
    m_rowsLayout = nullptr;
    // Holds whichever body is shown, not just a list, which is why focusNext casts it before
    // scrolling.
    m_list = widget;
    replaceBody(widget);
}

// Sorts the activity into error, loading, gone or present. An error counts only when there is no
// value, so a failed reload leaves the page with its last data. The value is an optional inside
// the live value: loaded but empty means that the activity does not exist.
void GradeEntryScreen::refreshActivity() {
    const auto& live = *m_activity;
    if (live.hasError() && !live.hasValue()) {
        m_activityState = QStringLiteral("error");
        showAppBarContent(false);
        replaceBody(new EmptyState(QStringLiteral("error"), QStringLiteral("Alguna cosa no ha anat bé"),
                                   catalan().commonErrorDetail(friendlyError(live.error(), catalan()))));
        return;
    }
    if (!live.hasValue()) {
        m_activityState = QStringLiteral("loading");
        showAppBarContent(false);
        replaceBody(new AsyncValueView());
        return;
    }
    if (!live.value()->has_value()) {
        m_activityState = QStringLiteral("gone");
        showAppBarContent(false);
        m_shownActivity.reset();
        // The results must be let go too, or their next change would call refreshResults for an
        // activity that is gone.
        if (m_results)
            disconnect(m_results.get(), nullptr, this, nullptr);
        m_results.reset();
        showBody(QStringLiteral("gone"),
                 new EmptyState(QStringLiteral("assignment_late"),
                                QStringLiteral("Aquesta activitat ja no existeix"),
                                QStringLiteral("Potser s'ha esborrat. Torna enrere per continuar.")));
        // The page closes itself only if it has shown the activity before. When opened on an id
        // that does not exist, it stays and shows the message.
        if (m_shown)
            scheduleClose();
        return;
    }
    m_activityState = QStringLiteral("present");
    m_shown = true;
    buildPage(**live.value());
}

// Closes the page after its activity was deleted. The pop waits for the next turn of the event
// loop, so that it does not destroy the page inside the signal that led here, and m_closeScheduled
// keeps several changes in one turn from popping more than once.
void GradeEntryScreen::scheduleClose() {
    // Only the page on top closes itself; a covered one waits for its turn (locationChanged).
    if (m_closeScheduled || !isCurrentRoute())
        return;
    m_closeScheduled = true;
    QTimer::singleShot(0, this, [this] {
        m_closeScheduled = false;
        // Covered again meanwhile, or the activity is back: the next change decides.
        if (!isCurrentRoute() || m_activityState != u"gone")
            return;
        Router* router = Router::of(this);
        // A snack left by a page opened from here would be lost with this page, so it is passed on
        // as the pop's result.
        router->pop(m_pendingSnack ? QVariant::fromValue(*m_pendingSnack) : QVariant());
    });
}

void GradeEntryScreen::showAppBarContent(bool shown) {
    // The title sits in a holder of the app bar's own.
    if (m_titleWidget && m_titleWidget->parentWidget())
        m_titleWidget->parentWidget()->setVisible(shown);
    if (m_edit)
        m_edit->setVisible(shown);
    // The menu depends on the type as well, so m_shownActivity has to be up to date before this is
    // called with true; buildPage assigns it first for that reason.
    if (m_more)
        m_more->setVisible(shown && m_shownActivity &&
                           m_shownActivity->activity.type == ActivityType::numeric);
}

// Runs on every change of the activity, not just the first. The app bar widgets are created once,
// with m_titleWidget as the sign that it was done, and later runs only renew the texts, the menu's
// visibility and the watched results.
void GradeEntryScreen::buildPage(const ActivityWithCategory& data) {
    const Activity& a = data.activity;
    const bool firstBuild = m_titleWidget == nullptr;
    m_shownActivity = data;
    if (firstBuild) {
        m_titleWidget = new QWidget(this);
        auto* titles = new QVBoxLayout(m_titleWidget);
        titles->setContentsMargins(0, 0, 0, 0);
        titles->setSpacing(0);
        // Long names are cut to the room the app bar has, again at each resize, and never make
        // the window wider.
        m_title = new ElidedLabel(QString(), m_titleWidget);
        m_title->setObjectName(QStringLiteral("grade-entry-title"));
        m_title->setTextFormat(Qt::PlainText);
        m_title->setFont(currentTheme().text.appBarTitle);
        m_subtitle = new ElidedLabel(QString(), m_titleWidget);
        m_subtitle->setObjectName(QStringLiteral("grade-entry-subtitle"));
        m_subtitle->setTextFormat(Qt::PlainText);
        m_subtitle->setFont(currentTheme().text.bodySmall);
        setThemeTextColor(m_subtitle, &ColorScheme::onSurfaceVariant);
        titles->addWidget(m_title);
        titles->addWidget(m_subtitle);
        appBar()->setTitleWidget(m_titleWidget);
        m_edit = appBarAction(QStringLiteral("edit"), QStringLiteral("Edita l'activitat"),
                              QStringLiteral("grade-entry-edit"), this);
        appBar()->addAction(m_edit);
        connect(m_edit, &QToolButton::clicked, this, [this] {
            // The snack that the edit page answers with is kept as well: if this page then closes
            // because the activity was deleted, scheduleClose hands it on.
            runDetached(pushShowingSnack(this, location::activityEdit(m_groupId, m_activityId),
                                         [this](const PopSnack& s) { m_pendingSnack = s; }));
        });
        // Numeric activities only; an activity may change its type while the page is open.
        m_more = appBarAction(QStringLiteral("more_vert"), QStringLiteral("Més opcions"),
                              QStringLiteral("grade-entry-menu"), this);
        auto* menu = new QMenu(m_more);
        QAction* fill = menu->addAction(
            symbolIcon(QStringLiteral("format_color_fill"), &ColorScheme::onSurfaceVariant, 24),
            QStringLiteral("Omple els buits amb…"));
        fill->setObjectName(QStringLiteral("grade-entry-fill"));
        connect(fill, &QAction::triggered, this, [this] { runDetached(fillBlanks()); });
        m_more->setMenu(menu);
        m_more->setPopupMode(QToolButton::InstantPopup);
        appBar()->addAction(m_more);
    }
    showAppBarContent(true);
    m_title->setFullText(a.name);
    m_title->setToolTip(a.name);
    // The third part appears only when it tells something: "Rúbrica" for a rubric, the maximum for
    // a numeric activity that is not out of 10. A numeric activity out of 20 gets it; one out of
    // 10 shows just the category and the day.
    QStringList parts{data.category.name, formatDayCompact(a.day)};
    if (a.type == ActivityType::rubric)
        parts << QStringLiteral("Rúbrica");
    else if (a.maxScore != 10)
        parts << catalan().gradebookOutOfLong(formatNumber(a.maxScore));
    m_subtitle->setFullText(parts.join(QStringLiteral(" · ")));

    // The activity may have moved to a block of another term: follow its term.
    const std::pair<qint64, qint64> key{m_groupId, data.category.termId};
    // Disconnecting first keeps the old results from calling back when the term has changed, and
    // keeps refreshResults from being connected twice when it has not.
    if (m_results)
        disconnect(m_results.get(), nullptr, this, nullptr);
    m_results = m_scope.watch<GroupTermResultsValue>(key);
    connect(m_results.get(), &LiveBase::changed, this, &GradeEntryScreen::refreshResults);
    // Another watcher may have loaded these results already, so they are read at once.
    refreshResults();
}

// Picks the body from the results, in this order: error without a value, loading, no group, no
// students, rows. The plain states compare m_bodyState first, so that repeated signals do not
// rebuild the same message; the error view is made anew each time, as it carries the error itself.
void GradeEntryScreen::refreshResults() {
    if (!m_results || !m_shownActivity)
        return;
    const auto& live = *m_results;
    if (live.hasError() && !live.hasValue()) {
        auto* view = new AsyncValueView();
        // One callback drops the page's hold on the failed results, the other goes through
        // buildPage, which watches them again and connects the signal.
        view->setOnRetryAfresh([this] { m_results.reset(); },
                               [this] {
                                   if (m_shownActivity)
                                       buildPage(*m_shownActivity);
                               });
        view->showError(live.error());
        showBody(QStringLiteral("error"), view);
        return;
    }
    if (!live.hasValue()) {
        if (m_bodyState != u"loading")
            showBody(QStringLiteral("loading"), new AsyncValueView());
        return;
    }
    if (!live.value()->has_value()) {
        if (m_bodyState != u"notFound")
            showBody(QStringLiteral("notFound"),
                     new EmptyState(QStringLiteral("group_off"), QStringLiteral("No s'ha trobat el grup")));
        return;
    }
    const GroupTermResults& r = **live.value();
    if (r.students.isEmpty()) {
        if (m_bodyState != u"noStudents")
            showBody(
                QStringLiteral("noStudents"),
                new EmptyState(QStringLiteral("group"), QStringLiteral("Encara no hi ha alumnes"),
                               QStringLiteral("Afegeix els alumnes del grup per començar a posar notes.")));
        return;
    }
    updateRows(r);
}

// Gives a row its mark of the student's own competencies for this activity, or nothing for a
// student without a support plan. The names follow the order of the student's list, and a
// competency with a blank description shows its code.
std::optional<PiMark> GradeEntryScreen::piMark(const GroupTermResults& r, const Student& student) {
    if (!student.supportPlan)
        return std::nullopt;
    const StudentTermData* data = r.byStudent.find(student.id);
    const QSet<qint64> chosen = data ? data->personalMarks.value(m_activityId) : QSet<qint64>();
    PiMark mark;
    if (data)
        for (const Competency& c : data->personalCompetencies)
            if (chosen.contains(c.id))
                mark.names << (c.description.trimmed().isEmpty() ? c.code : c.description.trimmed());
    const qint64 id = student.id;
    mark.choose = [this, id] { runDetached(choosePi(id)); };
    // Whether something is chosen is fixed when the mark is made, and each refresh makes a new
    // one. With nothing chosen the toggle opens the dialog; with two chosen it saves an empty set
    // and so clears both.
    mark.toggle = [this, id, empty = chosen.isEmpty()] {
        if (empty)
            runDetached(choosePi(id));
        else
            runDetached(savePi(id, {}));
    };
    return mark;
}

// Works in two stages: the rows are built again only when their make-up changes, and then the
// statistics and every row get the new data. A saved mark passes only through the second stage, so
// the widgets and the focus stay where they are.
void GradeEntryScreen::updateRows(const GroupTermResults& r) {
    const Activity& a = m_shownActivity->activity;
    const bool numeric = a.type == ActivityType::numeric;
    QList<qint64> order;
    for (const Student& s : r.students)
        order << s.id;
    // The type decides the class of the rows and the maximum is a constructor argument of the
    // numeric ones, so a change of either needs new rows. Going from 10 to 20 rebuilds the list
    // even though the students are the same.
    const std::pair<ActivityType, double> shape{a.type, a.maxScore};
    if (m_bodyState != u"list" || order != m_rowOrder || shape != m_rowsShape) {
        ColumnLook look;
        look.maxWidth = 720;
        // The width is 0 before the page is laid out, which must not count as narrow. At 400 the
        // tight margins apply, at 420 the wide ones.
        const bool narrow = width() > 0 && width() < 420;
        look.margins = narrow ? QMargins(12, 4, 4, 32) : QMargins(16, 4, 8, 32);
        ScrollColumn page = scrollColumn(look, nullptr, QStringLiteral("grade-entry-list"));
        showBody(QStringLiteral("list"), page.scroll);
        // Set after showBody, which clears both the row order and the layout pointer.
        m_rowOrder = order;
        m_rowsShape = shape;
        m_rowsLayout = page.layout;
        m_stats = new GradeEntryStats(page.column);
        m_rowsLayout->addWidget(m_stats);
        m_rowsLayout->addSpacing(8);
        // The rows are one Tab stop: Up and Down move between students, the menu key opens the
        // "⋮" of the row with the focus.
        auto* rowsBox = new QWidget(page.column);
        rowsBox->setObjectName(QStringLiteral("grade-entry-rows"));
        QVBoxLayout* rowsColumn = arrowColumn(rowsBox);
        m_rowsLayout->addWidget(rowsBox);
        for (int i = 0; i < r.students.size(); ++i) {
            const Student& s = r.students[i];
            if (i > 0) {
                auto* divider = new QWidget(rowsBox);
                divider->setFixedHeight(1);
                divider->setAutoFillBackground(true);
                setThemeBackground(divider, &ColorScheme::outlineVariant);
                rowsColumn->addWidget(divider);
            }
            const qint64 id = s.id;
            auto menu = [this, id](GradeRowAction action) { runDetached(rowAction(id, action)); };
            QWidget* row = nullptr;
            if (numeric) {
                // Captures the ids and the actions but not the page, because a row may still save
                // while the page's destructor deletes it.
                NumericGradeRow::Commit commit = [actions = m_actions, activityId = m_activityId,
                                                  id](GradeInput input) {
                    return applyGrade(actions, activityId, input, id);
                };
                row = new NumericGradeRow(
                    s, a.maxScore, i == r.students.size() - 1, commit, [this, id] { focusNext(id); }, menu,
                    rowsBox);
            } else {
                row = new RubricGradeRow(
                    s,
                    [this, id] {
                        runDetached(
                            pushShowingSnack(this, location::rubricAssess(m_groupId, m_activityId, id),
                                             [this](const PopSnack& snack) { m_pendingSnack = snack; }));
                    },
                    menu, rowsBox);
            }
            m_rows.insert(id, row);
            rowsColumn->addWidget(row);
        }
        m_rowsLayout->addStretch(1);
        // Only the first list takes the focus; later rebuilds must not pull it away from where the
        // user is.
        if (!m_listFocused) {
            m_listFocused = true;
            focusFirstRow();
        }
    }

    // Statistics.
    int graded = 0;
    QList<std::optional<double>> scores;
    for (const Student& s : r.students) {
        const StudentTermData* data = r.byStudent.find(s.id);
        std::optional<RubricResult> rubric;
        if (data)
            if (const RubricResult* found = data->rubricResults.find(m_activityId))
                rubric = *found;
        if (hasMark(r.grade(m_activityId, s.id), rubric))
            ++graded;
        if (!data || !data->personalMarks.contains(m_activityId))
            scores << (data ? data->score(m_activityId) : std::nullopt);
    }
    const QString hint =
        numeric ? QStringLiteral(
                      "Escriu la nota, NP (no presentat) o Ex (exempt) i prem Retorn per passar a l'alumne "
                      "següent. Al menú ⋮ de cada alumne hi ha més opcions, com ara afegir-hi un comentari.")
                : QStringLiteral("Toca un alumne per avaluar-lo amb la rúbrica.");
    m_stats->setData(graded, int(r.students.size()), r.activityAverage(m_activityId),
                     levelDistribution(scores, r.scale()), r.scale(), hint);

    // Runs after any rebuild, so new rows get their first data here too. Each row is one of the
    // two kinds, and the casts tell which.
    for (const Student& s : r.students) {
        const StudentTermData* data = r.byStudent.find(s.id);
        const std::optional<double> equivalent = data ? data->score(m_activityId) : std::nullopt;
        const std::optional<Grade> grade = r.grade(m_activityId, s.id);
        if (NumericGradeRow* row = numericRow(s.id)) {
            row->setData(grade, equivalent, piMark(r, s));
        } else if (RubricGradeRow* rubricRowWidget = rubricRow(s.id)) {
            std::optional<RubricResult> rubric;
            if (data)
                if (const RubricResult* found = data->rubricResults.find(m_activityId))
                    rubric = *found;
            rubricRowWidget->setData(grade, rubric, equivalent, piMark(r, s));
        }
    }
}

void GradeEntryScreen::focusFirstRow() {
    if (m_rowOrder.isEmpty())
        return;
    // The focus is set a turn later, and a rebuild may delete the row before then, hence the
    // guarded pointer.
    QPointer<QWidget> row = m_rows.value(m_rowOrder.first());
    QTimer::singleShot(0, this, [this, row] {
        // The page opens on its first student unless the focus already chose a control in the list.
        QWidget* focus = QApplication::focusWidget();
        if (!row || (focus != nullptr && m_list && m_list->isAncestorOf(focus)))
            return;
        // Focus in another window, such as an open dialog, is left alone.
        if (focus != nullptr && focus->window() != window())
            return;
        // A numeric row takes the focus in its mark field, a rubric row in the first control of
        // its tab order.
        QWidget* target = nullptr;
        if (auto* numeric = qobject_cast<NumericGradeRow*>(row.data()))
            target = numeric->field();
        else if (const QList<QWidget*> order = tabOrder(row); !order.isEmpty())
            target = order.first();
        if (target != nullptr)
            target->setFocus(Qt::OtherFocusReason);
    });
}

// Called by a numeric row to move on to the next student. After the last one the field just loses
// the focus. The next mark is selected whole, so typing replaces it, and the list scrolls to show
// the row.
void GradeEntryScreen::focusNext(qint64 studentId) {
    const std::optional<qint64> next = nextStudentId(m_rowOrder, studentId);
    if (!next) {
        if (NumericGradeRow* row = numericRow(studentId))
            row->field()->clearFocus();
        return;
    }
    if (NumericGradeRow* row = numericRow(*next)) {
        row->field()->setFocus(Qt::TabFocusReason);
        row->field()->selectAll();
        if (auto* scroll = qobject_cast<QScrollArea*>(m_list.data()))
            scroll->ensureWidgetVisible(row);
    }
}

QCoro::Task<void> GradeEntryScreen::rowAction(qint64 studentId, GradeRowAction action) {
    const std::optional<Student> student = studentOf(studentId);
    if (!student || !m_shownActivity)
        co_return;
    const QString name = fullName(*student);
    const AppLocalizations& l10n = catalan();
    // Taken before the first wait, since the page may be gone by the time a save fails and
    // messenger() could not be asked then.
    QPointer<SnackMessenger> snacks = messenger();
    const GradeActions actions = m_actions;
    const qint64 activityId = m_activityId;
    try {
        switch (action) {
        case GradeRowAction::notSubmitted:
        case GradeRowAction::exempt: {
            const GradeStatus status =
                action == GradeRowAction::exempt ? GradeStatus::exempt : GradeStatus::notSubmitted;
            auto work = whileAlive(this, actions.apply(activityId, GradeInput::ofStatus(status), studentId));
            // There are two optionals here: the outer one is empty when the wait brought no
            // answer, the inner one when the student had no grade before.
            const auto previous = co_await work;
            if (!previous)
                co_return;
            // A student without a grade counts as normal, so the first "exempt" gets its snack
            // bar. Choosing "exempt" again finds the same status and ends without a message.
            const GradeStatus before = *previous ? (*previous)->status : GradeStatus::normal;
            if (before == status)
                co_return;
            // The undo takes the whole earlier grade and no page, so it can run after the page has
            // closed. If there was no grade before, it restores that too.
            const std::optional<Grade> old = *previous;
            snack(status == GradeStatus::exempt ? l10n.gradebookEntryMarkedExempt(name)
                                                : l10n.gradebookEntryMarkedNotSubmitted(name),
                  undoActionOn(snacks, l10n, [actions, activityId, old, studentId] {
                      return restoreOne(actions, activityId, old, studentId);
                  }));
            co_return;
        }
        case GradeRowAction::clear: {
            const GroupTermResults* r = results();
            const StudentTermData* data = r ? r->byStudent.find(studentId) : nullptr;
            const RubricResult* rubric = data ? data->rubricResults.find(activityId) : nullptr;
            // A rubric with assessed levels is asked about first because clearing it offers no
            // undo. A rubric with none assessed, and a numeric mark, go straight to the clearing
            // below, which does.
            if (m_shownActivity->activity.type == ActivityType::rubric && rubric && rubric->assessed > 0) {
                auto asking = confirmDialog(
                    this, QStringLiteral("Esborra"), QStringLiteral("Vols esborrar l'avaluació?"), true,
                    QStringLiteral("Es trauran els nivells triats a la rúbrica per a aquest "
                                   "alumne. No es pot desfer."));
                // The dialog's wait is not wrapped in whileAlive, so the page is checked by hand
                // before `this` is used again. The rubric pointer above must not be read past this
                // point.
                QPointer<GradeEntryScreen> self(this);
                const bool confirmed = co_await asking;
                if (!self || !confirmed)
                    co_return;
                auto work = whileAlive(this, actions.clearRubricAssessment(activityId, studentId));
                if (!co_await work)
                    co_return;
                snack(l10n.gradebookEntryRubricCleared(name));
                co_return;
            }
            auto work = whileAlive(this, actions.clear(activityId, studentId));
            const auto previous = co_await work;
            if (!previous)
                co_return;
            const std::optional<Grade> old = *previous;
            snack(l10n.gradebookEntryCleared(name),
                  undoActionOn(snacks, l10n, [actions, activityId, old, studentId] {
                      return restoreOne(actions, activityId, old, studentId);
                  }));
            co_return;
        }
        case GradeRowAction::comment: {
            // The comment to edit is read through the actions and not from the results on screen.
            auto reading = whileAlive(this, actions.currentGrade(activityId, studentId));
            const auto current = co_await reading;
            if (!current)
                co_return;
            const QString comment = *current ? (*current)->comment : QString();
            auto asking = showGradeCommentDialog(this, comment, name);
            QPointer<GradeEntryScreen> self(this);
            const std::optional<QString> text = co_await asking;
            // Only a cancelled dialog stops here. An emptied comment is a text like any other and
            // is saved.
            if (!self || !text)
                co_return;
            auto work = whileAlive(this, actions.setComment(activityId, *text, studentId));
            co_await work;
            co_return;
        }
        }
    } catch (...) {
        // Uses only the pointer taken at the start and nothing of the page, which may no longer
        // exist.
        if (snacks)
            showSnackOn(snacks, catalan().gradebookSaveFailed());
    }
}

// Gives one mark to every student without one. The blanks are collected before the dialog opens
// and their ids are handed to the save, which answers with the grades it filled.
QCoro::Task<void> GradeEntryScreen::fillBlanks() {
    // A mark typed in a field goes to its save first.
    if (QWidget* focused = focusWidget())
        focused->clearFocus();
    if (!m_shownActivity)
        co_return;
    const GroupTermResults* r = results();
    if (r == nullptr)
        co_return;
    QList<qint64> blanks;
    for (const Student& s : r->students)
        if (blank(r->grade(m_activityId, s.id)))
            blanks << s.id;
    if (blanks.isEmpty()) {
        snack(kAllMarked);
        co_return;
    }
    QPointer<GradeEntryScreen> self(this);
    // Count and maximum are read now, before the wait, because the activity may change or go while
    // the dialog is open.
    auto asking = showFillBlanksDialog(this, int(blanks.size()), m_shownActivity->activity.maxScore);
    const std::optional<GradeInput> input = co_await asking;
    if (!self || !input)
        co_return;
    const GradeActions actions = m_actions;
    const qint64 activityId = m_activityId;
    QPointer<SnackMessenger> snacks = messenger();
    const AppLocalizations& l10n = catalan();
    QList<FilledGrade> filled;
    try {
        auto work = whileAlive(this, actions.fillBlanks(activityId, *input, blanks));
        const auto result = co_await work;
        if (!result)
            co_return;
        filled = *result;
    } catch (...) {
        if (snacks)
            showSnackOn(snacks, catalan().gradebookSaveFailed());
        co_return;
    }
    // Nothing filled although there were blanks at the start: the user sees the same message as
    // when there were none.
    if (filled.isEmpty()) {
        snack(kAllMarked);
        co_return;
    }
    // Message and undo both go by what was filled, not by what was asked for: with 5 blanks in the
    // dialog and 4 filled, it says 4 and the undo restores those 4.
    snack(l10n.gradebookEntryFillBlanksDone(int(filled.size())),
          undoActionOn(snacks, l10n,
                       [actions, activityId, filled] { return restoreMany(actions, activityId, filled); }));
}

// Lets the user choose which of the student's own competencies this activity counts for. A student
// who has none yet is offered the way to the competencies page instead, and nothing is saved in
// that case.
QCoro::Task<void> GradeEntryScreen::choosePi(qint64 studentId) {
    const std::optional<Student> student = studentOf(studentId);
    const GroupTermResults* r = results();
    if (!student || r == nullptr)
        co_return;
    const StudentTermData* data = r->byStudent.find(studentId);
    if (!data || data->personalCompetencies.isEmpty()) {
        QPointer<GradeEntryScreen> self(this);
        auto asking =
            confirmDialog(this, QStringLiteral("Ves a Competències"),
                          catalan().gradebookPiNoneTitle(fullName(*student)), false,
                          QStringLiteral("Crea-les a Competències, a l'apartat de les seves competències "
                                         "pròpies. Després les podràs triar aquí."));
        const bool go = co_await asking;
        if (!self || !go)
            co_return;
        if (Router* router = Router::of(this)) {
            auto pushing = router->push(location::competencies(m_groupId));
            co_await pushing;
        }
        co_return;
    }
    // Copies, because the data belongs to the live results, which may be replaced while the dialog
    // is open.
    const QList<Competency> own = data->personalCompetencies;
    const QSet<qint64> chosen = data->personalMarks.value(m_activityId);
    QPointer<GradeEntryScreen> self(this);
    auto asking = showAdaptedCompetenciesDialog(this, own, chosen, fullName(*student));
    const std::optional<QSet<qint64>> picked = co_await asking;
    // Cancelling gives no set and changes nothing, while an empty set is a valid choice and is
    // saved.
    if (!self || !picked)
        co_return;
    co_await savePi(studentId, *picked);
}

// Saves the complete choice, not the difference from the earlier one, so callers pass every id
// that is to stay.
QCoro::Task<void> GradeEntryScreen::savePi(qint64 studentId, QSet<qint64> chosen) {
    QPointer<SnackMessenger> snacks = messenger();
    const qint64 activityId = m_activityId;
    try {
        // The transaction's function captures values only, so the write does not depend on the
        // page.
        auto work = whileAlive(this, m_scope.database().transaction([activityId, chosen, studentId](Db& db) {
            GradebookRepository::setAdaptedCompetencies(db, activityId, chosen, studentId);
        }));
        co_await work;
    } catch (...) {
        if (snacks)
            showSnackOn(snacks, catalan().gradebookSaveFailed());
    }
}

} // namespace brevalo
