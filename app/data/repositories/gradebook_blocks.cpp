/*
 * Stores the blocks of a grading formula and the activities inside them. Both kinds of row carry a
 * sort_order: blocks are numbered within their group and term, and activities across all blocks of
 * that group and term. New rows go to the end, with the number worked out in the same transaction
 * as the insert. Updates go through companion objects in which just the assigned fields are set,
 * and the watch methods run the same static reads as direct callers.
 */
#include "data/repositories/gradebook_repository.h"

#include "data/repositories/gradebook_support.h"
#include "data/tables/table_ops.h"

namespace brevalo {

using namespace gradebook_detail;

namespace {

const QString kCategories = QStringLiteral("categories");
const QString kActivities = QStringLiteral("activities");

// Takes the highest number plus one, so orders 0, 1 and 4 give 5 and gaps are not refilled. MAX
// over no rows is null, which makes the first block 0. Call it inside the transaction that
// inserts, or two blocks could get the same number.
qint64 nextCategoryOrder(Db& db, qint64 groupId, qint64 termId) {
    const auto highest = firstInteger(
        db, QStringLiteral("SELECT MAX(sort_order) FROM categories WHERE group_id = ? AND term_id = ?"),
        {groupId, termId});
    return highest ? *highest + 1 : 0;
}

} // namespace

// ---- blocks -------------------------------------------------------------------------------------

QList<GradeCategory> GradebookRepository::getCategories(Db& db, qint64 groupId, qint64 termId) {
    // The id settles ties, so blocks with equal sort_order come back in the same order each time.
    return selectRows<GradeCategory>(
        db, QStringLiteral("WHERE group_id = ? AND term_id = ? ORDER BY sort_order ASC, id ASC"),
        {groupId, termId});
}

Stream<QList<GradeCategory>> GradebookRepository::watchCategories(qint64 groupId, qint64 termId) const {
    return m_database->watch<QList<GradeCategory>>(TableSet::of<GradeCategory>(), [groupId, termId](Db& db) {
        return getCategories(db, groupId, termId);
    });
}

qint64 GradebookRepository::addCategory(Db& db, qint64 groupId, qint64 termId, const QString& name,
                                        double weight, CategoryKind kind, double pointsBase,
                                        double pointValue) {
    return db.transaction([&] {
        CategoriesCompanion c;
        c.groupId = groupId;
        c.termId = termId;
        c.name = name.trimmed();
        c.weight = weight;
        c.kind = kind;
        c.pointsBase = pointsBase;
        c.pointValue = pointValue;
        c.sortOrder = nextCategoryOrder(db, groupId, termId);
        return insertInto(db, c);
    });
}

// Copies over just the fields present in changes; the rest stay unassigned in the companion. A
// change holding only a weight of 30 leaves name, kind and points alone. Group, term and position
// cannot be changed through here.
int GradebookRepository::updateCategory(Db& db, qint64 categoryId, const CategoryChanges& changes) {
    CategoriesCompanion c;
    if (changes.name)
        c.name = changes.name->trimmed();
    if (changes.weight)
        c.weight = *changes.weight;
    if (changes.kind)
        c.kind = *changes.kind;
    if (changes.pointsBase)
        c.pointsBase = *changes.pointsBase;
    if (changes.pointValue)
        c.pointValue = *changes.pointValue;
    return updateWhere(db, c, QStringLiteral("id = ?"), {categoryId});
}

// Does not look at the block's activities first; FormulaQueries::deleteUnusedCategories is the
// variant that spares blocks in use.
int GradebookRepository::deleteCategory(Db& db, qint64 categoryId) {
    return executeSql(db, QStringLiteral("DELETE FROM categories WHERE id = ?"), {categoryId});
}

// The position in the list becomes the sort_order. If 7, 3 and 9 stand at 0, 2 and 1, the list 7,
// 3, 9 updates 3 to 1 and 9 to 2 and leaves 7 untouched. Pass all blocks of the term: one left out
// keeps its old number and can tie with a listed one.
void GradebookRepository::reorderCategories(Db& db, const QList<qint64>& categoryIds) {
    db.transaction([&] {
        StatementCache cache(db);
        for (qint64 i = 0; i < categoryIds.size(); ++i) {
            CategoriesCompanion c;
            c.sortOrder = i;
            // A block already in its place keeps its change stamps.
            updateColumns(cache, GradeCategory::table(), c.toColumns(), c.toString(),
                          QStringLiteral("id = ? AND sort_order <> ?"), {categoryIds.at(i), i});
        }
    });
}

// Adds the source's blocks after those the target already has, replacing none, and answers how
// many were added. Activities are not copied.
int GradebookRepository::copyFormula(Db& db, qint64 sourceGroupId, qint64 sourceTermId, qint64 targetGroupId,
                                     qint64 targetTermId, const CategoryUidFor& uidFor) {
    return db.transaction([&] {
        const auto target = getCategories(db, targetGroupId, targetTermId);
        // A term holds at most one dailyPoints block, so the source's is skipped when the target
        // has its own.
        const bool targetHasDaily = std::any_of(target.begin(), target.end(), [](const GradeCategory& c) {
            return c.kind == CategoryKind::dailyPoints;
        });
        // Read once, before any insert; adding the running count then leaves no gaps when a block
        // is skipped. With target orders 0 and 1 and a skipped middle block among three, the
        // copies get 2 and 3 and the answer is 2.
        const qint64 first = nextCategoryOrder(db, targetGroupId, targetTermId);
        int copied = 0;
        StatementCache cache(db);
        for (const GradeCategory& source : getCategories(db, sourceGroupId, sourceTermId)) {
            if (targetHasDaily && source.kind == CategoryKind::dailyPoints)
                continue;
            CategoriesCompanion c;
            c.groupId = targetGroupId;
            c.termId = targetTermId;
            c.name = source.name;
            c.weight = source.weight;
            c.kind = source.kind;
            c.pointsBase = source.pointsBase;
            c.pointValue = source.pointValue;
            c.sortOrder = first + copied;
            // Both the callback and its result are optional. Without a value the uid stays
            // unassigned in the companion.
            if (uidFor) {
                if (auto uid = uidFor(source))
                    c.uid = std::optional<QString>(*uid);
            }
            insertColumns(cache, GradeCategory::table(), c.toColumns(), c.toString());
            ++copied;
        }
        return copied;
    });
}

// ---- activities ---------------------------------------------------------------------------------

std::optional<Activity> GradebookRepository::getActivity(Db& db, qint64 activityId) {
    const auto rows = selectRows<Activity>(db, QStringLiteral("WHERE id = ?"), {activityId});
    if (rows.isEmpty())
        return std::nullopt;
    return rows.first();
}

Stream<std::optional<Activity>> GradebookRepository::watchActivity(qint64 activityId) const {
    return m_database->watch<std::optional<Activity>>(
        TableSet::of<Activity>(), [activityId](Db& db) { return getActivity(db, activityId); });
}

// The join through mine finds the group and term of the given block, then the highest number among
// all their activities. If that is 5, in whichever block, the new activity gets 6; in a term
// without activities, -1 + 1 gives 0.
qint64 GradebookRepository::addActivity(Db& db, qint64 categoryId, const QString& name, const QString& day,
                                        double maxScore, double weight, ActivityType type,
                                        std::optional<qint64> rubricId, const QString& description) {
    return db.transaction([&] {
        // Activities are numbered across the whole group and term, not per block.
        const auto next = firstInteger(
            db,
            QStringLiteral("SELECT COALESCE(MAX(a.sort_order), -1) + 1 AS next FROM activities a "
                           "JOIN categories c ON c.id = a.category_id JOIN categories mine ON mine.id = ?1 "
                           "WHERE c.group_id = mine.group_id AND c.term_id = mine.term_id"),
            {categoryId});
        // A rubric activity is stored with a maximum of 10 whatever maxScore was passed, and a
        // rubricId passed for another type is dropped.
        const bool rubric = type == ActivityType::rubric;
        ActivitiesCompanion a;
        a.categoryId = categoryId;
        a.name = name.trimmed();
        a.day = day;
        a.maxScore = rubric ? 10.0 : maxScore;
        a.weight = weight;
        a.type = type;
        a.rubricId = rubric ? rubricId : std::nullopt;
        a.description = description.trimmed();
        a.sortOrder = next.value_or(0);
        return insertInto(db, a);
    });
}

// Moving an activity to another block leaves its sort_order alone. As the numbering spans the
// term, it keeps its place among the term's activities when the new block is in the same term.
int GradebookRepository::updateActivity(Db& db, qint64 activityId, const ActivityChanges& changes) {
    ActivitiesCompanion a;
    if (changes.categoryId)
        a.categoryId = *changes.categoryId;
    if (changes.name)
        a.name = changes.name->trimmed();
    if (changes.day)
        a.day = *changes.day;
    if (changes.maxScore)
        a.maxScore = *changes.maxScore;
    if (changes.weight)
        a.weight = *changes.weight;
    if (changes.description)
        a.description = changes.description->trimmed();
    return updateWhere(db, a, QStringLiteral("id = ?"), {activityId});
}

int GradebookRepository::deleteActivity(Db& db, qint64 activityId) {
    return executeSql(db, QStringLiteral("DELETE FROM activities WHERE id = ?"), {activityId});
}

} // namespace brevalo
