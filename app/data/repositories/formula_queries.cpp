/*
 * Reads and tidies the blocks of grading formulas: how much each block holds, which formulas can
 * be copied, and which blocks can be deleted or put back. The work sits in static methods that
 * take an open session. The QFuture methods and the watch methods wrap these in lambdas handed to
 * the database, so both routes run the same SQL. The two SQL fragments are shared by the usage
 * statements, which keeps the definition of a marked student the same for one block, a whole term
 * and a single activity.
 */
#include "data/repositories/formula_queries.h"

#include "data/repositories/gradebook_repository.h"
#include "data/repositories/gradebook_support.h"
#include "data/repositories/group_courses.h"
#include "data/repositories/groups_repository.h"
#include "data/repositories/settings_repository.h"
#include "data/tables/table_ops.h"

#include <algorithm>

namespace brevalo {

using namespace gradebook_detail;

namespace {

// What the usage statements read.
TableSet usageTables() {
    // Categories belong here because the term-wide statement joins them: a block that changes
    // group or term alters that answer although no activity or grade row was touched.
    return TableSet::of<GradeCategory, Activity, Grade, RubricAssessment>();
}

// Reads a count by its column alias, so the name passed must match an AS in the statement. SUM
// over no rows is null in SQL, and null becomes 0 here.
int intColumn(SQLite::Statement& st, const char* name) {
    const SQLite::Column c = st.getColumn(name);
    return c.isNull() ? 0 : c.getInt();
}

} // namespace

int FormulaSource::course() const {
    return courseOfTerm(term);
}

// Adds two counts that cannot overlap: grade rows with a mark, then distinct students with a
// rubric assessment who are not among the first. If student 1 has a score and an assessment,
// student 2 only an assessment and student 3 only a comment, the result is 1 + 1 = 2. DISTINCT is
// needed because one student can have several assessment rows for an activity. The text refers to
// a.id, so it works only inside a statement that names activities as a.
const QString& FormulaQueries::gradedSql() {
    static const QString sql =
        QStringLiteral("  (SELECT COUNT(*) FROM grades g WHERE g.activity_id = a.id\n"
                       "     AND (g.score IS NOT NULL OR g.status <> 'normal'))\n"
                       "  + (SELECT COUNT(DISTINCT r.student_id) FROM rubric_assessments r\n"
                       "     WHERE r.activity_id = a.id\n"
                       "       AND r.student_id NOT IN\n"
                       "         (SELECT g2.student_id FROM grades g2 WHERE g2.activity_id = a.id\n"
                       "            AND (g2.score IS NOT NULL OR g2.status <> 'normal')))\n");
    return sql;
}

// Complements gradedSql: a student with a comment and a rubric assessment but no score is counted
// there and left out here, so nobody is counted in both. The status test must stay the same in
// both fragments for that to hold.
const QString& FormulaQueries::commentOnlySql() {
    static const QString sql = QStringLiteral(
        "  (SELECT COUNT(*) FROM grades g WHERE g.activity_id = a.id\n"
        "     AND NOT (g.score IS NOT NULL OR g.status <> 'normal') AND TRIM(g.comment) <> ''\n"
        "     AND g.student_id NOT IN\n"
        "       (SELECT r.student_id FROM rubric_assessments r\n"
        "        WHERE r.activity_id = a.id))\n");
    return sql;
}

std::optional<GradeCategory> FormulaQueries::getCategory(Db& db, qint64 categoryId) {
    const auto rows = selectRows<GradeCategory>(db, QStringLiteral("WHERE id = ?"), {categoryId});
    if (rows.isEmpty())
        return std::nullopt;
    return rows.first();
}

// An aggregate without GROUP BY yields one row even when nothing matches, and its sums are then
// null; COALESCE turns them into 0. An unknown block therefore reads the same as an empty one.
// Example: two activities with 3 and 4 marked students give activities 2 and graded 7, so a
// student marked in both counts twice.
CategoryUsage FormulaQueries::getCategoryUsage(Db& db, qint64 categoryId) {
    auto st = db.prepare(QStringLiteral("SELECT COUNT(*) AS activities, COALESCE(SUM(") + gradedSql() +
                         QStringLiteral("), 0) AS graded, COALESCE(SUM(") + commentOnlySql() +
                         QStringLiteral("), 0) AS comments FROM activities a WHERE a.category_id = ?"));
    bindAll(st, {categoryId});
    CategoryUsage usage;
    try {
        // The braces fill CategoryUsage by position, so the columns must follow the order of its
        // fields.
        if (st.executeStep())
            usage = {intColumn(st, "activities"), intColumn(st, "graded"), intColumn(st, "comments")};
    } catch (const SQLite::Exception& e) {
        rethrowSqlite(e);
    }
    return usage;
}

// Starts from activities and groups by block, so a block without activities yields no row and has
// no key in the map; look it up with a default of zeros. Each group has at least one activity,
// which is why the sums need no COALESCE here, unlike in getCategoryUsage.
QMap<qint64, CategoryUsage> FormulaQueries::getCategoryUsageOfTerm(Db& db, qint64 groupId, qint64 termId) {
    auto st = db.prepare(QStringLiteral("SELECT a.category_id AS category_id, COUNT(*) AS activities, SUM(") +
                         gradedSql() + QStringLiteral(") AS graded, SUM(") + commentOnlySql() +
                         QStringLiteral(") AS comments FROM activities a JOIN categories c ON c.id = "
                                        "a.category_id WHERE c.group_id = ? AND c.term_id = ? GROUP BY "
                                        "a.category_id"));
    bindAll(st, {groupId, termId});
    QMap<qint64, CategoryUsage> out;
    try {
        while (st.executeStep())
            out.insert(st.getColumn("category_id").getInt64(),
                       {intColumn(st, "activities"), intColumn(st, "graded"), intColumn(st, "comments")});
    } catch (const SQLite::Exception& e) {
        rethrowSqlite(e);
    }
    return out;
}

QHash<qint64, int> FormulaQueries::getCategoryCountByTerm(Db& db, qint64 groupId) {
    QHash<qint64, int> out;
    for (const auto& [termId, count] : integerPairs(
             db,
             QStringLiteral("SELECT term_id, COALESCE(COUNT(id), 0) FROM categories WHERE group_id = ? "
                            "GROUP BY term_id"),
             {groupId}))
        out.insert(termId, int(count));
    return out;
}

// Loads groups, terms and blocks whole and matches them in memory, instead of running a query for
// each group and term pair.
QList<FormulaSource> FormulaQueries::getFormulaSources(Db& db, qint64 groupId, qint64 termId) {
    QHash<qint64, ClassGroup> groups;
    for (const ClassGroup& g : GroupsRepository::getGroups(db, true))
        groups.insert(g.id, g);
    QHash<qint64, Term> terms;
    for (const Term& t : SettingsRepository::getTerms(db))
        terms.insert(t.id, t);

    // Pairs in the order they first appear, each with its blocks in block order.
    QList<std::pair<qint64, qint64>> order;
    // The hash has no order of its own; the list of keys beside it remembers which pair came
    // first.
    QHash<std::pair<qint64, qint64>, QList<GradeCategory>> blocks;
    for (const GradeCategory& c :
         selectRows<GradeCategory>(db, QStringLiteral("ORDER BY sort_order ASC, id ASC"))) {
        const std::pair<qint64, qint64> key{c.groupId, c.termId};
        // The formula being edited is not offered as a source for itself.
        if (key == std::pair<qint64, qint64>{groupId, termId})
            continue;
        auto it = blocks.find(key);
        if (it == blocks.end()) {
            order.append(key);
            // Inserting can rehash and invalidate iterators, so the append below has to use the
            // one that insert returns.
            it = blocks.insert(key, {});
        }
        it->append(c);
    }
    QList<FormulaSource> sources;
    for (const auto& key : order) {
        const auto group = groups.constFind(key.first);
        const auto term = terms.constFind(key.second);
        // Blocks whose group or term is not in the loaded lists are dropped, since a source needs
        // both rows.
        if (group == groups.constEnd() || term == terms.constEnd())
            continue;
        sources.append({*group, *term, blocks.value(key)});
    }

    // Stays empty when termId is unknown. Each source then gets rank 1 and the course alone
    // decides first, newest on top.
    std::optional<int> current;
    if (const auto it = terms.constFind(termId); it != terms.constEnd())
        current = courseOfTerm(*it);
    // Compares by course, then group, then term, moving on only when the earlier keys tie. With a
    // current course of 2024, sources from 2023, 2025 and 2024 come out as 2024, 2025, 2023. Full
    // ties keep the order in which the pairs were first seen.
    std::stable_sort(sources.begin(), sources.end(), [&](const FormulaSource& a, const FormulaSource& b) {
        const int courseA = a.course();
        const int courseB = b.course();
        const int rankA = current && courseA == *current ? 0 : 1;
        const int rankB = current && courseB == *current ? 0 : 1;
        if (rankA != rankB)
            return rankA < rankB;
        if (courseA != courseB)
            return courseA > courseB;
        const int groupRankA = a.group.id == groupId ? 0 : 1;
        const int groupRankB = b.group.id == groupId ? 0 : 1;
        if (groupRankA != groupRankB)
            return groupRankA < groupRankB;
        if (a.group.sortOrder != b.group.sortOrder)
            return a.group.sortOrder < b.group.sortOrder;
        if (const int byName = QString::compare(a.group.name, b.group.name); byName != 0)
            return byName < 0;
        if (a.term.sortOrder != b.term.sortOrder)
            return a.term.sortOrder < b.term.sortOrder;
        return a.term.startDay < b.term.startDay;
    });
    return sources;
}

// Looks up the blocks in use and deletes the rest in one transaction, so no activity can be added
// to a block between the check and the delete. Given 4, 4, 5 and 6 with activities only in 5, the
// set drops the repeated 4, blocks 4 and 6 are deleted and the answer is 1. An id that no longer
// exists deletes nothing and is not counted as kept.
int FormulaQueries::deleteUnusedCategories(Db& db, const QList<qint64>& categoryIds) {
    const QSet<qint64> ids(categoryIds.begin(), categoryIds.end());
    if (ids.isEmpty())
        return 0;
    return db.transaction([&] {
        // The ids travel as one JSON text that json_each unpacks, so the statement needs a single
        // parameter however many there are.
        const QString list = idList(ids);
        const QSet<qint64> used =
            integerSet(db,
                       QStringLiteral("SELECT DISTINCT category_id FROM activities WHERE category_id IN "
                                      "(SELECT value FROM json_each(?))"),
                       {list});
        const QSet<qint64> unused = ids - used;
        if (!unused.isEmpty())
            executeSql(db,
                       QStringLiteral("DELETE FROM categories WHERE id IN (SELECT value FROM json_each(?))"),
                       {idList(unused)});
        return int(used.size());
    });
}

// The dailyPoints check skips the block's own id: if that row still exists, the insert below is
// ignored and the answer is false anyway. The change count must be read straight after the insert,
// because it describes the latest write on the connection.
bool FormulaQueries::restoreCategory(Db& db, const GradeCategory& category) {
    return db.transaction([&] {
        if (category.kind == CategoryKind::dailyPoints) {
            const auto other = firstInteger(
                db,
                QStringLiteral(
                    "SELECT id FROM categories WHERE group_id = ? AND term_id = ? AND kind = ? AND "
                    "id <> ? LIMIT 1"),
                {category.groupId, category.termId, enumName(CategoryKind::dailyPoints), category.id});
            if (other)
                return false;
        }
        insertInto(db, category, InsertMode::InsertOrIgnore);
        // An ignored insert changes no row: the block is not back, so the undo must not say it is.
        return db.sql().getChanges() > 0;
    });
}

// Selects from activities to give the fragment its a.id. An unknown activity yields no row and so
// 0.
int FormulaQueries::activityGradedCount(Db& db, qint64 activityId) {
    auto st = db.prepare(QStringLiteral("SELECT ") + gradedSql() +
                         QStringLiteral(" AS graded FROM activities a WHERE a.id = ?"));
    bindAll(st, {activityId});
    try {
        if (st.executeStep())
            return intColumn(st, "graded");
    } catch (const SQLite::Exception& e) {
        rethrowSqlite(e);
    }
    return 0;
}

// This and the wrappers below capture their arguments by value, since the work may run after the
// call has returned and the caller's references are gone. The Db argument selects the static
// overload.
QFuture<std::optional<GradeCategory>> FormulaQueries::getCategory(qint64 categoryId) const {
    return m_database->run([categoryId](Db& db) { return getCategory(db, categoryId); });
}

QFuture<CategoryUsage> FormulaQueries::getCategoryUsage(qint64 categoryId) const {
    return m_database->run([categoryId](Db& db) { return getCategoryUsage(db, categoryId); });
}

QFuture<QHash<qint64, int>> FormulaQueries::getCategoryCountByTerm(qint64 groupId) const {
    return m_database->run([groupId](Db& db) { return getCategoryCountByTerm(db, groupId); });
}

QFuture<QList<FormulaSource>> FormulaQueries::getFormulaSources(qint64 groupId, qint64 termId) const {
    return m_database->run([groupId, termId](Db& db) { return getFormulaSources(db, groupId, termId); });
}

QFuture<int> FormulaQueries::deleteUnusedCategories(const QList<qint64>& categoryIds) const {
    return m_database->run([categoryIds](Db& db) { return deleteUnusedCategories(db, categoryIds); });
}

QFuture<bool> FormulaQueries::restoreCategory(const GradeCategory& category) const {
    return m_database->run([category](Db& db) { return restoreCategory(db, category); });
}

QFuture<int> FormulaQueries::activityGradedCount(qint64 activityId) const {
    return m_database->run([activityId](Db& db) { return activityGradedCount(db, activityId); });
}

Stream<QMap<qint64, CategoryUsage>> FormulaQueries::watchCategoryUsage(qint64 groupId, qint64 termId) const {
    return m_database->watch<QMap<qint64, CategoryUsage>>(
        usageTables(), [groupId, termId](Db& db) { return getCategoryUsageOfTerm(db, groupId, termId); });
}

// The statement behind this does not read categories, so the set leaves that table out.
Stream<int> FormulaQueries::watchActivityGradedCount(qint64 activityId) const {
    return m_database->watch<int>(TableSet::of<Activity, Grade, RubricAssessment>(),
                                  [activityId](Db& db) { return activityGradedCount(db, activityId); });
}

} // namespace brevalo
