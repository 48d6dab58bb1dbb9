/*
 * Shows a group's attendance for one day and lets it be marked: a header with the day, session,
 * notes and counts, above the students as a grid of cards or a list of rows. A change of day,
 * session or date runs through followRecords, which picks the records to watch and then refreshes
 * the body and the marks. The status a student shows is the stored one with that session's
 * optimistic marks laid over it, and cards, rows, counts and the floating button read it through
 * statusOf. refreshBody replaces the day view when the view mode, the students or the page's
 * height class change, or when the body shows something else; the remaining refresh methods update
 * the widgets in place. Two small helper widgets work out their height from the width they are
 * given.
 */
#include "features/attendance/attendance_tab.h"

#include "domain/days.h"
#include "features/attendance/attendance_style.h"
#include "features/attendance/attendance_views.h"
#include "features/group/group_shell.h"
#include "features/group/group_title.h"
#include "features/groups/group_actions.h"
#include "features/students/students_tab_views.h"
#include "l10n/app_localizations.h"
#include "ui/desktop_conventions.h"
#include "ui/error_reporting.h"
#include "ui/focus_keeper.h"
#include "ui/router.h"
#include "ui/routes.h"
#include "ui/style.h"
#include "ui/theme.h"
#include "ui/widgets/card.h"
#include "ui/widgets/empty_state.h"
#include "ui/widgets/group_views.h"
#include "ui/widgets/screen_parts.h"
#include "ui/widgets/sheet_scroll.h"
#include "ui/widgets/snack_bar.h"
#include "ui/widgets/symbols.h"
#include "ui/widgets/weight_choice.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QMenu>
#include <QProgressBar>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <functional>

namespace brevalo {

namespace {

// Caps both the header and the list of rows, so the two line up on a wide page. The day notes also
// take their first width guess from it.
constexpr int kHeaderMaxWidth = 720;
// Below this height the header scrolls together with the students instead of having its own scroll
// area. The comparison is strict: 479 is low, 480 is not.
constexpr int kLowPage = 480;

// Cards in rows: as many columns as fit cells of at most `maxCell` (150 on a page of 600 or
// more, 130 below), 8 apart both ways.
class CardGrid : public QWidget {
public:
    explicit CardGrid(QWidget* parent) : QWidget(parent) {
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    }
    // Records the card for placing and nothing more: the card must already be a child of the grid,
    // and it gets its geometry at the next resize, so cards are added before the grid is laid out.
    void add(QWidget* card) { m_cards.append(card); }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override {
        const int cols = columns(width);
        // Rounds the row count up: 11 cards in 5 columns give (11 + 4) / 5 = 3 rows.
        const int rows = int((m_cards.size() + cols - 1) / cols);
        // Without cards there are no gaps to count either; the zero case keeps the height from
        // becoming -8.
        return rows == 0 ? 0 : rows * attendanceCardExtent() + (rows - 1) * kGap;
    }
    QSize sizeHint() const override { return QSize(400, heightForWidth(400)); }
    // No least height of its own: the layout asks heightForWidth at the width it gives. A height
    // measured at the width the grid had before (a new grid's default, another window) would keep
    // the scrolled area taller than its cards.
    QSize minimumSizeHint() const override { return QSize(120, 0); }

protected:
    void resizeEvent(QResizeEvent*) override {
        const int cols = columns(width());
        // Integer division leaves a few pixels unused at the end of a row: a width of 696 with 5
        // columns gives (696 - 32) / 5 = 132 per cell and 4 pixels over.
        const int cell = (width() - (cols - 1) * kGap) / cols;
        const int extent = attendanceCardExtent();
        for (int i = 0; i < m_cards.size(); ++i)
            m_cards[i]->setGeometry((i % cols) * (cell + kGap), (i / cols) * (extent + kGap), cell, extent);
        // The layout may have given a height measured for another column count, for example when
        // the window crosses 600. Asking again lets it settle on the height these columns need.
        if (height() != heightForWidth(width()))
            updateGeometry();
    }

private:
    static constexpr int kGap = 8;
    int columns(int width) const {
        // The page is the whole window, so the choice between 150 and 130 does not depend on how
        // wide the grid itself is.
        const QWidget* page = window();
        const int maxCell = page && page->width() >= 600 ? 150 : 130;
        // Adding the divisor less one rounds up. At width 696 in a wide window this is (696 + 8 +
        // 149) / 158 = 5 columns; at 360 in a narrow one, (360 + 8 + 129) / 138 = 3. The least
        // value of 1 also protects the callers, which divide by the result.
        return std::max(1, (width + kGap + maxCell - 1) / (maxCell + kGap));
    }
    QList<QWidget*> m_cards;
};

// A hairline between list rows, indented 60 at the start.
QWidget* hairline(QWidget* parent) {
    auto* line = new QWidget(parent);
    line->setFixedHeight(1);
    line->setContentsMargins(60, 0, 0, 0);
    auto* layout = new QHBoxLayout(line);
    layout->setContentsMargins(60, 0, 0, 0);
    // The colour goes on an inner widget, so the indent at the start stays unpainted.
    auto* hair = new QWidget(line);
    hair->setAutoFillBackground(true);
    setThemeBackground(hair, &ColorScheme::outlineVariant);
    layout->addWidget(hair);
    return line;
}

} // namespace

// The day's notes (weekend, outside every term), one under the other from the top, in a place as
// high as all of them take at its width, shown or not: a day with notes moves neither the day's
// arrows nor the students below them.
class AttendanceDayNotes : public QWidget {
public:
    // The guess stands in for the width until the first resize, so the header can be measured
    // before it has been laid out.
    AttendanceDayNotes(int widthGuess, QWidget* parent) : QWidget(parent), m_widthGuess(widthGuess) {
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }
    // Takes over the line as a child. The order of the calls is the order from top to bottom and
    // also the order of the flags given to showNotes.
    void add(QWidget* line) {
        line->setParent(this);
        m_lines << line;
    }
    // Shows the notes of `shown` (one flag per note added) and lays them out.
    void showNotes(const QList<bool>& shown) {
        // A line without a flag of its own is hidden, so a list that is too short does no harm.
        for (int i = 0; i < m_lines.size(); ++i)
            m_lines[i]->setVisible(i < shown.size() && shown[i]);
        place();
    }
    // Called when the reserved height changes with the width.
    std::function<void()> heightChanged;

