#pragma once

#include "base/stream.h"
#include "data/app_database.h"
#include "data/db.h"
#include "data/tables/tables.h"
#include "domain/competency_lines.h"

#include <QFuture>
#include <QList>
#include <QMap>

#include <optional>

namespace brevalo {

// What deleting a competency takes with it through the cascades: its criteria and their links.
struct CompetencyCriteriaSnapshot {
    QList<EvaluationCriterion> criteria;
    QList<ActivityEvaluationCriterion> criterionLinks;
    QList<RubricCriterionLink> rubricLinks;
    bool operator==(const CompetencyCriteriaSnapshot&) const = default;
};

// Whether the folded code (not blank) belongs to a competency of the partition other than `exceptId`.
bool competencyCodeExists(const QString& code, const QList<Competency>& competencies,
                          std::optional<qint64> exceptId = std::nullopt);

// The competency reads and writes of the competency screens. An activity "uses" a competency when it
// is linked to it, to one of its criteria, or counts a rubric criterion towards one of its criteria.
// Static methods run on the caller's session (joining its transaction); failures reach the caller.
class CompetencyQueries {
public:
    explicit CompetencyQueries(AppDatabase& database) : m_database(&database) {}
    AppDatabase& database() const { return *m_database; }

    // Distinct activities, of every term, that use the competency.
    static int getCompetencyActivityCount(Db& db, qint64 competencyId);
    // Activities linked to the competency as a whole.
    static QList<qint64> getCompetencyActivityIds(Db& db, qint64 competencyId);
    static CompetencyCriteriaSnapshot snapshotCriteria(Db& db, qint64 competencyId);
    // Puts a deleted competency back with the links whose activities still exist. False, writing
    // nothing, when its code is taken meanwhile or its row could not go back.
    static bool restoreCompetency(Db& db, const Competency& competency, const QList<qint64>& activityIds,
                                  const std::optional<CompetencyCriteriaSnapshot>& snapshot,
                                  const QList<ActivityStudentCompetency>& adaptations = {});
    // Deletes the given competencies that no activity uses in any way; answers how many were kept.
    static int deleteUnlinkedCompetencies(Db& db, const QList<qint64>& competencyIds);
    // Competency id to the activities of the group's term that use it; unused ones are absent.
    static QMap<qint64, int> getCompetencyLinkCounts(Db& db, qint64 groupId, qint64 termId);
    // Adds the drafts in order as the group's shared competencies; answers their ids.
    static QList<qint64> addCompetencies(Db& db, qint64 groupId, const QList<CompetencyDraft>& drafts);

    QFuture<int> getCompetencyActivityCount(qint64 competencyId) const;
    QFuture<QList<qint64>> getCompetencyActivityIds(qint64 competencyId) const;
    QFuture<CompetencyCriteriaSnapshot> snapshotCriteria(qint64 competencyId) const;
    QFuture<bool> restoreCompetency(const Competency& competency, const QList<qint64>& activityIds,
                                    const std::optional<CompetencyCriteriaSnapshot>& snapshot,
                                    const QList<ActivityStudentCompetency>& adaptations = {}) const;
    QFuture<int> deleteUnlinkedCompetencies(const QList<qint64>& competencyIds) const;
    QFuture<QList<qint64>> addCompetencies(qint64 groupId, const QList<CompetencyDraft>& drafts) const;

    Stream<QMap<qint64, int>> watchCompetencyLinkCounts(qint64 groupId, qint64 termId) const;

private:
    AppDatabase* m_database;
};

} // namespace brevalo
