/*
 * Holds the application's shared state: the database, repositories, router and curriculum loads
 * are created on first use, and live values are handed out over them. Plain values such as terms()
 * start following their stream on the first read, while values by id come from families that build
 * an entry when its key is first requested. A group's term and term course are derived, and
 * recompute when one of their sources changes. invalidateDatabase() swaps the database underneath:
 * it drops what depended on the old one and restarts the followed values in place, so references
 * and handles to them stay valid.
 */
#include "core/providers.h"

#include "core/error_log.h"
#include "core/router.h"
#include "core/routes.h"
#include "data/app_database.h"
#include "data/connection_native.h"
#include "data/schema/schema.h"
#include "domain/days.h"
#include "domain/school_year.h"

#include <QPointer>

namespace brevalo {

namespace {

// Points to the scope constructed last; a scope clears it on destruction only if it is still the
// one named here.
AppScope* s_current = nullptr;

// Keeps a handle of another live value for as long as the value that needs it; deleting it also
// drops the connections made with it as context.
template <class H> class HandleHolder : public QObject {
public:
    HandleHolder(H handle, QObject* parent) : QObject(parent), handle(std::move(handle)) {}
    H handle;
};

// Drops what an earlier build of `live` left behind.
void dropHolders(QObject& live) {
    for (QObject* child : live.children())
        delete child;
}

std::unique_ptr<AppDatabase> openAppDatabase() {
    return std::make_unique<AppDatabase>(openConnection(schemaOpener()));
}

} // namespace

// Built together over one database and dropped together when it is replaced, so a reference to a
// repository must not be kept across invalidateDatabase().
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

// The family builders are only stored here and run on the first request for a key, so constructing
// a scope opens no database.
AppScope::AppScope(Options options, QObject* parent)
    : QObject(parent), m_options(std::move(options)),
      m_clock(m_options.clock ? m_options.clock : TodayNotifier::Clock([] { return QDateTime::currentDateTime(); })),
      m_group([this](auto& live, const qint64& id) { live.follow(groupsRepository().watchGroup(id)); }),
      m_students([this](auto& live, const qint64& id) { live.follow(groupsRepository().watchStudents(id)); }),
      m_student([this](auto& live, const qint64& id) { live.follow(groupsRepository().watchStudent(id)); }),
      m_photo([this](auto& live, const qint64& id) { live.follow(groupsRepository().watchPhoto(id)); }),
      m_criteria([this](auto& live, const qint64& id) { live.follow(gradebookRepository().watchCriteria(id)); }),
      m_termResults([this](auto& live, const std::pair<qint64, qint64>& key) {
          live.follow(termResultsService().watch(key.first, key.second));
      }),
      m_blockTermIds([this](auto& live, const qint64& groupId) {
          live.follow(database().watch<QSet<qint64>>(
              {QStringLiteral("categories")},
              [groupId](Db& db) { return blockTermIdsOfGroup(db, groupId); },
              {QStringLiteral("block-term-ids:%1").arg(groupId)}));
      }),
      m_termCourse([this](auto& live, const qint64& groupId) {
          dropHolders(live);
          // The holder is a child of the live value and the context of the connections below, so
          // both end with it. It also owns the handle behind the raw `ids` pointer that recompute
          // captures. On a rebuild the old holder may have let go of the last handle, but this
          // request takes the entry back before its queued deletion runs.
          auto* holder = new HandleHolder(groupBlockTermIds(groupId), &live);
          auto recompute = [this, &live, groupId, ids = holder->handle.get()] {
              const std::optional<int> dataCourse = dataCourseWithoutBlocks(groupId, *ids);
              // Sources that have not arrived count as empty, so a first value is set at once and
              // corrected when their changed() signals come.
              live.setValue(::brevalo::groupTermCourse(terms().valueOr({}), ids->valueOr({}), currentSchoolYear(),
                                            dataCourse));
          };
          connect(&terms(), &LiveBase::changed, holder, recompute);
          connect(holder->handle.get(), &LiveBase::changed, holder, recompute);
          connect(&today(), &TodayNotifier::changed, holder, recompute);
          connect(&groupCourses(), &LiveBase::changed, holder, recompute);
          // The signals report later changes only, so the first value is computed here.
          recompute();
      }),
      m_groupTerm([this](auto& live, const qint64& groupId) {
          dropHolders(live);
          auto* holder = new HandleHolder(groupBlockTermIds(groupId), &live);
          auto recompute = [this, &live, groupId, ids = holder->handle.get()] {
              const std::optional<int> dataCourse = dataCourseWithoutBlocks(groupId, *ids);
              const SelectedTerms& chosen = m_selectedTerms.value();
              std::optional<qint64> chosenForGroup;
              // No entry for the group stays none, which keeps "nothing chosen for this group"
              // distinct from a chosen id; the choices by course are passed along separately.
              if (auto it = chosen.byGroup.constFind(groupId); it != chosen.byGroup.constEnd())
                  chosenForGroup = *it;
              live.setValue(groupTermFor(ids->valueOr({}), dataCourse, chosenForGroup, chosen.byCourse,
                                         terms().valueOr({}), today().value(), m_clock()));
          };
          connect(&terms(), &LiveBase::changed, holder, recompute);
          connect(holder->handle.get(), &LiveBase::changed, holder, recompute);
          connect(&today(), &TodayNotifier::changed, holder, recompute);
          connect(&groupCourses(), &LiveBase::changed, holder, recompute);
          connect(&m_selectedTerms, &SelectedTermNotifier::changed, holder, recompute);
          recompute();
      }) {
    s_current = this;
}

AppScope::~AppScope() {
    if (s_current == this)
        s_current = nullptr;
    // The router was created with a reference to this scope, so it goes while the members are
    // still whole. The close that follows is started but not awaited.
    m_router.reset();
    if (m_database)
        m_database->close();
}

AppScope& AppScope::current() {
    // The assertion is absent from release builds, so a caller that may run without a scope must
    // ask hasCurrent() first.
    Q_ASSERT(s_current);
    return *s_current;
}

bool AppScope::hasCurrent() { return s_current != nullptr; }

AppDatabase& AppScope::database() {
    // After invalidateDatabase() has emptied the pointer, the next call lands here again and opens
    // a new database.
    if (!m_database)
        m_database = m_options.openDatabase ? m_options.openDatabase() : openAppDatabase();
    return *m_database;
}

QFuture<void> AppScope::closeDatabase() {
    // Without an open database the answer is an already finished future; none is opened just to be
    // closed.
    return m_database ? m_database->close() : QtFuture::makeReadyFuture();
}

void AppScope::ensureRepositories() {
    if (!m_repos)
        m_repos = std::make_unique<Repositories>(database());
}

void AppScope::invalidateDatabase() {
    // Raised first, so that a group-courses load still running on the old database finds its
    // number outdated and drops its result.
    ++m_generation;
    // The repositories were built on the old database and must go before it does.
    m_repos.reset();
    if (m_database) {
        // Moving the pointer out leaves m_database empty, so followAll() below opens the new
        // database. The old object is deleted later, from the event loop.
        auto old = std::move(m_database);
        old->close(); // not awaited; a failing close is of no interest
        old.release()->deleteLater();
    }
    // The outdated load returns without clearing these flags. Left set, m_groupCoursesRunning
    // would make each later reload only note a repeat, and none would start.
    m_groupCoursesRunning = false;
    m_groupCoursesAgain = false;
    followAll();
    m_group.rebuildAll();
    m_students.rebuildAll();
    m_student.rebuildAll();
    m_photo.rebuildAll();
    m_criteria.rebuildAll();
    m_termResults.rebuildAll();
    m_blockTermIds.rebuildAll();
    m_termCourse.rebuildAll();
    m_groupTerm.rebuildAll();
    Q_EMIT databaseReplaced();
}

// Restarts only the values that someone has read; the others stay untouched until their first
// read.
void AppScope::followAll() {
    if (m_settingsFollowed) {
        m_settings.setLoading();
        m_settings.follow(settingsRepository().watchSettings());
    }
    if (m_termsFollowed) {
        m_terms.setLoading();
        m_terms.follow(settingsRepository().watchTerms());
    }
    if (m_groupsFollowed) {
        m_groups.setLoading();
        m_groups.follow(groupsRepository().watchGroups());
    }
    if (m_groupCoursesFollowed) {
        // The earlier connection belongs to the old database object, so the new one needs its own.
        // The connection to today() is not repeated, as that notifier survives the swap.
        watchGroupCoursesTables();
        reloadGroupCourses();
    }
}

// In each of these getters the comma operator makes sure the repositories exist before m_repos is
// dereferenced.
SettingsRepository& AppScope::settingsRepository() { return ensureRepositories(), m_repos->settings; }
GroupsRepository& AppScope::groupsRepository() { return ensureRepositories(), m_repos->groups; }
GradebookRepository& AppScope::gradebookRepository() { return ensureRepositories(), m_repos->gradebook; }
AttendanceRepository& AppScope::attendanceRepository() { return ensureRepositories(), m_repos->attendance; }
PointsRepository& AppScope::pointsRepository() { return ensureRepositories(), m_repos->points; }
RubricsRepository& AppScope::rubricsRepository() { return ensureRepositories(), m_repos->rubrics; }
TermResultsService& AppScope::termResultsService() { return ensureRepositories(), m_repos->termResults; }

Live<AppSettings>& AppScope::settings() {
    if (!m_settingsFollowed) {
        // The flag makes the stream be followed once, and later tells followAll() to restart it on
        // a new database.
        m_settingsFollowed = true;
        m_settings.follow(settingsRepository().watchSettings());
    }
    return m_settings;
}

Live<QList<Term>>& AppScope::terms() {
    if (!m_termsFollowed) {
        m_termsFollowed = true;
        m_terms.follow(settingsRepository().watchTerms());
    }
    return m_terms;
}

Live<QList<ClassGroup>>& AppScope::groups() {
    if (!m_groupsFollowed) {
        m_groupsFollowed = true;
        m_groups.follow(groupsRepository().watchGroups());
    }
    return m_groups;
}

// Only a group without any formula block takes its school year from its data.
std::optional<int> AppScope::dataCourseWithoutBlocks(qint64 groupId, const Live<QSet<qint64>>& blockTermIds) {
    // Unknown block terms are treated like existing ones: with ids still loading or {3} the answer
    // is none, while an empty set lets the group's loaded course through.
    if (!blockTermIds.hasValue() || !blockTermIds.value()->isEmpty())
        return std::nullopt;
    const auto& courses = groupCourses();
    if (!courses.hasValue())
        return std::nullopt;
    const auto it = courses.value()->constFind(groupId);
    return it == courses.value()->constEnd() ? std::nullopt : std::optional<int>(it->course);
}

int AppScope::currentSchoolYear() const {
    // This const method cannot create the notifier, so until today() has been called the day comes
    // straight from the clock.
    return schoolYearOf(m_today ? m_today->value() : dayKey(m_clock().date()));
}

Live<QHash<qint64, GroupCourses>>& AppScope::groupCourses() {
    if (!m_groupCoursesFollowed) {
        m_groupCoursesFollowed = true;
        // A new day can begin another school year, which is an input of the query.
        connect(&today(), &TodayNotifier::changed, this, &AppScope::reloadGroupCourses);
        watchGroupCoursesTables();
        reloadGroupCourses();
    }
    return m_groupCourses;
}

void AppScope::reloadGroupCourses() {
    // One load runs at a time. Calls during it only set a flag, so three table changes in that
    // time cause one further load, not three.
    if (m_groupCoursesRunning) {
        m_groupCoursesAgain = true;
        return;
    }
    m_groupCoursesRunning = true;
    // Year and generation are read before the job starts: the job gets a plain copy of the year,
    // and the continuation can tell which database it was started for.
    const int year = currentSchoolYear();
    const quint64 generation = m_generation;
    QPointer<AppScope> self(this);
    database()
        .run([year](Db& db) { return loadGroupCourses(db, year); })
        .then(this, [self, generation](QFuture<QHash<qint64, GroupCourses>> done) {
            // An outdated load must return before touching the running flag, which may by now
            // belong to a load on the new database.
            if (!self || generation != self->m_generation)
                return;
            self->m_groupCoursesRunning = false;
            try {
                // result() rethrows a failure of the job, which the catch turns into the error
                // state of the live value.
                self->m_groupCourses.setValue(done.result()); // equal maps are not announced
            } catch (...) {
                self->m_groupCourses.setError(std::current_exception());
            }
            // The flag is cleared before the reload starts, so changes arriving during that run
            // can set it again.
            if (std::exchange(self->m_groupCoursesAgain, false))
                self->reloadGroupCourses();
        });
}

void AppScope::watchGroupCoursesTables() {
    connect(&database(), &AppDatabase::tablesChanged, this, [this](const QSet<QString>& tables) {
        static const QStringList watched = groupCoursesTables();
        // Returns at the first match, so one signal naming several watched tables asks for one
        // reload.
        for (const QString& t : watched)
            if (tables.contains(t))
                return reloadGroupCourses();
    });
}

AppScope::GroupHandle AppScope::group(qint64 groupId) { return m_group.get(groupId); }
AppScope::StudentsHandle AppScope::students(qint64 groupId) { return m_students.get(groupId); }
AppScope::StudentHandle AppScope::student(qint64 studentId) { return m_student.get(studentId); }
AppScope::PhotoHandle AppScope::studentPhoto(qint64 studentId) { return m_photo.get(studentId); }
AppScope::CriteriaHandle AppScope::groupCriteria(qint64 groupId) { return m_criteria.get(groupId); }
AppScope::TermResultsHandle AppScope::groupTermResults(qint64 groupId, qint64 termId) {
    // The key is the pair, so the same group in two terms has two separate live values.
    return m_termResults.get({groupId, termId});
}
AppScope::TermIdsHandle AppScope::groupBlockTermIds(qint64 groupId) { return m_blockTermIds.get(groupId); }
AppScope::CourseHandle AppScope::groupTermCourse(qint64 groupId) { return m_termCourse.get(groupId); }
AppScope::TermHandle AppScope::groupTerm(qint64 groupId) { return m_groupTerm.get(groupId); }

TodayNotifier& AppScope::today() {
    // Uses the scope's clock, so an injected clock also decides the day seen by the derived
    // values.
    if (!m_today)
        m_today = std::make_unique<TodayNotifier>(m_clock);
    return *m_today;
}

QFuture<CurriculumCatalog> AppScope::primaryCurriculum() {
    // The future is kept, so the load starts once per scope and later callers share its outcome, a
    // failure included. Replacing the database does not repeat it; the two catalogues below work
    // alike.
    if (!m_primary)
        m_primary = loadPrimaryCurriculum();
    return *m_primary;
}
QFuture<CurriculumCatalog> AppScope::esoCurriculum() {
    if (!m_eso)
        m_eso = loadEsoCurriculum();
    return *m_eso;
}
QFuture<CurriculumCatalog> AppScope::batxilleratCurriculum() {
    if (!m_batxillerat)
        m_batxillerat = loadBatxilleratCurriculum();
    return *m_batxillerat;
}

ErrorLog& AppScope::errorLog() { return m_options.errorLog ? *m_options.errorLog : ErrorLog::instance(); }

Router& AppScope::router() {
    if (!m_router)
        m_router = createAppRouter(*this);
    return *m_router;
}

} // namespace brevalo
