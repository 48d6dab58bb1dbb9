/*
 * Follows a group, its current term and that term's results, and turns their changes into one body
 * view of the page. Data runs in a chain: a new term picks the results to watch, a results change
 * picks the state, and the content state builds a summary, an export card and student tiles that
 * are later moved between a one-pane and a two-pane arrangement. m_shown is the snapshot on
 * screen; exports hold their own share of it, so a refresh can't change their data midway. While a
 * grades export runs, results refreshes are postponed until it ends.
 */
#include "features/reports/group_report_screen.h"

#include "data/reports/group_exports.h"
#include "features/formula/formula_views.h"
#include "features/reports/esfera/esfera_screen.h"
#include "features/reports/handover_screen.h"
#include "features/reports/report_preview.h"
#include "features/reports/report_values.h"
#include "features/reports/share_file.h"
#include "features/reports/widgets/group_summary_card.h"
#include "formats/export/safe_file_name.h"
#include "formats/pdf/student_report_pdf.h"
#include "l10n/app_localizations.h"
#include "l10n/friendly_error.h"
#include "ui/error_reporting.h"
#include "ui/feedback.h"
#include "ui/theme.h"
#include "ui/widgets/body_states.h"
#include "ui/widgets/card.h"
#include "ui/widgets/empty_state.h"
#include "ui/widgets/group_views.h"
#include "ui/widgets/term_selector.h"

#include <QCoroFuture>
#include <QFrame>
#include <QHBoxLayout>
#include <QResizeEvent>
#include <QScrollArea>
#include <QStackedWidget>
#include <QtConcurrent/QtConcurrentRun>
#include <QVBoxLayout>

