/*
 * Lets the user give points to the students of one group and shows each student's total for the
 * term. A tap on a card either gives the chosen burst reason at once or opens the student's sheet;
 * both ways end in give(), which writes the point and offers an undo. Watched handles feed the
 * view: their change signals call the refresh function of the part concerned. followTerm()
 * replaces the handles that depend on the term or the day. buildMain() makes only the frame, and
 * the refresh functions fill it; they can run while it does not exist, so they test its pointers
 * first.
 */
#include "features/points/points_tab.h"

#include "base/format.h"
#include "base/text.h"
#include "data/app_database.h"
#include "data/repositories/group_courses.h"
#include "data/repositories/points_repository.h"
#include "domain/school_year.h"
#include "features/group/group_title.h"
#include "features/groups/group_actions.h"
#include "features/points/points_tab_views.h"
#include "features/points/points_widgets.h"
#include "features/points/student_points_sheet.h"
#include "features/points/today_points.h"
#include "l10n/app_localizations.h"
#include "ui/desktop_conventions.h"
#include "ui/error_reporting.h"
#include "ui/feedback.h"
#include "ui/focus_keeper.h"
#include "ui/router.h"
#include "ui/routes.h"
#include "ui/style.h"
#include "ui/theme.h"
#include "ui/widgets/card.h"
#include "ui/widgets/empty_state.h"
#include "ui/widgets/group_views.h"
#include "ui/widgets/page_scaffold.h"
#include "ui/widgets/screen_parts.h"
#include "ui/widgets/snack_bar.h"
#include "ui/widgets/term_selector.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace brevalo {

namespace {

// From this width the list of today's points stands beside the students; below it, a bar under
// them takes its place.
constexpr int kWideWidth = 840;
// At a width of 840, this list and the divider of 1 leave at most 479 for the students.
constexpr int kTodayListWidth = 360;

} // namespace

// Terms are compared by id. With term 2 shown and today in term 3 the answer is otherTerm, with
// both in 2 it is none. A day outside the terms gives noTerm whatever is shown.
TodayTermNotice todayTermNotice(const std::optional<Term>& shown, const std::optional<Term>& today) {
    if (!today)
        return TodayTermNotice::noTerm;
    if (shown && shown->id == today->id)
        return TodayTermNotice::none;
    return TodayTermNotice::otherTerm;
}

