/*
 * Shows a group's attendance in two tabs: recorded days by month, and each student's counts over a
 * term. The constructor builds empty pages, watches values from the scope and connects their
 * changes to refresh methods, which rebuild a whole page from the latest values instead of editing
 * its tiles. A change of term passes through followSummaries, which watches the counts of the new
 * date range before the student page is redrawn. The tiles only report gestures through callbacks,
 * and the screen turns these into navigation or into clearing a day with an undo. Work that waits
 * holds a QPointer or the scope, because the screen can be deleted in the meantime.
 */
#include "features/attendance/attendance_history.h"

#include "base/format.h"
#include "base/while_alive.h"
#include "data/app_database.h"
#include "data/repositories/group_courses.h"
#include "domain/day_format.h"
#include "features/attendance/attendance_style.h"
#include "features/group/group_title.h"
#include "l10n/app_localizations.h"
#include "l10n/friendly_error.h"
#include "ui/error_reporting.h"
#include "ui/feedback.h"
#include "ui/router.h"
#include "ui/routes.h"
#include "ui/style.h"
#include "ui/theme.h"
#include "ui/widgets/card.h"
#include "ui/widgets/empty_state.h"
#include "ui/widgets/flow_layout.h"
#include "ui/widgets/group_views.h"
#include "ui/widgets/score_badge.h"
#include "ui/widgets/screen_parts.h"
#include "ui/widgets/snack_bar.h"
#include "ui/widgets/symbols.h"
#include "ui/widgets/term_selector.h"
#include "ui/widgets/weight_choice.h"

#include <QCoroFuture>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTabBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace brevalo {