    bool hasHeightForWidth() const override { return true; }
    // Counts hidden lines too, which is what reserves the place: lines of 20 and 40 take 20 + 10 +
    // 40 = 70 whether both, one or none of them shows. Without lines the gap count is held at 0.
    int heightForWidth(int width) const override {
        int height = 0;
        for (QWidget* line : m_lines)
            height += lineHeight(line, width);
        return height + kGap * std::max(0, int(m_lines.size()) - 1);
    }
    QSize sizeHint() const override { return QSize(0, heightForWidth(m_width > 0 ? m_width : m_widthGuess)); }
    // The least height equals the wanted one, so a cramped header does not squeeze the reserved
    // place.
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void resizeEvent(QResizeEvent*) override {
        // The old height has to be read before m_width changes, because sizeHint works from
        // m_width. Before the first resize it is the height at the guessed width.
        const int before = sizeHint().height();
        m_width = width();
        place();
        if (sizeHint().height() != before) {
            updateGeometry();
            // The layout learns of the new height through updateGeometry, but the scroll area
            // around the header has a fixed height, which its owner must set again.
            if (heightChanged)
                heightChanged();
        }
    }

private:
    static constexpr int kGap = 10;
    static int lineHeight(const QWidget* line, int width) {
        // A line whose text wraps reports a height for the width; one that does not, or that
        // answers with a negative number, falls back to its size hint.
        const int forWidth = line->hasHeightForWidth() ? line->heightForWidth(width) : -1;
        return forWidth >= 0 ? forWidth : line->sizeHint().height();
    }
    void place() {
        int y = 0;
        for (QWidget* line : m_lines) {
            // Hidden lines leave no hole: the shown ones move up and the free room stays at the
            // bottom. isHidden tells what showNotes asked for even while the header itself is not
            // on screen, where isVisible would be false for every line.
            if (line->isHidden())
                continue;
            const int h = lineHeight(line, width());
            line->setGeometry(0, y, width(), h);
            y += h + kGap;
        }
    }
    int m_widthGuess;
    int m_width = 0;
    QList<QWidget*> m_lines;
};

// Builds the fixed parts first, then starts the watches, then connects them, and fills the page
// last. That order matters: the refresh methods use the body, the strip, the floating button and
// the watched values, several of them without a null check.
AttendanceTab::AttendanceTab(AppScope& scope, qint64 groupId, QWidget* parent)
    : PageScaffold(QString(), false, parent), m_scope(scope), m_groupId(groupId) {
    setObjectName(QStringLiteral("attendance-tab"));
    const AppTheme& theme = currentTheme();
    m_title = new GroupAppBarTitle(std::nullopt, QStringLiteral("Assistència"), this);
    appBar()->setTitleWidget(m_title);
    m_viewButton = appBarAction(QStringLiteral("view_list"), QStringLiteral("Mostra la llista"),
                                QStringLiteral("attendance-view"), this);
    m_historyButton = appBarAction(QStringLiteral("history"), QStringLiteral("Historial"),
                                   QStringLiteral("attendance-history"), this);
    m_menuButton = appBarAction(QStringLiteral("more_vert"), QStringLiteral("Més opcions"),
                                QStringLiteral("attendance-menu"), this);
    auto* menu = new QMenu(m_menuButton);
    m_twoSessionsAction = menu->addAction(QStringLiteral("Passa llista al matí i a la tarda"));
    m_twoSessionsAction->setObjectName(QStringLiteral("attendance-two-sessions"));
    m_twoSessionsAction->setCheckable(true);
    m_menuButton->setMenu(menu);
    // The button has no action of its own, so a press opens the menu at once; the style sheet
    // below removes the small arrow Qt would draw for it.
    m_menuButton->setPopupMode(QToolButton::InstantPopup);
    m_menuButton->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; width: 0; }"));
    for (QToolButton* action : {m_viewButton, m_historyButton, m_menuButton})
        appBar()->addAction(action);
    connect(m_viewButton, &QToolButton::clicked, this, [this] { AttendanceViewModeValue::toggle(m_scope); });
    connect(m_historyButton, &QToolButton::clicked, this, [this] {
        if (Router* router = Router::of(this))
            runDetached([](Router* r, QString target) -> QCoro::Task<void> {
                // The router and the target are parameters, not captures: a coroutine keeps its
                // parameters in its own frame, while captures would vanish with the temporary
                // lambda at the first suspension.
                co_await r->push(target);
            }(router, location::attendanceHistory(m_groupId)));
    });
    // The menu entry runs the opposite of what the group keeps now.
    connect(m_twoSessionsAction, &QAction::triggered, this,
            [this] { runDetached(setTwoSessions(!twoSessions())); });