// The order matters: first the widgets, then the handles, then the connections, and last the first
// fill. The connected functions use the handles and widgets without waiting for them to be set up.
PointsTab::PointsTab(AppScope& scope, qint64 groupId, QWidget* parent)
    : PageScaffold(QString(), false, parent), m_scope(scope), m_groupId(groupId) {
    setObjectName(QStringLiteral("points-tab"));
    const AppLocalizations& l10n = AppLocalizations::of(this);

    m_title = new GroupAppBarTitle(std::nullopt, QStringLiteral("Punts"), this);
    appBar()->setTitleWidget(m_title);
    m_termSelector = new TermSelectorButton(groupId, this);
    appBar()->addAction(m_termSelector);
    QToolButton* reasons = appBarAction(QStringLiteral("tune"), QStringLiteral("Motius dels punts"),
                                        QStringLiteral("points-reasons"), this);
    appBar()->addAction(reasons);
    connect(reasons, &QToolButton::clicked, this, [this] { pushLocation(location::settingsReasons()); });
    // The selector hands over only a short choice, so the full term is looked up by its id. If
    // that term has gone from the list meanwhile, the selection stays as it is.
    connect(m_termSelector, &TermSelectorButton::termChosen, this, [this](const TermChoice& choice) {
        for (const Term& term : m_scope.terms().valueOr({}))
            if (term.id == choice.id) {
                // The choice is stored for this group and course. Until the group's course is
                // known, the current school year stands in for it.
                m_scope.selectedTerms().selectInGroup(
                    m_groupId, m_termCourse->valueOr(m_scope.currentSchoolYear()), term);
                return;
            }
    });

    m_body = new AsyncValueView(this);
    // Retrying lets go of the students handle and watches again; the other handles stay. It is
    // disconnected first so that it can no longer call refreshBody().
    m_body->setOnRetryAfresh(
        [this] {
            if (m_students)
                disconnect(m_students.get(), nullptr, this, nullptr);
            m_students.reset();
        },
        [this] { subscribeStudents(); });
    const AppLocalizations* catalogue = &l10n;
    m_strip = new OldCourseStrip(
        [catalogue](const QString& groupCourse, const QString& currentCourse) {
            return catalogue->pointsOldCourseStrip(groupCourse, currentCourse);
        },
        m_body, new ContinueGroupButton(scope, groupId, false), this);
    setBody(m_strip);

    m_group = scope.watch<GroupValue>(groupId);
    m_term = scope.watch<GroupTermValue>(groupId);
    m_termCourse = scope.watch<GroupTermCourseValue>(groupId);
    // The chips show this list as it comes, with no filter of their own, so it is watched without
    // the archived reasons, unlike on the reasons page.
    m_reasons = scope.watch<PointReasonsValue>(false);
    followGroupTitle(m_title, *m_group);
    connect(m_group.get(), &LiveBase::changed, this, &PointsTab::refreshHeader);
    // The cards of a burst are edged in the reason's colour of the theme.
    connect(&ThemeSignals::instance(), &ThemeSignals::changed, this, &PointsTab::refreshCards);
    connect(m_termCourse.get(), &LiveBase::changed, this, &PointsTab::refreshHeader);
    connect(&scope.groupCourses(), &LiveBase::changed, this, &PointsTab::refreshHeader);
    // A change in the list of terms can alter the choices and the notices even if the shown term
    // stays the same, so both handles lead to the same steps. followTerm() comes first because
    // refreshInfo() reads m_categories, which it may replace.
    for (LiveBase* live : {static_cast<LiveBase*>(&scope.terms()), static_cast<LiveBase*>(m_term.get())})
        connect(live, &LiveBase::changed, this, [this] {
            followTerm();
            refreshHeader();
            refreshInfo();
        });
    // A new day needs a new handle for today's points, and it may also fall in another term, which
    // changes the notice.
    connect(&scope.today(), &TodayNotifier::changed, this, [this] {
        followTerm();
        refreshHeader();
        refreshInfo();
    });
    // The burst is ended only if the list has a value, so a list without one for a moment does not
    // end it. The cards are refreshed too, as their edge follows the burst reason's value.
    connect(m_reasons.get(), &LiveBase::changed, this, [this] {
        // A burst reason that is no longer active (archived or deleted elsewhere) ends burst mode.
        if (m_burst && m_reasons->hasValue() && !burstReason())
            m_burst.reset();
        refreshChips();
        refreshHint();
        refreshCards();
    });
    // Escape ends burst mode before it leaves the page.
    onEscape(this, [this] {
        if (!m_burst)
            return false;
        exitBurst();
        return true;
    });
    // The term and day handles are set up before the students, because refreshBody() may build the
    // view at once and fill it from them.
    followTerm();
    refreshHeader();
    subscribeStudents();
}

// Called at the start and again by a retry. The direct refreshBody() draws the state the handle
// already has, which no signal would announce.
void PointsTab::subscribeStudents() {
    m_students = m_scope.watch<StudentsValue>(m_groupId);
    connect(m_students.get(), &LiveBase::changed, this, &PointsTab::refreshBody);
    refreshBody();
}

// Empty in two cases that the caller cannot tell apart here: the value has not arrived, or it has
// arrived and holds no term.
std::optional<Term> PointsTab::shownTerm() const {
    return m_term->hasValue() ? *m_term->value() : std::nullopt;
}

// Looks the reason up in the current list each time instead of keeping a copy, so a label or value
// edited elsewhere applies to the next point. Empty if there is no burst or its id is not in the
// list.
std::optional<PointReason> PointsTab::burstReason() const {
    if (!m_burst)
        return std::nullopt;
    for (const PointReason& r : m_reasons->valueOr({}))
        if (r.id == *m_burst)
            return r;
    return std::nullopt;
}