namespace {

constexpr int kHistoryMaxWidth = 720;

// A wrapping row of tinted P, F and R pills, led by a list label when the group keeps two lists.
QWidget* countPills(const AttendanceCounts& counts, const std::optional<QString>& label, QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(6);
    if (label) {
        QLabel* text = textLabel(
            *label, {.style = &TextStyles::bodySmall, .color = &ColorScheme::onSurfaceVariant, .wrap = false},
            row);
        // With the same minimum for both labels, the pills of a day's two rows start at the same
        // place, as long as neither label is wider than 44.
        text->setMinimumWidth(44);
        line->addWidget(text);
    }
    auto* pills = new QWidget(row);
    auto* flow = new FlowLayout(pills, 6);
    // A count of zero keeps its pill, so rows can be compared at a glance: 20 present, 1 absent
    // and no lates give "P 20", "F 1" and "R 0".
    const std::pair<AttendanceStatus, int> items[] = {{AttendanceStatus::present, counts.present},
                                                      {AttendanceStatus::absent, counts.absent},
                                                      {AttendanceStatus::late, counts.late}};
    for (const auto& [status, count] : items) {
        auto* pill = new AttendancePill(status, attendanceLetter(status) + u' ' + QString::number(count),
                                        false, pills);
        pill->setToolTip(attendanceLabel(status));
        flow->addWidget(pill);
    }
    line->addWidget(pills, 1);
    return row;
}

// One day of the history ("attendance-day-<key>"): a tap opens it in the tab, a long press or the
// menu clears it.
class DayTile : public QWidget {
public:
    // The selection is fixed when the tile is built. When the chosen day or today changes,
    // refreshByDay makes new tiles, so nothing here listens for it.
    DayTile(const DayCounts& day, bool selected, QWidget* parent) : QWidget(parent), m_selected(selected) {
        setObjectName(QStringLiteral("attendance-day-") + day.day);
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
        // WA_Hover makes Qt repaint the tile when the pointer enters or leaves; paintEvent needs
        // that because it reads underMouse().
        setAttribute(Qt::WA_Hover);
        setMinimumHeight(64);
        const QString title = capitalizeFirst(formatDayLong(day.day));
        setAccessibleName(title);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(16, 8, 8, 8);
        row->setSpacing(16);
        auto* icon = new QLabel(this);
        icon->setFixedSize(24, 24);
        followTheme(icon, [selected](QWidget* w) {
            const ColorScheme& s = currentTheme().scheme;
            static_cast<QLabel*>(w)->setPixmap(
                symbolIcon(QStringLiteral("event_available"), selected ? s.primary : s.onSurfaceVariant, 24)
                    .pixmap(24, 24));
        });
        row->addWidget(icon, 0, Qt::AlignVCenter);
        auto* texts = new QVBoxLayout();
        texts->setSpacing(4);
        QLabel* titleLabel = textLabel(title, {.style = &TextStyles::bodyLarge, .wrap = false}, this,
                                       QStringLiteral("attendance-day-title"));
        if (selected)
            setThemeTextColor(titleLabel, &ColorScheme::primary);
        texts->addWidget(titleLabel);
        // The presence of afternoon counts decides the layout, not their size: an afternoon with
        // no marks still gets its labelled row, and a day without one gets a single row with no
        // label.
        if (day.afternoon) {
            texts->addWidget(countPills(day.counts, attendanceSessionLabel(0), this));
            texts->addWidget(countPills(*day.afternoon, attendanceSessionLabel(1), this));
        } else {
            texts->addWidget(countPills(day.counts, std::nullopt, this));
        }
        row->addLayout(texts, 1);
        m_menuButton = appBarAction(QStringLiteral("more_vert"), QStringLiteral("Opcions del dia"),
                                    QStringLiteral("attendance-day-menu"), this);
        auto* menu = new QMenu(m_menuButton);
        QAction* clear =
            menu->addAction(symbolIcon(QStringLiteral("delete"), &ColorScheme::onSurfaceVariant, 24),
                            QStringLiteral("Esborra la llista d'aquest dia"));
        clear->setObjectName(QStringLiteral("attendance-day-clear"));
        // The lambda reads onClear when the action fires. The member is still empty during the
        // constructor, and buildDays fills it right after.
        QObject::connect(clear, &QAction::triggered, this, [this] { onClear(); });
        m_menuButton->setMenu(menu);
        m_menuButton->setPopupMode(QToolButton::InstantPopup);
        m_menuButton->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; width: 0; }"));
        row->addWidget(m_menuButton, 0, Qt::AlignVCenter);
        m_pressTimer.setSingleShot(true);
        m_pressTimer.setInterval(kLongPressMs);
        // The flag goes up before onClear so that the release ending this long press is known to
        // be used up and doesn't open the day as well.
        QObject::connect(&m_pressTimer, &QTimer::timeout, this, [this] {
            m_longPressed = true;
            onClear();
        });
    }
    bool isSelected() const { return m_selected; }
    // Both callbacks must be set before the tile gets any input: the handlers call them without a
    // check, and calling an empty std::function throws. buildDays sets the two together.
    std::function<void()> onOpen;
    std::function<void()> onClear;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The inset of 2 above and below leaves 4 between the rounded boxes of two tiles that
        // touch.
        const QRectF box = QRectF(rect()).adjusted(4, 2, -4, -2);
        if (m_selected) {
            p.setPen(Qt::NoPen);
            p.setBrush(withAlpha(currentTheme().scheme.primary, 0.10));
            p.drawRoundedRect(box, 12, 12);
        }
        if (underMouse() || hasFocus())
            paintHoverLayer(p, box, 12);
        if (hasFocus()) {
            p.setPen(QPen(currentTheme().scheme.primary, 2));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(box, 12, 12);
        }
    }
    void mousePressEvent(QMouseEvent* event) override {
        m_longPressed = false;
        if (event->button() == Qt::LeftButton)
            m_pressTimer.start();
        event->accept();
    }
    // A day opens only if the timer hasn't fired, the button is the left one and the pointer is
    // still over the tile, so sliding off before letting go cancels the tap. The timer is stopped
    // first, or a short press would still end in a clear.
    void mouseReleaseEvent(QMouseEvent* event) override {
        m_pressTimer.stop();
        if (!m_longPressed && event->button() == Qt::LeftButton &&
            rect().contains(event->position().toPoint()))
            onOpen();
        m_longPressed = false;
    }
    // A right click asks to clear the day directly, with no popup in between; clearDay still asks
    // for confirmation.
    void contextMenuEvent(QContextMenuEvent* event) override {
        event->accept();
        onClear();
    }
    // Enter and Space stand in for the tap, Delete for the long press. Other keys go to QWidget,
    // which lets them travel on to the parent widgets.
    void keyPressEvent(QKeyEvent* event) override {
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter ||
            event->key() == Qt::Key_Space) {
            onOpen();
            return;
        }
        if (event->key() == Qt::Key_Delete) {
            onClear();
            return;
        }
        QWidget::keyPressEvent(event);
    }

