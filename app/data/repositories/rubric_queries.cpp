/*
 * Serves rubric reads and writes that span several rows or tables: usage counts, the activities
 * behind them, restored assessments and gap-free ordering. The work sits in static functions that
 * take a Db, and the QFuture forms pass these to run() with their arguments captured by value,
 * because the work can outlive the call. Additions go through RubricsRepository first and then
 * have their sort order rewritten here in the same transaction, so that a reader does not meet a
 * half-finished order.
 */
#include "data/repositories/rubric_queries.h"

#include "base/text.h"
#include "data/repositories/gradebook_support.h"
#include "data/tables/table_ops.h"
#include "domain/rubric_rules.h"

#include <algorithm>

namespace brevalo {

using namespace gradebook_detail;

namespace {

// Sets sort_order = index for the listed rows not already in place.
void renumber(Db& db, const QString& table, const QList<qint64>& ids) {
    // One transaction, so that a failure part way does not leave two rows with the same number.
    // For ids 7, 3, 9 the rows get 0, 1 and 2; if 9 already holds 2, its update matches no row.
    db.transaction([&] {
        const QString sql =
            QStringLiteral("UPDATE %1 SET sort_order = ? WHERE id = ? AND sort_order <> ?").arg(table);
        for (qsizetype i = 0; i < ids.size(); ++i)
            executeSql(db, sql, {qint64(i), ids.at(i), qint64(i)});
    });
}
} // namespace

// A value that no row holds has no key in the result, since GROUP BY yields only groups that
// exist. loadSummaries reads with value(), which turns a missing key into 0. The names go into the
// SQL text because SQLite cannot bind a table or column name.
QMap<qint64, int> RubricsQueries::countBy(Db& db, const QString& table, const QString& column) {
    QMap<qint64, int> out;
    const auto pairs = integerPairs(
        db, QStringLiteral("SELECT %2, COUNT(*) FROM %1 WHERE %2 IS NOT NULL GROUP BY %2").arg(table, column),
        {});
    for (const auto& [value, n] : pairs)
        out.insert(value, int(n));
    return out;
}

QList<RubricSummary> RubricsQueries::loadSummaries(Db& db) {
    const QList<Rubric> rubrics = selectRows<Rubric>(db);
    const QString rubricId = QStringLiteral("rubric_id");
    const auto levels = countBy(db, RubricLevel::table().sqlName, rubricId);
    const auto criteria = countBy(db, RubricCriterion::table().sqlName, rubricId);
    const auto uses = countBy(db, Activity::table().sqlName, rubricId);
    // Keeps the folded name beside the rubric, so that folding runs once per rubric and not in
    // every comparison of the sort.
    QList<std::pair<QString, RubricSummary>> keyed;
    keyed.reserve(rubrics.size());
    for (const Rubric& r : rubrics)
        keyed.append(
            {foldText(r.name), RubricSummary{r, levels.value(r.id), criteria.value(r.id), uses.value(r.id)}});
    std::sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
        // The id settles equal folded names; std::sort alone promises no order between equal
        // elements.
        return a.first != b.first ? a.first < b.first : a.second.rubric.id < b.second.rubric.id;
    });
    QList<RubricSummary> out;
    out.reserve(keyed.size());
    for (auto& k : keyed)
        out.append(std::move(k.second));
    return out;
}

// The table set has to name the tables loadSummaries reads. Without Activity, a rubric newly put
// to use would keep its old use count.
Stream<QList<RubricSummary>> RubricsQueries::watchSummaries() const {
    return m_database->watch<QList<RubricSummary>>(
        TableSet::of<Rubric, RubricLevel, RubricCriterion, Activity>(),
        [](Db& db) { return loadSummaries(db); });
}

Stream<int> RubricsQueries::watchUseCount(qint64 rubricId) const {
    return m_database->watch<int>(TableSet::of<Activity>(),
                                  [rubricId](Db& db) { return RubricsRepository::countUses(db, rubricId); });
}

// One gradedStudents call covers the whole list, so the number of reads does not grow with the
// uses. An activity without marked students is missing from that map; value() then gives an empty
// set and the count is 0.
QList<RubricUse> RubricsQueries::loadUses(Db& db, qint64 rubricId) {
    QList<RubricUse> uses = loadUsesUncounted(db, rubricId);
    QList<qint64> ids;
    for (const auto& u : uses)
        ids.append(u.activityId);
    const auto graded = gradedStudents(db, ids);
    for (auto& u : uses)
        u.gradedCount = int(graded.value(u.activityId).size());
    return uses;
}