// Null for an unknown student and for a card already deleted, since the map holds guarded
// pointers.
StudentPointCard* PointsTab::card(qint64 studentId) const {
    return m_cards.value(studentId).data();
}

QList<InfoCard*> PointsTab::infoCards() const {
    QList<InfoCard*> cards;
    if (!m_infoLayout)
        return cards;
    for (int i = 0; i < m_infoLayout->count(); ++i)
        if (auto* c = qobject_cast<InfoCard*>(m_infoLayout->itemAt(i)->widget()))
            cards.append(c);
    return cards;
}

// Keeps the handles for points and categories in step with the shown term and the current day. It
// is cheap to call when neither has changed, as the existing handles are then kept.
void PointsTab::followTerm() {
    const std::optional<Term> term = shownTerm();
    // A term whose days changed counts as another one.
    const std::optional<std::tuple<qint64, QString, QString>> key =
        term ? std::optional(std::tuple(term->id, term->startDay, term->endDay)) : std::nullopt;
    // If only the end day of a term moves, the id stays the same but the key differs, so the
    // points are watched again over the new range.
    if (key != m_followedTerm) {
        m_followedTerm = key;
        // The old handles are disconnected before they are released, so a late change cannot
        // refresh the page on behalf of the former term.
        if (m_termPoints)
            disconnect(m_termPoints.get(), nullptr, this, nullptr);
        if (m_categories)
            disconnect(m_categories.get(), nullptr, this, nullptr);
        m_termPoints.reset();
        m_categories.reset();
        // Without a term both handles stay empty, and the refresh below then sets the totals to 0.
        if (term) {
            m_termPoints = m_scope.watch<GroupPointsInRangeValue>({m_groupId, term->startDay, term->endDay});
            m_categories = m_scope.watch<PointsTermCategoriesValue>({m_groupId, term->id});
            connect(m_termPoints.get(), &LiveBase::changed, this, &PointsTab::refreshTotals);
            connect(m_categories.get(), &LiveBase::changed, this, &PointsTab::refreshInfo);
        }
        refreshTotals();
    }
    const QString today = m_scope.today().value();
    // The second test covers the first call, when no handle exists yet. The start and end of the
    // range are the same day, and the count does not depend on the term shown above.
    if (today != m_followedDay || !m_todayPoints) {
        m_followedDay = today;
        if (m_todayPoints)
            disconnect(m_todayPoints.get(), nullptr, this, nullptr);
        m_todayPoints = m_scope.watch<GroupPointsInRangeValue>({m_groupId, today, today});
        connect(m_todayPoints.get(), &LiveBase::changed, this, &PointsTab::refreshToday);
        refreshToday();
    }
}

void PointsTab::refreshHeader() {
    const int current = m_scope.currentSchoolYear();
    // The choices carry the course of each term, so the selector can be given the terms of more
    // than one school year.
    QList<TermChoice> choices;
    for (const Term& term : m_scope.terms().valueOr({}))
        choices.append(TermChoice{term.id, term.name, courseOfTerm(term)});
    const std::optional<Term> shown = shownTerm();
    m_termSelector->setTerms(choices, shown ? std::optional<qint64>(shown->id) : std::nullopt, current);
    m_termSelector->updateGeometry();
    // Stays empty while the courses are not loaded and also when this group has no entry among
    // them.
    std::optional<int> groupCourse;
    if (m_scope.groupCourses().hasValue())
        if (auto it = m_scope.groupCourses().value()->constFind(m_groupId);
            it != m_scope.groupCourses().value()->constEnd())
            groupCourse = it->course;
    m_strip->setCourses(current, m_termCourse->value(), groupCourse);
}

