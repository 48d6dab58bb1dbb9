/*
 * Drives one student's page from live values: the student, the group's current term and that
 * term's results. A change in the student, the terms or the route runs refresh(), which settles
 * the app bar and then either rests on a state view or goes on to followResults() and
 * refreshResults(), where the cards get their data. Both ways lead to showState(), which records
 * the state's name and switches the stack. Editing and the PDF run as coroutines that the page may
 * not outlive, so they check that it still exists before they touch it after a wait.
 */
#include "features/reports/student_detail_screen.h"

#include "base/app_error.h"
#include "base/text.h"
#include "features/formula/formula_views.h"
#include "features/group/group_title.h"
#include "features/reports/report_preview.h"
#include "features/reports/report_values.h"
#include "features/reports/student_detail_body.h"
#include "features/reports/widgets/report_comment_field.h"
#include "formats/export/safe_file_name.h"
#include "formats/pdf/student_report_pdf.h"
#include "l10n/app_localizations.h"
#include "ui/error_reporting.h"
#include "ui/router.h"
#include "ui/routes.h"
#include "ui/theme.h"
#include "ui/widgets/body_states.h"
#include "ui/widgets/empty_state.h"
#include "ui/widgets/group_views.h"
#include "ui/widgets/term_selector.h"

#include <QCoroFuture>
#include <QPushButton>
#include <QScopeGuard>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>

