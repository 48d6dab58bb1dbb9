/*
 * Stores rubrics with their levels and criteria, and the level chosen per criterion for a student
 * on an activity. The static functions work on the caller's Db and open a transaction where
 * several statements must agree; the watch forms wrap the same loaders in live queries. Writes
 * fill companion objects, and partial updates set only the fields that were given. Names and
 * descriptions are trimmed on the way in. Sort orders come from list positions at creation and
 * from the row count for later additions.
 */
#include "data/repositories/rubrics_repository.h"

#include "base/text.h"
#include "data/tables/table_ops.h"

#include <algorithm>

namespace brevalo {

namespace {

// Returns the first column of the first row, with 0 for both no row and null. The SQL must have
// exactly one placeholder, which takes the id.
qint64 countOf(Db& db, const QString& sql, qint64 id) {
    auto st = db.prepare(sql);
    bindAll(st, {id});
    try {
        if (st.executeStep() && !st.getColumn(0).isNull())
            return st.getColumn(0).getInt64();
    } catch (const SQLite::Exception& e) {
        rethrowSqlite(e);
    }
    return 0;
}

// Shared by createRubric and addLevel, so that both trim the name alike. The caller picks the sort
// order; nothing here checks that the number is free.
RubricLevelsCompanion newLevel(qint64 rubricId, const QString& name, double score, qint64 sortOrder) {
    RubricLevelsCompanion level;
    level.rubricId = rubricId;
    level.name = name.trimmed();
    level.score = score;
    level.sortOrder = sortOrder;
    return level;
}

// Description comes before name here, as in addCriterion, but the other way round in
// createRubric's own parameters for the rubric. Both are QString, so the compiler does not notice
// a swap.
RubricCriteriaCompanion newCriterion(qint64 rubricId, const QString& description, const QString& name,
                                     double weight, qint64 sortOrder) {
    RubricCriteriaCompanion criterion;
    criterion.rubricId = rubricId;
    criterion.name = name.trimmed();
    criterion.description = description.trimmed();
    criterion.weight = weight;
    criterion.sortOrder = sortOrder;
    return criterion;
}

} // namespace

// Follows the order of criteria, which getDetail sets by sort order and then id.
QList<CriterionWeight> RubricDetail::criterionWeights() const {
    QList<CriterionWeight> out;
    out.reserve(criteria.size());
    for (const RubricCriterion& c : criteria)
        out.append({int(c.id), c.weight});
    return out;
}

// Follows the order of levels, so for a detail from getDetail the scores ascend.
QList<std::pair<qint64, double>> RubricDetail::levelScores() const {
    QList<std::pair<qint64, double>> out;
    out.reserve(levels.size());
    for (const RubricLevel& l : levels)
        out.append({l.id, l.score});
    return out;
}

QList<Rubric> RubricsRepository::getRubrics(Db& db) {
    QList<Rubric> rubrics = selectRows<Rubric>(db);
    // The order depends on foldText, which the query does not apply, so the sort follows the read.
    // Each name is folded once and kept beside its rubric.
    QList<std::pair<QString, Rubric>> keyed;
    keyed.reserve(rubrics.size());
    for (const Rubric& r : rubrics)
        keyed.append({foldText(r.name), r});
    std::sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
        if (a.first != b.first)
            return a.first < b.first;
        // Names that differ only in what folding removes compare equal; the id then gives them a
        // fixed order.
        return a.second.id < b.second.id;
    });
    rubrics.clear();
    for (const auto& k : keyed)
        rubrics.append(k.second);
    return rubrics;
}

Stream<QList<Rubric>> RubricsRepository::watchRubrics() const {
    return m_database->watch<QList<Rubric>>(TableSet::of<Rubric>(), [](Db& db) { return getRubrics(db); });
}

