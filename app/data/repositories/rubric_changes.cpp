#include "data/repositories/rubric_changes.h"

#include "data/repositories/gradebook_support.h"
#include "data/repositories/rubric_queries.h"
#include "data/settings_keys.h"
#include "data/tables/table_ops.h"
#include "domain/rubric_rules.h"

#include <algorithm>
#include <numeric>

namespace brevalo {

using namespace gradebook_detail;

namespace {
template <class... Fs> struct Overload : Fs... { using Fs::operator()...; };
template <class... Fs> Overload(Fs...) -> Overload<Fs...>;

// Per (activity, student).
using StudentKey = std::pair<qint64, qint64>;

struct ImpactReads {
    QMap<qint64, qint64> groupOfActivity;
    QHash<StudentKey, QMap<int, qint64>> chosen;
    QHash<StudentKey, GradeStatus> statuses;
    QSet<qint64> markedBefore, markedAfter;
    QHash<qint64, QSet<int>> linked;
    QHash<qint64, QList<qint64>> studentsOfGroup;
};

ImpactReads readImpact(Db& db, qint64 rubricId, std::optional<qint64> deletedLevel,
                       std::optional<qint64> deletedCriterion) {
    ImpactReads r;
    for (const auto& [activity, group] :
         integerPairs(db,
                      QStringLiteral("SELECT a.id, c.group_id FROM activities a JOIN categories c ON c.id = "
                                     "a.category_id WHERE a.rubric_id = ? AND a.type = ?"),
                      {rubricId, enumName(ActivityType::rubric)}))
        r.groupOfActivity.insert(activity, group);
    if (r.groupOfActivity.isEmpty())
        return r;
    const QList<qint64> activityIds = r.groupOfActivity.keys();
    const QString ids = idList(QSet<qint64>(activityIds.begin(), activityIds.end()));
    const QString inActivities = QStringLiteral("activity_id IN (SELECT value FROM json_each(?))");

    auto st = db.prepare(
        QStringLiteral(
            "SELECT activity_id, student_id, criterion_id, level_id FROM rubric_assessments WHERE ") +
        inActivities);
    bindAll(st, {ids});
    try {
        while (st.executeStep()) {
            const qint64 activity = st.getColumn(0).getInt64();
            const qint64 criterion = st.getColumn(2).getInt64();
            const qint64 level = st.getColumn(3).getInt64();
            r.chosen[{activity, st.getColumn(1).getInt64()}].insert(int(criterion), level);
            r.markedBefore.insert(activity);
            if (level != deletedLevel && criterion != deletedCriterion)
                r.markedAfter.insert(activity);
        }
        auto grades = db.prepare(
            QStringLiteral("SELECT activity_id, student_id, score IS NOT NULL, status FROM grades WHERE ") +
            inActivities);
        bindAll(grades, {ids});
        while (grades.executeStep()) {
            const qint64 activity = grades.getColumn(0).getInt64();
            const auto status = enumFromName<GradeStatus>(QString::fromUtf8(grades.getColumn(3).getText()));
            r.statuses.insert({activity, grades.getColumn(1).getInt64()}, status);
            if (grades.getColumn(2).getInt() != 0 || status == GradeStatus::notSubmitted) {
                r.markedBefore.insert(activity);
                r.markedAfter.insert(activity);
            }
        }
    } catch (const SQLite::Exception& e) {
        rethrowSqlite(e);
    }
    for (const auto& [activity, criterion] : integerPairs(
             db,
             QStringLiteral("SELECT activity_id, rubric_criterion_id FROM rubric_criterion_links WHERE ") +
                 inActivities,
             {ids}))
        r.linked[activity].insert(int(criterion));
    const QList<qint64> groups = r.groupOfActivity.values();
    for (const auto& [group, student] :
         integerPairs(db,
                      QStringLiteral("SELECT group_id, id FROM students WHERE group_id IN (SELECT value FROM "
                                     "json_each(?))"),
                      {idList(QSet<qint64>(groups.begin(), groups.end()))}))
        r.studentsOfGroup[group].append(student);
    return r;
}

bool missingAsZeroOn(Db& db) {
    auto st = db.prepare(QStringLiteral("SELECT value FROM settings WHERE key = ?"));
    bindAll(st, {settingKey::missingAsZero.name()});
    try {
        return st.executeStep() && QString::fromUtf8(st.getColumn(0).getText()) == QStringLiteral("true");
    } catch (const SQLite::Exception& e) {
        rethrowSqlite(e);
    }
    return false;
}

void setWeight(QList<CriterionWeight>& weights, qint64 id, double weight) {
    for (auto& w : weights)
        if (w.criterionId == id)
            w.weight = weight;
}
} // namespace

RubricDrafts draftsWithChange(const RubricDetail& detail, const RubricChange& change) {
    RubricDrafts out;
    QList<LevelOrder> order;
    QList<RubricLevelDraft> levels;
    for (const RubricLevel& l : detail.levels) {
        RubricLevelDraft draft{l.name, l.score};
        if (const auto* del = std::get_if<LevelDeletion>(&change); del && del->levelId == l.id)
            continue;
        if (const auto* edit = std::get_if<LevelEdit>(&change); edit && edit->levelId == l.id) {
            draft.name = edit->name.value_or(l.name);
            draft.score = edit->score.value_or(l.score);
        }
        order.append({qint64(levels.size()), draft.score});
        levels.append(draft);
    }
    for (qint64 position : levelIdsByScore(order))
        out.levels.append(levels.at(position));
    for (const RubricCriterion& c : detail.criteria) {
        RubricCriterionDraft draft{c.description, c.name, c.weight};
        if (const auto* del = std::get_if<CriterionDeletion>(&change); del && del->criterionId == c.id)
            continue;
        if (const auto* edit = std::get_if<CriterionEdit>(&change); edit && edit->criterionId == c.id) {
            draft.name = edit->name.value_or(c.name);
            draft.description = edit->description.value_or(c.description);
            draft.weight = edit->weight.value_or(c.weight);
        }
        out.criteria.append(draft);
    }
    if (const auto* add = std::get_if<CriterionAddition>(&change))
        out.criteria.append({add->description, add->name, add->weight});
    return out;
}

RubricChangeImpact RubricsQueries::changeImpact(Db& db, qint64 rubricId, const RubricChange& change) {
    return db.transaction([&] {
        RubricChangeImpact impact;
        const auto detail = RubricsRepository::getDetail(db, rubricId);
        if (!detail)
            return impact;
        impact.uses = loadUses(db, rubricId);

        QMap<qint64, double> oldLevels;
        for (const auto& l : detail->levels)
            oldLevels.insert(l.id, l.score);
        QMap<qint64, double> newLevels = oldLevels;
        const QList<CriterionWeight> oldWeights = detail->criterionWeights();
        QList<CriterionWeight> newWeights = oldWeights;
        std::optional<qint64> deletedLevel, deletedCriterion;
        std::visit(Overload{
                       [&](const LevelEdit& c) {
                           if (c.score && newLevels.contains(c.levelId))
                               newLevels[c.levelId] = *c.score;
                       },
                       [&](const LevelDeletion& c) {
                           newLevels.remove(c.levelId);
                           deletedLevel = c.levelId;
                       },
                       [&](const CriterionAddition& c) {
                           newWeights.append({-1, c.weight});
                       },
                       [&](const CriterionEdit& c) {
                           if (c.weight)
                               setWeight(newWeights, c.criterionId, *c.weight);
                       },
                       [&](const CriterionDeletion& c) {
                           newWeights.erase(
                               std::remove_if(newWeights.begin(), newWeights.end(),
                                              [&](const auto& w) { return w.criterionId == c.criterionId; }),
                               newWeights.end());
                           deletedCriterion = c.criterionId;
                       },
                   },
                   change);

        const ImpactReads reads = readImpact(db, rubricId, deletedLevel, deletedCriterion);
        const bool missingAsZero = reads.groupOfActivity.isEmpty() ? false : missingAsZeroOn(db);
        const QSet<int> noLinks;
        const QMap<int, qint64> noChoices;
        for (auto a = reads.groupOfActivity.cbegin(); a != reads.groupOfActivity.cend(); ++a) {
            const qint64 activity = a.key();
            const auto linkIt = reads.linked.constFind(activity);
            const QSet<int>& linked = linkIt == reads.linked.cend() ? noLinks : linkIt.value();
            const bool before = reads.markedBefore.contains(activity);
            const bool after = reads.markedAfter.contains(activity);
            int changed = 0;
            for (qint64 student : reads.studentsOfGroup.value(a.value())) {
                const StudentKey key{activity, student};
                const auto chosenIt = reads.chosen.constFind(key);
                const QMap<int, qint64>& chosen =
                    chosenIt == reads.chosen.cend() ? noChoices : chosenIt.value();
                const LevelScores oldScores = chosenLevelScores(chosen, oldLevels);
                QMap<int, qint64> afterChoices = chosen;
                if (deletedCriterion)
                    afterChoices.remove(int(*deletedCriterion));
                const LevelScores newScores = chosenLevelScores(afterChoices, newLevels);
                const auto statusIt = reads.statuses.constFind(key);
                const std::optional<GradeStatus> status =
                    statusIt == reads.statuses.cend() ? std::nullopt : std::optional(statusIt.value());
                if (rubricAssessmentChanges(newScores, oldScores, linked, missingAsZero, after, before,
                                            status, newWeights, oldWeights))
                    ++changed;
            }
            if (changed > 0) {
                impact.changedByActivity.insert(activity, changed);
                impact.changedResults += changed;
            }
        }
        if (deletedLevel)
            impact.lostAssessments = int(
                firstInteger(db, QStringLiteral("SELECT COUNT(*) FROM rubric_assessments WHERE level_id = ?"),
                             {*deletedLevel})
                    .value_or(0));
        else if (deletedCriterion)
            impact.lostAssessments =
                int(firstInteger(
                        db, QStringLiteral("SELECT COUNT(*) FROM rubric_assessments WHERE criterion_id = ?"),
                        {*deletedCriterion})
                        .value_or(0));
        return impact;
    });
}

QFuture<RubricChangeImpact> RubricsQueries::changeImpact(qint64 rubricId, const RubricChange& change) const {
    return m_database->run([=](Db& db) { return changeImpact(db, rubricId, change); });
}

void RubricsQueries::applyChange(Db& db, const RubricChange& change) {
    std::visit(
        Overload{
            [&](const LevelEdit& c) {
                RubricsRepository::updateLevel(db, c.levelId, {c.name, c.score});
            },
            [&](const LevelDeletion& c) { RubricsRepository::deleteLevel(db, c.levelId); },
            [&](const CriterionAddition& c) {
                addCriterionAtEnd(db, c.rubricId, c.name, c.description, c.weight);
            },
            [&](const CriterionEdit& c) {
                RubricsRepository::updateCriterion(db, c.criterionId, {c.description, c.name, c.weight});
            },
            [&](const CriterionDeletion& c) { RubricsRepository::deleteCriterion(db, c.criterionId); },
        },
        change);
}

QFuture<void> RubricsQueries::applyChange(const RubricChange& change) const {
    return m_database->run([=](Db& db) { applyChange(db, change); });
}

std::optional<qint64> RubricsQueries::copyWithChange(Db& db, qint64 rubricId, const RubricChange& change,
                                                     const QString& name) {
    return db.transaction([&]() -> std::optional<qint64> {
        const auto detail = RubricsRepository::getDetail(db, rubricId);
        if (!detail)
            return std::nullopt;
        const RubricDrafts drafts = draftsWithChange(*detail, change);
        QList<NewRubricLevel> levels;
        for (const auto& l : drafts.levels)
            levels.append({l.name, l.score});
        QList<NewRubricCriterion> criteria;
        for (const auto& c : drafts.criteria)
            criteria.append({c.description, c.name, c.weight});
        return RubricsRepository::createRubric(db, name, detail->rubric.description, levels, criteria);
    });
}

QFuture<std::optional<qint64>> RubricsQueries::copyWithChange(qint64 rubricId, const RubricChange& change,
                                                              const QString& name) const {
    return m_database->run([=](Db& db) { return copyWithChange(db, rubricId, change, name); });
}

} // namespace brevalo
