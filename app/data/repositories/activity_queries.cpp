/*
 * Supplies the facts the activity form checks before it saves, and switches an activity's grading
 * type. The static methods run their SQL on the given session, leaving the rules for marks and
 * comments to FormulaQueries, so updateActivityChecked can use them inside its own transaction.
 * The const overloads pass the same static call to m_database->run and return a future, while the
 * watch methods return streams.
 */
#include "data/repositories/activity_queries.h"

#include "data/repositories/formula_queries.h"
#include "data/repositories/gradebook_support.h"
#include "data/tables/table_ops.h"

namespace brevalo {

using namespace gradebook_detail;

// MAX without GROUP BY gives one row even when no grade matches, with NULL in it. The isNull test
// is therefore what tells "no score" from a highest score of 0.
std::optional<double> ActivityQueries::getActivityHighestScore(Db& db, qint64 activityId) {
    auto st = db.prepare(QStringLiteral(
        "SELECT MAX(score) FROM grades WHERE activity_id = ? AND status = ? AND score IS NOT NULL"));
    bindAll(st, {activityId, enumName(GradeStatus::normal)});
    try {
        if (st.executeStep() && !st.getColumn(0).isNull())
            return st.getColumn(0).getDouble();
    } catch (const SQLite::Exception& e) {
        rethrowSqlite(e);
    }
    return std::nullopt;
}

int ActivityQueries::getActivityGradedCount(Db& db, qint64 activityId) {
    return FormulaQueries::activityGradedCount(db, activityId);
}

int ActivityQueries::getActivityCommentOnlyCount(Db& db, qint64 activityId) {
    // The counting expression comes from FormulaQueries and is evaluated on the activity's own
    // row, aliased a. An unknown id gives no row, which value_or turns into 0.
    const auto n = firstInteger(db,
                                QStringLiteral("SELECT ") + FormulaQueries::commentOnlySql() +
                                    QStringLiteral(" AS comments FROM activities a WHERE a.id = ?"),
                                {activityId});
    return int(n.value_or(0));
}

// Does not look for marks itself: updateActivityChecked counts them first and refuses the change
// if there are any.
int ActivityQueries::setActivityType(Db& db, qint64 activityId, std::optional<qint64> rubricId,
                                     ActivityType type) {
    if (type == ActivityType::rubric)
        return executeSql(db,
                          QStringLiteral("UPDATE activities SET type = ?, rubric_id = ?, max_score = 10.0 "
                                         "WHERE id = ?"),
                          {enumName(type), rubricId ? SqlValue(*rubricId) : SqlValue(), activityId});
    // The given rubricId is ignored here. The maximum is left out of the update on purpose of the
    // order in updateActivityChecked, which has stored the draft's maximum just before.
    return executeSql(db, QStringLiteral("UPDATE activities SET type = ?, rubric_id = NULL WHERE id = ?"),
                      {enumName(type), activityId});
}

QSet<qint64> ActivityQueries::getActivityCompetencyIds(Db& db, qint64 activityId) {
    return integerSet(db,
                      QStringLiteral("SELECT competency_id FROM activity_competencies WHERE activity_id = ?"),
                      {activityId});
}

QSet<qint64> ActivityQueries::existingCompetencyIds(Db& db, qint64 groupId,
                                                    const QSet<qint64>& competencyIds) {
    // Nothing asked means nothing found, so the query is spared.
    if (competencyIds.isEmpty())
        return {};
    // The ids travel as one bound value that json_each unpacks, so the statement is the same for
    // any number of ids. Asked for {3,8,9}, where 8 belongs to another group and 9 has a
    // student_id, it answers {3}.
    return integerSet(
        db,
        QStringLiteral("SELECT id FROM competencies WHERE group_id = ? AND student_id IS NULL AND "
                       "id IN (SELECT value FROM json_each(?))"),
        {groupId, idList(competencyIds)});
}

// Group and term are columns of the category, so each link is followed through its activity to
// there. DISTINCT counts an activity once however many rows link it: three rows for activity 1 and
// one for activity 2 give 2. A competency without links has no entry, so a missing key means 0.
QMap<qint64, int> ActivityQueries::getPersonalCompetencyLinkCounts(Db& db, qint64 groupId, qint64 termId) {
    QMap<qint64, int> out;
    for (const auto& [competencyId, n] : integerPairs(
             db,
             QStringLiteral(
                 "SELECT x.competency_id AS competency_id, COUNT(DISTINCT x.activity_id) AS n FROM "
                 "activity_student_competencies x JOIN activities a ON a.id = x.activity_id JOIN "
                 "categories c ON c.id = a.category_id WHERE c.group_id = ? AND c.term_id = ? GROUP BY "
                 "x.competency_id"),
             {groupId, termId}))
        out.insert(competencyId, int(n));
    return out;
}

QFuture<std::optional<double>> ActivityQueries::getActivityHighestScore(qint64 activityId) const {
    // Captures the id alone and not this object; the db argument selects the static overload.
    return m_database->run([activityId](Db& db) { return getActivityHighestScore(db, activityId); });
}

QFuture<int> ActivityQueries::getActivityGradedCount(qint64 activityId) const {
    return m_database->run([activityId](Db& db) { return getActivityGradedCount(db, activityId); });
}

QFuture<int> ActivityQueries::getActivityCommentOnlyCount(qint64 activityId) const {
    return m_database->run([activityId](Db& db) { return getActivityCommentOnlyCount(db, activityId); });
}

QFuture<int> ActivityQueries::setActivityType(qint64 activityId, std::optional<qint64> rubricId,
                                              ActivityType type) const {
    return m_database->run(
        [activityId, rubricId, type](Db& db) { return setActivityType(db, activityId, rubricId, type); });
}

QFuture<QSet<qint64>> ActivityQueries::getActivityCompetencyIds(qint64 activityId) const {
    return m_database->run([activityId](Db& db) { return getActivityCompetencyIds(db, activityId); });
}

QFuture<QSet<qint64>> ActivityQueries::existingCompetencyIds(qint64 groupId,
                                                             const QSet<qint64>& competencyIds) const {
    // The set is captured by value, so the caller's own set need not live until the call runs.
    return m_database->run(
        [groupId, competencyIds](Db& db) { return existingCompetencyIds(db, groupId, competencyIds); });
}

Stream<int> ActivityQueries::watchActivityGradedCount(qint64 activityId) const {
    // Uses a FormulaQueries made for this call on the same database, so the watched count and
    // getActivityGradedCount rely on the same class.
    return FormulaQueries(*m_database).watchActivityGradedCount(activityId);
}

Stream<QMap<qint64, int>> ActivityQueries::watchPersonalCompetencyLinkCounts(qint64 groupId,
                                                                             qint64 termId) const {
    return m_database->watch<QMap<qint64, int>>(
        TableSet::of<ActivityStudentCompetency, Activity, GradeCategory>(),
        [groupId, termId](Db& db) { return getPersonalCompetencyLinkCounts(db, groupId, termId); });
}

} // namespace brevalo
