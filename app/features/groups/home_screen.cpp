#include "features/groups/home_screen.h"
#include "data/repositories/groups_repository.h"

#include "base/format.h"
#include "base/while_alive.h"
#include "data/app_database.h"
#include "data/course_terms/course_terms_notice.h"
#include "domain/day_format.h"
#include "domain/school_year.h"
#include "features/groups/backup_reminder.h"
#include "features/groups/course_terms_notice_text.h"
#include "features/groups/group_actions.h"
#include "features/groups/groups_screens.h"
#include "features/groups/home_body.h"
#include "l10n/app_localizations.h"
#include "state/shared_values.h"
#include "ui/error_reporting.h"
#include "ui/feedback.h"
#include "ui/routes.h"
#include "ui/style.h"
#include "ui/theme.h"
#include "ui/widgets/card.h"
#include "ui/widgets/empty_state.h"
#include "ui/widgets/group_views.h"
#include "ui/widgets/screen_parts.h"
#include "ui/widgets/symbols.h"

#include <QCoroFuture>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace brevalo {

namespace {

// The actions take the scope's database when they run: a retry may have replaced it meanwhile.
AsyncAction clearAction(AppScope* scope, const CourseTermsChanges& shown) {
    return [scope, shown]() -> QCoro::Task<void> {
        AppDatabase* database = &scope->database();
        auto clearing =
            whileAlive(database, database->run([shown](Db& db) { clearShownCourseTermsNotice(db, shown); }));
        co_await clearing;
    };
}

AsyncAction undoNoticeAction(AppScope* scope, const CourseTermsChanges& changes) {
    return [scope, changes]() -> QCoro::Task<void> {
        AppDatabase* database = &scope->database();
        auto undoing =
            whileAlive(database, database->run([changes](Db& db) { undoCourseTermsNotice(db, changes); }));
        co_await undoing;
    };
}

QCoro::Task<void> ignoreOutcome(QCoro::Task<bool> task) {
    co_await std::move(task);
}

} // namespace

QString homeGreeting(const QTime& time) {
    if (time.hour() < 14)
        return QStringLiteral("Bon dia");
    if (time.hour() < 20)
        return QStringLiteral("Bona tarda");
    return QStringLiteral("Bon vespre");
}

QString homeGreetingLine(const QTime& time, const QString& teacherName) {
    const QString name = teacherName.trimmed();
    const QString greeting = homeGreeting(time);
    return name.isEmpty() ? greeting : catalan().groupsGreetingName(greeting, name);
}

namespace {

// The start page's first reads, held by the scope until the page takes them over.
struct HomeFirstReads {
    void start(AppScope& scope) {
        held = true;
        // In the order the page asks for them: the reader answers in order.
        groups.follow(scope.groupsRepository().watchGroups(true));
        counts.follow(scope.groupsRepository().watchStudentCounts());
        scope.groupCourses();
    }
    // The page follows the same queries by then (or the data was replaced): let go of them.
    void release() {
        held = false;
        groups.follow({});
        counts.follow({});
    }
    void rebuild() { release(); }

    bool held = false;
    Live<QList<ClassGroup>> groups;
    Live<QMap<qint64, int>> counts;
};

} // namespace

HomeScreen::HomeScreen(AppScope& scope, QWidget* parent)
    : PageScaffold(QString(), false, parent), m_scope(scope) {
    setObjectName(QStringLiteral("home-screen"));
    const AppTheme& theme = currentTheme();

    auto* title = new QWidget(this);
    auto* titleLayout = new QVBoxLayout(title);
    titleLayout->setContentsMargins(0, 0, 0, 0);
    titleLayout->setSpacing(0);
    m_greeting = new ElidedLabel(QString(), title);
    m_greeting->setObjectName(QStringLiteral("home-greeting"));
    m_greeting->setFont(theme.text.appBarTitle);
    titleLayout->addWidget(m_greeting);
    m_date = new ElidedLabel(QString(), title);
    m_date->setObjectName(QStringLiteral("home-date"));
    m_date->setFont(theme.text.bodyMedium);
    setThemeTextColor(m_date, &ColorScheme::onSurfaceVariant);
    titleLayout->addWidget(m_date);
    appBar()->setTitleWidget(title);
    QToolButton* gear = appBarAction(QStringLiteral("settings"), QStringLiteral("Ajustos"),
                                     QStringLiteral("home-settings"), this);
    connect(gear, &QToolButton::clicked, this, [this] { pushRoute(this, location::settings()); });
    appBar()->addAction(gear);

    m_view = new AsyncValueView(this);
    m_view->setObjectName(QStringLiteral("home-view"));
    m_view->setOnRetry([this] {
        if (m_allGroups.hasError()) {
            m_allGroups.setLoading();
            followGroups();
        }
        if (m_scope.groupCourses().hasError())
            m_scope.reloadGroupCourses();
        scheduleRefresh();
    });
    setBody(m_view);

    m_fab = setFloatingAction(QStringLiteral("add"), QStringLiteral("Nou grup"), QStringLiteral("new-group"));
    m_fab->hide();
    connect(m_fab, &QPushButton::clicked, this, [this] { runDetached(openNewGroup(this)); });

    auto queue = [this] {
        // Until the first cards are up, what arrives is built at once: a refresh queued behind the
        // frame already asked for would paint the loading state first.
        if (m_body)
            scheduleRefresh();
        else
            refresh();
    };
    connect(&m_allGroups, &LiveBase::changed, this, queue);
    connect(&m_counts, &LiveBase::changed, this, queue);
    connect(&scope.settings(), &LiveBase::changed, this, queue);
    connect(&scope.today(), &TodayNotifier::changed, this, queue);
    connect(&BackupReminderDismissed::of(scope), &BackupReminderDismissed::changed, this, queue);
    connect(&m_notice, &LiveBase::changed, this, &HomeScreen::noticeChanged);

    // The cards need the groups and their counts; the reader answers in order, so they are asked
    // for before the school years with data, which only move cards between sections.
    // What the first reads hold already is the queries' own last result: the first frame shows it.
    HomeFirstReads* early = scope.hasLocal<HomeFirstReads>() ? &scope.local<HomeFirstReads>() : nullptr;
    if (early && early->held) {
        if (const auto& groups = early->groups.value())
            m_allGroups.setValue(*groups);
        if (const auto& counts = early->counts.value())
            m_counts.setValue(*counts);
    }
    followGroups();
    m_counts.follow(scope.groupsRepository().watchStudentCounts());
    if (early)
        early->release();
    connect(&scope.groupCourses(), &LiveBase::changed, this, queue);
    m_notice.follow(watchCourseTermsNotice(scope.database()));
    refresh();
}

