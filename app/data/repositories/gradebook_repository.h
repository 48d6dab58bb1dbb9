#pragma once

#include "base/stream.h"
#include "data/app_database.h"
#include "data/db.h"
#include "data/tables/tables.h"

#include <QList>
#include <QMap>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>
#include <utility>

namespace brevalo {

// Only the fields given are written; none given writes nothing and answers 0.
struct CategoryChanges {
    std::optional<QString> name{};
    std::optional<double> weight{};
    std::optional<CategoryKind> kind{};
    std::optional<double> pointsBase{};
    std::optional<double> pointValue{};
};

// Type and rubric of an activity never change after it is created.
struct ActivityChanges {
    std::optional<qint64> categoryId{};
    std::optional<QString> name{};
    std::optional<QString> day{};
    std::optional<double> maxScore{};
    std::optional<double> weight{};
    std::optional<QString> description{};
};

// One competency taken from the curriculum catalogue, with its criteria (code, text) in order.
struct CurriculumCompetencyItem {
    QString code;
    QString statement;
    QList<std::pair<QString, QString>> criteria;
    bool operator==(const CurriculumCompetencyItem&) const = default;
};

// What a curriculum import did: `renamed` holds the stored codes that had to change, in order.
struct CurriculumMergeCounts {
    int added = 0;
    QStringList renamed;
    int skipped = 0;
    bool operator==(const CurriculumMergeCounts&) const = default;
};

// Gives a copied block a known uid, or none to let the triggers pick one.
using CategoryUidFor = std::function<std::optional<QString>(const GradeCategory&)>;

// Formula blocks, activities, grades, report comments, competencies, evaluation criteria and the
// links between them. Holds the app's database and nothing else: the synchronous operations run on
// a session the caller already has (so they join its transaction), the watches on the held
// database. Failures reach the caller unchanged.
class GradebookRepository {
public:
    explicit GradebookRepository(AppDatabase& database) : m_database(&database) {}
    AppDatabase& database() const { return *m_database; }

    // ---- blocks ------------------------------------------------------------------------------
    // The blocks of a group in a term, by sort order, then id.
    static QList<GradeCategory> getCategories(Db& db, qint64 groupId, qint64 termId);
    Stream<QList<GradeCategory>> watchCategories(qint64 groupId, qint64 termId) const;
    // Appends a block to the term's formula; answers its id.
    static qint64 addCategory(Db& db, qint64 groupId, qint64 termId, const QString& name, double weight,
                              CategoryKind kind, double pointsBase = 5.0, double pointValue = 0.5);
    static int updateCategory(Db& db, qint64 categoryId, const CategoryChanges& changes);
    static int deleteCategory(Db& db, qint64 categoryId);
    // Each block's position becomes its sort order; blocks already in place are not written.
    static void reorderCategories(Db& db, const QList<qint64>& categoryIds);
    // Appends copies of the source term's blocks (no activities) to the target term; a
    // daily-points block is left out when the target already has one. Answers the number copied.
    static int copyFormula(Db& db, qint64 sourceGroupId, qint64 sourceTermId, qint64 targetGroupId,
                           qint64 targetTermId, const CategoryUidFor& uidFor = {});

    // ---- activities --------------------------------------------------------------------------
    static std::optional<Activity> getActivity(Db& db, qint64 activityId);
    Stream<std::optional<Activity>> watchActivity(qint64 activityId) const;
    // Numbered after every activity of the block's group and term. A rubric activity is out of 10;
    // a numeric one keeps no rubric.
    static qint64 addActivity(Db& db, qint64 categoryId, const QString& name, const QString& day,
                              double maxScore, double weight, ActivityType type,
                              std::optional<qint64> rubricId, const QString& description);
    // Moving to another block keeps the sort order.
    static int updateActivity(Db& db, qint64 activityId, const ActivityChanges& changes);
    static int deleteActivity(Db& db, qint64 activityId);

