#pragma once

#include "base/stream.h"
#include "data/app_database.h"
#include "data/db.h"
#include "data/tables/tables.h"
#include "domain/grading.h"

#include <QList>
#include <QMap>
#include <QString>

#include <optional>
#include <utility>

namespace brevalo {

// A rubric with its levels (by score, then sort order, then id) and its criteria (by sort order,
// then id).
struct RubricDetail {
    Rubric rubric;
    QList<RubricLevel> levels;
    QList<RubricCriterion> criteria;

    // One entry per criterion, in the order of `criteria`: the first input of the rubric score.
    QList<CriterionWeight> criterionWeights() const;
    // Level id and score, in the order of `levels`.
    QList<std::pair<qint64, double>> levelScores() const;

    bool operator==(const RubricDetail&) const = default;
};

struct NewRubricLevel {
    QString name;
    double score = 0;
};

struct NewRubricCriterion {
    QString description;
    QString name;
    double weight = 1.0;
};

// Only the fields given are written.
struct RubricChanges {
    std::optional<QString> description{};
    std::optional<QString> name{};
};
struct RubricLevelChanges {
    std::optional<QString> name{};
    std::optional<double> score{};
};
struct RubricCriterionChanges {
    std::optional<QString> description{};
    std::optional<QString> name{};
    std::optional<double> weight{};
};

// Rubrics, their levels and criteria, and the students' rubric assessments. Holds the app's
// database and nothing else; the synchronous operations run on the caller's session so that they
// can join its transaction. Texts are trimmed, never cut: the column limits refuse what is too
// long. Failures reach the caller unchanged.
class RubricsRepository {
public:
    explicit RubricsRepository(AppDatabase& database) : m_database(&database) {}
    AppDatabase& database() const { return *m_database; }

    // By folded name, then id.
    static QList<Rubric> getRubrics(Db& db);
    Stream<QList<Rubric>> watchRubrics() const;

    // None when no rubric has that id.
    static std::optional<RubricDetail> getDetail(Db& db, qint64 rubricId);
    // Again after every write to any rubric, level or criterion; none once the rubric is gone.
    Stream<std::optional<RubricDetail>> watchDetail(qint64 rubricId) const;

    // Levels and criteria take their position in their list as sort order. All or nothing.
    static qint64 createRubric(Db& db, const QString& name, const QString& description,
                               const QList<NewRubricLevel>& levels,
                               const QList<NewRubricCriterion>& criteria);
    static int updateRubric(Db& db, qint64 rubricId, const RubricChanges& changes);
    // Activities that use the rubric.
    static int countUses(Db& db, qint64 rubricId);
    // False, writing nothing, while an activity uses the rubric; its parts go with it.
    static bool deleteRubric(Db& db, qint64 rubricId);

    // A new level or criterion takes the current count of its siblings as sort order.
    static qint64 addLevel(Db& db, qint64 rubricId, const QString& name, double score);
    static int updateLevel(Db& db, qint64 levelId, const RubricLevelChanges& changes);
    static int deleteLevel(Db& db, qint64 levelId);
    static qint64 addCriterion(Db& db, qint64 rubricId, const QString& description, const QString& name,
                               double weight);
    static int updateCriterion(Db& db, qint64 criterionId, const RubricCriterionChanges& changes);
    static int deleteCriterion(Db& db, qint64 criterionId);

    // None removes the assessment; otherwise it is inserted or its level replaced.
    static void setAssessment(Db& db, qint64 activityId, qint64 criterionId, std::optional<qint64> levelId,
                              qint64 studentId);
    // Every criterion of the student for that activity; answers the rows deleted.
    static int clearStudentAssessment(Db& db, qint64 activityId, qint64 studentId);
    // Criterion id to level id.
    static QMap<qint64, qint64> getStudentAssessment(Db& db, qint64 activityId, qint64 studentId);
    Stream<QMap<qint64, qint64>> watchStudentAssessment(qint64 activityId, qint64 studentId) const;

private:
    AppDatabase* m_database;
};

} // namespace brevalo
