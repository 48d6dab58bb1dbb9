/*
 * Keeps one group's gradebook page in step with live values for its terms, the selected term and
 * that term's results. refresh() runs on their changes, picks a single state (no term, loading,
 * error, group not found, no formula, no students or content) and hands showState() the widget for
 * it, which replaces the previous one. In the content state showContent() builds a table or a list
 * and feeds it only when the results version or the blocks setting has moved. Taps leave through
 * the router or the quick grade sheet. Clearing a cell writes through GradeActions and tracks undo
 * requests made while the write is still running.
 */
#include "features/grades/gradebook_tab.h"

#include "base/format.h"
#include "base/text.h"
#include "base/while_alive.h"
#include "data/repositories/group_courses.h"
#include "domain/school_year.h"
#include "features/grades/grade_list.h"
#include "features/grades/grid_view.h"
#include "features/grades/quick_grade_sheet.h"
#include "features/group/group_shell.h"
#include "features/group/group_title.h"
#include "features/groups/group_actions.h"
#include "l10n/app_localizations.h"
#include "ui/error_reporting.h"
#include "ui/feedback.h"
#include "ui/router.h"
#include "ui/routes.h"
#include "ui/theme.h"
#include "ui/widgets/card.h"
#include "ui/widgets/empty_state.h"
#include "ui/widgets/group_views.h"
#include "ui/widgets/screen_parts.h"
#include "ui/widgets/symbol_label.h"
#include "ui/widgets/symbols.h"
#include "ui/widgets/term_selector.h"

#include <QMenu>
#include <QPainter>
#include <QScopeGuard>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