    m_body = new AsyncValueView(this);
    // A retry of the students has two steps: the first lets go of the failed watch, the second
    // starts a new one and connects it again. In between m_students is null, which is why the
    // methods that read it check for that.
    m_body->setOnRetryAfresh(
        [this] {
            if (m_students)
                disconnect(m_students.get(), nullptr, this, nullptr);
            m_students.reset();
        },
        [this] {
            m_students = m_scope.watch<StudentsValue>(m_groupId);
            connect(m_students.get(), &LiveBase::changed, this, &AttendanceTab::refreshAll);
            refreshAll();
        });
    const AppLocalizations* catalogue = &AppLocalizations::of(this);
    m_strip = new OldCourseStrip(
        [catalogue](const QString& groupCourse, const QString& currentCourse) {
            return catalogue->attendanceOldCourseStrip(groupCourse, currentCourse);
        },
        m_body, new ContinueGroupButton(scope, groupId, false), this);
    setBody(m_strip);

    m_fab = setFloatingAction(QStringLiteral("done_all"), QStringLiteral("Tots presents"),
                              QStringLiteral("attendance-mark-all"));
    connect(m_fab, &QPushButton::clicked, this, [this] { runDetached(markAll()); });
    // The done look of the button is made of the theme's colours.
    connect(&ThemeSignals::instance(), &ThemeSignals::changed, this, [this] { refreshFab(); });
    Q_UNUSED(theme);

    // These watches last as long as the tab, apart from the students, which a retry replaces. The
    // records, the session and the other session's records depend on the values here and are left
    // to followRecords.
    m_group = scope.watch<GroupValue>(groupId);
    m_students = scope.watch<StudentsValue>(groupId);
    m_day = scope.watch<AttendanceDayValue>(groupId);
    m_two = scope.watch<AttendanceTwoSessionsValue>(groupId);
    m_termCourse = scope.watch<GroupTermCourseValue>(groupId);
    followGroupTitle(m_title, *m_group);
    connect(m_termCourse.get(), &LiveBase::changed, this, &AttendanceTab::refreshStrip);
    connect(&scope.groupCourses(), &LiveBase::changed, this, &AttendanceTab::refreshStrip);
    connect(m_students.get(), &LiveBase::changed, this, &AttendanceTab::refreshAll);
    connect(m_day.get(), &LiveBase::changed, this, &AttendanceTab::followRecords);
    connect(m_two.get(), &LiveBase::changed, this, &AttendanceTab::followRecords);
    // When no day has been chosen the shown day is today, so a change of date must move the page
    // to other records, not merely to another label.
    connect(&scope.today(), &TodayNotifier::changed, this, &AttendanceTab::followRecords);
    connect(&scope.terms(), &LiveBase::changed, this, &AttendanceTab::refreshHeader);
    connect(&scope.single<AttendanceViewModeValue>(), &LiveBase::changed, this, &AttendanceTab::refreshAll);
    // The connections report later changes only; values that are already there need this first
    // pass. followRecords also draws the body and the marks.
    refreshStrip();
    followRecords();
}

AttendanceTab::~AttendanceTab() = default;

// The value is optional twice over: the outer level says whether it has loaded, the inner one
// whether a day was chosen. Missing either, the day is today, so the page follows the date until a
// day is picked.
QString AttendanceTab::shownDay() const {
    if (m_day->hasValue() && m_day->value()->has_value())
        return **m_day->value();
    return m_scope.today().value();
}

// False while the setting is still loading, so the page starts out as a single list.
bool AttendanceTab::twoSessions() const {
    return m_two->hasValue() && *m_two->value();
}

// Session 0 stands for the single list too, and for the time before the session value has loaded.
// The result is used as an index into m_optimistic and as part of the records' key.
int AttendanceTab::shownSession() const {
    if (!twoSessions() || !m_session || !m_session->hasValue())
        return 0;
    return *m_session->value();
}

// A load that failed without a value counts as loading too, which keeps the floating button
// disabled and the hint hidden.
bool AttendanceTab::loading() const {
    return !m_records || !m_records->hasValue();
}

// While new records load, this gives the last ones seen, possibly those of another day or session.
// Callers that need the shown day's marks must check loading() as well, as statusOf does.
const QMap<qint64, AttendanceRecord>& AttendanceTab::storedRecords() const {
    if (m_records && m_records->hasValue())
        return *m_records->value();
    return m_lastRecords;
}