// The inner joins lead from the activity through its category to group and term, so an activity
// that lacks one of these rows is left out.
QList<RubricUse> RubricsQueries::loadUsesUncounted(Db& db, qint64 rubricId) {
    auto st = db.prepare(QStringLiteral(
        "SELECT a.id, a.name, g.id, g.name, g.archived, t.name FROM activities a "
        "JOIN categories c ON c.id = a.category_id JOIN groups g ON g.id = c.group_id "
        "JOIN terms t ON t.id = c.term_id WHERE a.rubric_id = ? "
        "ORDER BY g.archived, g.sort_order, g.name, g.id, t.sort_order, t.start_day, a.day, a.id"));
    bindAll(st, {rubricId});
    QList<RubricUse> uses;
    try {
        // Columns are read by position and fill RubricUse in declaration order, so the SELECT
        // list, these indexes and the struct must change together. The final 0 is gradedCount.
        while (st.executeStep())
            uses.append(RubricUse{st.getColumn(0).getInt64(), QString::fromUtf8(st.getColumn(1).getText()),
                                  st.getColumn(2).getInt64(), QString::fromUtf8(st.getColumn(3).getText()),
                                  st.getColumn(4).getInt() != 0, QString::fromUtf8(st.getColumn(5).getText()),
                                  0});
    } catch (const SQLite::Exception& e) {
        rethrowSqlite(e);
    }
    return uses;
}

QFuture<QList<RubricUse>> RubricsQueries::loadUses(qint64 rubricId) const {
    return m_database->run([rubricId](Db& db) { return loadUses(db, rubricId); });
}

// A student enters the set through a grade or an assessment, and one who has both counts once. An
// activity with neither has no key.
QMap<qint64, QSet<qint64>> RubricsQueries::gradedStudents(Db& db, const QList<qint64>& activityIds) {
    QMap<qint64, QSet<qint64>> out;
    if (activityIds.isEmpty())
        return out;
    // The ids travel as one bound JSON array that json_each unpacks, so the SQL text stays the
    // same for any number of activities.
    const QString ids = idList(toSet(activityIds));
    const auto add = [&](const QString& sql, const QList<SqlValue>& binds) {
        for (const auto& [activity, student] : integerPairs(db, sql, binds))
            out[activity].insert(student);
    };
    // A grade row without a score counts only if its status differs from normal.
    add(QStringLiteral("SELECT activity_id, student_id FROM grades WHERE activity_id IN (SELECT value FROM "
                       "json_each(?)) AND (score IS NOT NULL OR status <> ?)"),
        {ids, enumName(GradeStatus::normal)});
    add(QStringLiteral(
            "SELECT activity_id, student_id FROM rubric_assessments WHERE activity_id IN (SELECT value "
            "FROM json_each(?))"),
        {ids});
    return out;
}

// The temporary repository may end with this statement: the callback of its live query captures
// the rubric id, not the repository.
Stream<std::optional<RubricDetail>> RubricsQueries::watchDetail(qint64 rubricId) const {
    return RubricsRepository(*m_database).watchDetail(rubricId);
}

Stream<std::optional<Grade>> RubricsQueries::watchGrade(qint64 activityId, qint64 studentId) const {
    return m_database->watch<std::optional<Grade>>(
        TableSet::of<Grade>(), [=](Db& db) -> std::optional<Grade> {
            const auto rows = selectRows<Grade>(
                db, QStringLiteral("WHERE activity_id = ? AND student_id = ?"), {activityId, studentId});
            // A missing row reaches the watcher as nullopt, distinct from a stored grade without a
            // score.
            if (rows.isEmpty())
                return std::nullopt;
            return rows.first();
        });
}

