#pragma once

#include "base/stream.h"
#include "data/app_database.h"
#include "data/repositories/rubric_changes.h"
#include "data/repositories/rubrics_repository.h"
#include "data/tables/tables.h"

#include <QFuture>
#include <QList>
#include <QMap>
#include <QSet>

#include <optional>

namespace brevalo {

struct RubricSummary {
    Rubric rubric;
    int levelCount = 0;
    int criterionCount = 0;
    int useCount = 0; // activities of any type that refer to it
    bool operator==(const RubricSummary&) const = default;
};

// The rubric screens' reads and writes beyond single rows (those are RubricsRepository's). The
// synchronous forms run on the caller's session so that they can join its transaction.
class RubricsQueries {
public:
    explicit RubricsQueries(AppDatabase& database) : m_database(&database) {}
    AppDatabase& database() const { return *m_database; }

    // Every rubric once, by folded name then id; four reads, however many rubrics.
    static QList<RubricSummary> loadSummaries(Db& db);
    Stream<QList<RubricSummary>> watchSummaries() const;
    // Value of a whole-number column -> rows holding it (nulls left out). `table` and `column` are
    // names from the table registry, never outside text.
    static QMap<qint64, int> countBy(Db& db, const QString& table, const QString& column);
    Stream<int> watchUseCount(qint64 rubricId) const;

    // Groups in use first, then by group order, term order, day and id.
    static QList<RubricUse> loadUses(Db& db, qint64 rubricId);
    QFuture<QList<RubricUse>> loadUses(qint64 rubricId) const;
    // The same uses with gradedCount left at 0, for callers that count from their own reads.
    static QList<RubricUse> loadUsesUncounted(Db& db, qint64 rubricId);
    // Activity id -> students with a score, a special mark or an assessment on it.
    static QMap<qint64, QSet<qint64>> gradedStudents(Db& db, const QList<qint64>& activityIds);

    Stream<std::optional<RubricDetail>> watchDetail(qint64 rubricId) const;
    Stream<std::optional<Grade>> watchGrade(qint64 activityId, qint64 studentId) const;

    // Writes back a cleared assessment (criterion id -> level id), leaving out what no longer
    // belongs to the activity's rubric.
    static void restoreAssessment(Db& db, qint64 activityId, qint64 studentId,
                                  const QMap<qint64, qint64>& choices);
    QFuture<void> restoreAssessment(qint64 activityId, qint64 studentId,
                                    const QMap<qint64, qint64>& choices) const;

    // Adds a level and renumbers the rubric's levels by score; the new level's id.
    static qint64 addLevelInOrder(Db& db, qint64 rubricId, const QString& name, double score);
    QFuture<qint64> addLevelInOrder(qint64 rubricId, const QString& name, double score) const;
    // Writes only the rows whose sort order changes.
    static void reorderLevels(Db& db, const QList<qint64>& levelIds);
    QFuture<void> reorderLevels(const QList<qint64>& levelIds) const;
    static qint64 addCriterionAtEnd(Db& db, qint64 rubricId, const QString& name, const QString& description,
                                    double weight);
    QFuture<qint64> addCriterionAtEnd(qint64 rubricId, const QString& name, const QString& description,
                                      double weight) const;
    static void reorderCriteria(Db& db, const QList<qint64>& criterionIds);
    QFuture<void> reorderCriteria(const QList<qint64>& criterionIds) const;

    // How many results a change would alter, read in one transaction (rubric_changes.cpp).
    static RubricChangeImpact changeImpact(Db& db, qint64 rubricId, const RubricChange& change);
    QFuture<RubricChangeImpact> changeImpact(qint64 rubricId, const RubricChange& change) const;
    static void applyChange(Db& db, const RubricChange& change);
    QFuture<void> applyChange(const RubricChange& change) const;
    // The id of a new rubric like the old one after the change; none when it does not exist.
    static std::optional<qint64> copyWithChange(Db& db, qint64 rubricId, const RubricChange& change,
                                                const QString& name);
    QFuture<std::optional<qint64>> copyWithChange(qint64 rubricId, const RubricChange& change,
                                                  const QString& name) const;

private:
    AppDatabase* m_database;
};

} // namespace brevalo
