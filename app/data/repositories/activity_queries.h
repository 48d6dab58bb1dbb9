#pragma once

#include "base/stream.h"
#include "data/app_database.h"
#include "data/db.h"
#include "data/tables/tables.h"

#include <QFuture>
#include <QMap>
#include <QSet>

#include <optional>

namespace brevalo {

// What the activity form settles before it saves or deletes: marks and comments already given,
// the highest score, the competencies an activity is linked to, and the grading type. Static
// methods run on a session the caller holds (joining its transaction); the others on the held
// database. Failures reach the caller unchanged; an unknown activity counts as empty.
class ActivityQueries {
public:
    explicit ActivityQueries(AppDatabase& database) : m_database(&database) {}
    AppDatabase& database() const { return *m_database; }

    // The highest score among the activity's normal grades; none without one.
    static std::optional<double> getActivityHighestScore(Db& db, qint64 activityId);
    // Students with a mark: a grade with a score or a special status, or a rubric assessment.
    static int getActivityGradedCount(Db& db, qint64 activityId);
    // Grade rows with only a non-blank comment, of students without a rubric assessment.
    static int getActivityCommentOnlyCount(Db& db, qint64 activityId);
    // Numeric clears the rubric and keeps the maximum; rubric sets the maximum to 10.
    static int setActivityType(Db& db, qint64 activityId, std::optional<qint64> rubricId, ActivityType type);
    // Competencies linked to the activity as a whole.
    static QSet<qint64> getActivityCompetencyIds(Db& db, qint64 activityId);
    // The given ids that are the group's shared competencies.
    static QSet<qint64> existingCompetencyIds(Db& db, qint64 groupId, const QSet<qint64>& competencyIds);
    // Personal competency id to the distinct activities of the group's term that tick it.
    static QMap<qint64, int> getPersonalCompetencyLinkCounts(Db& db, qint64 groupId, qint64 termId);

    QFuture<std::optional<double>> getActivityHighestScore(qint64 activityId) const;
    QFuture<int> getActivityGradedCount(qint64 activityId) const;
    QFuture<int> getActivityCommentOnlyCount(qint64 activityId) const;
    QFuture<int> setActivityType(qint64 activityId, std::optional<qint64> rubricId, ActivityType type) const;
    QFuture<QSet<qint64>> getActivityCompetencyIds(qint64 activityId) const;
    QFuture<QSet<qint64>> existingCompetencyIds(qint64 groupId, const QSet<qint64>& competencyIds) const;

    Stream<int> watchActivityGradedCount(qint64 activityId) const;
    Stream<QMap<qint64, int>> watchPersonalCompetencyLinkCounts(qint64 groupId, qint64 termId) const;

private:
    AppDatabase* m_database;
};

} // namespace brevalo
