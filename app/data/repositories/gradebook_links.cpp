/*
 * Keeps the link tables between activities, rubric criteria, competencies and evaluation criteria
 * equal to the sets or maps a caller passes in. Each setter reads the stored links inside a
 * transaction, works out what differs, deletes what is no longer wanted and inserts what is new.
 * Three setters share one template for plain id sets; the rubric mapping has its own version
 * because a key can stay while its target changes. The remaining queries read links back or narrow
 * a set of ids to those valid for a group.
 */
#include "data/repositories/gradebook_repository.h"

#include "data/repositories/gradebook_support.h"
#include "data/tables/table_ops.h"

namespace brevalo {

using namespace gradebook_detail;

namespace {

// Makes the rows of one link table that hang from `owner` equal to `wanted`, writing only the
// difference so that rows that stay keep their change stamps. `ownerWhere` selects the rows in
// scope ("activity_id = ?" ...) with `ownerBinds`; `column` is the id column being replaced.
template <class Companion>
void replaceLinks(Db& db, const QString& table, const QString& ownerWhere, const QList<SqlValue>& ownerBinds,
                  const QString& column, const QSet<qint64>& current, const QSet<qint64>& wanted,
                  const std::function<Companion(qint64)>& row) {
    // With current {1, 2, 3} and wanted {2, 3, 5}, 1 is deleted, 5 is inserted, and 2 and 3 are
    // not touched. An empty wanted set removes every link in scope.
    const QSet<qint64> removed = current - wanted;
    const QSet<qint64> added = wanted - current;
    if (!removed.isEmpty()) {
        // Table, condition and column are spliced in as text because SQL cannot bind names, while
        // values stay bound. The owner values must come before the id list, matching the order of
        // the placeholders. The ids travel as one JSON parameter, so the statement has the same
        // shape for any number of them.
        executeSql(db,
                   QStringLiteral("DELETE FROM %1 WHERE %2 AND %3 IN (SELECT value FROM json_each(?))")
                       .arg(table, ownerWhere, column),
                   ownerBinds + QList<SqlValue>{idList(removed)});
    }
    if (added.isEmpty())
        return;
    // QSet has no defined iteration order; sorting makes the inserts run by ascending id each
    // time.
    QList<qint64> ordered(added.begin(), added.end());
    std::sort(ordered.begin(), ordered.end());
    StatementCache cache(db);
    for (qint64 id : ordered) {
        // The callback has to fill in the owner columns as well as the id, since nothing is added
        // to the companion afterwards.
        const Companion c = row(id);
        insertColumns(cache, Companion::table(), c.toColumns(), c.toString());
    }
}

} // namespace

void GradebookRepository::setActivityCompetencies(Db& db, qint64 activityId,
                                                  const QSet<qint64>& competencyIds) {
    db.transaction([&] {
        const auto current = integerSet(
            db, QStringLiteral("SELECT competency_id FROM activity_competencies WHERE activity_id = ?"),
            {activityId});
        // The companion type is spelled out because it cannot be deduced from a lambda passed as
        // std::function. Capturing by reference works here, as the callback is used only while
        // this call runs.
        replaceLinks<ActivityCompetenciesCompanion>(
            db, QStringLiteral("activity_competencies"), QStringLiteral("activity_id = ?"), {activityId},
            QStringLiteral("competency_id"), current, competencyIds, [&](qint64 id) {
                ActivityCompetenciesCompanion c;
                c.activityId = activityId;
                c.competencyId = id;
                return c;
            });
    });
}

// Replaces the whole set of criteria for the activity: ids missing from the argument lose their
// link.
void GradebookRepository::setActivityCriteria(Db& db, qint64 activityId, const QSet<qint64>& criterionIds) {
    db.transaction([&] {
        replaceLinks<ActivityEvaluationCriteriaCompanion>(
            db, QStringLiteral("activity_evaluation_criteria"), QStringLiteral("activity_id = ?"),
            {activityId}, QStringLiteral("criterion_id"), getActivityCriterionIds(db, activityId),
            criterionIds, [&](qint64 id) {
                ActivityEvaluationCriteriaCompanion c;
                c.activityId = activityId;
                c.criterionId = id;
                return c;
            });
    });
}

void GradebookRepository::setRubricCriterionLinks(Db& db, qint64 activityId,
                                                  const QMap<qint64, qint64>& links) {
    // With 1->10, 2->20, 3->30 stored and 1->10, 2->25, 4->40 wanted, keys 2 and 3 are stale. Both
    // are deleted, then 2->25 and 4->40 are inserted, and 1 is left alone.
    db.transaction([&] {
        const QMap<qint64, qint64> current = getRubricCriterionLinks(db, activityId);
        // A key is stale when the map drops it or sends it elsewhere; a changed mapping is one
        // delete and one insert.
        QSet<qint64> stale;
        for (auto it = current.cbegin(); it != current.cend(); ++it) {
            const auto wanted = links.constFind(it.key());
            // The end check must come first, because a missing key has no value to compare.
            if (wanted == links.cend() || *wanted != it.value())
                stale.insert(it.key());
        }
        if (!stale.isEmpty()) {
            executeSql(db,
                       QStringLiteral("DELETE FROM rubric_criterion_links WHERE activity_id = ? "
                                      "AND rubric_criterion_id IN (SELECT value FROM json_each(?))"),
                       {activityId, idList(stale)});
        }
        // Inserts follow the delete because a remapped key appears in both steps; the other way
        // round, the delete by key would also remove the new row.
        StatementCache cache(db);
        for (auto it = links.cbegin(); it != links.cend(); ++it) {
            const auto now = current.constFind(it.key());
            // Comparing with the map read before the delete still works: a remapped key is found
            // there with its old value, so it is not skipped.
            if (now != current.cend() && *now == it.value())
                continue;
            RubricCriterionLinksCompanion c;
            c.activityId = activityId;
            c.rubricCriterionId = it.key();
            c.criterionId = it.value();
            insertColumns(cache, RubricCriterionLink::table(), c.toColumns(), c.toString());
        }
    });
}

void GradebookRepository::setAdaptedCompetencies(Db& db, qint64 activityId, const QSet<qint64>& competencyIds,
                                                 qint64 studentId) {
    db.transaction([&] {
        // Only the student's own competencies can be chosen for them.
        const QSet<qint64> wanted =
            competencyIds.isEmpty()
                ? QSet<qint64>()
                : integerSet(db,
                             QStringLiteral("SELECT id FROM competencies WHERE student_id = ? "
                                            "AND id IN (SELECT value FROM json_each(?))"),
                             {studentId, idList(competencyIds)});
        const auto current =
            integerSet(db,
                       QStringLiteral("SELECT competency_id FROM activity_student_competencies "
                                      "WHERE activity_id = ? AND student_id = ?"),
                       {activityId, studentId});
        // The scope includes the student, so choices made for others in the same activity are
        // neither compared nor deleted.
        replaceLinks<ActivityStudentCompetenciesCompanion>(
            db, QStringLiteral("activity_student_competencies"),
            QStringLiteral("activity_id = ? AND student_id = ?"), {activityId, studentId},
            QStringLiteral("competency_id"), current, wanted, [&](qint64 id) {
                ActivityStudentCompetenciesCompanion c;
                c.activityId = activityId;
                c.studentId = studentId;
                c.competencyId = id;
                return c;
            });
    });
}

QSet<qint64> GradebookRepository::getActivityCriterionIds(Db& db, qint64 activityId) {
    return integerSet(
        db, QStringLiteral("SELECT criterion_id FROM activity_evaluation_criteria WHERE activity_id = ?"),
        {activityId});
}

// Each rubric criterion is a key with a single target, the same shape setRubricCriterionLinks
// takes, so a result can be edited and passed back.
QMap<qint64, qint64> GradebookRepository::getRubricCriterionLinks(Db& db, qint64 activityId) {
    QMap<qint64, qint64> out;
    for (const auto& [rubricCriterion, criterion] :
         integerPairs(db,
                      QStringLiteral("SELECT rubric_criterion_id, criterion_id FROM rubric_criterion_links "
                                     "WHERE activity_id = ?"),
                      {activityId}))
        out.insert(rubricCriterion, criterion);
    return out;
}

// The result is a subset of the ids given: unknown ids, those from other groups and those under
// personal competencies are left out. An empty input returns without a query.
QSet<qint64> GradebookRepository::existingCriterionIds(Db& db, qint64 groupId,
                                                       const QSet<qint64>& criterionIds) {
    if (criterionIds.isEmpty())
        return {};
    return integerSet(
        db,
        QStringLiteral("SELECT e.id FROM evaluation_criteria e JOIN competencies c "
                       "ON c.id = e.competency_id WHERE c.group_id = ? AND c.student_id IS NULL "
                       "AND e.id IN (SELECT value FROM json_each(?))"),
        {groupId, idList(criterionIds)});
}

// An activity with three competencies chosen for the student has three rows but counts once.
int GradebookRepository::countAdaptedActivities(Db& db, qint64 studentId) {
    return int(
        firstInteger(db,
                     QStringLiteral("SELECT COUNT(DISTINCT activity_id) FROM activity_student_competencies "
                                    "WHERE student_id = ?"),
                     {studentId})
            .value_or(0));
}

// Covers every student and activity that uses the competency, and asks for no particular order.
QList<ActivityStudentCompetency> GradebookRepository::getCompetencyAdaptations(Db& db, qint64 competencyId) {
    return selectRows<ActivityStudentCompetency>(db, QStringLiteral("WHERE competency_id = ?"),
                                                 {competencyId});
}

} // namespace brevalo