private:
    bool m_selected;
    QToolButton* m_menuButton;
    QTimer m_pressTimer;
    bool m_longPressed = false;
};

// One student's counts over the term ("attendance-student-<id>").
class StudentTile : public QWidget {
public:
    // Everything is read from the student and the summary while the tile is built and neither is
    // kept, so new counts need a new tile.
    StudentTile(const Student& student, const AttendanceSummary& summary, QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("attendance-student-%1").arg(student.id));
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
        setAttribute(Qt::WA_Hover);
        setMinimumHeight(64);
        setAccessibleName(listName(student));
        const AppLocalizations& l10n = catalan();
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(16, 8, 16, 8);
        row->setSpacing(16);
        row->addWidget(new StudentAvatar(student.id, student.firstName, student.lastName, 22, this), 0,
                       Qt::AlignVCenter);
        auto* texts = new QVBoxLayout();
        texts->setSpacing(4);
        auto* name = new ElidedLabel(listName(student), this);
        name->setFont(currentTheme().text.bodyLarge);
        texts->addWidget(name);
        auto* items = new QWidget(this);
        auto* flow = new FlowLayout(items, 6);
        // Both helpers add to the flow in the order they are called, which puts each note right
        // after the pill it explains.
        auto pill = [&](AttendanceStatus status, int count) {
            auto* p = new AttendancePill(status, l10n.attendanceShortCount(attendanceLetter(status), count),
                                         false, items);
            p->setToolTip(attendanceLabel(status));
            flow->addWidget(p);
        };
        auto note = [&](const QString& text) {
            flow->addWidget(textLabel(
                text,
                {.style = &TextStyles::bodySmall, .color = &ColorScheme::onSurfaceVariant, .wrap = false},
                items));
        };
        pill(AttendanceStatus::present, summary.present);
        pill(AttendanceStatus::absent, summary.absentDays);
        // Notes appear only above zero. With 18 present, 3 absent days, 1 of them justified, and
        // no lates, the row holds present 18, absent 3, the justified note for 1 and late 0.
        if (summary.usesSessions && summary.halfDays > 0)
            note(l10n.attendanceHalfDayCount(summary.halfDays));
        if (summary.justifiedAbsentDays > 0)
            note(l10n.attendanceJustifiedAbsentCount(summary.justifiedAbsentDays));
        pill(AttendanceStatus::late, summary.late);
        if (summary.justifiedLate > 0)
            note(l10n.attendanceJustifiedLateCount(summary.justifiedLate));
        texts->addWidget(items);
        row->addLayout(texts, 1);
        const std::optional<double> rate = summary.attendanceRate();
        QLabel* rateLabel =
            textLabel(formatPercent(rate), {.style = &TextStyles::titleMedium, .wrap = false, .bold = true},
                      this, QStringLiteral("attendance-student-rate"));
        rateLabel->setToolTip(QStringLiteral("Assistència"));
        // The level is worked out once, but the ink is looked up on each run, so it follows the
        // current theme. The levels borrow the inks of present, late and absent, and a rate with
        // no level keeps the neutral colour.
        followTheme(rateLabel, [level = attendanceRateLevel(rate)](QWidget* w) {
            QColor ink = currentTheme().scheme.onSurfaceVariant;
            switch (level) {
            case AttendanceRateLevel::good:
                ink = attendanceInk(AttendanceStatus::present);
                break;
            case AttendanceRateLevel::warning:
                ink = attendanceInk(AttendanceStatus::late);
                break;
            case AttendanceRateLevel::bad:
                ink = attendanceInk(AttendanceStatus::absent);
                break;
            case AttendanceRateLevel::none:
                break;
            }
            setTextColor(w, ink);
        });
        row->addWidget(rateLabel, 0, Qt::AlignVCenter);
    }
    std::function<void()> onOpen;

