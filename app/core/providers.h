#pragma once

#include "core/live.h"
#include "core/selected_terms.h"
#include "core/today.h"
#include "data/curriculum/curriculum_catalog.h"
#include "data/repositories/attendance_repository.h"
#include "data/repositories/gradebook_repository.h"
#include "data/repositories/group_courses.h"
#include "data/repositories/groups_repository.h"
#include "data/repositories/points_repository.h"
#include "data/repositories/rubrics_repository.h"
#include "data/repositories/settings_repository.h"
#include "data/repositories/term_results_service.h"

#include <QFuture>
#include <QObject>
#include <QSet>

#include <memory>
#include <optional>
#include <utility>

namespace brevalo {

class AppDatabase;
class ErrorLog;
class Router;

// The app-wide services and the live values that more than one screen watches. Nothing is created
// before it is first asked for; asking for the settings first opens the database.
class AppScope : public QObject {
    Q_OBJECT
public:
    struct Options {
        // Opens the app's database (the data folder's file by default).
        std::function<std::unique_ptr<AppDatabase>()> openDatabase;
        // The local date and time for today's day key (the system clock by default).
        TodayNotifier::Clock clock;
        // The error log (the process's one by default).
        ErrorLog* errorLog = nullptr;
    };

    AppScope() : AppScope(Options{}) {}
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

    Live<AppSettings>& settings();
    Live<QList<Term>>& terms();
    Live<QList<ClassGroup>>& groups();
    // Group id to its school years with data; computed for the current school year.
    Live<QHash<qint64, GroupCourses>>& groupCourses();
    // Loads the school years with data again (a retry after a failure).
    void reloadGroupCourses();

    using GroupHandle = std::shared_ptr<Live<std::optional<ClassGroup>>>;
    using StudentsHandle = std::shared_ptr<Live<QList<Student>>>;
    using StudentHandle = std::shared_ptr<Live<std::optional<Student>>>;
    using PhotoHandle = std::shared_ptr<Live<std::optional<QByteArray>>>;
    using CriteriaHandle = std::shared_ptr<Live<QList<EvaluationCriterion>>>;
    using TermResultsHandle = std::shared_ptr<Live<std::optional<GroupTermResults>>>;
    using TermIdsHandle = std::shared_ptr<Live<QSet<qint64>>>;
    using CourseHandle = std::shared_ptr<Live<int>>;
    using TermHandle = std::shared_ptr<Live<std::optional<Term>>>;

    GroupHandle group(qint64 groupId);
    StudentsHandle students(qint64 groupId);
    StudentHandle student(qint64 studentId);
    PhotoHandle studentPhoto(qint64 studentId);
    CriteriaHandle groupCriteria(qint64 groupId);
    TermResultsHandle groupTermResults(qint64 groupId, qint64 termId);
    // The ids of the terms that hold formula blocks of the group.
    TermIdsHandle groupBlockTermIds(qint64 groupId);
    // The school year whose terms the group's pages show.
    CourseHandle groupTermCourse(qint64 groupId);
    // The term the group's pages show, or none.
    TermHandle groupTerm(qint64 groupId);

    TodayNotifier& today();
    const TodayNotifier::Clock& clock() const { return m_clock; }
    SelectedTermNotifier& selectedTerms() { return m_selectedTerms; }

    QFuture<CurriculumCatalog> primaryCurriculum();
    QFuture<CurriculumCatalog> esoCurriculum();
    QFuture<CurriculumCatalog> batxilleratCurriculum();

    ErrorLog& errorLog();
    Router& router();

Q_SIGNALS:
    // A new database replaced the old one.
    void databaseReplaced();

private:
    struct Repositories;
    void ensureRepositories();
    void followAll();
    void watchGroupCoursesTables();
    int currentSchoolYear() const;
    std::optional<int> dataCourseWithoutBlocks(qint64 groupId, const Live<QSet<qint64>>& blockTermIds);

    Options m_options;
    TodayNotifier::Clock m_clock;
    std::unique_ptr<AppDatabase> m_database;
    std::unique_ptr<Repositories> m_repos;
    std::unique_ptr<TodayNotifier> m_today;
    SelectedTermNotifier m_selectedTerms;
    std::unique_ptr<Router> m_router;

    Live<AppSettings> m_settings;
    Live<QList<Term>> m_terms;
    Live<QList<ClassGroup>> m_groups;
    Live<QHash<qint64, GroupCourses>> m_groupCourses;
    bool m_settingsFollowed = false, m_termsFollowed = false, m_groupsFollowed = false;
    bool m_groupCoursesFollowed = false;
    // Loads of the school years with data run one at a time; a change meanwhile asks for one more.
    bool m_groupCoursesRunning = false, m_groupCoursesAgain = false;
    quint64 m_generation = 0;

    LiveFamily<qint64, std::optional<ClassGroup>> m_group;
    LiveFamily<qint64, QList<Student>> m_students;
    LiveFamily<qint64, std::optional<Student>> m_student;
    LiveFamily<qint64, std::optional<QByteArray>> m_photo;
    LiveFamily<qint64, QList<EvaluationCriterion>> m_criteria;
    LiveFamily<std::pair<qint64, qint64>, std::optional<GroupTermResults>> m_termResults;
    LiveFamily<qint64, QSet<qint64>> m_blockTermIds;
    LiveFamily<qint64, int> m_termCourse;
    LiveFamily<qint64, std::optional<Term>> m_groupTerm;

    std::optional<QFuture<CurriculumCatalog>> m_primary, m_eso, m_batxillerat;
};

} // namespace brevalo