// Has a short way and a long way: with the grid already on screen only the cards are updated;
// otherwise the body is set again from the state of the handle.
void PointsTab::refreshBody() {
    if (!m_students)
        return;
    const bool hasStudents = m_students->hasValue() && !m_students->value()->isEmpty();
    // The short way keeps the scroll position, the chips and the hint, which a rebuilt view would
    // lose. It needs m_main to be the view really shown, not one that the body has replaced.
    if (hasStudents && !m_students->hasError() && m_main && m_body->dataView() == m_main) {
        refreshCards();
        return;
    }
    AsyncSnapshot<QList<Student>> snapshot;
    snapshot.loading = m_students->isLoading();
    snapshot.error = m_students->error();
    snapshot.value = m_students->value();
    showAsyncValue(*m_body, snapshot, [this](const QList<Student>& students) -> QWidget* {
        // The cards in the map belong to the former grid. Without this, refreshCards() would take
        // them for reusable and put them in the new one.
        m_cards.clear();
        if (students.isEmpty()) {
            // The grid and its rows go with the view they belong to.
            m_main = nullptr;
            m_chipsLayout = nullptr;
            m_infoLayout = nullptr;
            QPushButton* add =
                pushButton(QStringLiteral("Afegeix un alumne"), {.symbol = QStringLiteral("person_add")},
                           nullptr, QStringLiteral("points-add-student"));
            connect(add, &QPushButton::clicked, this,
                    [this] { runDetached(pushShowingSnack(this, location::studentNew(m_groupId))); });
            auto* empty =
                new EmptyState(QStringLiteral("people"), QStringLiteral("Aquest grup encara no té alumnes"),
                               QStringLiteral("Afegeix-hi alumnes per començar a donar punts."), add);
            empty->setObjectName(QStringLiteral("points-empty"));
            return empty;
        }
        buildMain();
        return m_main;
    });
    // A new frame is empty, so each part is filled once here. The layout comes last and creates
    // today's list if the page is wide enough.
    if (hasStudents && m_main) {
        refreshChips();
        refreshHint();
        refreshInfo();
        refreshCards();
        refreshToday();
        refreshLayout();
    }
}

