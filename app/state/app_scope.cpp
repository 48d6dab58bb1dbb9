/*
 * Creates the app's services on demand and swaps the database beneath them. Asking for one
 * repository builds the whole set over database(), which opens the database on first use. The
 * shared live values come from the scope registry, and invalidateDatabase rebuilds them once the
 * old database has been let go. A static pointer gives current() the running scope.
 */
#include "state/app_scope.h"

#include "base/error_log.h"
#include "data/app_database.h"
#include "data/connection_native.h"
#include "data/curriculum/curriculum_catalog.h"
#include "data/repositories/attendance_repository.h"
#include "data/repositories/gradebook_repository.h"
#include "data/repositories/groups_repository.h"
#include "data/repositories/points_repository.h"
#include "data/repositories/rubrics_repository.h"
#include "data/repositories/settings_repository.h"
#include "data/repositories/term_results_service.h"
#include "data/schema/schema.h"
#include "domain/days.h"
#include "domain/school_year.h"
#include "state/shared_values.h"

namespace brevalo {

namespace {

AppScope* s_current = nullptr;

std::unique_ptr<AppDatabase> openAppDatabase() {
    SchemaOpenSteps steps = schemaOpenSteps();
    return std::make_unique<AppDatabase>(
        openConnection(std::move(steps.onOpen), std::move(steps.beforeWrites)));
}

} // namespace

// The members are built over one database, so the set must be dropped whole when that database is
// replaced.
struct AppScope::Repositories {
    explicit Repositories(AppDatabase& db)
        : settings(db), groups(db), gradebook(db), attendance(db), points(db), rubrics(db), termResults(db) {}
    SettingsRepository settings;
    GroupsRepository groups;
    GradebookRepository gradebook;
    AttendanceRepository attendance;
    PointsRepository points;
    RubricsRepository rubrics;
    TermResultsService termResults;
};

// Each catalogue is read once, on first use, until it is let go of.
struct AppScope::Curricula {
    // Keyed by the stage's number. It holds futures, so a read still under way can be shared.
    QHash<int, QFuture<CurriculumCatalog>> byStage;
};

AppScope::AppScope() : AppScope(Options{}) {}

// m_clock is chosen from m_options, not from the parameter that was moved from; this relies on
// m_options being declared before m_clock.
AppScope::AppScope(Options options, QObject* parent)
    : QObject(parent), m_options(std::move(options)),
      m_clock(m_options.clock ? m_options.clock
                              : TodayNotifier::Clock([] { return QDateTime::currentDateTime(); })),
      m_curricula(std::make_unique<Curricula>()) {
    s_current = this;
}

AppScope::~AppScope() {
    // An older scope going away must not unregister a newer one.
    if (s_current == this)
        s_current = nullptr;
    // Done here and not left to the base class, whose destructor runs only after the database and
    // the repositories are gone.
    clearAll();
    if (m_database)
        m_database->close();
}

AppScope& AppScope::current() {
    // Callers that may run without a scope ask hasCurrent first.
    Q_ASSERT(s_current);
    return *s_current;
}

bool AppScope::hasCurrent() {
    return s_current != nullptr;
}

AppDatabase& AppScope::database() {
    if (!m_database)
        m_database = m_options.openDatabase ? m_options.openDatabase() : openAppDatabase();
    return *m_database;
}

QFuture<void> AppScope::closeDatabase() {
    // Does not open a database just to close it: if none was opened, the future is already
    // complete.
    return m_database ? m_database->close() : QtFuture::makeReadyFuture();
}

void AppScope::ensureRepositories() {
    if (!m_repos)
        m_repos = std::make_unique<Repositories>(database());
}

void AppScope::invalidateDatabase() {
    // The repositories were built over the old database, so they go before it does.
    m_repos.reset();
    if (m_database) {
        // Moving it out leaves m_database empty, so the next call to database() opens a new one.
        // The old object is deleted later from the event loop, not in the middle of this call.
        auto old = std::move(m_database);
        old->close(); // not awaited; a failing close is of no interest
        old.release()->deleteLater();
    }
    rebuildAll();
    // Sent last, so that listeners find the live values already rebuilt.
    Q_EMIT databaseReplaced();
}

SettingsRepository& AppScope::settingsRepository() {
    // The comma operator finishes ensureRepositories before m_repos is read; the other repository
    // getters do the same.
    return ensureRepositories(), m_repos->settings;
}
GroupsRepository& AppScope::groupsRepository() {
    return ensureRepositories(), m_repos->groups;
}
GradebookRepository& AppScope::gradebookRepository() {
    return ensureRepositories(), m_repos->gradebook;
}
AttendanceRepository& AppScope::attendanceRepository() {
    return ensureRepositories(), m_repos->attendance;
}
PointsRepository& AppScope::pointsRepository() {
    return ensureRepositories(), m_repos->points;
}
RubricsRepository& AppScope::rubricsRepository() {
    return ensureRepositories(), m_repos->rubrics;
}
TermResultsService& AppScope::termResultsService() {
    return ensureRepositories(), m_repos->termResults;
}

Live<AppSettings>& AppScope::settings() {
    return single<SettingsValue>();
}
Live<QList<Term>>& AppScope::terms() {
    return single<TermsValue>();
}
Live<QList<ClassGroup>>& AppScope::groups() {
    return single<GroupsValue>();
}
Live<QHash<qint64, GroupCourses>>& AppScope::groupCourses() {
    return single<GroupCoursesValue>();
}
void AppScope::reloadGroupCourses() {
    GroupCoursesValue::reload(*this);
}

int AppScope::currentSchoolYear() {
    return schoolYearOf(today().value());
}

TodayNotifier& AppScope::today() {
    // Made once and kept; replacing the database does not touch it.
    if (!m_today)
        m_today = std::make_unique<TodayNotifier>(m_clock);
    return *m_today;
}

QFuture<CurriculumCatalog> AppScope::curriculum(CurriculumStage stage) {
    auto found = m_curricula->byStage.constFind(int(stage));
    if (found != m_curricula->byStage.constEnd())
        return *found;
    // The future is stored before its read has finished, so a second caller gets the same read and
    // does not start another. A failed one stays too, until forgetCurriculum removes it.
    QFuture<CurriculumCatalog> reading =
        m_options.readCurriculum ? m_options.readCurriculum(stage) : loadStageCurriculum(stage);
    m_curricula->byStage.insert(int(stage), reading);
    return reading;
}

void AppScope::forgetCurriculum(CurriculumStage stage) {
    // Callers that already hold the future keep it; only the next call to curriculum starts a new
    // read.
    m_curricula->byStage.remove(int(stage));
}

ErrorLog& AppScope::errorLog() {
    return m_options.errorLog ? *m_options.errorLog : ErrorLog::instance();
}

} // namespace brevalo