void startHomeReads(AppScope& scope) {
    scope.local<HomeFirstReads>().start(scope);
}

void HomeScreen::followGroups() {
    m_allGroups.follow(m_scope.groupsRepository().watchGroups(true));
}

HomeBody* HomeScreen::body() const {
    return m_body.data();
}

QString HomeScreen::greetingText() const {
    return m_greeting->fullText();
}

QString HomeScreen::dateText() const {
    return m_date->fullText();
}

void HomeScreen::scheduleRefresh() {
    if (m_refreshQueued)
        return;
    m_refreshQueued = true;
    QTimer::singleShot(0, this, [this] {
        m_refreshQueued = false;
        refresh();
    });
}

void HomeScreen::refreshTitle() {
    const Live<AppSettings>& settings = m_scope.settings();
    const QString name = settings.hasValue() ? settings.value()->teacherName : QString();
    const QDateTime now = m_scope.clock()();
    m_greeting->setFullText(homeGreetingLine(now.time(), name));
    const QString today = m_scope.today().value();
    m_date->setFullText(today.isEmpty() ? QString() : formatDayHeading(today));
}

void HomeScreen::refresh() {
    refreshTitle();
    if (m_allGroups.hasError()) {
        m_fab->hide();
        m_view->showError(m_allGroups.error());
        return;
    }
    if (!m_allGroups.hasValue()) {
        m_view->showLoading();
        return;
    }
    const QList<ClassGroup>& groups = *m_allGroups.value();
    m_fab->setVisible(!groups.isEmpty());
    m_fab->raise();
    if (groups.isEmpty()) {
        if (!m_welcome) {
            QPushButton* create =
                pushButton(QStringLiteral("Crea el primer grup"), {.symbol = QStringLiteral("add")}, nullptr,
                           QStringLiteral("create-first-group"));
            connect(create, &QPushButton::clicked, this, [this] { runDetached(openNewGroup(this)); });
            m_welcome =
                new EmptyState(QStringLiteral("school"), QStringLiteral("Et donem la benvinguda!"),
                               QStringLiteral("Comença creant el teu primer grup classe. Després hi podràs "
                                              "afegir els alumnes a mà o important-los d'un Excel."),
                               create);
            m_welcome->setObjectName(QStringLiteral("home-welcome"));
        }
        m_view->showData(m_welcome);
        return;
    }
    // The first cards wait for the students' counts, asked for right after the groups, so that they
    // are built once; counts that fail leave every card without students.
    if (!m_body && !m_counts.hasValue() && !m_counts.hasError()) {
        m_view->showLoading();
        return;
    }
    // The cards do not wait for the school years with data: until they arrive every group is
    // placed by its own flags, and the sections follow once they are in.
    const Live<QHash<qint64, GroupCourses>>& courses = m_scope.groupCourses();
    if (!courses.hasValue() && courses.hasError()) {
        m_view->showError(courses.error());
        return;
    }

    HomeBody::Input input;
    input.groups = groups;
    input.courses = courses.valueOr({});
    input.counts = m_counts.valueOr({});
    const QDateTime now = m_scope.clock()();
    input.currentSchoolYear = tryCourseOfDay(m_scope.today().value()).value_or(schoolYearOf(now));
    const Live<AppSettings>& settings = m_scope.settings();
    if (settings.hasValue() && !BackupReminderDismissed::of(m_scope).value()) {
        int total = 0;
        for (const int count : input.counts)
            total += count;
        input.reminder = backupReminderForSettings(*settings.value(), now, total);
    }
    if (!m_body) {
        m_body = new HomeBody(m_scope);
        m_view->showData(m_body); // in its window first: its first frame is sized by the window
    }
    m_body->rebuild(input);
    m_view->showData(m_body);
}

void HomeScreen::noticeChanged() {
    if (m_notice.hasValue() && m_notice.value()->has_value())
        showCourseTermsNotice(**m_notice.value());
}

void HomeScreen::showCourseTermsNotice(const CourseTermsChanges& changes) {
    const AppLocalizations& l10n = catalan();
    QPointer<SnackMessenger> messenger = appMessenger();
    if (!messenger)
        messenger = SnackMessenger::of(this);
    AppScope* scope = &m_scope;
    // Cleared at once so that it is announced only once; a newer notice stays for its own turn.
    runDetached(ignoreOutcome(tryOn(messenger, l10n, clearAction(scope, changes))));
    showSnackOn(messenger, courseTermsNoticeText(l10n, changes),
                undoActionOn(messenger, l10n, undoNoticeAction(scope, changes)));
}

} // namespace brevalo