MaybeStatus AttendanceTab::statusOf(qint64 studentId) const {
    const auto& stored = storedRecords();
    const auto it = stored.constFind(studentId);
    // While loading, the stored rows may belong to the day shown before, so no status is taken
    // from them. An optimistic mark for the shown day still gets through below.
    const MaybeStatus storedStatus =
        it == stored.constEnd() || loading() ? MaybeStatus() : MaybeStatus(it->status);
    return m_optimistic[shownSession()].resolve(shownDay(), studentId, storedStatus);
}

// Counts one status per student, unmarked ones included, and so contains marks that are not stored
// yet. Rows of people who are no longer in the student list do not count.
AttendanceCounts AttendanceTab::counts() const {
    QList<MaybeStatus> statuses;
    if (!m_students)
        return {};
    for (const Student& s : m_students->valueOr({}))
        statuses << statusOf(s.id);
    return countStatuses(statuses);
}

// Returns a copy, so the caller may keep it across a change of the student list.
std::optional<Student> AttendanceTab::studentById(qint64 id) const {
    if (!m_students)
        return std::nullopt;
    for (const Student& s : m_students->valueOr({}))
        if (s.id == id)
            return s;
    return std::nullopt;
}

SnackMessenger* AttendanceTab::messenger() const {
    if (SnackMessenger* m = SnackMessenger::of(this))
        return m;
    return appMessenger();
}

// Brings the watches in line with the group's setting, the chosen session and the shown day, in
// that order, since the key below is made from the results of the first step. It can be called at
// will: with nothing changed, the records being watched stay as they are.
void AttendanceTab::followRecords() {
    // The list is watched only while the group keeps two lists.
    if (twoSessions() && !m_session) {
        m_session = m_scope.watch<AttendanceSessionValue>(m_groupId);
        connect(m_session.get(), &LiveBase::changed, this, &AttendanceTab::followRecords);
    } else if (!twoSessions() && m_session && m_two->hasValue()) {
        // The session is let go only once the setting has a value. While it has none,
        // twoSessions() is also false, and dropping the session then would be premature.
        disconnect(m_session.get(), nullptr, this, nullptr);
        m_session.reset();
    }
    const QString day = shownDay();
    const int session = shownSession();
    const AttendanceDayRecordsValue::Key key{m_groupId, day, session};
    // The day and session are kept on the watched object as text, such as day/1. The group is left
    // out because it stays the same for the life of the tab.
    const bool sameKey =
        m_records && m_records->property("key").toString() == QStringLiteral("%1/%2").arg(day).arg(session);
    if (!sameKey) {
        if (m_records) {
            // Saves the marks before letting them go, so that storedRecords has something to give
            // until the new ones arrive.
            if (m_records->hasValue())
                m_lastRecords = *m_records->value();
            disconnect(m_records.get(), nullptr, this, nullptr);
        }
        m_records = m_scope.watch<AttendanceDayRecordsValue>(key);
        m_records->setProperty("key", QStringLiteral("%1/%2").arg(day).arg(session));
        connect(m_records.get(), &LiveBase::changed, this, &AttendanceTab::recordsChanged);
    }
    if (twoSessions()) {
        // 1 - session turns 0 into 1 and 1 into 0. The other list serves the header alone, which
        // offers to copy when that list has marks.
        const AttendanceDayRecordsValue::Key other{m_groupId, day, 1 - session};
        // Disconnecting first keeps a single connection even if the new watch should hand back the
        // same object.
        if (m_otherRecords)
            disconnect(m_otherRecords.get(), nullptr, this, nullptr);
        m_otherRecords = m_scope.watch<AttendanceDayRecordsValue>(other);
        connect(m_otherRecords.get(), &LiveBase::changed, this, &AttendanceTab::refreshHeader);
    } else if (m_otherRecords) {
        disconnect(m_otherRecords.get(), nullptr, this, nullptr);
        m_otherRecords.reset();
    }
    // The new watch may hold a value already, in which case no change signal would follow; the
    // page is therefore brought up to date here.
    recordsChanged();
    refreshAll();
}

QHash<qint64, AttendanceStatus> AttendanceTab::statusesOf(const QMap<qint64, AttendanceRecord>& marks) {
    QHash<qint64, AttendanceStatus> out;
    for (const AttendanceRecord& r : marks)
        out.insert(r.studentId, r.status);
    return out;
}

// Needs m_records to be set: it runs from followRecords, after the watch has been made, and from
// the signal of the records themselves.
void AttendanceTab::recordsChanged() {
    if (m_records->hasValue()) {
        m_lastRecords = *m_records->value();
        const QHash<qint64, AttendanceStatus> stored = statusesOf(m_lastRecords);
        // An optimistic mark stays until the stored data shows the same status, or a later write
        // replaced it.
        m_optimistic[shownSession()].reconcile(shownDay(), stored);
        // Asked after reconcile has dropped the marks that the stored data now shows. Whatever is
        // settled and still differs is handed to a separate check.
        if (!m_optimistic[shownSession()].settledUnshown(shownDay(), stored).isEmpty())
            runDetached(checkSettledMarks());
    }
    if (m_records->hasError() && !m_records->hasValue()) {
        refreshBody();
        return;
    }
    // Marks have arrived after an error, so the day view has to be built again; otherwise updating
    // the widgets in place is enough.
    if (m_body->state() == AsyncValueView::State::error)
        refreshBody();
    refreshMarks();
}