protected:
    void paintEvent(QPaintEvent*) override {
        if (underMouse() || hasFocus())
            paintHoverLayer(this, QRectF(rect()), 0);
        if (hasFocus()) {
            QPainter p(this);
            // Half of a pen 2 wide falls outside the line it draws, so the inset of 1 keeps the
            // whole frame within the tile.
            p.setPen(QPen(currentTheme().scheme.primary, 2));
            p.drawRect(QRectF(rect()).adjusted(1, 1, -1, -1));
        }
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            onOpen();
    }
    void keyPressEvent(QKeyEvent* event) override {
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter ||
            event->key() == Qt::Key_Space) {
            onOpen();
            return;
        }
        QWidget::keyPressEvent(event);
    }
};

// A scrolling column at most 720 wide, centred at the top, with 24 free at the end.
std::pair<QScrollArea*, QVBoxLayout*> listPage(const QString& name) {
    ScrollColumn page =
        scrollColumn({.maxWidth = kHistoryMaxWidth, .margins = QMargins(0, 8, 0, 24)}, nullptr, name);
    return {page.scroll, page.layout};
}

} // namespace

// One pass is enough because days of the same month stand together in a sorted list; in mixed
// order a heading would come twice. The month is the first 7 characters of the key: "2025-03-12",
// "2025-03-10" and "2025-02-27" give the heading "2025-03", two days, the heading "2025-02" and
// one day. No days give no entries.
QList<HistoryEntry> historyEntries(const QList<DayCounts>& days) {
    QList<HistoryEntry> entries;
    QString month;
    for (const DayCounts& d : days) {
        if (d.day.left(7) != month) {
            month = d.day.left(7);
            entries.append(HistoryEntry{month, std::nullopt});
        }
        entries.append(HistoryEntry{std::nullopt, d});
    }
    return entries;
}

AttendanceHistoryScreen::AttendanceHistoryScreen(AppScope& scope, qint64 groupId, QWidget* parent)
    : PageScaffold(QString(), true, parent), m_scope(scope), m_groupId(groupId) {
    setObjectName(QStringLiteral("attendance-history"));
    m_title = new GroupAppBarTitle(QStringLiteral("Historial d'assistència"), std::nullopt, this);
    appBar()->setTitleWidget(m_title);
    m_termSelector = new TermSelectorButton(groupId, this);
    appBar()->addAction(m_termSelector);
    // The choice is matched by id against the current terms, so a term that has gone by now stores
    // nothing. Nothing is redrawn here: the student page follows m_term, whose changes lead to
    // followSummaries.
    connect(m_termSelector, &TermSelectorButton::termChosen, this, [this](const TermChoice& choice) {
        for (const Term& term : m_scope.terms().valueOr({}))
            if (term.id == choice.id) {
                m_scope.selectedTerms().selectInGroup(
                    m_groupId, m_termCourse->valueOr(m_scope.currentSchoolYear()), term);
                return;
            }
    });

    auto* body = new QWidget(this);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_tabs = new QTabBar(body);
    m_tabs->setObjectName(QStringLiteral("attendance-history-tabs"));
    m_tabs->addTab(QStringLiteral("Per dies"));
    m_tabs->addTab(QStringLiteral("Per alumnes"));
    m_tabs->setExpanding(true);
    m_tabs->setDrawBase(true);
    column->addWidget(m_tabs);
    m_pages = new QStackedWidget(body);
    m_byDay = new AsyncValueView(m_pages);
    m_byDay->setObjectName(QStringLiteral("attendance-by-day"));
    // A retry cuts the signal, lets the failed value go and watches again on the next turn of the
    // event loop. Until then m_counts is null, and a change of the chosen day or of today can
    // still call refreshByDay, which is why that method returns early on null.
    m_byDay->setOnRetry([this] {
        disconnect(m_counts.get(), nullptr, this, nullptr);
        m_counts.reset();
        QPointer<AttendanceHistoryScreen> self(this);
        QTimer::singleShot(0, this, [self] {
            if (!self)
                return;
            self->m_counts = self->m_scope.watch<AttendanceDayCountsValue>(self->m_groupId);
            connect(self->m_counts.get(), &LiveBase::changed, self, &AttendanceHistoryScreen::refreshByDay);
            self->refreshByDay();
        });
    });
    m_byStudent = new AsyncValueView(m_pages);
    m_byStudent->setObjectName(QStringLiteral("attendance-by-student"));
    m_pages->addWidget(m_byDay);
    m_pages->addWidget(m_byStudent);
    column->addWidget(m_pages, 1);
    setBody(body);
    // Connected after the tabs are added, because adding the first one already emits
    // currentChanged, at a time when m_term is not set and refreshTermSelector would read it. The
    // student page isn't redrawn while hidden, so each tab change has to bring it up to date.
    connect(m_tabs, &QTabBar::currentChanged, this, [this](int index) {
        m_pages->setCurrentIndex(index);
        refreshTermSelector();
        refreshByStudent();
    });

    m_group = scope.watch<GroupValue>(groupId);
    m_counts = scope.watch<AttendanceDayCountsValue>(groupId);
    m_day = scope.watch<AttendanceDayValue>(groupId);
    m_term = scope.watch<GroupTermValue>(groupId);
    m_termCourse = scope.watch<GroupTermCourseValue>(groupId);
    m_students = scope.watch<StudentsValue>(groupId);
    followGroupTitle(m_title, *m_group);
    connect(m_counts.get(), &LiveBase::changed, this, &AttendanceHistoryScreen::refreshByDay);
    connect(m_day.get(), &LiveBase::changed, this, &AttendanceHistoryScreen::refreshByDay);
    connect(&scope.today(), &TodayNotifier::changed, this, &AttendanceHistoryScreen::refreshByDay);
    // A different term, or an edit to the list of terms, can move the date range. Both signals
    // therefore go to followSummaries, which picks the counts for the range before it redraws.
    connect(m_term.get(), &LiveBase::changed, this, &AttendanceHistoryScreen::followSummaries);
    connect(&scope.terms(), &LiveBase::changed, this, &AttendanceHistoryScreen::followSummaries);
    connect(m_students.get(), &LiveBase::changed, this, &AttendanceHistoryScreen::refreshByStudent);
    // Fills the pages once from whatever has already loaded, without waiting for a first change.
    // The handles above must be set by now, since these methods read them.
    refreshTermSelector();
    refreshByDay();
    followSummaries();
}

