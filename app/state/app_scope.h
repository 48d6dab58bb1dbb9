#pragma once

#include "base/scope_registry.h"
#include "state/selected_terms.h"
#include "state/today.h"

#include <QFuture>
#include <QObject>

#include <functional>
#include <memory>
#include <optional>

namespace brevalo {

class AppDatabase;
class AttendanceRepository;
class ErrorLog;
class GradebookRepository;
class GroupsRepository;
class PointsRepository;
class RubricsRepository;
class SettingsRepository;
class TermResultsService;
struct AppSettings;
struct CurriculumCatalog;
struct GroupCourses;
enum class CurriculumStage;

// The app-wide services and the state container. Nothing is created before it is first asked for;
// asking for the settings first opens the database.
//
// Live values that more than one screen watches are declared as types next to what they show
// (see ScopeRegistry): `watch<F>(key)` for a keyed family, `single<S>()` for one that lives as long
// as the scope, `local<T>()` for other state of a feature. The scope itself names none of them, and
// replacing the database rebuilds every one of them in place.
class AppScope : public QObject, public ScopeRegistry<AppScope> {
    Q_OBJECT
public:
    struct Options {
        // Opens the app's database (the data folder's file by default).
        std::function<std::unique_ptr<AppDatabase>()> openDatabase;
        // The local date and time for today's day key (the system clock by default).
        TodayNotifier::Clock clock;
        // The error log (the process's one by default).
        ErrorLog* errorLog = nullptr;
        // Reads a stage's curriculum catalogue (its asset, off the UI thread, by default).
        std::function<QFuture<CurriculumCatalog>(CurriculumStage)> readCurriculum;
    };

    AppScope();
    explicit AppScope(Options options, QObject* parent = nullptr);
    ~AppScope() override;

    // The scope of the running app: the one created last that still exists.
    static AppScope& current();
    static bool hasCurrent();

    AppDatabase& database();
    // Closes the database; the future completes once the worker has let go of the file. The
    // program waits for it before it ends, so no statement runs while the process goes away.
    QFuture<void> closeDatabase();
    // Closes the database (without waiting) and rebuilds, over a new one, the repositories and every
    // live value; the settings load again.
    void invalidateDatabase();

    SettingsRepository& settingsRepository();
    GroupsRepository& groupsRepository();
    GradebookRepository& gradebookRepository();
    AttendanceRepository& attendanceRepository();
    PointsRepository& pointsRepository();
    RubricsRepository& rubricsRepository();
    TermResultsService& termResultsService();

    // The app-wide live values every area reads.
    Live<AppSettings>& settings();
    Live<QList<Term>>& terms();
    Live<QList<ClassGroup>>& groups();
    // Group id to its school years with data; computed for the current school year.
    Live<QHash<qint64, GroupCourses>>& groupCourses();
    // Loads the school years with data again (a retry after a failure).
    void reloadGroupCourses();

    TodayNotifier& today();
    const TodayNotifier::Clock& clock() const { return m_clock; }
    // The current school year, from today's day key.
    int currentSchoolYear();
    SelectedTermNotifier& selectedTerms() { return m_selectedTerms; }

    // A stage's curriculum catalogue, read on first use and kept, a failed read too.
    QFuture<CurriculumCatalog> curriculum(CurriculumStage stage);
    // Lets go of what `curriculum` keeps for the stage, so that the next use reads it again.
    void forgetCurriculum(CurriculumStage stage);

    ErrorLog& errorLog();

Q_SIGNALS:
    // A new database replaced the old one.
    void databaseReplaced();

private:
    struct Repositories;
    struct Curricula;
    void ensureRepositories();

    Options m_options;
    TodayNotifier::Clock m_clock;
    std::unique_ptr<AppDatabase> m_database;
    std::unique_ptr<Repositories> m_repos;
    std::unique_ptr<TodayNotifier> m_today;
    std::unique_ptr<Curricula> m_curricula;
    SelectedTermNotifier m_selectedTerms;
};

} // namespace brevalo