void AttendanceTab::refreshAll() {
    refreshBody();
    refreshMarks();
}

void AttendanceTab::refreshStrip() {
    // Stays empty when the courses have not loaded or do not list this group, and the strip gets
    // it that way.
    std::optional<int> groupCourse;
    if (m_scope.groupCourses().hasValue())
        if (auto it = m_scope.groupCourses().value()->constFind(m_groupId);
            it != m_scope.groupCourses().value()->constEnd())
            groupCourse = it->course;
    m_strip->setCourses(m_scope.currentSchoolYear(), m_termCourse->value(), groupCourse);
}

void AttendanceTab::refreshBody() {
    if (!m_students)
        return;
    const AttendanceViewMode mode =
        m_scope.single<AttendanceViewModeValue>().valueOr(AttendanceViewMode::grid);
    const bool grid = mode == AttendanceViewMode::grid;
    // The icon and the tip name the view a press leads to, not the one on screen.
    m_viewButton->setIcon(symbolIcon(grid ? QStringLiteral("view_list") : QStringLiteral("grid_view"),
                                     &ColorScheme::onSurfaceVariant, 24));
    const QString tip = grid ? QStringLiteral("Mostra la llista") : QStringLiteral("Mostra la graella");
    m_viewButton->setToolTip(tip);
    m_viewButton->setAccessibleName(tip);
    // Clicking a checkable entry flips its tick at once. Setting it from the stored value makes
    // the tick follow what the group really keeps.
    m_twoSessionsAction->setChecked(twoSessions());

    AsyncSnapshot<QList<Student>> snapshot;
    snapshot.loading = m_students->isLoading();
    snapshot.error = m_students->error();
    snapshot.value = m_students->value();
    if (snapshot.error || !snapshot.value) {
        // Forgetting the built mode makes the next pass with students build the day view anew,
        // whatever else is unchanged.
        m_builtMode.reset();
        showAsyncValue(*m_body, snapshot, [](const QList<Student>&) { return new QWidget(); });
        refreshFab();
        return;
    }
    const QList<Student>& students = *snapshot.value;
    if (students.isEmpty()) {
        m_builtMode.reset();
        m_cards.clear();
        m_rows.clear();
        auto* add = pushButton(QStringLiteral("Afegeix alumnes"), {.symbol = QStringLiteral("person_add")},
                               nullptr, QStringLiteral("attendance-add-students"));
        connect(add, &QPushButton::clicked, this, [this] { openStudentsTab(this, m_groupId); });
        auto* empty =
            new EmptyState(QStringLiteral("group_add"), QStringLiteral("Aquest grup encara no té alumnes"),
                           QStringLiteral("Afegeix-los per poder passar llista."), add);
        empty->setObjectName(QStringLiteral("attendance-empty"));
        m_body->showData(empty);
        refreshFab();
        return;
    }
    // The marks failed and there is nothing to show: the error, with a retry of the marks.
    if (m_records && m_records->hasError() && !m_records->hasValue() && m_lastRecords.isEmpty()) {
        m_builtMode.reset();
        // Retrying drops the failed watch now and lets followRecords make a new one on the next
        // turn of the event loop, after this handler has returned. With m_records null no key can
        // match, so a new watch is certain. The guarded pointer covers a tab closed in the
        // meantime.
        m_body->setOnRetry([this] {
            disconnect(m_records.get(), nullptr, this, nullptr);
            m_records.reset();
            QPointer<AttendanceTab> self(this);
            QTimer::singleShot(0, this, [self] {
                if (self)
                    self->followRecords();
            });
        });
        m_body->showError(m_records->error());
        refreshFab();
        return;
    }
    const bool low = height() > 0 && height() < kLowPage;
    // An update of marks alone does not pass this test, so the widgets stay, and with them the
    // scroll position and the keyboard focus.
    if (m_builtMode != mode || m_builtStudents != students || m_builtLow != low ||
        m_body->state() != AsyncValueView::State::data) {
        // These are set before building because buildDayView reads m_builtLow, and buildStudents
        // reads m_builtMode.
        m_builtMode = mode;
        m_builtStudents = students;
        m_builtLow = low;
        m_body->showData(buildDayView(students));
    }
    refreshHeader();
    refreshFab();
}

// The header's scroll area is as high as the header's shown rows, up to its maximum.
void AttendanceTab::fitHeader() {
    if (!m_headerScroll || !m_header)
        return;
    const int wanted = m_header->sizeHint().height() + 2;
    // The limit is 60 % of the page, taken from a height of at least 480: a page of 700 allows
    // 420, one of 300 still allows 288. A header that needs less gets just what it needs, and a
    // higher one scrolls.
    m_headerScroll->setFixedHeight(std::min(wanted, int(std::max(height(), 480) * 0.6)));
}