AttendanceHistoryScreen::~AttendanceHistoryScreen() = default;

int AttendanceHistoryScreen::currentTab() const {
    return m_tabs->currentIndex();
}

void AttendanceHistoryScreen::setCurrentTab(int index) {
    m_tabs->setCurrentIndex(index);
}

QString AttendanceHistoryScreen::selectedDay() const {
    // Two checks are needed before the double dereference: hasValue() tells that the value has
    // loaded, has_value() that a day was picked. In any other case today's key is returned, so
    // callers get a day even while loading.
    if (m_day->hasValue() && m_day->value()->has_value())
        return **m_day->value();
    return m_scope.today().value();
}

void AttendanceHistoryScreen::showEvent(QShowEvent* event) {
    PageScaffold::showEvent(event);
    Router* router = Router::of(this);
    // Decided at each show, not in the constructor, because the router and its stack may be
    // different by then. With no router above the screen the back button stays hidden.
    appBar()->setBackVisible(router && router->canPop());
}

void AttendanceHistoryScreen::refreshTermSelector() {
    // The term only matters for the counts per student.
    m_termSelector->setVisible(currentTab() == 1);
    QList<TermChoice> choices;
    for (const Term& term : m_scope.terms().valueOr({}))
        choices.append(TermChoice{term.id, term.name, courseOfTerm(term)});
    // A term that hasn't loaded and a group without a term both end as nullopt here, and the
    // selector then gets no chosen id.
    const std::optional<Term> shown = m_term->hasValue() ? *m_term->value() : std::nullopt;
    m_termSelector->setTerms(choices, shown ? std::optional<qint64>(shown->id) : std::nullopt,
                             m_scope.currentSchoolYear());
}

void AttendanceHistoryScreen::refreshByDay() {
    if (!m_counts)
        return;
    // This runs for new counts, and also when the chosen day or today changes, since those two
    // decide which tile is marked as selected.
    AsyncSnapshot<QList<DayCounts>> snapshot;
    snapshot.loading = m_counts->isLoading();
    snapshot.error = m_counts->error();
    snapshot.value = m_counts->value();
    showAsyncValue(*m_byDay, snapshot, [this](const QList<DayCounts>& days) { return buildDays(days); });
}

