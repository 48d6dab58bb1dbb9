/*
 * Finds which activities use a competency, deletes the unused ones, and puts a deleted one back
 * with what hung on it. The usage queries share one union of three link tables, so the count, the
 * per-term totals and the check before a delete agree on what a use is. An undo needs
 * getCompetencyActivityIds and snapshotCriteria called before the delete, because the cascades
 * take those rows; restoreCompetency then writes them back, parents before links. Methods with a
 * Db run on the caller's session, and the future and stream forms at the end wrap them.
 */
#include "data/repositories/competency_queries.h"

#include "base/text.h"
#include "data/repositories/gradebook_repository.h"
#include "data/repositories/gradebook_support.h"
#include "data/tables/table_ops.h"

namespace brevalo {

using namespace gradebook_detail;

namespace {

// Every (competency, activity) pair of the three link tables, once.
const QString kLinkUnion =
    QStringLiteral("  SELECT l.competency_id AS competency_id, l.activity_id AS activity_id\n"
                   "    FROM activity_competencies l\n"
                   "  UNION\n"
                   "  SELECT k.competency_id, l.activity_id\n"
                   "    FROM activity_evaluation_criteria l\n"
                   "    JOIN evaluation_criteria k ON k.id = l.criterion_id\n"
                   "  UNION\n"
                   "  SELECT k.competency_id, l.activity_id\n"
                   "    FROM rubric_criterion_links l\n"
                   "    JOIN evaluation_criteria k ON k.id = l.criterion_id\n");

// Expects the competency row to be back already, as the criteria refer to it. Rows are inserted
// with their old ids and ignored when they clash with existing ones, so a criterion or link that
// is already there is left as it is.
void restoreCriteria(Db& db, const CompetencyCriteriaSnapshot& snapshot) {
    QSet<qint64> activityIds;
    for (const auto& link : snapshot.criterionLinks)
        activityIds.insert(link.activityId);
    QSet<qint64> rubricCriterionIds;
    for (const auto& link : snapshot.rubricLinks) {
        activityIds.insert(link.activityId);
        rubricCriterionIds.insert(link.rubricCriterionId);
    }
    // Activities and rubric criteria may have been deleted since the snapshot. One lookup per
    // table finds the survivors, and links to anything else are dropped below.
    const QSet<qint64> activities = existingIds(db, QStringLiteral("activities"), activityIds);
    const QSet<qint64> rubricCriteria =
        existingIds(db, QStringLiteral("rubric_criteria"), rubricCriterionIds);
    // Criteria go in before both kinds of link, which point to them by id.
    for (const EvaluationCriterion& criterion : snapshot.criteria)
        insertInto(db, criterion, InsertMode::InsertOrIgnore);
    for (const ActivityEvaluationCriterion& link : snapshot.criterionLinks)
        if (activities.contains(link.activityId))
            insertInto(db, link, InsertMode::InsertOrIgnore);
    // A rubric link has two outside ends, so both its activity and its rubric criterion must still
    // exist.
    for (const RubricCriterionLink& link : snapshot.rubricLinks)
        if (activities.contains(link.activityId) && rubricCriteria.contains(link.rubricCriterionId))
            insertInto(db, link, InsertMode::InsertOrIgnore);
}

} // namespace

// With exceptId, a competency being edited or restored does not clash with its own stored code.
// The comparison itself is left to competencyCodeTaken, so that codes are folded by one rule.
bool competencyCodeExists(const QString& code, const QList<Competency>& competencies,
                          std::optional<qint64> exceptId) {
    QStringList codes;
    for (const Competency& c : competencies)
        if (!exceptId || c.id != *exceptId)
            codes << c.code;
    return competencyCodeTaken(code, codes);
}

int CompetencyQueries::getCompetencyActivityCount(Db& db, qint64 competencyId) {
    // An activity linked to the competency directly and also through two of its criteria counts as
    // 1, not 3.
    const auto n = firstInteger(db,
                                QStringLiteral("SELECT COUNT(DISTINCT x.activity_id) AS n FROM (") +
                                    kLinkUnion + QStringLiteral(") x WHERE x.competency_id = ?"),
                                {competencyId});
    return int(n.value_or(0));
}

// Reads the direct links only, so the list can be shorter than getCompetencyActivityCount
// suggests: an activity tied in through a criterion counts there and is missing here. Those other
// links travel in the criteria snapshot.
QList<qint64> CompetencyQueries::getCompetencyActivityIds(Db& db, qint64 competencyId) {
    QList<qint64> out;
    for (const ActivityCompetency& link :
         selectRows<ActivityCompetency>(db, QStringLiteral("WHERE competency_id = ?"), {competencyId}))
        out << link.activityId;
    return out;
}

CompetencyCriteriaSnapshot CompetencyQueries::snapshotCriteria(Db& db, qint64 competencyId) {
    CompetencyCriteriaSnapshot snapshot;
    snapshot.criteria = selectRows<EvaluationCriterion>(
        db, QStringLiteral("WHERE competency_id = ? ORDER BY sort_order, id"), {competencyId});
    // Both kinds of link hang on a criterion, so without criteria there is nothing more to read
    // and the link lists stay empty.
    if (snapshot.criteria.isEmpty())
        return snapshot;
    QSet<qint64> ids;
    for (const auto& c : snapshot.criteria)
        ids.insert(c.id);
    // The ids are bound as one JSON array that json_each unfolds, so the statement keeps a single
    // placeholder whatever the number of criteria.
    const QString inList = QStringLiteral("WHERE criterion_id IN (SELECT value FROM json_each(?))");
    snapshot.criterionLinks = selectRows<ActivityEvaluationCriterion>(db, inList, {idList(ids)});
    snapshot.rubricLinks = selectRows<RubricCriterionLink>(db, inList, {idList(ids)});
    return snapshot;
}

bool CompetencyQueries::restoreCompetency(Db& db, const Competency& competency,
                                          const QList<qint64>& activityIds,
                                          const std::optional<CompetencyCriteriaSnapshot>& snapshot,
                                          const QList<ActivityStudentCompetency>& adaptations) {
    return db.transaction([&] {
        // Codes must be unique within a partition: the group's shared competencies, or those of
        // one student in the group. Shared rows need IS NULL, because a comparison with = NULL is
        // never true in SQL. The same code in the shared set does not block a student's own
        // competency.
        const QList<Competency> partition =
            competency.studentId
                ? selectRows<Competency>(db, QStringLiteral("WHERE group_id = ? AND student_id = ?"),
                                         {competency.groupId, *competency.studentId})
                : selectRows<Competency>(db, QStringLiteral("WHERE group_id = ? AND student_id IS NULL"),
                                         {competency.groupId});
        // Its own id is left out of the check, so a row that was never deleted does not count as a
        // taken code; the insert below is then ignored and the answer is still false.
        if (competencyCodeExists(competency.code, partition, competency.id))
            return false;
        insertInto(db, competency, InsertMode::InsertOrIgnore);
        // An ignored insert (its id or uid is held by another row) put nothing back: links written
        // now would hang on someone else's row, so the undo must say it failed.
        if (db.sql().getChanges() == 0)
            return false;

        // Only activities that still exist are linked again; the set also folds repeated ids into
        // one link.
        for (qint64 activityId : existingIds(db, QStringLiteral("activities"), toSet(activityIds))) {
            ActivityCompetenciesCompanion link;
            link.activityId = activityId;
            link.competencyId = competency.id;
            insertInto(db, link, InsertMode::InsertOrIgnore);
        }
        // This must follow the insert of the competency, the parent of the criteria.
        if (snapshot)
            restoreCriteria(db, *snapshot);
        // Adaptations go back only for a student's own competency, and only while that student has
        // a support plan. If the plan is 0 or the student is gone they are skipped, yet the rest
        // of the restore stands and the answer is true.
        if (competency.studentId && !adaptations.isEmpty()) {
            const auto plan =
                firstInteger(db, QStringLiteral("SELECT support_plan FROM students WHERE id = ?"),
                             {*competency.studentId});
            if (plan && *plan != 0) {
                QSet<qint64> ids;
                for (const auto& a : adaptations)
                    ids.insert(a.activityId);
                const QSet<qint64> activities = existingIds(db, QStringLiteral("activities"), ids);
                for (const ActivityStudentCompetency& a : adaptations)
                    if (activities.contains(a.activityId))
                        insertInto(db, a, InsertMode::InsertOrIgnore);
            }
        }
        return true;
    });
}

int CompetencyQueries::deleteUnlinkedCompetencies(Db& db, const QList<qint64>& competencyIds) {
    const QSet<qint64> ids = toSet(competencyIds);
    if (ids.isEmpty())
        return 0;
    // Looking for links and deleting share one transaction, so the delete acts on the same state
    // that was checked. For ids 1, 2 and 3 with 2 in use, 1 and 3 are deleted and the answer is 1.
    return db.transaction([&] {
        // Any link keeps a competency: deleting it would cascade away a link made since.
        const QSet<qint64> linked =
            integerSet(db,
                       QStringLiteral("SELECT DISTINCT x.competency_id FROM (") + kLinkUnion +
                           QStringLiteral(") x WHERE x.competency_id IN (SELECT value FROM json_each(?))"),
                       {idList(ids)});
        // Ids that match no competency also land here; the delete finds no row for them, and they
        // do not add to the count of kept ones.
        const QSet<qint64> unlinked = ids - linked;
        if (!unlinked.isEmpty())
            executeSql(
                db, QStringLiteral("DELETE FROM competencies WHERE id IN (SELECT value FROM json_each(?))"),
                {idList(unlinked)});
        return int(linked.size());
    });
}

QMap<qint64, int> CompetencyQueries::getCompetencyLinkCounts(Db& db, qint64 groupId, qint64 termId) {
    QMap<qint64, int> out;
    // The links carry neither group nor term, so each activity is followed to its category, which
    // has both. The inner joins leave out competencies with no activity in this term, so a caller
    // should read a missing key as 0.
    for (const auto& [competencyId, n] : integerPairs(
             db,
             QStringLiteral(
                 "SELECT x.competency_id AS competency_id, COUNT(DISTINCT x.activity_id) AS n FROM (") +
                 kLinkUnion +
                 QStringLiteral(
                     ") x JOIN activities a ON a.id = x.activity_id JOIN categories c ON c.id = "
                     "a.category_id WHERE c.group_id = ? AND c.term_id = ? GROUP BY x.competency_id"),
             {groupId, termId}))
        out.insert(competencyId, int(n));
    return out;
}

QList<qint64> CompetencyQueries::addCompetencies(Db& db, qint64 groupId,
                                                 const QList<CompetencyDraft>& drafts) {
    // One transaction covers the whole list: if a draft fails with an exception, those added
    // before it are undone as well. On success the ids line up with the drafts by position.
    return db.transaction([&] {
        QList<qint64> ids;
        for (const CompetencyDraft& draft : drafts)
            ids << GradebookRepository::addCompetency(db, draft.code, draft.description, groupId);
        return ids;
    });
}

QFuture<int> CompetencyQueries::getCompetencyActivityCount(qint64 competencyId) const {
    return m_database->run([competencyId](Db& db) { return getCompetencyActivityCount(db, competencyId); });
}

QFuture<QList<qint64>> CompetencyQueries::getCompetencyActivityIds(qint64 competencyId) const {
    return m_database->run([competencyId](Db& db) { return getCompetencyActivityIds(db, competencyId); });
}

QFuture<CompetencyCriteriaSnapshot> CompetencyQueries::snapshotCriteria(qint64 competencyId) const {
    return m_database->run([competencyId](Db& db) { return snapshotCriteria(db, competencyId); });
}

QFuture<bool>
CompetencyQueries::restoreCompetency(const Competency& competency, const QList<qint64>& activityIds,
                                     const std::optional<CompetencyCriteriaSnapshot>& snapshot,
                                     const QList<ActivityStudentCompetency>& adaptations) const {
    // The captures are copies, so the undo data outlives the caller's objects until the work runs.
    // The leading Db argument picks the static overload.
    return m_database->run([competency, activityIds, snapshot, adaptations](Db& db) {
        return restoreCompetency(db, competency, activityIds, snapshot, adaptations);
    });
}

QFuture<int> CompetencyQueries::deleteUnlinkedCompetencies(const QList<qint64>& competencyIds) const {
    return m_database->run([competencyIds](Db& db) { return deleteUnlinkedCompetencies(db, competencyIds); });
}

QFuture<QList<qint64>> CompetencyQueries::addCompetencies(qint64 groupId,
                                                          const QList<CompetencyDraft>& drafts) const {
    return m_database->run([groupId, drafts](Db& db) { return addCompetencies(db, groupId, drafts); });
}

Stream<QMap<qint64, int>> CompetencyQueries::watchCompetencyLinkCounts(qint64 groupId, qint64 termId) const {
    // The set names each table the count query reads: the three link tables, the criteria, the
    // activities and the categories. The last two matter because moving an activity to a category
    // of another term changes the counts without touching a link. A table added to the query must
    // be added here, or the stream misses its changes.
    return m_database->watch<QMap<qint64, int>>(
        TableSet::of<ActivityCompetency, ActivityEvaluationCriterion, RubricCriterionLink,
                     EvaluationCriterion, Activity, GradeCategory>(),
        [groupId, termId](Db& db) { return getCompetencyLinkCounts(db, groupId, termId); });
}

} // namespace brevalo