namespace brevalo {

namespace {

constexpr int kBottomInset = 88;

} // namespace

// ---- strip -------------------------------------------------------------------------------------------

InfoStrip::InfoStrip(const QString& symbol, const QString& title, std::optional<QString> message,
                     std::optional<QString> actionLabel, std::function<void()> action, bool warning,
                     QWidget* parent)
    : QWidget(parent), m_title(title), m_warning(warning) {
    setObjectName(warning ? QStringLiteral("gradebook-warning-strip")
                          : QStringLiteral("gradebook-info-strip"));
    // A pointer to the scheme's member, not a colour: the theme hook on the button below can then
    // read the same role from whichever scheme is current.
    QColor ColorScheme::*const ink =
        warning ? &ColorScheme::onErrorContainer : &ColorScheme::onSecondaryContainer;
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 8, 8, 8);
    row->setSpacing(12);
    row->addWidget(symbolLabel(symbol, ink, 20, this), 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout();
    texts->setSpacing(2);
    auto* titleLabel = new QLabel(title, this);
    titleLabel->setObjectName(QStringLiteral("strip-title"));
    titleLabel->setWordWrap(true);
    QFont titleFont = currentTheme().text.bodyMedium;
    titleFont.setBold(warning);
    titleLabel->setFont(titleFont);
    setThemeTextColor(titleLabel, ink);
    texts->addWidget(titleLabel);
    if (message) {
        auto* messageLabel = new QLabel(*message, this);
        messageLabel->setWordWrap(true);
        messageLabel->setFont(currentTheme().text.bodySmall);
        setThemeTextColor(messageLabel, ink);
        texts->addWidget(messageLabel);
    }
    row->addLayout(texts, 1);
    if (actionLabel) {
        auto* button = pushButton(*actionLabel, ButtonLook{ButtonKind::text, {}, 48}, this,
                                  QStringLiteral("strip-action"));
        button->setMinimumWidth(48);
        followTheme(button, [ink](QWidget* w) {
            QPalette bp = w->palette();
            bp.setColor(QPalette::ButtonText, currentTheme().scheme.*ink);
            w->setPalette(bp);
        });
        // The action is called unchecked, and an empty std::function throws when called, so
        // whoever passes a label must pass an action too.
        connect(button, &QPushButton::clicked, this, [action] { action(); });
        row->addWidget(button, 0, Qt::AlignVCenter);
    }
    setAccessibleName(title);
}

void InfoStrip::paintEvent(QPaintEvent*) {
    const ColorScheme& s = currentTheme().scheme;
    QPainter p(this);
    // The scheme is read on each paint, so no background colour is stored that could go stale when
    // the theme changes.
    p.fillRect(rect(), m_warning ? s.errorContainer : s.secondaryContainer);
}

// ---- tab ---------------------------------------------------------------------------------------------

GradebookTab::GradebookTab(AppScope& scope, qint64 groupId, QWidget* parent)
    : PageScaffold(QString(), false, parent), m_scope(scope), m_groupId(groupId),
      m_view(scope.local<GradebookViewNotifier>()) {
    setObjectName(QStringLiteral("gradebook-tab"));
    m_title = new GroupAppBarTitle(std::nullopt, QStringLiteral("Notes"), this);
    appBar()->setTitleWidget(m_title);
    m_termSelector = new TermSelectorButton(groupId, this);
    appBar()->addAction(m_termSelector);
    QToolButton* more = appBarAction(QStringLiteral("more_vert"), QStringLiteral("Més opcions"),
                                     QStringLiteral("gradebook-menu"), this);
    m_menu = new QMenu(more);
    m_menu->setObjectName(QStringLiteral("gradebook-menu-popup"));
    more->setMenu(m_menu);
    more->setPopupMode(QToolButton::InstantPopup);
    appBar()->addAction(more);
    connect(m_menu, &QMenu::aboutToShow, this, &GradebookTab::refreshMenu);
    // refreshMenu() reads only m_view and can run before the watches exist. refreshHeader() and
    // refresh() dereference m_term, so their first calls wait until the end of the constructor.
    refreshMenu();
    connect(m_termSelector, &TermSelectorButton::termChosen, this, [this](const TermChoice& choice) {
        // The choice carries only an id, so the full term is looked up again. An id that is no
        // longer in the list selects nothing.
        for (const Term& term : m_scope.terms().valueOr({}))
            if (term.id == choice.id) {
                // The selection is stored under the group's own course, or under the current
                // school year while that course has not been read.
                m_scope.selectedTerms().selectInGroup(
                    m_groupId, m_termCourse->valueOr(m_scope.currentSchoolYear()), term);
                return;
            }
    });

    m_host = new QWidget(this);
    m_hostLayout = new QVBoxLayout(m_host);
    m_hostLayout->setContentsMargins(0, 0, 0, 0);
    setBody(m_host);
    m_fab = setFloatingAction(QStringLiteral("add"), QStringLiteral("Nova activitat"),
                              QStringLiteral("gradebook-new-activity-%1").arg(groupId));
    // Hidden until refresh() finds results with at least one block.
    m_fab->hide();
    connect(m_fab, &QPushButton::clicked, this, [this] { push(location::activityNew(m_groupId)); });

    m_group = scope.watch<GroupValue>(groupId);
    m_term = scope.watch<GroupTermValue>(groupId);
    m_termCourse = scope.watch<GroupTermCourseValue>(groupId);
    followGroupTitle(m_title, *m_group);
    connect(m_termCourse.get(), &LiveBase::changed, this, &GradebookTab::refreshHeader);
    // Terms and the selected term change both the selector and the body. The term's course,
    // connected above, changes only the selector.
    for (LiveBase* live : {static_cast<LiveBase*>(&scope.terms()), static_cast<LiveBase*>(m_term.get())})
        connect(live, &LiveBase::changed, this, [this] {
            refreshHeader();
            refresh();
        });
    // The school years and today's date decide only between the two empty states for a group
    // without blocks. With a grid on screen and unchanged results, these refreshes end at the
    // m_fed check in showContent().
    connect(&scope.groupCourses(), &LiveBase::changed, this, &GradebookTab::refresh);
    connect(&scope.today(), &TodayNotifier::changed, this, &GradebookTab::refresh);
    connect(&m_view, &GradebookViewNotifier::changed, this, [this] {
        refreshMenu();
        refresh();
    });
    refreshHeader();
    refresh();
}

// Empty both while the selection is unread and when there is no term to select. refresh() tells
// the two apart with m_term->hasValue().
std::optional<Term> GradebookTab::shownTerm() const {
    return m_term->hasValue() ? *m_term->value() : std::nullopt;
}

GradebookTable* GradebookTab::table() const {
    return m_table.data();
}

GradebookList* GradebookTab::list() const {
    return m_list.data();
}

QList<InfoStrip*> GradebookTab::strips() const {
    return m_stripsArea ? m_stripsArea->findChildren<InfoStrip*>() : QList<InfoStrip*>();
}

// While the terms are unread the selector gets an empty list, and without a shown term it gets no
// selected id.
void GradebookTab::refreshHeader() {
    QList<TermChoice> choices;
    for (const Term& term : m_scope.terms().valueOr({}))
        choices.append(TermChoice{term.id, term.name, courseOfTerm(term)});
    const std::optional<Term> shown = shownTerm();
    m_termSelector->setTerms(choices, shown ? std::optional<qint64>(shown->id) : std::nullopt,
                             m_scope.currentSchoolYear());
    m_termSelector->updateGeometry();
}

void GradebookTab::refreshMenu() {
    // clear() deletes the actions the menu owns together with their connections, so refilling it
    // on every opening does not pile up handlers.
    m_menu->clear();
    const GradebookViewSettings state = m_view.state();
    // Drawn in the theme's colour when the menu shows, whichever theme it is by then.
    QColor ColorScheme::*const ink = &ColorScheme::onSurfaceVariant;
    QAction* formula =
        m_menu->addAction(symbolIcon(QStringLiteral("functions"), ink), QStringLiteral("Fórmula de la nota"));
    formula->setObjectName(QStringLiteral("gradebook-menu-formula"));
    connect(formula, &QAction::triggered, this, [this] { push(location::formula(m_groupId)); });
    m_menu->addSeparator();
    // The icon and text name the view the action leads to, not the one on screen: in list view it
    // offers the table.
    QAction* toggle = m_menu->addAction(
        symbolIcon(state.listView ? QStringLiteral("table_chart") : QStringLiteral("view_agenda"), ink),
        state.listView ? QStringLiteral("Vista de taula") : QStringLiteral("Vista de llista"));
    toggle->setObjectName(QStringLiteral("gradebook-menu-view"));
    connect(toggle, &QAction::triggered, this, [this] { m_view.toggleListView(); });
    // Offered only for the table, since the setting changes nothing but the columns built in
    // showContent().
    if (!state.listView) {
        QAction* blocks = m_menu->addAction(QStringLiteral("Mostra els blocs"));
        blocks->setObjectName(QStringLiteral("gradebook-menu-blocks"));
        blocks->setCheckable(true);
        blocks->setChecked(state.showCategories);
        connect(blocks, &QAction::triggered, this, [this] { m_view.toggleCategories(); });
    }
    m_menu->addSeparator();
    QAction* competencies =
        m_menu->addAction(symbolIcon(QStringLiteral("psychology"), ink), QStringLiteral("Competències"));
    competencies->setObjectName(QStringLiteral("gradebook-menu-competencies"));
    connect(competencies, &QAction::triggered, this, [this] { push(location::competencies(m_groupId)); });
    QAction* reports =
        m_menu->addAction(symbolIcon(QStringLiteral("description"), ink), QStringLiteral("Informes"));
    reports->setObjectName(QStringLiteral("gradebook-menu-reports"));
    connect(reports, &QAction::triggered, this, [this] { push(location::groupReport(m_groupId)); });
}

void GradebookTab::watchResults(std::optional<qint64> termId) {
    // Nothing to do if this term is already watched, or if there was no term and still is none.
    // The same id with an empty m_results, as after the first step of a retry, goes on and watches
    // again.
    if (termId == m_resultsTerm && (m_results || !termId))
        return;
    // Disconnected before letting go: if anything else keeps the old value alive, its changes
    // would otherwise still bump the version and refresh this tab for a term it has left.
    if (m_results)
        disconnect(m_results.get(), nullptr, this, nullptr);
    m_results.reset();
    m_resultsTerm = termId;
    if (!termId)
        return;
    m_results = m_scope.watch<GroupTermResultsValue>({m_groupId, *termId});
    // A new watch counts as new results even before it signals. If the next term's value is
    // already there, the content widget stays, and only the higher version makes showContent()
    // feed it again.
    ++m_resultsVersion;
    connect(m_results.get(), &LiveBase::changed, this, [this] {
        ++m_resultsVersion;
        refresh();
    });
}

void GradebookTab::showState(const QString& state, QWidget* widget) {
    if (m_shown) {
        // Deletion waits for the event loop because the call can come from inside the old widget,
        // for example from the retry handler of an error view. Hiding it at once keeps the two
        // from showing together.
        m_shown->hide();
        m_shown->deleteLater();
    }
    m_state = state;
    m_shown = widget;
    // These pointed into the widget just discarded. Clearing them, and m_fed with them, makes the
    // next showContent() build a new view and fill it even when the results version has not
    // changed.
    m_content = nullptr;
    m_table = nullptr;
    m_list = nullptr;
    m_fed.reset();
    m_hostLayout->addWidget(widget);
    widget->show();
}

void GradebookTab::refresh() {
    const std::optional<Term> term = shownTerm();
    if (!term) {
        watchResults(std::nullopt);
        m_fab->hide();
        // "No term" is claimed only when the selection and the terms have been read and no reload
        // is running. Until then an empty selection may just mean that data is on its way.
        if (m_term->hasValue() && m_scope.terms().hasValue() && !m_scope.terms().isLoading()) {
            if (m_state == u"noTerm")
                return;
            auto* button = pushButton(QStringLiteral("Configura els trimestres"),
                                      ButtonLook{ButtonKind::filled, QStringLiteral("settings")}, nullptr,
                                      QStringLiteral("gradebook-configure-terms"));
            connect(button, &QPushButton::clicked, this, [this] { push(location::settingsTerms()); });
            showState(
                QStringLiteral("noTerm"),
                new EmptyState(QStringLiteral("date_range"), QStringLiteral("No hi ha cap trimestre"),
                               QStringLiteral("Crea els trimestres del curs per començar a posar notes."),
                               button));
            return;
        }
        // Built anew on each refresh without a state check, because the same state name covers
        // both waiting and a failed read, and the view has to follow the change from one to the
        // other.
        auto* view = new AsyncValueView();
        if (m_scope.terms().hasError()) {
            view->setOnRetry([this] { m_scope.invalidateDatabase(); });
            view->showError(m_scope.terms().error());
        }
        showState(QStringLiteral("termsLoading"), view);
        return;
    }
    watchResults(term->id);
    // m_results cannot be null here: watchResults() with an id either kept the watch for that term
    // or has just made one.
    const Live<std::optional<GroupTermResults>>& results = *m_results;
    const bool loaded = results.hasValue() && results.value()->has_value();
    m_fab->setVisible(loaded && !(*results.value())->categories.isEmpty());
    // An error takes over the page only when there is no value. If a later read fails, the grades
    // already loaded stay on screen.
    if (results.hasError() && !results.hasValue()) {
        auto* view = new AsyncValueView();
        const qint64 termId = term->id;
        // Retrying takes two steps: the first drops the failed watch and its signal, the second
        // watches the same term again and redraws. In between m_results is null, so code that
        // reads it must check first, as openCell() does. The id is captured by value because the
        // local term is gone by then.
        view->setOnRetryAfresh(
            [this] {
                if (m_results)
                    disconnect(m_results.get(), nullptr, this, nullptr);
                m_results.reset();
            },
            [this, termId] {
                m_resultsTerm.reset();
                watchResults(termId);
                refresh();
            });
        view->showError(results.error());
        showState(QStringLiteral("error"), view);
        return;
    }
    if (!results.hasValue()) {
        // The check keeps repeated refreshes from restarting the indicator and from queueing
        // another prepareTable(). The zero timer lets control return to the event loop before the
        // table is built, and it is dropped if the tab is destroyed first.
        if (m_state != u"loading") {
            showState(QStringLiteral("loading"), new AsyncValueView());
            QTimer::singleShot(0, this, &GradebookTab::prepareTable);
        }
        return;
    }
    // The read succeeded but holds no results, which is shown as a missing group and not as an
    // error.
    if (!results.value()->has_value()) {
        if (m_state != u"notFound")
            showState(QStringLiteral("notFound"),
                      new EmptyState(QStringLiteral("group_off"), QStringLiteral("No s'ha trobat el grup")));
        return;
    }
    const GroupTermResults& r = **results.value();
    if (r.categories.isEmpty()) {
        // Stays empty while the group courses are unread or lack this group. The page then asks
        // for a formula, and the groupCourses connection brings it back here when they change.
        std::optional<int> groupCourse;
        if (m_scope.groupCourses().hasValue())
            if (auto it = m_scope.groupCourses().value()->constFind(m_groupId);
                it != m_scope.groupCourses().value()->constEnd())
                groupCourse = it->course;
        const int current = schoolYearOf(m_scope.today().value());
        // A group left in an earlier course is offered to be continued only if the shown term
        // belongs to the current course or later. With a group of 2023 and a current year of 2024,
        // a 2024 term leads here, while a 2023 term falls through to the formula prompt.
        if (groupCourse && *groupCourse < current && courseOfTerm(r.term) >= current) {
            if (m_state != u"pastCourse")
                showState(
                    QStringLiteral("pastCourse"),
                    new EmptyState(
                        QStringLiteral("history"),
                        catalan().gradebookPastCourseTitle(courseLabel(*groupCourse)),
                        QStringLiteral("Per posar-hi notes d'aquest curs, continua'l: tornarà a «Els teus "
                                       "grups» amb la mateixa fórmula de l'any passat, i les notes de l'any "
                                       "passat no canviaran."),
                        new ContinueGroupButton(m_scope, m_groupId, true)));
            return;
        }
        if (m_state != u"noBlocks") {
            auto* button = pushButton(QStringLiteral("Defineix la fórmula"),
                                      ButtonLook{ButtonKind::filled, QStringLiteral("functions")}, nullptr,
                                      QStringLiteral("gradebook-define-formula"));
            connect(button, &QPushButton::clicked, this, [this] { push(location::formula(m_groupId)); });
            showState(
                QStringLiteral("noBlocks"),
                new EmptyState(
                    QStringLiteral("functions"), QStringLiteral("Defineix la fórmula del trimestre"),
                    QStringLiteral("Tria quins blocs compten per a la nota i quant pesa cadascun. "
                                   "Per exemple: Exàmens 50\u00A0%, Treballs 30\u00A0%, Actitud 20\u00A0%."),
                    button));
        }
        return;
    }
    // Checked after the blocks, so a group with neither formula nor students is asked for the
    // formula first.
    if (r.students.isEmpty()) {
        if (m_state != u"noStudents") {
            auto* button = pushButton(QStringLiteral("Afegeix alumnes"),
                                      ButtonLook{ButtonKind::filled, QStringLiteral("person_add")}, nullptr,
                                      QStringLiteral("gradebook-add-students"));
            connect(button, &QPushButton::clicked, this, [this] { openStudentsTab(this, m_groupId); });
            showState(
                QStringLiteral("noStudents"),
                new EmptyState(QStringLiteral("group"), QStringLiteral("Encara no hi ha alumnes"),
                               QStringLiteral("Afegeix els alumnes del grup per començar a posar notes."),
                               button));
        }
        return;
    }
    showContent(r);
}

void GradebookTab::showContent(const GroupTermResults& results) {
    const GradebookViewSettings settings = m_view.state();
    const bool wantList = settings.listView;
    // A new content widget is needed the first time, after any other state, and when the view
    // setting no longer matches the view that exists.
    if (!m_content || (wantList && !m_list) || (!wantList && !m_table)) {
        auto* content = new QWidget();
        auto* layout = new QVBoxLayout(content);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        // Has to come before the assignments below, because showState() clears m_content, m_table
        // and m_list.
        showState(QStringLiteral("content"), content);
        m_content = content;
        // The old strip area belongs to the discarded content. Without this reset showStrips()
        // would go on filling it and nothing would appear above the new view.
        m_stripsArea = nullptr;
        m_stripsLayout = nullptr;
        if (wantList) {
            m_list = new GradebookList(
                [this](const Student& s) { pushShowingSnackTo(location::student(m_groupId, s.id)); });
            layout->addWidget(m_list, 1);
        } else {
            // Uses the table that prepareTable() built during loading, if there is one. Its
            // pointer is cleared so that the same table is not handed out again after a view
            // switch.
            m_table = m_spareTable ? m_spareTable.data() : makeTable();
            m_spareTable = nullptr;
            layout->addWidget(m_table, 1);
            // prepareTable() hid the spare table explicitly, and such a widget does not reappear
            // just because its parent is shown.
            m_table->show();
            // A new table knows nothing of clears still being written or of photos already loaded,
            // and both can predate it, for instance after a trip through the list view.
            updateUndoPending();
            followPhotos();
        }
    }
    m_state = QStringLiteral("content");
    // Only new results or another view setting reach the grid: a refresh for today or the
    // school years leaves it as painted.
    const std::pair<quint64, bool> fed{m_resultsVersion, settings.showCategories};
    if (m_fed == fed)
        return;
    m_fed = fed;
    showStrips(results);

    if (m_list)
        m_list->setResults(results);
    if (m_table) {
        // Columns depend on the activities, the categories and the blocks setting, not on the
        // grades, so a changed grade reuses them. The cache belongs to the tab and survives a
        // switch to the list and back.
        if (!m_columns || m_columns->showCategories != settings.showCategories ||
            m_columns->activities != results.activities || m_columns->categories != results.categories)
            m_columns =
                BuiltColumns{results.activities, results.categories, settings.showCategories,
                             buildColumns(results.activities, results.categories, settings.showCategories)};
        m_table->setData(results, m_columns->columns);
    }
}

// The table is returned without a parent, so the caller must place it in a layout or adopt it. Its
// callbacks capture the tab and must not outlive it.
GradebookTable* GradebookTab::makeTable() {
    GradebookTable::Callbacks callbacks;
    callbacks.onStudentTap = [this](const Student& s) {
        pushShowingSnackTo(location::student(m_groupId, s.id));
    };
    callbacks.onCellTap = [this](const Student& s, const Activity& a) { openCell(s, a); };
    callbacks.onCellClear = [this](const Student& s, const Activity& a) { runDetached(clearCell(s, a)); };
    callbacks.onUndoKey = [this] {
        // The newest clear not yet asked to be undone.
        for (auto it = m_pendingClears.rbegin(); it != m_pendingClears.rend(); ++it)
            if (!**it) {
                **it = true;
                break;
            }
        // Each press marks one more clear, from the newest back: with three being written, two
        // presses mark the third and then the second. When all are marked, the table is told that
        // none is pending.
        updateUndoPending();
    };
    callbacks.onActivityTap = [this](const Activity& a) {
        pushShowingSnackTo(location::activity(m_groupId, a.id));
    };
    callbacks.onActivityLongPress = [this](const Activity& a) {
        pushShowingSnackTo(location::activityEdit(m_groupId, a.id));
    };
    callbacks.onCategoryTap = [this](const GradeCategory&) { push(location::formula(m_groupId)); };
    return new GradebookTable(std::move(callbacks));
}

// Runs from a timer, so the results may have arrived first and built a table, or the user may have
// moved to the list view. The guard covers both.
void GradebookTab::prepareTable() {
    // Built while the term is read, hidden, so that the results only fill it in.
    if (m_spareTable || m_table || m_view.state().listView)
        return;
    m_spareTable = makeTable();
    // Owned by the tab, so it is freed with it if no content ever needs it. If loading ends in an
    // empty state, it stays for the first showContent() that wants a table.
    m_spareTable->setParent(this);
    m_spareTable->hide();
}

void GradebookTab::showStrips(const GroupTermResults& results) {
    // Strips: rebuilt only when what they say changes. The warning comes first.
    const bool weightWarning = !weightsSumHundred(results.totalWeight());
    QStringList wanted;
    if (weightWarning)
        wanted << catalan().gradebookWeightWarning(formatWeight(results.totalWeight()));
    if (results.activities.isEmpty())
        wanted << QStringLiteral("Encara no hi ha cap activitat. Toca «Nova activitat» per crear-ne una.");
    QStringList current;
    for (InfoStrip* strip : strips())
        current << strip->title();
    // Titles are enough to compare, since the second line of the warning is fixed and its title
    // contains the total: going from 80 to 90 changes the text and rebuilds the strip.
    if (current == wanted)
        return;
    if (!m_stripsArea) {
        if (wanted.isEmpty())
            return;
        // Built the first time there is something to say.
        auto* stripsScroll = new QScrollArea(m_content);
        stripsScroll->setFrameShape(QFrame::NoFrame);
        stripsScroll->setWidgetResizable(true);
        stripsScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        auto* stripsColumn = new QWidget(stripsScroll);
        auto* stripsLayout = new QVBoxLayout(stripsColumn);
        stripsLayout->setContentsMargins(0, 0, 0, 0);
        stripsLayout->setSpacing(0);
        stripsScroll->setWidget(stripsColumn);
        // Index 0 puts the strips above the table or list, which showContent() has already added.
        static_cast<QVBoxLayout*>(m_content->layout())->insertWidget(0, stripsScroll);
        m_stripsArea = stripsScroll;
        m_stripsLayout = stripsLayout;
    }
    // takeAt() hands over the layout item, and deleting that item does not delete its widget, so
    // each is released separately.
    while (QLayoutItem* item = m_stripsLayout->takeAt(0)) {
        if (QWidget* w = item->widget())
            w->deleteLater();
        delete item;
    }
    for (int i = 0; i < wanted.size(); ++i) {
        // The warning, when there is one, was appended first, so index 0 together with the flag
        // identifies it.
        if (i == 0 && weightWarning)
            m_stripsLayout->addWidget(new InfoStrip(
                QStringLiteral("warning"), wanted[i],
                QStringLiteral("Els pesos dels blocs haurien de sumar 100\u00A0%."),
                QStringLiteral("Revisa-la"), [this] { push(location::formula(m_groupId)); }, true));
        else
            m_stripsLayout->addWidget(
                new InfoStrip(QStringLiteral("lightbulb"), wanted[i], std::nullopt, std::nullopt, {}, false));
    }
    m_stripsArea->setVisible(!wanted.isEmpty());
    m_stripsArea->widget()->adjustSize();
    // The strips take the height they need, up to a third of the tab, and scroll beyond that. In a
    // tab 900 high, a hint of 120 gives 120 and a hint of 400 gives 300. The lower bound of 1
    // covers a tab that has no height yet.
    m_stripsArea->setFixedHeight(qMin(m_stripsArea->widget()->sizeHint().height(), qMax(1, height() / 3)));
}

void GradebookTab::followPhotos() {
    // The watch is made once and then serves later tables too: the handler looks up m_table when
    // it runs instead of capturing one, and skips it in list view. The call after this block fills
    // a table created since the last change.
    if (!m_photos) {
        m_photos = m_scope.watch<GroupPhotosValue>(m_groupId);
        connect(m_photos.get(), &LiveBase::changed, this, [this] {
            if (m_table)
                m_table->setPhotos(m_photos->valueOr({}));
        });
    }
    m_table->setPhotos(m_photos->valueOr({}));
}

void GradebookTab::openCell(const Student& student, const Activity& activity) {
    if (activity.type == ActivityType::rubric) {
        pushShowingSnackTo(location::rubricAssess(m_groupId, activity.id, student.id));
        return;
    }
    // A tap can arrive while the results are being replaced or retried, and the sheet needs their
    // students and term.
    if (!m_results || !m_results->hasValue() || !m_results->value()->has_value())
        return;
    const GroupTermResults& r = **m_results->value();
    runDetached(showQuickGradeSheet(this, m_scope, activity, m_groupId, student.id, r.students, r.term.id));
}

// The parameters are copies because the coroutine runs on after the table callback has returned,
// when references to its arguments could dangle.
QCoro::Task<void> GradebookTab::clearCell(Student student, Activity activity) {
    if (!m_results || !m_results->hasValue() || !m_results->value()->has_value())
        co_return;
    const GroupTermResults& r = **m_results->value();
    const StudentTermData* data = r.byStudent.find(student.id);
    const RubricResult* rubric = data ? data->rubricResults.find(activity.id) : nullptr;
    const std::optional<Grade> stored = r.grade(activity.id, student.id);
    const bool assessed = activity.type == ActivityType::rubric && rubric && rubric->assessed > 0;
    // Nothing is asked or written for a cell without a mark, unless it is a rubric with at least
    // one criterion assessed.
    if (!assessed && !(stored && gradeMarkOf(stored)->marked()))
        co_return;
    // r, data and rubric point into m_results, which may change during any wait below. What is
    // needed later is copied out here, before the first co_await.
    const QString name = fullName(student);
    const AppLocalizations& l10n = catalan();
    // Found now, while the tab certainly exists, and held weakly, since the messenger may be gone
    // by the time the write ends.
    QPointer<SnackMessenger> snacks = messenger() ? messenger() : messengerOf(this);
    const GradeActions actions(m_scope.database());
    const qint64 activityId = activity.id;
    const qint64 studentId = student.id;
    try {
        if (assessed) {
            QPointer<GradebookTab> self(this);
            // Clearing an assessment has no undo, so it asks first. A plain grade is cleared at
            // once and offers undo instead.
            auto asking = confirmDialog(
                this, QStringLiteral("Esborra"), QStringLiteral("Vols esborrar l'avaluació?"), true,
                QStringLiteral("Es trauran els nivells triats a la rúbrica per a aquest "
                               "alumne. No es pot desfer."));
            const bool confirmed = co_await asking;
            // The tab may have been destroyed while the dialog was open, so self is tested before
            // this is used again.
            if (!self || !confirmed)
                co_return;
            auto work = whileAlive(this, actions.clearRubricAssessment(activityId, studentId));
            if (!co_await work)
                co_return;
            showSnackOn(snacks, l10n.gradebookEntryRubricCleared(name));
            co_return;
        }
        // Ctrl+Z before the snack is there undoes this clear once it is written, not the change of
        // an older snack still on screen.
        const auto undoAsked = std::make_shared<bool>(false);
        m_pendingClears.append(undoAsked);
        updateUndoPending();
        QPointer<GradebookTab> self(this);
        // Runs on every way out, including the early returns and an exception, so a finished clear
        // never lingers as pending. It goes through self because the coroutine can end after the
        // tab is gone.
        const auto answered = qScopeGuard([self, undoAsked] {
            if (!self)
                return;
            self->m_pendingClears.removeOne(undoAsked);
            self->updateUndoPending();
        });
        auto work = whileAlive(this, actions.clear(activityId, studentId));
        const auto previous = co_await work;
        // The outer optional is empty when no result came back, the inner one when no grade was
        // stored. In either case, or if the old grade had no mark, there is nothing to restore and
        // no snack appears.
        if (!previous || !*previous || !gradeMarkOf(*previous)->marked())
            co_return;
        const std::optional<Grade> old = *previous;
        const SnackAction undo = undoActionOn(snacks, l10n, [actions, activityId, old, studentId] {
            return restoreGrade(actions, activityId, old, studentId);
        });
        // Tested only after the write has finished, so the restore cannot be overtaken by the
        // clear it reverses. The snack is skipped, as its undo has just been used.
        if (*undoAsked) {
            undo.onPressed();
            co_return;
        }
        showSnackOn(snacks, l10n.gradebookEntryCleared(name), undo);
    } catch (...) {
        // Failures of the dialog, the rubric clear and the plain clear all end here. The table was
        // not altered by hand beforehand, so there is nothing to roll back.
        if (snacks)
            showSnackOn(snacks, l10n.gradebookSaveFailed());
    }
}

void GradebookTab::updateUndoPending() {
    // A clear counts until its undo has been asked for: flags {true, false} give true, while
    // {true, true} or an empty list give false. Without a table the result is dropped, and
    // showContent() calls this again when it installs one.
    const bool pending = std::any_of(m_pendingClears.cbegin(), m_pendingClears.cend(),
                                     [](const std::shared_ptr<bool>& asked) { return !*asked; });
    if (m_table)
        m_table->setUndoPending(pending);
}

void GradebookTab::push(const QString& target) {
    // The router and the target are passed as arguments, not captured: a coroutine's parameters
    // are copied into its frame, while the lambda and its captures would vanish at the end of this
    // statement. Without a router above the tab the call does nothing.
    if (Router* router = Router::of(this))
        runDetached([](QPointer<Router> r, QString where) -> QCoro::Task<void> {
            if (r)
                co_await r->push(where);
        }(router, target));
}

void GradebookTab::pushShowingSnackTo(const QString& target) {
    runDetached(pushShowingSnack(this, target));
}

} // namespace brevalo