QWidget* AttendanceHistoryScreen::buildDays(const QList<DayCounts>& days) {
    if (days.isEmpty()) {
        auto* empty =
            new EmptyState(QStringLiteral("event_note"), QStringLiteral("Encara no has passat llista"),
                           QStringLiteral("Els dies que passis llista sortiran aquí."));
        empty->setObjectName(QStringLiteral("attendance-history-empty"));
        return empty;
    }
    auto [scroll, column] = listPage(QStringLiteral("attendance-days"));
    const QString selected = selectedDay();
    for (const HistoryEntry& entry : historyEntries(days)) {
        // historyEntries fills either the month or the day of an entry, so past the `continue` the
        // day is there. Adding "-01" makes a full day key for the label: "2025-03" becomes
        // "2025-03-01".
        if (entry.month) {
            QLabel* header = textLabel(attendanceMonthLabel(*entry.month + QStringLiteral("-01")),
                                       {.style = &TextStyles::titleSmall, .color = &ColorScheme::primary},
                                       nullptr, QStringLiteral("attendance-month-") + *entry.month);
            header->setContentsMargins(16, 16, 16, 4);
            column->addWidget(header);
            continue;
        }
        const DayCounts day = *entry.day;
        auto* tile = new DayTile(day, day.day == selected, nullptr);
        // The callbacks hold copies, because the list being looped over is gone by the time of a
        // tap. Clearing takes the whole DayCounts, as clearDay must know if there is an afternoon.
        tile->onOpen = [this, key = day.day] { openDay(key); };
        tile->onClear = [this, day] { runDetached(clearDay(day)); };
        column->addWidget(tile);
    }
    column->addStretch(1);
    return scroll;
}

// The day is stored before navigating, so the page that comes next finds the choice in place. With
// a page beneath, this screen is popped; with none, the router goes to the group's own page.
void AttendanceHistoryScreen::openDay(const QString& day) {
    AttendanceDayValue::select(m_scope, *m_day, day);
    if (SnackMessenger* messenger = SnackMessenger::of(this))
        messenger->removeAll();
    Router* router = Router::of(this);
    if (!router)
        return;
    if (router->canPop())
        router->pop();
    else
        router->go(location::group(m_groupId));
}

namespace {
// How long "Llista esborrada" stays while a screen reader is in use.
constexpr int kClearedListReaderMs = 15000;
} // namespace