namespace brevalo {

namespace {

// The student's report as a PDF; it fails with "No s'ha trobat l'alumne" when the report has no
// data for the student.
PdfBuilder studentReportBuilder(AppScope* scope, qint64 groupId, qint64 studentId, qint64 termId) {
    // The captures belong to the lambda object and not to the coroutine's frame. They are all read
    // before the first co_await; a use added after one would need the builder to be still alive
    // then. The scope is held as a plain pointer and must outlive the builder.
    return [scope, groupId, studentId, termId]() -> QCoro::Task<QByteArray> {
        const AppLocalizations& l10n = catalan();
        auto loading = reportQueries(*scope).loadStudentReport(groupId, l10n, studentId, termId);
        const std::optional<StudentReportData> report = co_await loading;
        if (!report)
            throw AppError(QStringLiteral("No s'ha trobat l'alumne"));
        auto writing = buildStudentReportPdf(*report, l10n);
        const QByteArray bytes = co_await writing;
        co_return bytes;
    };
}

} // namespace

StudentDetailScreen::StudentDetailScreen(AppScope& scope, qint64 groupId, qint64 studentId, QWidget* parent)
    : PageScaffold(QString(), true, parent), m_scope(scope), m_groupId(groupId), m_studentId(studentId) {
    setObjectName(QStringLiteral("student-detail-screen"));
    m_titles = new QStackedWidget(this);
    m_plainTitle = new ElidedLabel(QStringLiteral("Fitxa de l'alumne"), m_titles);
    m_plainTitle->setObjectName(QStringLiteral("student-detail-title"));
    m_plainTitle->setFont(currentTheme().text.appBarTitle);
    m_titles->addWidget(m_plainTitle);
    appBar()->setTitleWidget(m_titles);
    m_edit = appBarAction(QStringLiteral("edit"), QStringLiteral("Edita l'alumne"),
                          QStringLiteral("student-detail-edit"), this);
    appBar()->addAction(m_edit);
    connect(m_edit, &QToolButton::clicked, this, [this] { runDetached(editStudent()); });
    m_termSelector = groupTermSelector(scope, groupId, this);
    appBar()->addAction(m_termSelector);
    m_pdf = setFloatingAction(QStringLiteral("picture_as_pdf"), QStringLiteral("Informe PDF"),
                              QStringLiteral("student-detail-pdf"));
    m_pdf->setToolTip(QStringLiteral("Informe PDF"));
    connect(m_pdf, &QPushButton::clicked, this, [this] { runDetached(openPdf()); });

    m_stack = new QStackedWidget(this);
    m_body = new StudentDetailBody(scope, m_stack);
    m_body->setFocusAfter(m_pdf);
    m_stack->addWidget(m_body);
    setBody(m_stack);

    // The handles come after the widgets, and the student last, because subscribeStudent() ends in
    // refresh(), which reads m_term and m_group and touches the titles, the buttons and the stack.
    // The group is not connected to refresh(); it is only handed to the title.
    m_group = scope.watch<GroupValue>(groupId);
    m_term = scope.watch<GroupTermValue>(groupId);
    connect(m_term.get(), &LiveBase::changed, this, &StudentDetailScreen::refresh);
    connect(&scope.terms(), &LiveBase::changed, this, &StudentDetailScreen::refresh);
    // A student deleted while another page lies on top cannot close this one at that moment.
    // Refreshing on a change of route repeats the check once this page is on top again.
    if (Router* router = Router::of(this))
        connect(router, &Router::locationChanged, this, &StudentDetailScreen::refresh);
    subscribeStudent();
}

// Also the second half of a retry, after the failed handle was dropped. It refreshes at once
// because the handle may already hold a value, for which no change would be signalled.
void StudentDetailScreen::subscribeStudent() {
    m_student = m_scope.watch<StudentValue>(m_studentId);
    connect(m_student.get(), &LiveBase::changed, this, &StudentDetailScreen::refresh);
    refresh();
}

// Empty both while the student is loading and when the loaded value says there is none. Callers
// that must tell these apart ask m_student->hasValue() as well.
std::optional<Student> StudentDetailScreen::currentStudent() const {
    if (!m_student || !m_student->hasValue())
        return std::nullopt;
    return *m_student->value();
}

std::optional<Term> StudentDetailScreen::currentTerm() const {
    return m_term->valueOr(std::nullopt);
}

// Without a router the page does not count as the top one, so it never closes itself.
bool StudentDetailScreen::isTopPage() const {
    const Router* router = Router::of(this);
    return router != nullptr && router->topPage() == this;
}

void StudentDetailScreen::showState(const QString& state, QWidget* view) {
    m_bodyState = state;
    if (view == m_body) {
        if (m_stateView) {
            // Deleted later, not here, because the call may come from the view's own retry
            // handler.
            m_stateView->hide();
            m_stateView->deleteLater();
        }
        m_stack->setCurrentWidget(m_body);
        return;
    }
    replaceStateView(m_stack, m_stateView, view);
}

// A retry needs both steps: `drop` lets go of the failed handle and `again` subscribes afresh.
// With the old handle still in place, followResults() would see the same key and keep it.
void StudentDetailScreen::showError(std::exception_ptr error, std::function<void()> drop,
                                    std::function<void()> again) {
    auto* view = new AsyncValueView();
    view->setOnRetryAfresh(std::move(drop), std::move(again));
    view->showError(error);
    showState(QStringLiteral("error"), view);
}

void StudentDetailScreen::refresh() {
    const std::optional<Student> student = currentStudent();
    // m_shown stays set once a student has been seen. That separates a deleted student, which
    // closes the page, from one that was never found, which gets the "noStudent" view. While the
    // edit page is open the closing waits for editStudent(), so that the snack can be handed on.
    if (student)
        m_shown = true;
    else if (m_shown && !m_editOpen && m_student && m_student->hasValue() && isTopPage())
        closeDeleted(); // known to be gone, not merely loading
    refreshAppBar(student);

    // The handle is empty between the two steps of a retry.
    if (!m_student) {
        showState(QStringLiteral("loading"), new AsyncValueView());
        return;
    }
    const auto& live = *m_student;
    // An error counts only when there is no value; after a failed reload the last known student
    // stays on the page.
    if (live.hasError() && !live.hasValue()) {
        showError(
            live.error(),
            [this] {
                disconnect(m_student.get(), nullptr, this, nullptr);
                m_student.reset();
            },
            [this] { subscribeStudent(); });
        return;
    }
    if (!live.hasValue()) {
        // refresh() runs on many signals, so a view that is already showing is left alone instead
        // of being built again. The other state checks do the same.
        if (m_bodyState != u"loading")
            showState(QStringLiteral("loading"), new AsyncValueView());
        return;
    }
    if (!student) {
        if (m_bodyState != u"noStudent")
            showState(QStringLiteral("noStudent"), new EmptyState(QStringLiteral("person_off"),
                                                                  QStringLiteral("No s'ha trobat l'alumne")));
        return;
    }
    const std::optional<Term> term = currentTerm();
    if (!term) {
        showNoTermState(m_scope.terms().hasValue() && m_term->hasValue(), m_bodyState,
                        [this](const QString& state, QWidget* view) { showState(state, view); });
        return;
    }
    followResults(*term);
}

void StudentDetailScreen::refreshAppBar(const std::optional<Student>& student) {
    if (student) {
        const QString name = fullName(*student);
        // The title is built again only when the name differs, so the other refreshes keep the
        // widget and its link to the group.
        if (!m_groupTitle || name != m_titleName) {
            if (m_groupTitle)
                m_groupTitle->deleteLater();
            m_titleName = name;
            m_groupTitle = new GroupAppBarTitle(std::nullopt, name, m_titles);
            m_groupTitle->setObjectName(QStringLiteral("student-detail-group-title"));
            followGroupTitle(m_groupTitle, *m_group);
            m_titles->addWidget(m_groupTitle);
        }
        m_titles->setCurrentWidget(m_groupTitle);
    } else {
        m_titles->setCurrentWidget(m_plainTitle);
    }
    m_edit->setVisible(student.has_value());
    // The report is made for one term, so its button needs a term as well as a student.
    m_pdf->setVisible(student.has_value() && currentTerm().has_value());
}

void StudentDetailScreen::followResults(const Term& term) {
    const GroupTermResultsValue::Key key{m_groupId, term.id};
    // The subscription is replaced only for another term or after a retry has dropped it. The old
    // handle is disconnected first, so a late result of the previous term cannot reach the page.
    if (!m_results || key != m_resultsKey) {
        if (m_results)
            disconnect(m_results.get(), nullptr, this, nullptr);
        m_resultsKey = key;
        // What was typed for the previous term is stored under it now.
        m_body->setCommentPair(m_studentId, term.id);
        m_results = m_scope.watch<GroupTermResultsValue>(key);
        connect(m_results.get(), &LiveBase::changed, this, &StudentDetailScreen::refreshResults);
    }
    // Runs even when the key is unchanged, because the stack may be on another state, such as
    // "noTerm", while the results are already loaded.
    refreshResults();
}

void StudentDetailScreen::refreshResults() {
    // The results can change after the student has gone; refresh() has then chosen the view and it
    // must stand.
    if (!m_results || !currentStudent())
        return;
    const auto& live = *m_results;
    if (live.hasError() && !live.hasValue()) {
        showError(
            live.error(),
            [this] {
                disconnect(m_results.get(), nullptr, this, nullptr);
                m_results.reset();
            },
            [this] { refresh(); });
        return;
    }
    if (!live.hasValue()) {
        if (m_bodyState != u"loading")
            showState(QStringLiteral("loading"), new AsyncValueView());
        return;
    }
    // Loaded but empty means that the group does not exist, unlike a value that has not come yet.
    if (!live.value()->has_value()) {
        if (m_bodyState != u"noGroup")
            showState(QStringLiteral("noGroup"),
                      new EmptyState(QStringLiteral("group_off"), QStringLiteral("No s'ha trobat el grup")));
        return;
    }
    const GroupTermResults& results = **live.value();
    if (!results.byStudent.contains(m_studentId)) {
        if (m_bodyState != u"notInGroup")
            showState(
                QStringLiteral("notInGroup"),
                new EmptyState(QStringLiteral("person_off"), QStringLiteral("No s'ha trobat l'alumne")));
        return;
    }
    // The body gets its own constant copy, which later changes of the live value do not touch. The
    // check above keeps setInput()'s condition that the student has data.
    m_body->setInput(std::make_shared<const GroupTermResults>(results), m_studentId);
    showState(QStringLiteral("student"), m_body);
}

// The pop waits for the next turn of the event loop, so the page is not closed in the middle of
// the refresh() that asked for it. The flag keeps several refreshes in one turn from popping more
// than one page, and the top page is checked again because the route may have changed meanwhile.
void StudentDetailScreen::closeDeleted() {
    if (m_closeScheduled)
        return;
    m_closeScheduled = true;
    QTimer::singleShot(0, this, [this] {
        m_closeScheduled = false;
        if (!isTopPage())
            return;
        Router::of(this)->pop(m_pendingSnack ? QVariant::fromValue(*m_pendingSnack) : QVariant());
    });
}

QCoro::Task<void> StudentDetailScreen::editStudent() {
    QPointer<StudentDetailScreen> self(this);
    // Holds back the closing in refresh() until the edit page has returned. The refresh() at the
    // end then closes this page if the student was deleted.
    m_editOpen = true;
    // Deleting the student there closes this page too, which then hands the edit page's snack on.
    auto editing =
        pushShowingSnack(this, location::studentEdit(m_groupId, m_studentId), [self](const PopSnack& snack) {
            if (self)
                self->m_pendingSnack = snack;
        });
    co_await editing;
    if (!self)
        co_return;
    m_editOpen = false;
    refresh();
}

QCoro::Task<void> StudentDetailScreen::openPdf() {
    const std::optional<Student> student = currentStudent();
    const std::optional<Term> term = currentTerm();
    if (!student || !term || m_openingPdf)
        co_return;
    QPointer<StudentDetailScreen> self(this);
    m_openingPdf = true;
    // Clears the flag on every way out, including a failed save or an exception. Until then a
    // second click on the button does nothing.
    auto opened = qScopeGuard([self] {
        if (self)
            self->m_openingPdf = false;
    });
    // Unsaved typing is written before the report is loaded. Before the first results there is no
    // field, and so nothing to write.
    if (ReportCommentField* field = m_body->commentField()) {
        auto flushing = field->flush();
        const bool saved = co_await flushing;
        if (!saved || !self)
            co_return; // the field has said why
    }
    // Uses the student and the term copied before the wait, so the file name and the report agree
    // even if the selection changed during the save.
    const QString fileName =
        safeFileName(catalan().reportsPdfFileName(listName(*student), term->name)) + QStringLiteral(".pdf");
    const PdfBuilder builder = studentReportBuilder(&m_scope, m_groupId, student->id, term->id);
    auto opening = openReportPreview(this, builder, fileName, fullName(*student));
    co_await opening;
}

} // namespace brevalo
