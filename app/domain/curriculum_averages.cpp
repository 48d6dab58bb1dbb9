/*
 * Computes the weighted average of each criterion and competency from scored activities. An
 * activity counts by its own score through direct links and by its level scores through linked
 * rubric criteria, with its weight split so that no part counts twice for a competency. Criteria
 * add up in plain sums, while competencies collect keyed contributions. Both are filled in one
 * pass over the activities and read out afterwards in the order of the inputs.
 */
#include "domain/grading.h"

#include <QString>
#include <QVarLengthArray>

#include <algorithm>

namespace brevalo {

namespace {

struct Sums {
    double weighted = 0;
    double weight = 0;
};

// A competency's contributions, keyed so that setting one again replaces it: an activity counts
// once per competency through its direct links and once per linked rubric criterion.
struct ContributionKey {
    int activity;
    bool rubric;         // through a linked rubric criterion, not the activity's own entry
    int rubricCriterion; // when `rubric`
    bool operator==(const ContributionKey&) const = default;
};

size_t qHash(const ContributionKey& key, size_t seed = 0) {
    return qHashMulti(seed, key.activity, key.rubric, key.rubricCriterion);
}

// Holds one competency's scores and weights. m_index maps a key to its position in m_entries;
// entries are replaced but never removed, so the positions stay valid, and the average adds them
// in insertion order.
class Contributions {
public:
    void set(const ContributionKey& key, double score, double weight) {
        const auto it = m_index.constFind(key);
        if (it != m_index.cend()) {
            m_entries[*it] = {score, weight};
            return;
        }
        m_index.insert(key, m_entries.size());
        m_entries.append({score, weight});
    }

    std::optional<double> average() const {
        double weighted = 0;
        double weight = 0;
        for (const auto& [score, w] : m_entries) {
            weighted += score * w;
            weight += w;
        }
        if (weight > 0)
            return weighted / weight;
        return std::nullopt;
    }

private:
    QHash<ContributionKey, qsizetype> m_index;
    QList<std::pair<double, double>> m_entries;
};

} // namespace

CurriculumAverages curriculumAverages(const CurriculumInputs& in) {
    // A criterion missing from this map still gets its own sums but adds to no competency.
    QHash<int, int> competencyOf;
    for (const auto& [criterion, competency] : in.criterionCompetency)
        competencyOf.insert(criterion, competency);

    QHash<int, Sums> criterionSums;
    QHash<int, Contributions> contributions;

    for (const ActivityInput& activity : in.activities) {
        const std::optional<double> s = in.scores.value(activity.id);
        const double w = activity.weight;
        // An activity without a score or a positive weight is left out entirely, rubric included,
        // so it does not pull an average down.
        if (!s || w <= 0)
            continue;

        // Shares of the rubric's linked criteria, and how much of the rubric each competency holds.
        const QMap<int, double> weights = in.rubricWeights.value(activity.id);
        double rubricTotal = 0;
        for (double weight : weights) {
            // Unlinked rubric criteria count in the total too. With weights 2, 3 and 5 and only
            // the first linked, its share is 0.2 and the other 0.8 stays with the activity's own
            // score.
            if (weight > 0)
                rubricTotal += weight;
        }
        QList<std::pair<int, double>> kept; // rubric criterion, share
        QSet<int> covered;
        QHash<int, double> rubricShare;
        const QMap<int, int> links = in.rubricLinks.value(activity.id);
        if (rubricTotal > 0) {
            for (auto it = links.cbegin(); it != links.cend(); ++it) {
                const double share = weights.value(it.key(), 0.0) / rubricTotal;
                // A criterion linked only through weightless rubric rows is not marked as covered,
                // so a direct link to it still counts.
                if (share <= 0)
                    continue;
                kept.append({it.key(), share});
                covered.insert(it.value());
                if (const auto k = competencyOf.constFind(it.value()); k != competencyOf.cend())
                    rubricShare[*k] += share;
            }
        }

        // Competencies reached directly, then through the criteria (each once; the order does not
        // matter: every competency keeps its own sums).
        const auto directIt = in.activityCompetencies.constFind(activity.id);
        const QSet<int> direct = directIt == in.activityCompetencies.cend() ? QSet<int>() : *directIt;
        QVarLengthArray<int, 8> reached(direct.cbegin(), direct.cend());
        if (const auto criteria = in.activityCriteria.constFind(activity.id);
            criteria != in.activityCriteria.cend()) {
            for (int c : *criteria) {
                // A covered criterion takes its rubric scores instead of the activity's score. Its
                // competency is not reached through it here either, and gets an activity entry
                // only by another route.
                if (covered.contains(c))
                    continue;
                Sums& sums = criterionSums[c];
                sums.weighted += *s * w;
                sums.weight += w;
                if (const auto k = competencyOf.constFind(c);
                    k != competencyOf.cend() && !direct.contains(*k) && !reached.contains(*k))
                    reached.append(*k);
            }
        }

        // The part of the rubric linked to a competency's criteria is counted through its "r"
        // entries, so the activity's own entry only carries the rest.
        const ContributionKey activityKey{activity.id, false, 0};
        for (int k : reached) {
            // With activity weight 2 and rubric shares 0.4 and 0.2 for this competency, the rest
            // is 0.4 and the activity's own entry weighs 0.8.
            const double rest = 1 - rubricShare.value(k, 0.0);
            // Shares that should add up to 1 can miss it by a rounding error; the margin keeps
            // that sliver from becoming an entry, which could be the competency's only one.
            if (rest > 1e-9)
                contributions[k].set(activityKey, *s, w * rest);
        }

        const bool zero = in.zeroActivities.contains(activity.id);
        const LevelScores levels = in.levelScores.value(activity.id);
        for (const auto& [r, share] : kept) {
            double v = 0;
            // A zero activity scores 0 on each linked rubric criterion, even one without a level.
            // Otherwise a missing level skips the criterion, and its share is not handed back to
            // the activity's own entry.
            if (!zero) {
                const auto level = levels.constFind(r);
                if (level == levels.cend())
                    continue;
                v = std::clamp(*level, 0.0, 10.0);
            }
            const int c = links.value(r);
            const double weight = w * share;
            Sums& sums = criterionSums[c];
            sums.weighted += v * weight;
            sums.weight += weight;
            if (const auto k = competencyOf.constFind(c); k != competencyOf.cend()) {
                // The rubric criterion is part of the key, so two of them linked to the same
                // competency both count.
                contributions[*k].set({activity.id, true, r}, v, weight);
            }
        }
    }

    CurriculumAverages result;
    for (const auto& [criterion, competency] : in.criterionCompetency) {
        Q_UNUSED(competency);
        const Sums sums = criterionSums.value(criterion);
        std::optional<double> average;
        if (sums.weight > 0)
            average = sums.weighted / sums.weight;
        result.criteria.append({criterion, average});
    }
    // Only the listed competencies are returned; one without contributions appears with no
    // average.
    for (int k : in.competencyIds) {
        const auto it = contributions.constFind(k);
        result.competencies.append({k, it == contributions.cend() ? std::nullopt : it->average()});
    }
    return result;
}

} // namespace brevalo