// The day is taken by value because the coroutine goes on after its caller has returned; a
// reference could dangle after the first co_await.
QCoro::Task<void> AttendanceHistoryScreen::clearDay(DayCounts day) {
    QPointer<AttendanceHistoryScreen> self(this);
    QPointer<SnackMessenger> messenger = SnackMessenger::of(this);
    const AppLocalizations& l10n = catalan();
    const bool both = day.afternoon.has_value();
    const QString long_ = formatDayLong(day.day);
    // Made before the co_await: this compiler destroys a temporary of a conditional inside one twice.
    const QString body = both ? l10n.attendanceClearDayBothBody(long_) : l10n.attendanceClearDayBody(long_);
    const bool confirmed = co_await confirmDialog(this, QStringLiteral("Esborra"),
                                                  QStringLiteral("Vols esborrar la llista?"), true, body);
    // The screen must still exist here, since the next steps read its members. Once the clear has
    // started they are no longer needed, so from then on only the messenger is checked, and the
    // result is told even if the screen has gone.
    if (!confirmed || !self)
        co_return;
    const AttendanceQueries queries = attendanceQueries(m_scope);
    AppScope* scope = &m_scope; // the scope outlives the screen, which may go while the list clears
    std::exception_ptr failure;
    QList<AttendanceRecord> rows;
    try {
        // A day with two lists passes no session, which clears both; a day with one list clears
        // session 0. The rows that come back are kept for the undo.
        auto clearing = queries.clearDay(m_groupId, day.day, both ? std::nullopt : std::optional<qint64>(0));
        rows = co_await clearing;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!messenger)
        co_return;
    messenger->removeAll();
    if (failure) {
        showSnackOn(messenger, l10n.attendanceClearError(friendlyError(failure, l10n)));
        co_return;
    }
    // The action holds the scope, the rows and a guarded messenger but not the screen, so "Desfés"
    // still works after leaving the history.
    SnackAction undo{QStringLiteral("Desfés"), [scope, rows, messenger] {
                         attendanceQueries(*scope).restore(rows).then(
                             QtFuture::Launch::Sync, [messenger](QFuture<int> done) {
                                 try {
                                     // The future is already finished in this continuation, so the
                                     // call doesn't wait; it rethrows the exception of a failed
                                     // restore.
                                     done.waitForFinished();
                                 } catch (...) {
                                     const QString text = catalan().attendanceSaveError(
                                         friendlyError(std::current_exception(), catalan()));
                                     // A Sync continuation may run in the thread that finished the
                                     // work, so the snack is handed over to the application's
                                     // thread. The text is made beforehand, while the exception is
                                     // still the current one.
                                     QMetaObject::invokeMethod(qApp, [messenger, text] {
                                         if (!messenger)
                                             return;
                                         messenger->removeAll();
                                         showSnackOn(messenger, text);
                                     });
                                 }
                             });
                     }};
    // The snack closes by itself even for a screen reader's user, who only gets longer to reach
    // "Desfés".
    const int shownMs =
        screenReaderActive(messenger->host()) ? kClearedListReaderMs : messenger->displayTime();
    messenger->show(l10n.attendanceDayCleared(formatDayWithWeekday(day.day)), undo, false, shownMs);
}

void AttendanceHistoryScreen::followSummaries() {
    refreshTermSelector();
    const std::optional<Term> term = m_term->hasValue() ? *m_term->value() : std::nullopt;
    // Without a term there are no dates to count over. A null m_summaries is what refreshByStudent
    // reads as "no term, or not known yet".
    if (!term) {
        if (m_summaries)
            disconnect(m_summaries.get(), nullptr, this, nullptr);
        m_summaries.reset();
        refreshByStudent();
        return;
    }
    const AttendanceSummariesValue::Key key{m_groupId, term->startDay, term->endDay};
    // The old signal is cut before the handle is replaced. Otherwise a value kept alive elsewhere
    // could go on calling this screen, or be connected twice if the same one comes back.
    if (m_summaries)
        disconnect(m_summaries.get(), nullptr, this, nullptr);
    m_summaries = m_scope.watch<AttendanceSummariesValue>(key);
    connect(m_summaries.get(), &LiveBase::changed, this, &AttendanceHistoryScreen::refreshByStudent);
    refreshByStudent();
}

// The checks follow the order of need: the tab, a term, the students, then their counts. Each one
// ends the method, so the last line can rely on both values being there.
void AttendanceHistoryScreen::refreshByStudent() {
    if (currentTab() != 1)
        return;
    if (!m_summaries) {
        // While the terms are still loading, a missing term proves nothing yet, so the page shows
        // loading and not the empty state.
        if (!m_scope.terms().hasValue() && !m_scope.terms().hasError()) {
            m_byStudent->showLoading();
            return;
        }
        auto* empty = new EmptyState(QStringLiteral("date_range"), QStringLiteral("No hi ha cap trimestre"));
        empty->setObjectName(QStringLiteral("attendance-no-term"));
        m_byStudent->showData(empty);
        return;
    }
    if (!m_students)
        return;
    // An error takes over the page only when there is no value; students loaded earlier go on
    // being shown. The counts below follow the same rule.
    if (m_students->hasError() && !m_students->hasValue()) {
        // One view shows the failures of both the students and the counts, so the retry is set
        // again before each error to match the value that failed.
        m_byStudent->setOnRetry([this] {
            disconnect(m_students.get(), nullptr, this, nullptr);
            m_students = m_scope.watch<StudentsValue>(m_groupId);
            connect(m_students.get(), &LiveBase::changed, this, &AttendanceHistoryScreen::refreshByStudent);
            refreshByStudent();
        });
        m_byStudent->showError(m_students->error());
        return;
    }
    if (!m_students->hasValue()) {
        m_byStudent->showLoading();
        return;
    }
    if (m_students->value()->isEmpty()) {
        auto* empty =
            new EmptyState(QStringLiteral("group_add"), QStringLiteral("Aquest grup encara no té alumnes"));
        empty->setObjectName(QStringLiteral("attendance-history-no-students"));
        m_byStudent->showData(empty);
        return;
    }
    if (m_summaries->hasError() && !m_summaries->hasValue()) {
        // As in the by-day retry, the handle is dropped now and taken up a turn later.
        // followSummaries reads the term again, so a change made in between is respected.
        m_byStudent->setOnRetry([this] {
            disconnect(m_summaries.get(), nullptr, this, nullptr);
            m_summaries.reset();
            QPointer<AttendanceHistoryScreen> self(this);
            QTimer::singleShot(0, this, [self] {
                if (self)
                    self->followSummaries();
            });
        });
        m_byStudent->showError(m_summaries->error());
        return;
    }
    if (!m_summaries->hasValue()) {
        m_byStudent->showLoading(m_byStudent->state() == AsyncValueView::State::data);
        return;
    }
    m_byStudent->showData(buildStudents(*m_students->value(), *m_summaries->value()));
}