// Merges into what is stored: criteria missing from choices keep their present rows, and an empty
// map writes nothing.
void RubricsQueries::restoreAssessment(Db& db, qint64 activityId, qint64 studentId,
                                       const QMap<qint64, qint64>& choices) {
    if (choices.isEmpty())
        return;
    db.transaction([&] {
        // Only the criteria and levels of the rubric the activity uses now: a choice of another
        // rubric would count as assessed without belonging to the activity's result.
        const QString ofRubric = QStringLiteral("rubric_id = (SELECT rubric_id FROM activities WHERE id = ?) "
                                                "AND id IN (SELECT value FROM json_each(?))");
        // An activity without a rubric has a null rubric_id. The comparison then matches no row,
        // both sets stay empty and nothing is written.
        const auto criteria =
            integerSet(db, QStringLiteral("SELECT id FROM rubric_criteria WHERE ") + ofRubric,
                       {activityId, idList(toSet(choices.keys()))});
        const auto levels = integerSet(db, QStringLiteral("SELECT id FROM rubric_levels WHERE ") + ofRubric,
                                       {activityId, idList(toSet(choices.values()))});
        StatementCache cache(db);
        for (auto it = choices.cbegin(); it != choices.cend(); ++it) {
            // Both halves are checked, because a criterion may survive while the chosen level is
            // gone. With choices 1 to 10 and 2 to 11 and level 11 deleted, only 1 to 10 is
            // written.
            if (!criteria.contains(it.key()) || !levels.contains(it.value()))
                continue;
            RubricAssessmentsCompanion row;
            row.activityId = activityId;
            row.studentId = studentId;
            row.criterionId = it.key();
            row.levelId = it.value();
            insertColumns(cache, RubricAssessment::table(), row.toColumns(), row.toString(),
                          InsertMode::InsertOrReplace);
        }
    });
}

QFuture<void> RubricsQueries::restoreAssessment(qint64 activityId, qint64 studentId,
                                                const QMap<qint64, qint64>& choices) const {
    return m_database->run([=](Db& db) { restoreAssessment(db, activityId, studentId, choices); });
}

qint64 RubricsQueries::addLevelInOrder(Db& db, qint64 rubricId, const QString& name, double score) {
    return db.transaction([&] {
        // The detail is read after the insert, because the list must include the new id for
        // levelIdsByScore to give it a place.
        const qint64 id = RubricsRepository::addLevel(db, rubricId, name, score);
        QList<LevelOrder> records;
        if (const auto detail = RubricsRepository::getDetail(db, rubricId))
            for (const auto& l : detail->levels)
                records.append({l.id, l.score});
        reorderLevels(db, levelIdsByScore(records));
        return id;
    });
}

QFuture<qint64> RubricsQueries::addLevelInOrder(qint64 rubricId, const QString& name, double score) const {
    return m_database->run([=](Db& db) { return addLevelInOrder(db, rubricId, name, score); });
}

// Expects the complete list of one rubric's levels. Numbering starts at 0 for whatever is passed,
// so a level left out keeps its old number and may share it with a listed one.
void RubricsQueries::reorderLevels(Db& db, const QList<qint64>& levelIds) {
    renumber(db, RubricLevel::table().sqlName, levelIds);
}

QFuture<void> RubricsQueries::reorderLevels(const QList<qint64>& levelIds) const {
    return m_database->run([=](Db& db) { reorderLevels(db, levelIds); });
}

// Renumbers the criteria as well, because addCriterion uses the row count as sort order. With
// stored orders 0 and 3 after deletions, the new criterion gets 2, ahead of the old last one;
// renumbering makes them 0, 1 and 2.
qint64 RubricsQueries::addCriterionAtEnd(Db& db, qint64 rubricId, const QString& name,
                                         const QString& description, double weight) {
    return db.transaction([&] {
        QList<qint64> ids;
        if (const auto detail = RubricsRepository::getDetail(db, rubricId))
            for (const auto& c : detail->criteria)
                ids.append(c.id);
        // addCriterion takes the description before the name. Both are QString, so a swap would
        // still compile.
        const qint64 id = RubricsRepository::addCriterion(db, rubricId, description, name, weight);
        ids.append(id);
        reorderCriteria(db, ids);
        return id;
    });
}

QFuture<qint64> RubricsQueries::addCriterionAtEnd(qint64 rubricId, const QString& name,
                                                  const QString& description, double weight) const {
    return m_database->run(
        [=](Db& db) { return addCriterionAtEnd(db, rubricId, name, description, weight); });
}

// This order decides how getDetail lists the criteria, whereas for levels it sorts by score and
// uses sort_order only for ties.
void RubricsQueries::reorderCriteria(Db& db, const QList<qint64>& criterionIds) {
    renumber(db, RubricCriterion::table().sqlName, criterionIds);
}

QFuture<void> RubricsQueries::reorderCriteria(const QList<qint64>& criterionIds) const {
    return m_database->run([=](Db& db) { reorderCriteria(db, criterionIds); });
}

} // namespace brevalo