std::optional<RubricDetail> RubricsRepository::getDetail(Db& db, qint64 rubricId) {
    // One read transaction, so that the three reads see the same rubric.
    return db.transaction([&]() -> std::optional<RubricDetail> {
        const auto rows = selectRows<Rubric>(db, QStringLiteral("WHERE id = ?"), {rubricId});
        // Since a missing rubric ends here, empty levels or criteria in a returned detail mean a
        // rubric that exists but has none.
        if (rows.isEmpty())
            return std::nullopt;
        RubricDetail detail;
        detail.rubric = rows.first();
        // Score leads the order, so levels ascend by score whatever their sort_order says: scores
        // 0, 2 and 5 come out in that order even if numbered 2, 0 and 1. Only equal scores fall
        // back on sort_order and then id.
        detail.levels = selectRows<RubricLevel>(
            db, QStringLiteral("WHERE rubric_id = ? ORDER BY score ASC, sort_order ASC, id ASC"), {rubricId});
        detail.criteria = selectRows<RubricCriterion>(
            db, QStringLiteral("WHERE rubric_id = ? ORDER BY sort_order ASC, id ASC"), {rubricId});
        return detail;
    });
}

Stream<std::optional<RubricDetail>> RubricsRepository::watchDetail(qint64 rubricId) const {
    LiveQueryOptions options;
    options.emitEqual = true;
    // The set names the three tables getDetail reads, so that a changed level or criterion
    // refreshes the detail as well as a changed rubric row.
    return m_database->watch<std::optional<RubricDetail>>(
        TableSet::of<Rubric, RubricLevel, RubricCriterion>(),
        [rubricId](Db& db) { return getDetail(db, rubricId); }, options);
}

// The rubric row goes in first, because levels and criteria need its id. One transaction holds the
// inserts together, so a failing level or criterion leaves no partial rubric behind.
qint64 RubricsRepository::createRubric(Db& db, const QString& name, const QString& description,
                                       const QList<NewRubricLevel>& levels,
                                       const QList<NewRubricCriterion>& criteria) {
    return db.transaction([&] {
        RubricsCompanion rubric;
        rubric.name = name.trimmed();
        rubric.description = description.trimmed();
        const qint64 id = insertInto(db, rubric);
        StatementCache cache(db);
        for (qsizetype i = 0; i < levels.size(); ++i) {
            // The list index becomes the sort order, which keeps the caller's sequence and starts
            // at 0.
            const auto level = newLevel(id, levels.at(i).name, levels.at(i).score, i);
            insertColumns(cache, RubricLevel::table(), level.toColumns(), level.toString());
        }
        for (qsizetype i = 0; i < criteria.size(); ++i) {
            const auto& c = criteria.at(i);
            const auto criterion = newCriterion(id, c.description, c.name, c.weight, i);
            insertColumns(cache, RubricCriterion::table(), criterion.toColumns(), criterion.toString());
        }
        return id;
    });
}

int RubricsRepository::updateRubric(Db& db, qint64 rubricId, const RubricChanges& changes) {
    RubricsCompanion rubric;
    if (changes.name)
        rubric.name = changes.name->trimmed();
    if (changes.description)
        rubric.description = changes.description->trimmed();
    return updateWhere(db, rubric, QStringLiteral("id = ?"), {rubricId});
}

int RubricsRepository::countUses(Db& db, qint64 rubricId) {
    return int(countOf(db, QStringLiteral("SELECT COUNT(id) FROM activities WHERE rubric_id = ?"), rubricId));
}

// False means that activities still refer to the rubric and nothing was deleted. The count and the
// deletion share a transaction, so that no activity can take up the rubric between them. True also
// comes back for an id without a row, because the result of the deletion is not read.
bool RubricsRepository::deleteRubric(Db& db, qint64 rubricId) {
    return db.transaction([&] {
        if (countUses(db, rubricId) > 0)
            return false;
        executeSql(db, QStringLiteral("DELETE FROM rubrics WHERE id = ?"), {rubricId});
        return true;
    });
}

// With three levels numbered 0 to 2 the count is 3, which places the new level after them.
// Counting and inserting in one transaction keeps a second addition from using the same count.
qint64 RubricsRepository::addLevel(Db& db, qint64 rubricId, const QString& name, double score) {
    return db.transaction([&] {
        const qint64 count =
            countOf(db, QStringLiteral("SELECT COUNT(*) FROM rubric_levels WHERE rubric_id = ?"), rubricId);
        return insertInto(db, newLevel(rubricId, name, score, count));
    });
}

// A new score leaves sort_order as it was; renumbering is a separate step through
// RubricsQueries::reorderLevels.
int RubricsRepository::updateLevel(Db& db, qint64 levelId, const RubricLevelChanges& changes) {
    RubricLevelsCompanion level;
    if (changes.name)
        level.name = changes.name->trimmed();
    if (changes.score)
        level.score = *changes.score;
    return updateWhere(db, level, QStringLiteral("id = ?"), {levelId});
}

