/*
 * Creates and edits activities together with their links to competencies, criteria and rubric
 * criteria. An edit starts from the snapshot of readActivityInitial; updateActivityChecked
 * compares the draft with it, lets the guards refuse before anything is written, and then stores
 * fields, type and links in that order. Creating and editing both end in saveActivityCurriculum,
 * which merges the teacher's choice into the links stored now and filters out targets that no
 * longer qualify.
 */
#include "data/repositories/activity_actions.h"

#include "base/format.h"
#include "data/repositories/activity_queries.h"
#include "data/repositories/formula_queries.h"
#include "data/repositories/gradebook_repository.h"
#include "data/repositories/rubrics_repository.h"

namespace brevalo {

namespace {

// The current set without what the teacher removed, plus what the teacher added.
QSet<qint64> mergeSet(const QSet<qint64>& current, const QSet<qint64>& initial, const QSet<qint64>& chosen) {
    // With current {1,2,4}, initial {1,2,3} and chosen {2,3,5}, the teacher removed 1 and added 5,
    // which gives {2,4,5}. The 4 added meanwhile stays, and the 3 removed meanwhile does not come
    // back, as the teacher left it alone.
    return (current - (initial - chosen)) | (chosen - initial);
}

} // namespace

std::optional<ActivityInitial> readActivityInitial(Db& db, qint64 activityId) {
    const auto activity = GradebookRepository::getActivity(db, activityId);
    if (!activity)
        return std::nullopt;
    const auto category = FormulaQueries::getCategory(db, activity->categoryId);
    if (!category)
        return std::nullopt;
    // The inner braces fill ActivityLinks in the order of its fields. The first two are sets of
    // the same type, so swapping them would still compile.
    return ActivityInitial{*activity,
                           *category,
                           {ActivityQueries::getActivityCompetencyIds(db, activityId),
                            GradebookRepository::getActivityCriterionIds(db, activityId),
                            GradebookRepository::getRubricCriterionLinks(db, activityId)}};
}

void saveActivityCurriculum(Db& db, qint64 groupId, qint64 activityId, std::optional<qint64> rubricId,
                            const std::optional<ActivityLinks>& initial, const ActivityLinks& chosen) {
    db.transaction([&] {
        // For a new activity the chosen sets are used as they are and the links start empty. For
        // an edit all three start from what the database holds now.
        QSet<qint64> competencies = chosen.competencyIds;
        QSet<qint64> criteria = chosen.criterionIds;
        QMap<qint64, qint64> links;
        if (initial) {
            competencies = mergeSet(ActivityQueries::getActivityCompetencyIds(db, activityId),
                                    initial->competencyIds, chosen.competencyIds);
            criteria = mergeSet(GradebookRepository::getActivityCriterionIds(db, activityId),
                                initial->criterionIds, chosen.criterionIds);
            links = GradebookRepository::getRubricCriterionLinks(db, activityId);
        }
        const QMap<qint64, qint64> before = initial ? initial->rubricLinks : QMap<qint64, qint64>();
        // The keys of both maps are needed: one that is only in before is a link the teacher
        // removed, one that is only in chosen is a link the teacher added.
        QList<qint64> keys = before.keys();
        for (qint64 key : chosen.rubricLinks.keys())
            if (!before.contains(key))
                keys << key;
        for (qint64 key : keys) {
            const auto was = before.constFind(key);
            const auto now = chosen.rubricLinks.constFind(key);
            const bool hadLink = was != before.cend();
            const bool hasLink = now != chosen.rubricLinks.cend();
            // Skips links the teacher did not touch, so the stored value wins. If the form opened
            // with 7 -> 20 and still says so, a 7 -> 21 stored meanwhile stays; choosing 7 -> 22
            // overwrites it. The values are compared only when both links exist, so no end
            // iterator is read.
            if (hadLink == hasLink && (!hasLink || *was == *now))
                continue;
            if (hasLink)
                links.insert(key, *now);
            else
                links.remove(key);
        }

        GradebookRepository::setActivityCompetencies(
            db, activityId, ActivityQueries::existingCompetencyIds(db, groupId, competencies));

        // Criteria and the targets of rubric links are checked in one query. The activity itself
        // then gets only criteria & valid, so a criterion that is merely a link target is not
        // attached to it.
        QSet<qint64> asked = criteria;
        for (qint64 target : links)
            asked.insert(target);
        const QSet<qint64> valid = GradebookRepository::existingCriterionIds(db, groupId, asked);
        GradebookRepository::setActivityCriteria(db, activityId, criteria & valid);

        // A link survives only if its key is a criterion of the current rubric and its target is
        // valid. After a change of rubric the old rubric's links fall away here, and without a
        // rubric the map stays empty.
        QMap<qint64, qint64> kept;
        if (rubricId) {
            QSet<qint64> rubricCriteria;
            if (const auto detail = RubricsRepository::getDetail(db, *rubricId))
                for (const RubricCriterion& c : detail->criteria)
                    rubricCriteria.insert(c.id);
            for (auto it = links.cbegin(); it != links.cend(); ++it)
                if (rubricCriteria.contains(it.key()) && valid.contains(it.value()))
                    kept.insert(it.key(), it.value());
        }
        GradebookRepository::setRubricCriterionLinks(db, activityId, kept);
    });
}

qint64 createActivity(Db& db, qint64 groupId, const ActivityDraft& draft, const ActivityLinks& links) {
    return db.transaction([&] {
        const std::optional<qint64> rubricId =
            draft.type == ActivityType::rubric ? draft.rubricId : std::optional<qint64>();
        // Rubric activities get a maximum of 10 whatever the draft says, the same value
        // setActivityType writes.
        const qint64 id =
            GradebookRepository::addActivity(db, draft.categoryId, draft.name, draft.day,
                                             draft.type == ActivityType::rubric ? 10.0 : draft.maxScore,
                                             draft.weight, draft.type, rubricId, draft.description);
        saveActivityCurriculum(db, groupId, id, rubricId, std::nullopt, links);
        return id;
    });
}

ActivityEditOutcome updateActivityChecked(Db& db, qint64 groupId, const ActivityInitial& initial,
                                          const ActivityDraft& draft, const ActivityLinks& links) {
    // The return type is spelled out because the lambda returns three different types. Both
    // refusals return before the first write.
    return db.transaction([&]() -> ActivityEditOutcome {
        const Activity& stored = initial.activity;
        const qint64 id = stored.id;
        const std::optional<qint64> rubricId =
            draft.type == ActivityType::rubric ? draft.rubricId : std::optional<qint64>();
        // Swapping one rubric for another counts as a change too, not only switching between
        // numeric and rubric.
        const bool typeChanges = stored.type != draft.type || stored.rubricId != rubricId;
        // Marks given after the form opened count too.
        if (typeChanges && ActivityQueries::getActivityGradedCount(db, id) > 0)
            return ActivityTypeLocked{};
        if (stored.type == ActivityType::numeric && draft.type == ActivityType::numeric &&
            draft.maxScore < stored.maxScore) {
            // With a stored maximum of 10 and a highest score of 8.5, a draft of 8 is refused and
            // 8.5 reported, while 8.5 itself is accepted. Without a normal score there is nothing
            // to protect and the lower maximum passes.
            const auto highest = ActivityQueries::getActivityHighestScore(db, id);
            if (highest && draft.maxScore < *highest)
                return ActivityMaxBelowGrades{*highest};
        }
        // Values are compared with the snapshot the form opened with, not with the row as it is
        // now, so a field the teacher left alone does not undo an edit made meanwhile.
        ActivityChanges changes;
        changes.categoryId = editedValue(draft.categoryId, stored.categoryId);
        changes.day = editedValue(draft.day, stored.day);
        changes.description = editedValue(draft.description.trimmed(), stored.description);
        if (draft.type == ActivityType::numeric)
            changes.maxScore = editedValue(draft.maxScore, stored.maxScore);
        changes.name = editedValue(draft.name.trimmed(), stored.name);
        changes.weight = editedValue(draft.weight, stored.weight);
        GradebookRepository::updateActivity(db, id, changes);
        // For a switch to numeric, the maximum has been written by updateActivity and this call
        // leaves it alone; for a switch to rubric, this call sets it.
        if (typeChanges)
            ActivityQueries::setActivityType(db, id, rubricId, draft.type);
        saveActivityCurriculum(db, groupId, id, rubricId, initial.links, links);
        return ActivitySaved{};
    });
}

} // namespace brevalo