namespace brevalo {

namespace {

constexpr int kTwoPaneWidth = 840;

// Hands back both objects a caller needs: the scroll area to place, and through `layout` the
// column inside it to fill. The page is made without a parent because setWidget takes ownership of
// it.
QScrollArea* scrollingColumn(QWidget* parent, const QString& objectName, QVBoxLayout*& layout,
                             QMargins margins, int spacing) {
    auto* scroll = new QScrollArea(parent);
    scroll->setObjectName(objectName);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* page = new QWidget();
    layout = new QVBoxLayout(page);
    layout->setContentsMargins(margins);
    layout->setSpacing(spacing);
    scroll->setWidget(page);
    return scroll;
}

} // namespace

GroupReportScreen::GroupReportScreen(AppScope& scope, qint64 groupId, QWidget* parent)
    : PageScaffold(QString(), true, parent), m_scope(scope), m_groupId(groupId) {
    setObjectName(QStringLiteral("group-report-screen"));
    const AppTheme& theme = currentTheme();
    auto* titles = new QWidget(this);
    auto* titleColumn = new QVBoxLayout(titles);
    titleColumn->setContentsMargins(8, 0, 0, 0);
    titleColumn->setSpacing(0);
    auto* title = new ElidedLabel(QStringLiteral("Informes"), titles);
    title->setObjectName(QStringLiteral("group-report-title"));
    title->setFont(theme.text.appBarTitle);
    titleColumn->addWidget(title);
    m_groupName = new ElidedLabel(QString(), titles);
    m_groupName->setObjectName(QStringLiteral("group-report-group-name"));
    m_groupName->setFont(theme.text.bodySmall);
    setThemeTextColor(m_groupName, &ColorScheme::onSurfaceVariant);
    m_groupName->hide();
    titleColumn->addWidget(m_groupName);
    appBar()->setTitleWidget(titles);
    m_termSelector = groupTermSelector(scope, groupId, this);
    appBar()->addAction(m_termSelector);

    m_stack = new QStackedWidget(this);
    setBody(m_stack);

    m_group = scope.watch<GroupValue>(groupId);
    connect(m_group.get(), &LiveBase::changed, this, &GroupReportScreen::refreshTitle);
    m_term = scope.watch<GroupTermValue>(groupId);
    connect(m_term.get(), &LiveBase::changed, this, &GroupReportScreen::refresh);
    connect(&scope.terms(), &LiveBase::changed, this, &GroupReportScreen::refresh);
    // A value that was there before the connections were made is picked up by these first calls.
    refreshTitle();
    refresh();
}

void GroupReportScreen::refreshTitle() {
    const std::optional<ClassGroup> group = m_group->valueOr(std::nullopt);
    m_groupName->setFullText(group ? group->name : QString());
    m_groupName->setVisible(group.has_value());
}

void GroupReportScreen::showState(const QString& state, QWidget* view) {
    m_bodyState = state;
    replaceStateView(m_stack, m_stateView, view);
}

void GroupReportScreen::refresh() {
    const std::optional<Term> term = m_term->valueOr(std::nullopt);
    if (!term) {
        // Without a term the old results must not go on driving the body: a late change would
        // bring back content over the no-term state.
        if (m_results) {
            disconnect(m_results.get(), nullptr, this, nullptr);
            m_results.reset();
        }
        // The flag is true only once both values have arrived, which sets a group without a term
        // apart from one still loading.
        showNoTermState(m_scope.terms().hasValue() && m_term->hasValue(), m_bodyState,
                        [this](const QString& state, QWidget* view) { showState(state, view); });
        return;
    }
    followResults(*term);
}

void GroupReportScreen::followResults(const Term& term) {
    const GroupTermResultsValue::Key key{m_groupId, term.id};
    // The watch is kept while the key stays the same, so a repeated change of the term value costs
    // no new subscription. Going from term 1 to term 2 of group 7 turns {7, 1} into {7, 2} and
    // replaces it.
    if (!m_results || key != m_resultsKey) {
        if (m_results)
            disconnect(m_results.get(), nullptr, this, nullptr);
        m_resultsKey = key;
        m_results = m_scope.watch<GroupTermResultsValue>(key);
        connect(m_results.get(), &LiveBase::changed, this, &GroupReportScreen::refreshResults);
    }
    refreshResults();
}

// Checks run from the least to the most available data: error without value, nothing yet, no such
// group, no students, then content. The order matters, as the later steps dereference what the
// earlier ones have tested.
void GroupReportScreen::refreshResults() {
    if (!m_results)
        return;
    // While the save dialog of an export is open its button stays: the content follows afterwards.
    if (m_exporting) {
        m_refreshPending = true;
        return;
    }
    const auto& live = *m_results;
    // An error that arrives while an older value is held does not replace the page; the held value
    // goes on being shown.
    if (live.hasError() && !live.hasValue()) {
        auto* view = new AsyncValueView();
        view->setOnRetryAfresh(
            [this] {
                // Dropping the handle is what makes the retry start afresh: followResults sees
                // none and takes out a new watch for the same key.
                disconnect(m_results.get(), nullptr, this, nullptr);
                m_results.reset();
            },
            [this] { refresh(); });
        view->showError(live.error());
        showState(QStringLiteral("error"), view);
        return;
    }
    if (!live.hasValue()) {
        // Content of the previous term stays up while the next one loads, which avoids a flash of
        // the loading view.
        if (m_bodyState != u"loading" && m_bodyState != u"content")
            showState(QStringLiteral("loading"), new AsyncValueView());
        return;
    }
    // Two levels of optional: the outer one says whether a value has arrived, the inner one
    // whether the group was found.
    if (!live.value()->has_value()) {
        if (m_bodyState != u"noGroup")
            showState(QStringLiteral("noGroup"),
                      new EmptyState(QStringLiteral("group_off"), QStringLiteral("No s'ha trobat el grup")));
        return;
    }
    const GroupTermResults& results = **live.value();
    if (results.students.isEmpty()) {
        if (m_bodyState != u"noStudents")
            showState(
                QStringLiteral("noStudents"),
                new EmptyState(QStringLiteral("group"), QStringLiteral("Aquest grup encara no té alumnes")));
        return;
    }
    // Equal results leave the widgets in place, and with them the scroll position; a rebuild would
    // make all of them anew.
    if (m_bodyState == u"content" && m_shown && *m_shown == results)
        return;
    showContent(std::make_shared<const GroupTermResults>(results));
}

void GroupReportScreen::showContent(std::shared_ptr<const GroupTermResults> results) {
    m_shown = std::move(results);
    auto* content = new QWidget();
    content->setObjectName(QStringLiteral("group-report-content"));
    m_summary = new GroupSummaryCard(*m_shown, content);
    ExportCard::Actions actions;
    actions.groupPdf = [this] { runDetached(openGroupPdf()); };
    actions.exportGrades = [this](QWidget* button, ExportFormat format) {
        runDetached(exportGrades(QPointer<QWidget>(button), format));
    };
    actions.esfera = [this] {
        if (m_shown)
            runDetached(openEsferaScreen(this, m_scope, m_groupId, m_shown->term));
    };
    actions.handover = [this] { runDetached(openHandoverReport(this, m_groupId)); };
    m_exports = new ExportCard(m_exporting, std::move(actions), content);
    m_students = studentTiles(m_scope, *m_shown, content);
    m_wide = width() >= kTwoPaneWidth;
    // Has to come before arrange(), which looks for the content through m_bodyState and
    // m_stateView.
    showState(QStringLiteral("content"), content);
    arrange();
}

// Can be called in any state: outside the content state, or with a part gone, it does nothing.
// Otherwise the same three widgets are moved into new panes, so they keep their own state across a
// resize.
void GroupReportScreen::arrange() {
    QWidget* content = m_bodyState == u"content" ? m_stateView.data() : nullptr;
    if (!content || !m_summary || !m_exports || !m_students)
        return;
    // Take the three parts out of the previous arrangement, then drop it.
    m_summary->setParent(content);
    m_exports->setParent(content);
    m_students->setParent(content);
    // A widget holds one layout at a time, so the old one goes before the next is installed.
    // Deleting a layout leaves the widgets it managed alive.
    delete content->layout();
    // What remains are the old panes and divider. The parts were moved out above because a pane
    // takes its children with it when deleted. deleteLater keeps the list of children unchanged
    // while the loop walks it.
    for (QObject* child : content->children())
        if (child != m_summary && child != m_exports && child != m_students && child->isWidgetType())
            child->deleteLater();

    if (m_wide) {
        auto* row = new QHBoxLayout(content);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(0);
        QVBoxLayout* left = nullptr;
        QScrollArea* pane =
            scrollingColumn(content, QStringLiteral("group-report-left"), left, QMargins(16, 16, 16, 16), 12);
        pane->setFixedWidth(400);
        left->addWidget(m_summary);
        left->addWidget(m_exports);
        left->addStretch(1);
        row->addWidget(pane);
        auto* divider = new QFrame(content);
        divider->setFrameShape(QFrame::VLine);
        divider->setFixedWidth(1);
        followTheme(divider, [](QWidget* w) {
            QPalette palette = w->palette();
            palette.setColor(QPalette::WindowText, currentTheme().scheme.outlineVariant);
            w->setPalette(palette);
        });
        row->addWidget(divider);
        QVBoxLayout* right = nullptr;
        QScrollArea* list = scrollingColumn(content, QStringLiteral("group-report-students"), right,
                                            QMargins(0, 8, 0, 16), 0);
        right->addWidget(m_students);
        right->addStretch(1);
        row->addWidget(list, 1);
        // Made inside a page already on screen: shown now rather than on the next turn.
        for (QWidget* part :
             {static_cast<QWidget*>(pane), static_cast<QWidget*>(divider), static_cast<QWidget*>(list)})
            part->show();
    } else {
        auto* column = new QVBoxLayout(content);
        column->setContentsMargins(0, 0, 0, 0);
        QVBoxLayout* list = nullptr;
        QScrollArea* scroll =
            scrollingColumn(content, QStringLiteral("group-report-list"), list, QMargins(16, 16, 16, 16), 12);
        list->addWidget(m_summary);
        list->addWidget(m_exports);
        auto* card = new Card();
        card->setObjectName(QStringLiteral("group-report-students-card"));
        card->contentLayout()->setContentsMargins(0, 8, 0, 8);
        card->contentLayout()->addWidget(m_students);
        list->addWidget(card);
        list->addStretch(1);
        column->addWidget(scroll);
        card->show();
        scroll->show();
    }
    // setParent hides a widget, so each part moved above has to be shown again.
    m_summary->show();
    m_exports->show();
    m_students->show();
}

void GroupReportScreen::resizeEvent(QResizeEvent* event) {
    PageScaffold::resizeEvent(event);
    // Only crossing the threshold rebuilds the panes: 839 to 840 does, 900 to 1000 doesn't.
    const bool wide = event->size().width() >= kTwoPaneWidth;
    if (wide != m_wide) {
        m_wide = wide;
        arrange();
    }
}

void GroupReportScreen::setExporting(bool exporting) {
    m_exporting = exporting;
    if (m_exports)
        m_exports->setExporting(exporting);
    // The flag is cleared before the refresh; several changes during an export thus end in a
    // single refresh, with the latest value.
    if (!exporting && m_refreshPending) {
        m_refreshPending = false;
        refreshResults();
    }
}

QCoro::Task<void> GroupReportScreen::exportGrades(QPointer<QWidget> button, ExportFormat format) {
    if (m_exporting || !m_shown)
        co_return;
    setExporting(true);
    // Shares ownership of the snapshot, which keeps it alive on the worker thread even if the page
    // is closed.
    const std::shared_ptr<const GroupTermResults> results = m_shown;
    const AppLocalizations& l10n = catalan();
    QPointer<GroupReportScreen> self(this);
    QPointer<SnackMessenger> snacks = messenger();
    try {
        const QString base =
            safeFileName(l10n.reportsExportFileName(results->group.name, termFileLabel(results->term)));
        const bool csv = format == ExportFormat::csv;
        // Large classes make a workbook in a moment, but not in a frame: off the UI thread.
        auto encoding = QtConcurrent::run([results, csv, &l10n] {
            return csv ? buildGroupCsv(*results, l10n) : buildGroupExcel(*results, l10n);
        });
        const QByteArray bytes = co_await encoding;
        if (!self)
            co_return;
        const QString fileName = base + (csv ? QStringLiteral(".csv") : QStringLiteral(".xlsx"));
        const QString subject = l10n.reportsShareSubject(results->group.name, results->term.name);
        auto sharing =
            shareFileBytes(button.data(), bytes, fileName, csv ? kCsvMimeType : kXlsxMimeType, subject);
        co_await sharing;
    } catch (...) {
        if (self && snacks)
            showSnackOn(snacks, l10n.reportsExportError(friendlyError(std::current_exception(), l10n)));
    }
    // Reached after success and after failure alike, so the buttons come back in both cases; it
    // also runs a refresh that was held back.
    if (self)
        self->setExporting(false);
}

QCoro::Task<void> GroupReportScreen::openGroupPdf() {
    if (!m_shown)
        co_return;
    const std::shared_ptr<const GroupTermResults> results = m_shown;
    const AppLocalizations& l10n = catalan();
    const QString fileName =
        safeFileName(l10n.reportsPdfGroupFileName(results->group.name, termFileLabel(results->term))) +
        QStringLiteral(".pdf");
    AppScope* scope = &m_scope;
    // Captures the scope and the snapshot but not the page, so the builder doesn't depend on the
    // page's widgets or on a later m_shown.
    PdfBuilder builder = [scope, results]() -> QCoro::Task<QByteArray> {
        const AppLocalizations& catalogue = catalan();
        auto loading = reportQueries(*scope).loadGroupReports(*results, catalogue);
        const QList<StudentReportData> reports = co_await loading;
        auto writing = buildReportsPdf(reports, catalogue);
        const QByteArray bytes = co_await writing;
        co_return bytes;
    };
    auto showing =
        openReportPreview(this, std::move(builder), fileName, QStringLiteral("PDF de tots els alumnes"));
    co_await showing;
}

} // namespace brevalo