// The remaining levels keep their sort orders, so a gap can stay behind.
int RubricsRepository::deleteLevel(Db& db, qint64 levelId) {
    return executeSql(db, QStringLiteral("DELETE FROM rubric_levels WHERE id = ?"), {levelId});
}

// The count is the next free number only while the stored orders run from 0 without gaps.
// RubricsQueries::addCriterionAtEnd renumbers after this call and so does not depend on that.
qint64 RubricsRepository::addCriterion(Db& db, qint64 rubricId, const QString& description,
                                       const QString& name, double weight) {
    return db.transaction([&] {
        const qint64 count =
            countOf(db, QStringLiteral("SELECT COUNT(*) FROM rubric_criteria WHERE rubric_id = ?"), rubricId);
        return insertInto(db, newCriterion(rubricId, description, name, weight, count));
    });
}

// Only a field holding nullopt is skipped. An empty description or a weight of 0 is a given value
// and gets written.
int RubricsRepository::updateCriterion(Db& db, qint64 criterionId, const RubricCriterionChanges& changes) {
    RubricCriteriaCompanion criterion;
    if (changes.name)
        criterion.name = changes.name->trimmed();
    if (changes.description)
        criterion.description = changes.description->trimmed();
    if (changes.weight)
        criterion.weight = *changes.weight;
    return updateWhere(db, criterion, QStringLiteral("id = ?"), {criterionId});
}

int RubricsRepository::deleteCriterion(Db& db, qint64 criterionId) {
    return executeSql(db, QStringLiteral("DELETE FROM rubric_criteria WHERE id = ?"), {criterionId});
}

// A criterion without a chosen level is stored as the absence of a row, not as a null level, so
// passing no level deletes.
void RubricsRepository::setAssessment(Db& db, qint64 activityId, qint64 criterionId,
                                      std::optional<qint64> levelId, qint64 studentId) {
    if (!levelId) {
        executeSql(db,
                   QStringLiteral("DELETE FROM rubric_assessments WHERE activity_id = ? AND student_id = ? "
                                  "AND criterion_id = ?"),
                   {activityId, studentId, criterionId});
        return;
    }
    RubricAssessmentsCompanion row;
    row.activityId = activityId;
    row.studentId = studentId;
    row.criterionId = criterionId;
    row.levelId = *levelId;
    // The three columns are the conflict target, which SQLite accepts only if a unique index or
    // primary key covers them. On a conflict the stored row stays and takes just level_id from the
    // new one, which SQLite calls excluded.
    upsertInto(db, row,
               {QStringLiteral("activity_id"), QStringLiteral("student_id"), QStringLiteral("criterion_id")},
               RubricAssessmentsCompanion::custom(
                   {{QStringLiteral("levelId"), SqlTerm{QStringLiteral("excluded.level_id"), {}}}}));
}

// Removes the choices for every criterion at once. To be able to undo this, read
// getStudentAssessment first: its map has the form that RubricsQueries::restoreAssessment takes.
int RubricsRepository::clearStudentAssessment(Db& db, qint64 activityId, qint64 studentId) {
    return executeSql(
        db, QStringLiteral("DELETE FROM rubric_assessments WHERE activity_id = ? AND student_id = ?"),
        {activityId, studentId});
}

// Maps criterion id to level id. A criterion not yet assessed has no key, so an empty map means no
// assessment at all.
QMap<qint64, qint64> RubricsRepository::getStudentAssessment(Db& db, qint64 activityId, qint64 studentId) {
    QMap<qint64, qint64> out;
    for (const RubricAssessment& a : selectRows<RubricAssessment>(
             db, QStringLiteral("WHERE activity_id = ? AND student_id = ?"), {activityId, studentId}))
        out.insert(a.criterionId, a.levelId);
    return out;
}

Stream<QMap<qint64, qint64>> RubricsRepository::watchStudentAssessment(qint64 activityId,
                                                                       qint64 studentId) const {
    // Both ids are copied into the callback, which can run again after this call has returned.
    return m_database->watch<QMap<qint64, qint64>>(TableSet::of<RubricAssessment>(), [=](Db& db) {
        return getStudentAssessment(db, activityId, studentId);
    });
}

} // namespace brevalo