    // ---- grades and comments -----------------------------------------------------------------
    // Writes the mark. With no score, no comment and a normal status it is clearGrade. A special
    // status drops the score. Writes nothing when score, status and (trimmed) comment already
    // match; an absent comment matches any and is kept. Answers nothing: undo reads the row first.
    static void setGrade(Db& db, qint64 activityId, qint64 studentId,
                         std::optional<double> score = std::nullopt, GradeStatus status = GradeStatus::normal,
                         std::optional<QString> comment = std::nullopt);
    // Removes the score and any special status; a row left with a non-blank comment stays.
    static void clearGrade(Db& db, qint64 activityId, qint64 studentId);
    static int deleteGrade(Db& db, qint64 activityId, qint64 studentId);
    // The body of the student's comment for the term, "" when there is none.
    static QString getComment(Db& db, qint64 studentId, qint64 termId);
    Stream<QString> watchComment(qint64 studentId, qint64 termId) const;
    // Stores the trimmed text; an empty one keeps the row with an empty body.
    static void setComment(Db& db, qint64 studentId, qint64 termId, const QString& text);

    // ---- competencies and criteria -----------------------------------------------------------
    // Shared when there is no student, else a personal competency of that student.
    static qint64 addCompetency(Db& db, const QString& code, const QString& description, qint64 groupId,
                                std::optional<qint64> studentId = std::nullopt);
    static int updateCompetency(Db& db, qint64 competencyId, std::optional<QString> code,
                                std::optional<QString> description);
    static int deleteCompetency(Db& db, qint64 competencyId);
    // The group's shared competencies by sort order, code, uid.
    static QList<Competency> getCompetencies(Db& db, qint64 groupId);
    Stream<QList<Competency>> watchCompetencies(qint64 groupId) const;
    static QList<Competency> getStudentCompetencies(Db& db, qint64 studentId);
    Stream<QList<Competency>> watchStudentCompetencies(qint64 studentId) const;

    static qint64 addCriterion(Db& db, const QString& code, qint64 competencyId, const QString& description);
    static int updateCriterion(Db& db, qint64 criterionId, std::optional<QString> code,
                               std::optional<QString> description);
    static int deleteCriterion(Db& db, qint64 criterionId);
    // The criteria of the group's shared competencies, in competency order, then criterion order.
    static QList<EvaluationCriterion> getCriteria(Db& db, qint64 groupId);
    Stream<QList<EvaluationCriterion>> watchCriteria(qint64 groupId) const;

    // Merges catalogue competencies into the group's shared ones: the same competency is skipped,
    // clashing codes get the subject's prefix or a number. Texts are stored as given.
    static CurriculumMergeCounts addCurriculumCompetencies(Db& db,
                                                           const QList<CurriculumCompetencyItem>& items,
                                                           qint64 groupId, const QString& origin);

    // ---- links (replaced by difference: rows that stay are not written) ---------------------
    static void setActivityCompetencies(Db& db, qint64 activityId, const QSet<qint64>& competencyIds);
    static void setActivityCriteria(Db& db, qint64 activityId, const QSet<qint64>& criterionIds);
    // Rubric criterion id -> evaluation criterion id.
    static void setRubricCriterionLinks(Db& db, qint64 activityId, const QMap<qint64, qint64>& links);
    // Only the student's own competencies are kept from the set.
    static void setAdaptedCompetencies(Db& db, qint64 activityId, const QSet<qint64>& competencyIds,
                                       qint64 studentId);
    static QSet<qint64> getActivityCriterionIds(Db& db, qint64 activityId);
    static QMap<qint64, qint64> getRubricCriterionLinks(Db& db, qint64 activityId);
    // The given ids that are criteria of the group's shared competencies.
    static QSet<qint64> existingCriterionIds(Db& db, qint64 groupId, const QSet<qint64>& criterionIds);
    // Distinct activities with personal choices of the student.
    static int countAdaptedActivities(Db& db, qint64 studentId);
    static QList<ActivityStudentCompetency> getCompetencyAdaptations(Db& db, qint64 competencyId);

private:
    AppDatabase* m_database;
};

} // namespace brevalo