void AttendanceTab::refreshHeader() {
    if (!m_header || !m_students)
        return;
    const QString day = shownDay();
    const QString today = m_scope.today().value();
    m_selector->setDays(day, today);
    const bool two = twoSessions();
    m_sessionChoice->setVisible(two);
    // The cast relies on buildHeader, which puts nothing but chips of this type into the array.
    for (int i = 0; i < 2; ++i)
        static_cast<MarkedChoiceChip*>(m_sessionButtons[i])->setSelected(shownSession() == i);
    m_todayChip->setVisible(day != today);
    // The flags follow the order in which buildHeader adds the notes: weekend, then outside the
    // terms. Until the terms have loaded the second note stays hidden, so no day is called outside
    // by mistake.
    m_notes->showNotes(
        {isWeekendDay(day), m_scope.terms().hasValue() && isOutsideTerms(*m_scope.terms().value(), day)});
    const AttendanceCounts c = counts();
    m_summary->setCounts(c);
    const bool otherHasRows =
        two && m_otherRecords && m_otherRecords->hasValue() && !m_otherRecords->value()->isEmpty();
    const bool hasStudents = m_students->hasValue() && !m_students->value()->isEmpty();
    m_copyButton->setVisible(hasStudents && (c.anyMarked() || otherHasRows));
    m_copyButton->setText(day == today ? QStringLiteral("Copia les faltes d'avui")
                                       : QStringLiteral("Copia les faltes del dia"));
    const bool grid = m_builtMode == AttendanceViewMode::grid;
    m_hint->setText(
        grid ? QStringLiteral("Toca cada alumne per marcar-lo. Mantén-lo premut per justificar, afegir "
                              "una observació o treure la marca.")
             : QStringLiteral("Toca P, F o R per marcar cada alumne. Toca el nom per justificar, afegir "
                              "una observació o treure la marca."));
    const bool hint = !loading() && !c.anyMarked();
    // Alone, the hint takes the copy button's place; with the button (the other list of the day
    // has marks) it goes below it.
    const int hintRow = hint && m_copyButton->isVisibleTo(m_header) ? 1 : 0;
    int row = 0, column = 0, rows = 0, columns = 0;
    m_hintPlace->getItemPosition(m_hintPlace->indexOf(m_hint), &row, &column, &rows, &columns);
    // The hint is taken out and put back only when its row changes, which spares the grid needless
    // layout passes.
    if (row != hintRow) {
        m_hintPlace->removeWidget(m_hint);
        m_hintPlace->addWidget(m_hint, hintRow, 0, Qt::AlignTop);
    }
    m_hint->setVisible(hint);
    m_progress->setVisible(loading());
    // Comes last, since the session choice and the hint's row change how high the header wants to
    // be.
    fitHeader();
}

void AttendanceTab::refreshMarks() {
    const auto& stored = storedRecords();
    // One of the two maps is empty, depending on the view that was built, so a single loop does
    // the work. Entries whose widget is gone are skipped.
    for (auto it = m_cards.cbegin(); it != m_cards.cend(); ++it) {
        if (!it.value())
            continue;
        // Points into the stored map instead of copying the row; this holds because nothing
        // changes the map during the loop. It is null for a student without a row.
        const AttendanceRecord* row = stored.contains(it.key()) ? &stored.find(it.key()).value() : nullptr;
        it.value()->setMark({statusOf(it.key()), row && row->justified, row && !row->note.isEmpty()});
    }
    for (auto it = m_rows.cbegin(); it != m_rows.cend(); ++it) {
        if (!it.value())
            continue;
        const AttendanceRecord* row = stored.contains(it.key()) ? &stored.find(it.key()).value() : nullptr;
        it.value()->setMark({statusOf(it.key()), row && row->justified, row && !row->note.isEmpty()});
    }
    refreshHeader();
    refreshFab();
}

void AttendanceTab::refreshFab() {
    // The body's state counts as well as the students: while it shows an error there is nothing on
    // the page to mark.
    const bool hasStudents = m_students && m_students->hasValue() && !m_students->value()->isEmpty() &&
                             m_body->state() == AsyncValueView::State::data;
    m_fab->setVisible(hasStudents);
    if (!hasStudents)
        return;
    const AttendanceCounts c = counts();
    const bool done = c.allMarked();
    const AppTheme& theme = currentTheme();
    if (done) {
        m_fab->setText(QStringLiteral("Llista passada"));
        const QColor ink = attendanceInk(AttendanceStatus::present);
        m_fab->setIcon(symbolIcon(QStringLiteral("check_circle"), ink, 24));
        const QColor back = AppColors::lerp(theme.scheme.surfaceContainerLow,
                                            attendanceColor(AttendanceStatus::present), 0.18);
        // The finished button is also disabled, so the rule names that state too; without it the
        // usual disabled colours could win over these.
        m_fab->setStyleSheet(
            QStringLiteral("QPushButton, QPushButton:disabled { background: %1; color: %2; }")
                .arg(back.name(), ink.name()));
    } else {
        m_fab->setText(QStringLiteral("Tots presents"));
        m_fab->setIcon(symbolIcon(QStringLiteral("done_all"), &ColorScheme::onPrimaryContainer, 24));
        m_fab->setStyleSheet(QString());
    }
    // Blocks a second press while marks are loading, when nobody is left to mark, and while m_busy
    // is set.
    m_fab->setEnabled(!loading() && !done && !m_busy);
    // The two texts differ in length, so the button is measured again, then lifted above a body
    // that may have been replaced.
    m_fab->adjustSize();
    m_fab->raise();
}

