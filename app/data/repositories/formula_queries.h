#pragma once

#include "base/stream.h"
#include "data/app_database.h"
#include "data/db.h"
#include "data/tables/tables.h"

#include <QFuture>
#include <QHash>
#include <QList>
#include <QMap>

#include <optional>

namespace brevalo {

// What a block holds: its activities, the marks given in them and the grade rows that carry only a
// comment.
struct CategoryUsage {
    int activities = 0;
    int graded = 0;
    int comments = 0;
    bool operator==(const CategoryUsage&) const = default;
};

// A formula that can be copied: a group's blocks in one term, in block order.
struct FormulaSource {
    ClassGroup group;
    Term term;
    QList<GradeCategory> categories;
    int course() const;
    bool operator==(const FormulaSource&) const = default;
};

// The reads and small writes of the grading-scheme screens that the gradebook repository does not
// offer. Static methods run on a session the caller holds (joining its transaction); the others
// run on the held database.
class FormulaQueries {
public:
    explicit FormulaQueries(AppDatabase& database) : m_database(&database) {}
    AppDatabase& database() const { return *m_database; }

    // SQL terms over an activity named `a`: the students with a mark in it (a grade row with a
    // score or a special status, or only a rubric assessment), and its comment-only grade rows of
    // students without a rubric assessment of it.
    static const QString& gradedSql();
    static const QString& commentOnlySql();

    static std::optional<GradeCategory> getCategory(Db& db, qint64 categoryId);
    static CategoryUsage getCategoryUsage(Db& db, qint64 categoryId);
    // Block id to its usage, for the blocks of the term that have activities.
    static QMap<qint64, CategoryUsage> getCategoryUsageOfTerm(Db& db, qint64 groupId, qint64 termId);
    // Term id to the number of the group's blocks in it; terms without blocks are absent.
    static QHash<qint64, int> getCategoryCountByTerm(Db& db, qint64 groupId);
    // Every other group's or term's formula, the current school year first (this group first
    // within it), then later years before earlier ones.
    static QList<FormulaSource> getFormulaSources(Db& db, qint64 groupId, qint64 termId);
    // Deletes the given blocks that have no activity; answers how many were kept.
    static int deleteUnusedCategories(Db& db, const QList<qint64>& categoryIds);
    // Puts a deleted block back as it was read. False, writing nothing, when it would be a second
    // attitude-from-points block of its term or when another row holds its id or uid.
    static bool restoreCategory(Db& db, const GradeCategory& category);
    static int activityGradedCount(Db& db, qint64 activityId);

    QFuture<std::optional<GradeCategory>> getCategory(qint64 categoryId) const;
    QFuture<CategoryUsage> getCategoryUsage(qint64 categoryId) const;
    QFuture<QHash<qint64, int>> getCategoryCountByTerm(qint64 groupId) const;
    QFuture<QList<FormulaSource>> getFormulaSources(qint64 groupId, qint64 termId) const;
    QFuture<int> deleteUnusedCategories(const QList<qint64>& categoryIds) const;
    QFuture<bool> restoreCategory(const GradeCategory& category) const;
    QFuture<int> activityGradedCount(qint64 activityId) const;

    Stream<QMap<qint64, CategoryUsage>> watchCategoryUsage(qint64 groupId, qint64 termId) const;
    Stream<int> watchActivityGradedCount(qint64 activityId) const;

private:
    AppDatabase* m_database;
};

} // namespace brevalo