QWidget* AttendanceHistoryScreen::buildStudents(const QList<Student>& students,
                                                const QMap<qint64, AttendanceSummary>& summaries) {
    auto [scroll, column] = listPage(QStringLiteral("attendance-students"));
    auto* header = new QWidget();
    auto* headerColumn = new QVBoxLayout(header);
    headerColumn->setContentsMargins(16, 8, 16, 8);
    headerColumn->setSpacing(6);
    auto* chip = new QPushButton(QStringLiteral("Més faltes primer"), header);
    chip->setObjectName(QStringLiteral("attendance-most-absences"));
    chip->setCheckable(true);
    // The header is rebuilt at each refresh, so the chip takes its state from the member. This
    // must come before the connect below: setting a checked state would otherwise emit toggled and
    // schedule a rebuild, which would schedule the next one.
    chip->setChecked(m_mostAbsencesFirst);
    chip->setIcon(symbolIcon(QStringLiteral("sort"), &ColorScheme::onSurfaceVariant, 18));
    setButtonKind(chip, m_mostAbsencesFirst ? ButtonKind::tonal : ButtonKind::outlined);
    chip->setMinimumHeight(36);
    chip->setCursor(Qt::PointingHandCursor);
    connect(chip, &QPushButton::toggled, this, [this](bool on) {
        m_mostAbsencesFirst = on;
        QPointer<AttendanceHistoryScreen> self(this);
        // The rebuild replaces the page that holds this chip, so it waits until the chip's own
        // signal is over.
        QTimer::singleShot(0, this, [self] {
            if (self)
                self->refreshByStudent();
        });
    });
    headerColumn->addWidget(chip, 0, Qt::AlignLeft);
    headerColumn->addWidget(
        textLabel(QStringLiteral("P: presents · F: faltes · R: retards · %: assistència"),
                  {.style = &TextStyles::bodySmall, .color = &ColorScheme::onSurfaceVariant}, header,
                  QStringLiteral("attendance-help")));
    // An empty map only means that nobody has a mark in the term; the students are still listed
    // below the hint.
    if (summaries.isEmpty())
        headerColumn->addWidget(
            textLabel(QStringLiteral("Encara no hi ha cap marca en aquest trimestre."),
                      {.style = &TextStyles::bodySmall, .color = &ColorScheme::onSurfaceVariant}, header,
                      QStringLiteral("attendance-no-marks")));
    column->addWidget(header);
    const QList<Student> ordered =
        m_mostAbsencesFirst ? sortStudentsByAbsences(students, summaries) : students;
    for (const Student& s : ordered) {
        // value() gives a default summary for a student who isn't in the map, so students without
        // marks keep their tile.
        auto* tile = new StudentTile(s, summaries.value(s.id), nullptr);
        tile->onOpen = [this, id = s.id] {
            runDetached(pushShowingSnack(this, location::student(m_groupId, id)));
        };
        column->addWidget(tile);
    }
    column->addStretch(1);
    return scroll;
}

} // namespace brevalo