void AttendanceTab::showEvent(QShowEvent* event) {
    PageScaffold::showEvent(event);
    Router* router = Router::of(this);
    // Worked out at each showing, because whether there is a page to go back to depends on how the
    // tab was reached.
    appBar()->setBackVisible(router && router->canPop());
}

void AttendanceTab::resizeEvent(QResizeEvent* event) {
    PageScaffold::resizeEvent(event);
    const bool low = height() < kLowPage;
    // A resize matters here only when it crosses the low limit after a view was built. The rebuild
    // waits for the next turn of the event loop, so the widgets are not replaced in the middle of
    // their own resize; several queued calls still lead to one rebuild, since the first updates
    // m_builtLow.
    if (m_builtMode && low != m_builtLow) {
        QPointer<AttendanceTab> self(this);
        QTimer::singleShot(0, this, [self] {
            if (self)
                self->refreshBody();
        });
    }
}

QWidget* AttendanceTab::buildDayView(const QList<Student>& students) {
    auto* view = new QWidget();
    auto* layout = new QVBoxLayout(view);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // Must come first: both branches below place the m_header it makes.
    buildHeader();

    QScrollArea* scroll = verticalScrollArea(view);
    scroll->setObjectName(QStringLiteral("attendance-scroll"));
    auto* content = new QWidget();
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    if (m_builtLow) {
        // A low page scrolls header and students together.
        column->addWidget(centeredColumn(m_header, kHeaderMaxWidth));
    } else {
        QScrollArea* headerScroll = verticalScrollArea(view);
        headerScroll->setObjectName(QStringLiteral("attendance-header-scroll"));
        headerScroll->setWidget(centeredColumn(m_header, kHeaderMaxWidth));
        m_headerScroll = headerScroll;
        // Needs both m_header and m_headerScroll, hence the call after the two are set.
        fitHeader();
        layout->addWidget(headerScroll);
    }
    column->addWidget(buildStudents(students, content));
    column->addSpacing(96); // room for the floating button
    // Takes up the height left over, so that a few students stay at the top instead of spreading
    // out.
    column->addStretch(1);
    scroll->setWidget(content);
    layout->addWidget(scroll, 1);
    return view;
}

QWidget* AttendanceTab::buildStudents(const QList<Student>& students, QWidget* parent) {
    // The maps still point at the previous view's widgets and must be emptied before the new ones
    // go in.
    m_cards.clear();
    m_rows.clear();
    AppScope* scope = &m_scope;
    if (m_builtMode == AttendanceViewMode::grid) {
        auto* wrap = new QWidget(parent);
        auto* margins = new QVBoxLayout(wrap);
        margins->setContentsMargins(12, 8, 12, 0);
        auto* grid = new CardGrid(wrap);
        arrowGroup(grid, ArrowKeys::grid);
        // However the tab is reached, it starts on its first student.
        markStart(grid);
        for (const Student& s : students) {
            auto* card = new StudentAttendanceCard(scope, s, {statusOf(s.id), false, false}, grid);
            // The handlers keep the id, not the student: the loop's reference does not outlive
            // this call, while the card does.
            const qint64 id = s.id;
            connect(card, &QAbstractButton::clicked, this, [this, id] { runDetached(cycle(id)); });
            connect(card, &StudentAttendanceCard::longPressed, this,
                    [this, id] { runDetached(openOptions(id)); });
            grid->add(card);
            m_cards.insert(id, card);
        }
        margins->addWidget(grid);
        return wrap;
    }
    auto* list = new QWidget(parent);
    // One Tab stop: Up and Down move between students, P, F and R mark the one with the focus.
    QVBoxLayout* rows = arrowColumn(list);
    markStart(list);
    for (int i = 0; i < students.size(); ++i) {
        const Student& s = students[i];
        auto* row = new AttendanceListRow(scope, s, {statusOf(s.id), false, false}, list);
        const qint64 id = s.id;
        connect(row, &AttendanceListRow::chosen, this,
                [this, id](MaybeStatus status) { runDetached(choose(id, status)); });
        connect(row, &AttendanceListRow::opened, this, [this, id] { runDetached(openOptions(id)); });
        rows->addWidget(row);
        // Lines go between rows and not after the last: three students get two lines, one student
        // gets none.
        if (i + 1 < students.size())
            rows->addWidget(hairline(list));
        m_rows.insert(id, row);
    }
    return centeredColumn(list, kHeaderMaxWidth);
}