// Builds two sides in a row: a column with chips, hint, scrolling students and today's bar, then
// the divider, after which refreshLayout() adds today's list. The members are overwritten here and
// point into the new view from then on.
void PointsTab::buildMain() {
    auto* main = new QWidget();
    main->setObjectName(QStringLiteral("points-main"));
    m_main = main;
    auto* row = new QHBoxLayout(main);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    auto* column = new QWidget(main);
    auto* columnLayout = new QVBoxLayout(column);
    columnLayout->setContentsMargins(0, 0, 0, 0);
    columnLayout->setSpacing(0);

    auto* chips = new QScrollArea(column);
    chips->setObjectName(QStringLiteral("points-reason-chips"));
    chips->setFrameShape(QFrame::NoFrame);
    chips->setWidgetResizable(true);
    chips->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    chips->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Less the margins of 6 above and below, this leaves 40 for the chips when no scroll bar is
    // shown.
    chips->setFixedHeight(52);
    auto* chipsContent = new QWidget();
    m_chipsLayout = new QHBoxLayout(chipsContent);
    m_chipsLayout->setContentsMargins(12, 6, 12, 6);
    m_chipsLayout->setSpacing(8);
    chips->setWidget(chipsContent);
    arrowGroup(chipsContent, ArrowKeys::row);
    m_chipsRow = chips;
    columnLayout->addWidget(chips);

    auto* hintBox = new QWidget(column);
    auto* hintLayout = new QVBoxLayout(hintBox);
    hintLayout->setContentsMargins(12, 2, 12, 4);
    m_hint = new ModeHint(hintBox);
    connect(m_hint, &ModeHint::exitPressed, this, &PointsTab::exitBurst);
    hintLayout->addWidget(m_hint);
    columnLayout->addWidget(hintBox);

    auto* scroll = new QScrollArea(column);
    scroll->setObjectName(QStringLiteral("points-scroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // With the bar in view at all times, the width left for the grid does not change when the
    // cards outgrow the height.
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto* content = new QWidget();
    auto* contentLayout = new QVBoxLayout(content);
    contentLayout->setContentsMargins(0, 0, 0, 0);
    contentLayout->setSpacing(0);
    m_info = new QWidget(content);
    m_infoLayout = new QVBoxLayout(m_info);
    m_infoLayout->setContentsMargins(12, 4, 12, 0);
    m_infoLayout->setSpacing(8);
    contentLayout->addWidget(m_info);
    m_grid = new StudentPointGrid(content);
    arrowGroup(m_grid, ArrowKeys::grid);
    // However the tab is reached, it starts on its first student.
    markStart(m_grid);
    contentLayout->addWidget(m_grid);
    // Takes up the spare height, so that a few cards stay at the top instead of being spread over
    // the page.
    contentLayout->addStretch(1);
    scroll->setWidget(content);
    columnLayout->addWidget(scroll, 1);

    m_todayBar = new TodayBar(column);
    connect(m_todayBar, &QAbstractButton::clicked, this,
            [this] { runDetached(showTodayPointsSheet(this, m_scope, m_groupId)); });
    columnLayout->addWidget(m_todayBar);
    // The column takes the width that the divider and the fixed list leave over.
    row->addWidget(column, 1);

    m_divider = new QWidget(main);
    m_divider->setFixedWidth(1);
    m_divider->setAutoFillBackground(true);
    setThemeBackground(m_divider, &ColorScheme::outlineVariant);
    row->addWidget(m_divider);
    // A list made earlier belongs to the former view. Clearing the pointer makes refreshLayout()
    // create one for this view when it is needed.
    m_todayList = nullptr;
}

void PointsTab::refreshLayout() {
    // Recorded even before the view exists, since a resize can come while the students are still
    // loading. A width of 840 counts as wide, 839 does not.
    m_wide = width() >= kWideWidth;
    if (!m_main)
        return;
    if (m_grid)
        m_grid->setMaxCellWidth(m_wide ? 150 : 120);
    // Created the first time the page is wide, then only hidden and shown, so resizing back and
    // forth does not build it again.
    if (m_wide && !m_todayList) {
        m_todayList = new TodayPointsList(m_scope, m_groupId, m_main);
        m_todayList->setFixedWidth(kTodayListWidth);
        m_main->layout()->addWidget(m_todayList);
    }
    if (m_todayList)
        m_todayList->setVisible(m_wide);
    if (m_divider)
        m_divider->setVisible(m_wide);
    // The bar and the list are alternatives: whichever side of the limit the width is on, just one
    // of them is visible.
    if (m_todayBar)
        m_todayBar->setVisible(!m_wide);
}

void PointsTab::resizeEvent(QResizeEvent* event) {
    PageScaffold::resizeEvent(event);
    refreshLayout();
}

// Throws the chips away and makes new ones, which is right when the reasons themselves change. A
// mere change of selection goes through refreshBurst() instead.
void PointsTab::refreshChips() {
    if (!m_chipsLayout)
        return;
    clearLayout(m_chipsLayout);
    const QList<PointReason> reasons = m_reasons->valueOr({});
    for (const PointReason& reason : reasons) {
        auto* chip = new ReasonChip(reason, m_burst == reason.id, m_chipsLayout->parentWidget());
        // The id is copied into the handler because the loop variable is only a reference into a
        // local list.
        connect(chip, &QAbstractButton::clicked, this, [this, id = reason.id] { toggleBurst(id); });
        m_chipsLayout->addWidget(chip);
    }
    // The button appears only once the list is known to be empty; while it is loading, the row
    // stays blank.
    if (m_reasons->hasValue() && reasons.isEmpty()) {
        QPushButton* add =
            pushButton(QStringLiteral("Afegeix motius"),
                       {.kind = ButtonKind::outlined, .symbol = QStringLiteral("add"), .minHeight = 36},
                       m_chipsLayout->parentWidget(), QStringLiteral("points-add-reasons"));
        add->setAutoDefault(false);
        connect(add, &QPushButton::clicked, this, [this] { pushLocation(location::settingsReasons()); });
        m_chipsLayout->addWidget(add);
    }
    m_chipsLayout->addStretch(1);
}

void PointsTab::refreshHint() {
    if (m_hint)
        m_hint->setBurst(burstReason());
}

// A second press on the same chip ends the burst, another chip switches to it. With 4 active,
// pressing 4 leaves none and pressing 7 makes it 7. An empty m_burst equals no id.
void PointsTab::toggleBurst(qint64 reasonId) {
    m_burst = m_burst == reasonId ? std::nullopt : std::optional<qint64>(reasonId);
    refreshBurst();
}

void PointsTab::exitBurst() {
    m_burst.reset();
    refreshBurst();
}

// The chips stay (and the one with the keyboard focus keeps it); only their selection changes.
void PointsTab::refreshBurst() {
    // The chips are reached through their parent widget, since no list of them is kept; each is
    // compared with m_burst by the id of its reason.
    if (m_chipsLayout)
        for (ReasonChip* chip : m_chipsLayout->parentWidget()->findChildren<ReasonChip*>())
            chip->setSelected(m_burst == chip->reason().id);
    refreshHint();
    refreshCards();
}

// Rebuilds the notices above the grid: a missing term, how points count in the grade, and whether
// today falls in the shown term. The last two are considered only with a term shown.
void PointsTab::refreshInfo() {
    if (!m_infoLayout)
        return;
    clearLayout(m_infoLayout);
    const AppLocalizations& l10n = AppLocalizations::of(this);
    const std::optional<Term> shown = shownTerm();
    auto reviewTerms = [this] { pushLocation(location::settingsTerms()); };
    auto add = [this](InfoCard* card, const QString& name) {
        card->setObjectName(name);
        m_infoLayout->addWidget(card);
    };
    // Waits until the terms are loaded, so that the warning does not flash up while the term is
    // merely unknown.
    if (m_scope.terms().hasValue() && !shown) {
        add(new InfoCard(
                QStringLiteral("event_busy"),
                QStringLiteral("No hi ha cap trimestre: els punts es desen, però no comptaran a cap nota."),
                true, QStringLiteral("Revisa els trimestres"), reviewTerms, m_info),
            QStringLiteral("points-no-term-card"));
    }
    if (shown) {
        // While the categories are loading or have failed, neither the formula nor the warning is
        // shown, because it is not known whether points count.
        if (m_categories && m_categories->hasValue() && !m_categories->hasError()) {
            const QList<GradeCategory> daily = dailyPointsCategories(*m_categories->value());
            if (!daily.isEmpty()) {
                QStringList lines;
                // A formula can hold several such blocks; each gets its own line within a single
                // card.
                for (const GradeCategory& block : daily)
                    lines << QStringLiteral("Els punts compten al bloc «%1» (%2): base %3, cada punt %4.")
                                 .arg(block.name, formatWeight(block.weight),
                                      formatNumber(block.pointsBase, 6), formatNumber(block.pointValue, 6));
                add(new InfoCard(QStringLiteral("calculate"), lines.join(QLatin1Char('\n')), false, {}, {},
                                 m_info),
                    QStringLiteral("points-formula-card"));
            } else {
                add(new InfoCard(
                        QStringLiteral("info"),
                        QStringLiteral("Els punts encara no compten a la nota: afegeix a la fórmula un bloc "
                                       "del tipus «Actitud (punts de classe)»."),
                        true, QStringLiteral("Obre la fórmula"),
                        [this] { pushLocation(location::formula(m_groupId)); }, m_info),
                    QStringLiteral("points-formula-warning"));
            }
        }
        // Taken from the calendar day, not from the selector, so looking at an earlier term brings
        // up the notice that today's points go elsewhere.
        const std::optional<Term> today =
            termContaining(m_scope.terms().valueOr({}), m_scope.today().value());
        switch (todayTermNotice(shown, today)) {
        case TodayTermNotice::noTerm:
            add(new InfoCard(QStringLiteral("event_busy"),
                             QStringLiteral(
                                 "Avui no és dins de cap trimestre: els punts que donis avui no comptaran a "
                                 "cap nota."),
                             true, QStringLiteral("Revisa els trimestres"), reviewTerms, m_info),
                QStringLiteral("points-today-notice"));
            break;
        case TodayTermNotice::otherTerm:
            add(new InfoCard(QStringLiteral("event_note"), l10n.pointsOutsideTerm(shown->name, today->name),
                             true, {}, {}, m_info),
                QStringLiteral("points-today-notice"));
            break;
        case TodayTermNotice::none:
            break;
        }
    }
    // A hidden widget takes no room in its layout, so without notices the margins of this box
    // disappear as well.
    m_info->setVisible(m_infoLayout->count() > 0);
}

// Matches the cards to the students by id: existing cards are reused, new ones are made, and those
// of students no longer listed are deleted. The grid then gets them in the order of the student
// list.
void PointsTab::refreshCards() {
    if (!m_grid || !m_students || !m_students->hasValue())
        return;
    const QList<Student> students = *m_students->value();
    // Worked out from the whole list at once, so the display name is set again below on reused
    // cards too.
    const QHash<qint64, QString> names = shortNames(students);
    const std::optional<PointReason> burst = burstReason();
    const std::optional<QColor> burstColor =
        burst ? std::optional<QColor>(pointsColorOf(burst->value)) : std::nullopt;
    QHash<qint64, QPointer<StudentPointCard>> kept;
    QList<StudentPointCard*> ordered;
    for (const Student& student : students) {
        StudentPointCard* card = m_cards.value(student.id).data();
        // A changed first or last name leads to a new card; other changes are passed to the
        // existing one by setStudent().
        if (card == nullptr || card->student().firstName != student.firstName ||
            card->student().lastName != student.lastName) {
            // Has to be deleted here: the student's id stays in the new map, so the clean-up loop
            // below would pass over the old card.
            if (card)
                card->deleteLater();
            card = new StudentPointCard(m_scope, student, m_grid);
            connect(card, &StudentPointCard::tapped, this, [this, id = student.id] { tapCard(id); });
            // Opens the sheet even during a burst, which lets the user give a different reason
            // without leaving it. The student is looked up again, so the sheet gets the current
            // data.
            connect(card, &StudentPointCard::longPressed, this, [this, id = student.id] {
                for (const Student& s : m_students->valueOr({}))
                    if (s.id == id)
                        runDetached(openSheet(s));
            });
        }
        card->setStudent(student, names.value(student.id, student.firstName.trimmed()));
        card->setBurstColor(burstColor);
        kept.insert(student.id, card);
        ordered.append(card);
    }
    // Removes cards whose student is no longer in the list; the guarded pointer is tested because
    // a card may already be gone.
    for (auto it = m_cards.cbegin(); it != m_cards.cend(); ++it)
        if (!kept.contains(it.key()) && it.value())
            it.value()->deleteLater();
    // The new map must be in place before refreshTotals(), which walks through it. Otherwise a
    // card just made would not get its total.
    m_cards = kept;
    m_grid->setCards(ordered);
    refreshTotals();
}

// Called both when the points change and after the cards are rebuilt. A student without an entry
// gets 0, and so do all of them while the points are loading or no term is shown.
void PointsTab::refreshTotals() {
    QHash<qint64, long long> totals;
    if (m_termPoints && m_termPoints->hasValue())
        totals = pointTotalsByStudent(*m_termPoints->value());
    for (auto it = m_cards.cbegin(); it != m_cards.cend(); ++it)
        if (it.value())
            it.value()->setTotal(totals.value(it.key(), 0));
}

// Counts the entries and does not add up their values: +2 and −1 on the same day show as 2.
// Without loaded data the bar shows 0.
void PointsTab::refreshToday() {
    if (m_todayBar)
        m_todayBar->setCount(m_todayPoints && m_todayPoints->hasValue() ? int(m_todayPoints->value()->size())
                                                                        : 0);
}

// The student is taken from the current list by id; if the id is no longer there, the tap does
// nothing.
void PointsTab::tapCard(qint64 studentId) {
    for (const Student& student : m_students->valueOr({})) {
        if (student.id != studentId)
            continue;
        // Asks burstReason() and not m_burst, so an id whose reason is missing from the list leads
        // to the sheet.
        if (const std::optional<PointReason> burst = burstReason()) {
            StudentPointCard* c = card(studentId);
            runDetached(
                give(student, c ? c->displayName() : student.firstName, PointChoice::fromReason(*burst)));
        } else {
            runDetached(openSheet(student));
        }
        return;
    }
}

// The reasons and the total are read before the wait, so the sheet opens with the state at the
// moment of the tap.
QCoro::Task<void> PointsTab::openSheet(Student student) {
    QPointer<PointsTab> self(this);
    const QList<PointReason> reasons = m_reasons->valueOr({});
    StudentPointCard* c = card(student.id);
    const long long total = c ? c->total() : 0;
    const std::optional<PointChoice> choice =
        co_await showStudentPointsSheet(this, m_scope, reasons, student, total);
    if (!choice || !self)
        co_return;
    // Looked up again because the cards may have been replaced while the sheet was open; the
    // pointer from before the wait must not be used here.
    StudentPointCard* shownCard = card(student.id);
    const QString name = shownCard ? shownCard->displayName() : student.firstName.trimmed();
    co_await give(student, name, *choice);
}

// The common end of a burst tap and of the sheet. The parameters are taken by value, as the
// coroutine still needs them after the wait. The total is not touched here; it follows from the
// watched points.
QCoro::Task<void> PointsTab::give(Student student, QString displayName, PointChoice choice) {
    QPointer<PointsTab> self(this);
    const AppLocalizations* l10n = &AppLocalizations::of(this);
    AppScope* scope = &m_scope;
    // A point given just after midnight belongs to the new day.
    scope->today().refresh();
    const QString day = scope->today().value();
    // The card reacts before the write has finished, so the tap is answered at once even if saving
    // fails later.
    if (StudentPointCard* c = card(student.id))
        c->pulse(choice.value);
    const qint64 groupId = m_groupId;
    // The work for the database gets copies of the day, the group and the choice, so it reads
    // nothing from the page.
    QFuture<qint64> write = scope->database().run([day, groupId, choice, id = student.id](Db& db) {
        return PointsRepository::addPoint(db, day, groupId, choice.label, choice.reasonId, id, choice.value);
    });
    const WriteOutcome<qint64> outcome = co_await awaitWrite(this, write);
    if (!self)
        co_return;
    // Fetched only after the check above, because finding the messenger needs a living page.
    QPointer<SnackMessenger> messenger = messengerOf(this);
    if (outcome.failure) {
        showPointsSnackOn(messenger, l10n->pointsSaveError(pointsFailureText(outcome.failure, *l10n)));
        co_return;
    }
    if (!outcome.result)
        co_return;
    // The undo removes exactly this entry. After several quick points, each snack therefore refers
    // to its own one, even if reason and student are the same.
    const qint64 pointId = *outcome.result;
    const QString text = l10n->pointsGivenSnack(formatPoints(choice.value), choice.label, displayName);
    showPointsSnackOn(messenger, text, [scope, messenger, l10n, pointId] {
        // The undo may run after the page has closed, so it gets the scope, messenger and
        // catalogue as parameters. Being copied into the coroutine's frame, they outlast the
        // lambda object, which is destroyed while the deletion is still pending.
        runDetached([](AppScope* s, QPointer<SnackMessenger> m, const AppLocalizations* c,
                       qint64 id) -> QCoro::Task<void> {
            QFuture<void> remove = s->database().run([id](Db& db) { PointsRepository::deletePoint(db, id); });
            // Here the database is the owner of the wait, not the tab as in the write above, since
            // the tab may no longer exist.
            const WriteOutcome<void> removed = co_await awaitWrite(&s->database(), remove);
            if (removed.failure && m)
                showPointsSnackOn(m, c->pointsDeleteError(pointsFailureText(removed.failure, *c)));
        }(scope, messenger, l10n, pointId));
    });
}

void PointsTab::pushLocation(const QString& target) {
    // Without a router above the page nothing happens. The coroutine receives a guarded pointer
    // and its own copy of the target, because the caller does not wait for it.
    if (Router* router = Router::of(this))
        runDetached([](QPointer<Router> r, QString where) -> QCoro::Task<void> {
            if (r)
                co_await r->push(where);
        }(router, target));
}

// The chips, the hint and the notices follow only if refreshBody() has to build the view anew; on
// its short way just the cards are updated.
void PointsTab::refreshAll() {
    refreshHeader();
    refreshBody();
}

} // namespace brevalo