// Makes the widgets and their connections but leaves most texts and visibility to refreshHeader,
// which refreshBody runs right after the view is built.
void AttendanceTab::buildHeader() {
    auto* header = new QWidget();
    header->setObjectName(QStringLiteral("attendance-header"));
    auto* column = new QVBoxLayout(header);
    column->setContentsMargins(16, 12, 16, 8);
    column->setSpacing(10);
    m_selector = new AttendanceDaySelector(shownDay(), m_scope.today().value(), header);
    connect(m_selector, &AttendanceDaySelector::daySelected, this,
            [this](const QString& day) { selectDay(day); });
    // "Torna a avui" stands beside the day, in a place kept for it also on today: showing it or
    // taking it away moves neither the day's arrows nor the students below.
    auto* dayRow = new QHBoxLayout();
    dayRow->setSpacing(8);
    dayRow->addWidget(m_selector, 1);
    m_todayChip =
        pushButton(QStringLiteral("Torna a avui"),
                   {.kind = ButtonKind::outlined, .symbol = QStringLiteral("today"), .minHeight = 36}, header,
                   QStringLiteral("attendance-today"));
    connect(m_todayChip, &QPushButton::clicked, this, [this] { selectDay(std::nullopt); });
    keepPlaceWhenHidden(m_todayChip);
    dayRow->addWidget(m_todayChip, 0, Qt::AlignVCenter);
    column->addLayout(dayRow);

    m_sessionChoice = new QWidget(header);
    m_sessionChoice->setObjectName(QStringLiteral("attendance-session"));
    m_sessionChoice->setAccessibleName(QStringLiteral("Llista del matí o de la tarda"));
    auto* sessions = new QHBoxLayout(m_sessionChoice);
    sessions->setContentsMargins(0, 0, 0, 0);
    sessions->setSpacing(8);
    choiceGroup(m_sessionChoice);
    for (int i = 0; i < 2; ++i) {
        auto* chip = new MarkedChoiceChip(attendanceSessionLabel(i), false, m_sessionChoice);
        chip->setObjectName(QStringLiteral("attendance-session-%1").arg(i));
        connect(chip, &MarkedChoiceChip::selectedPressed, this, [this, i] {
            // Just stores the choice. The change comes back through followRecords, which switches
            // the records and then the selected chip.
            if (m_session)
                m_session->setValue(i);
        });
        sessions->addWidget(chip);
        m_sessionButtons[i] = chip;
    }
    sessions->addStretch(1);
    column->addWidget(m_sessionChoice);

    // The header's maximum less its side margins: 720 - 16 - 16 = 688.
    auto* notes = new AttendanceDayNotes(kHeaderMaxWidth - 32, header);
    notes->setObjectName(QStringLiteral("attendance-day-notes"));
    m_weekend =
        new AttendanceInfoLine(QStringLiteral("És cap de setmana."), QStringLiteral("weekend"), header);
    m_weekend->setObjectName(QStringLiteral("attendance-weekend"));
    notes->add(m_weekend);
    m_outside =
        new AttendanceInfoLine(QStringLiteral("Aquest dia no és dins de cap trimestre: les marques no "
                                              "comptaran en els resums d'assistència."),
                               QStringLiteral("event_busy"), header);
    m_outside->setObjectName(QStringLiteral("attendance-outside-terms"));
    notes->add(m_outside);
    notes->heightChanged = [this] { fitHeader(); };
    column->addWidget(notes);
    m_notes = notes;
    m_summary = new AttendanceSummaryBar(AttendanceCounts{}, header);
    column->addWidget(m_summary);
    m_copyButton = pushButton(QString(), {.kind = ButtonKind::text, .symbol = QStringLiteral("content_copy")},
                              header, QStringLiteral("attendance-copy"));
    connect(m_copyButton, &QPushButton::clicked, this, [this] { runDetached(copy()); });
    m_hint = textLabel(QString(), {.style = &TextStyles::bodySmall, .color = &ColorScheme::onSurfaceVariant},
                       header, QStringLiteral("attendance-hint"));
    // The first mark hides the hint and shows the copy button in the same place, which keeps its
    // height while either is hidden: the students below stay where they were.
    auto* swap = new QGridLayout();
    swap->setContentsMargins(0, 0, 0, 0);
    swap->addWidget(m_copyButton, 0, 0, Qt::AlignLeft | Qt::AlignTop);
    swap->addWidget(m_hint, 0, 0, Qt::AlignTop);
    column->addLayout(swap);
    m_hintPlace = swap;
    keepPlaceWhenHidden(m_copyButton);
    keepPlaceWhenHidden(m_hint);
    m_progress = new QProgressBar(header);
    m_progress->setObjectName(QStringLiteral("attendance-progress"));
    // An empty range makes Qt show a bar that runs without an end, as the length of the load is
    // not known.
    m_progress->setRange(0, 0);
    m_progress->setTextVisible(false);
    m_progress->setFixedHeight(4);
    auto* strip = new QWidget(header);
    // The strip keeps its 4 pixels while the bar inside is hidden, so the students do not jump
    // when loading starts or ends.
    strip->setFixedHeight(4);
    auto* stripLayout = new QVBoxLayout(strip);
    stripLayout->setContentsMargins(0, 0, 0, 0);
    stripLayout->addWidget(m_progress);
    column->addWidget(strip);
    column->addStretch(1); // room left over goes below the header's rows, not between them
    // Set at the end, so refreshHeader and fitHeader do not meet a header that is half built.
    m_header = header;
}

} // namespace brevalo
