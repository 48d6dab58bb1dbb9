/*
 * Works out what one change to a rubric would do to existing results, applies the change, or makes
 * a changed copy and leaves the original as it is. The impact is a dry run: level scores and
 * weights are held in an old and a new version, the stored assessments and grades are read in
 * bulk, and each student's result is compared under both. The copy goes through draftsWithChange,
 * which works on loaded data alone. A RubricChange holds exactly one kind of change, and each
 * visitor here has a branch for every kind.
 */
#include "data/repositories/rubric_changes.h"

#include "data/repositories/gradebook_support.h"
#include "data/repositories/rubric_queries.h"
#include "data/settings_keys.h"
#include "data/tables/table_ops.h"
#include "domain/rubric_rules.h"

#include <sqlite3.h>

#include <algorithm>
#include <memory>
#include <numeric>

namespace brevalo {

using namespace gradebook_detail;

namespace {
// Joins several lambdas into one callable for std::visit, which picks the branch by the type held.
// A kind of change without a matching branch fails to compile.
template <class... Fs> struct Overload : Fs... { using Fs::operator()...; };
template <class... Fs> Overload(Fs...) -> Overload<Fs...>;

// Per (activity, student).
using StudentKey = std::pair<qint64, qint64>;

// What readImpact collects for changeImpact, so that the loop over students needs no queries of
// its own.
struct ImpactReads {
    QMap<qint64, qint64> groupOfActivity; // the rubric's activities of rubric type -> group
    // For each student on an activity, the chosen level id by criterion id; students without an
    // assessment have no entry.
    QHash<StudentKey, QMap<int, qint64>> chosen;
    // Holds an entry only where a grades row exists, so no row and a normal status stay
    // distinguishable.
    QHash<StudentKey, GradeStatus> statuses;
    // Activities with at least one assessment, score or not-submitted mark, as stored now and as
    // left once the assessments of a deleted level or criterion are gone.
    QSet<qint64> markedBefore, markedAfter;
    // The criterion ids linked to each activity of rubric type; an activity without links has no
    // entry.
    QHash<qint64, QSet<int>> linked;
    QHash<qint64, QList<qint64>> studentsOfGroup;
    // Every activity of the rubric -> how many students have a score, a special mark or an
    // assessment on it.
    QHash<qint64, int> graded;
};

// A bulk read stepped on the raw handle: thousands of small rows, read without column objects.
class RawRows {
public:
    // Binds `bound` to the first parameter, `second` (when given) to the second.
    RawRows(Db& db, const QString& sql, qint64 bound, const QString& second = {}) : m_db(db) {
        const QByteArray text = sql.toUtf8();
        sqlite3_stmt* raw = nullptr;
        if (sqlite3_prepare_v2(db.handle(), text.constData(), int(text.size()), &raw, nullptr) != SQLITE_OK)
            fail();
        // Owned from here on: if a bind below fails and the constructor throws, the member still
        // finalizes the statement.
        m_st.reset(raw);
        if (sqlite3_bind_int64(raw, 1, bound) != SQLITE_OK)
            fail();
        // A null string means no second parameter, while an empty one would be bound.
        // SQLITE_TRANSIENT makes SQLite copy the bytes, which is needed because secondText ends
        // with the constructor.
        const QByteArray secondText = second.toUtf8();
        if (!second.isNull() && sqlite3_bind_text(raw, 2, secondText.constData(), int(secondText.size()),
                                                  SQLITE_TRANSIENT) != SQLITE_OK)
            fail();
    }
    // Only SQLITE_DONE ends the rows normally; any other result throws, so a read that breaks off
    // is not taken for a complete one.
    bool next() {
        const int step = sqlite3_step(m_st.get());
        if (step == SQLITE_ROW)
            return true;
        if (step != SQLITE_DONE)
            fail();
        return false;
    }
    // A null column reads as 0, so a column that can be null has to be tested with isNull first.
    qint64 integer(int column) const { return sqlite3_column_int64(m_st.get(), column); }
    bool isNull(int column) const { return sqlite3_column_type(m_st.get(), column) == SQLITE_NULL; }
    QString text(int column) const {
        // The text must be fetched before its byte count, since fetching it may convert the value
        // and change the length.
        const auto* chars = reinterpret_cast<const char*>(sqlite3_column_text(m_st.get(), column));
        return QString::fromUtf8(chars, sqlite3_column_bytes(m_st.get(), column));
    }

private:
    // Reads the connection's latest error, so it has to run before any other call on the same
    // handle.
    [[noreturn]] void fail() const {
        throw SqliteFailure(sqlite3_extended_errcode(m_db.handle()),
                            QString::fromUtf8(sqlite3_errmsg(m_db.handle())));
    }
    struct Finalize {
        void operator()(sqlite3_stmt* st) const { sqlite3_finalize(st); }
    };
    Db& m_db;
    std::unique_ptr<sqlite3_stmt, Finalize> m_st;
};

// The rubric's activities joined in, rather than listed as ids: no temporary table to build.
const QString kOfRubric = QStringLiteral(" JOIN activities a ON a.id = t.activity_id WHERE a.rubric_id = ?");

// Reads the rubric's activities with their students, then its assessments, grades and criterion
// links. The deleted ids only affect markedAfter; the choices themselves are returned as stored,
// and changeImpact takes the deletion into account.
ImpactReads readImpact(Db& db, qint64 rubricId, std::optional<qint64> deletedLevel,
                       std::optional<qint64> deletedCriterion) {
    ImpactReads r;
    const QString rubricType = enumName(ActivityType::rubric);
    {
        // The activities with their groups' students; a group's students listed once.
        RawRows rows(
            db,
            QStringLiteral("SELECT a.id, c.group_id, s.id FROM activities a JOIN categories c ON c.id = "
                           "a.category_id LEFT JOIN students s ON s.group_id = c.group_id "
                           "WHERE a.rubric_id = ? AND a.type = ?"),
            rubricId, rubricType);
        // The join repeats a group's students for each of its activities. The first activity seen
        // for a group becomes its lister and only its rows add students: two activities in a group
        // of 30 give 60 rows but a list of 30. A group without students still yields its activity,
        // with a null student id.
        QHash<qint64, qint64> listedBy;
        while (rows.next()) {
            const qint64 activity = rows.integer(0);
            const qint64 group = rows.integer(1);
            r.groupOfActivity.insert(activity, group);
            auto lister = listedBy.find(group);
            if (lister == listedBy.end())
                lister = listedBy.insert(group, activity);
            if (*lister == activity && !rows.isNull(2))
                r.studentsOfGroup[group].append(rows.integer(2));
        }
    }
    {
        RawRows st(
            db,
            QStringLiteral(
                "SELECT t.activity_id, t.student_id, t.criterion_id, t.level_id FROM rubric_assessments t") +
                kOfRubric,
            rubricId);
        // A student's criteria come one after another: their choices are found once.
        std::optional<StudentKey> lastKey;
        // Points into the hash, where an insertion can move the values. It stays valid because the
        // hash grows only when the key changes, and the pointer is taken anew right then.
        QMap<int, qint64>* choices = nullptr;
        while (st.next()) {
            const qint64 activity = st.integer(0);
            const qint64 student = st.integer(1);
            const qint64 criterion = st.integer(2);
            const qint64 level = st.integer(3);
            const StudentKey key{activity, student};
            if (key != lastKey) {
                choices = &r.chosen[key];
                lastKey = key;
                r.markedBefore.insert(activity);
            }
            choices->insert(int(criterion), level);
            // An empty optional equals no id, so without a deletion every assessment counts. When
            // level 5 is deleted, an activity whose assessments all chose level 5 is in
            // markedBefore but not added here.
            if (level != deletedLevel && criterion != deletedCriterion)
                r.markedAfter.insert(activity);
        }
        // Each assessed student once, then those only marked in grades.
        for (auto it = r.chosen.cbegin(); it != r.chosen.cend(); ++it)
            ++r.graded[it.key().first];
        RawRows grades(
            db,
            QStringLiteral(
                "SELECT t.activity_id, t.student_id, t.score IS NOT NULL, t.status FROM grades t") +
                kOfRubric,
            rubricId);
        while (grades.next()) {
            const qint64 activity = grades.integer(0);
            const qint64 student = grades.integer(1);
            const bool scored = grades.integer(2) != 0;
            const auto status = enumFromName<GradeStatus>(grades.text(3));
            r.statuses.insert({activity, student}, status);
            // Students with an assessment were counted above, so they are left out here. A row
            // with neither a score nor a special status does not count.
            if ((scored || status != GradeStatus::normal) && !r.chosen.contains({activity, student}))
                ++r.graded[activity];
            // Narrower than the count above: a special status other than not submitted makes the
            // student graded but does not mark the activity. Scores and marks in grades do not
            // depend on a level or criterion, so they count both before and after.
            if (scored || status == GradeStatus::notSubmitted) {
                r.markedBefore.insert(activity);
                r.markedAfter.insert(activity);
            }
        }
    }
    // Without activities of rubric type there are no results to compare. The return comes only now
    // because graded covers the rubric's activities of any type and must be filled first.
    if (r.groupOfActivity.isEmpty())
        return r;
    RawRows links(
        db,
        QStringLiteral("SELECT t.activity_id, t.rubric_criterion_id FROM rubric_criterion_links t") +
            kOfRubric + QStringLiteral(" AND a.type = ?"),
        rubricId, rubricType);
    while (links.next())
        r.linked[links.integer(0)].insert(int(links.integer(1)));
    return r;
}

// On only when the stored text is exactly "true"; a setting that was never stored counts as off.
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

// Copies levels and criteria with the change worked in, leaving out a deleted one and taking an
// edited field only where it is given. An id that matches nothing leaves the drafts as the rubric
// stands.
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
        // The position in levels stands in for an id, since drafts have none. It is taken before
        // the append and so equals the index the draft gets; levelIdsByScore then hands the
        // positions back in score order, which also moves a level whose score was edited.
        order.append({qint64(levels.size()), draft.score});
        levels.append(draft);
    }
    for (qint64 position : levelIdsByScore(order))
        out.levels.append(levels.at(position));
    for (const RubricCriterion& c : detail.criteria) {
        // Filled by position, description before name. Both are strings, so swapping them would
        // compile unnoticed.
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

// Builds the levels and weights as they would be after the change, then asks
// rubricAssessmentChanges for each student of each activity of rubric type. It writes nothing; the
// transaction makes the reads see one state of the database. A rubric that does not exist gives an
// empty impact.
RubricChangeImpact RubricsQueries::changeImpact(Db& db, qint64 rubricId, const RubricChange& change) {
    return db.transaction([&] {
        RubricChangeImpact impact;
        const auto detail = RubricsRepository::getDetail(db, rubricId);
        if (!detail)
            return impact;
        // Loaded without their graded counts, which are filled in below from the same bulk read
        // that serves the comparison.
        impact.uses = loadUsesUncounted(db, rubricId);

        QMap<qint64, double> oldLevels;
        for (const auto& l : detail->levels)
            oldLevels.insert(l.id, l.score);
        QMap<qint64, double> newLevels = oldLevels;
        const QList<CriterionWeight> oldWeights = detail->criterionWeights();
        QList<CriterionWeight> newWeights = oldWeights;
        std::optional<qint64> deletedLevel, deletedCriterion;
        std::visit(Overload{
                       [&](const LevelEdit& c) {
                           // The check matters because the subscript would otherwise add a level
                           // that does not belong to this rubric.
                           if (c.score && newLevels.contains(c.levelId))
                               newLevels[c.levelId] = *c.score;
                       },
                       [&](const LevelDeletion& c) {
                           newLevels.remove(c.levelId);
                           deletedLevel = c.levelId;
                       },
                       [&](const CriterionAddition& c) {
                           // The new criterion has no id before it is stored, so -1 takes its
                           // place. The weight counts towards the rubric passed in, whatever
                           // rubric id the addition carries, so the two must agree.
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
        // An activity that nobody is graded on has no entry and gets 0.
        for (auto& use : impact.uses)
            use.gradedCount = reads.graded.value(use.activityId);
        const bool missingAsZero = reads.groupOfActivity.isEmpty() ? false : missingAsZeroOn(db);
        // Levels whose score the change moves or takes away: choices without them score the same.
        QSet<qint64> movedLevels;
        // With scores 10 and 20 under levels 1 and 2, changing level 2 to 25 or deleting it puts
        // level 2 in the set. A new name, or a score equal to the old one, puts in nothing.
        for (auto l = oldLevels.cbegin(); l != oldLevels.cend(); ++l)
            if (const auto n = newLevels.constFind(l.key()); n == newLevels.cend() || n.value() != l.value())
                movedLevels.insert(l.key());
        for (auto l = newLevels.cbegin(); l != newLevels.cend(); ++l)
            if (!oldLevels.contains(l.key()))
                movedLevels.insert(l.key());
        const QSet<int> noLinks;
        const QMap<int, qint64> noChoices;
        for (auto a = reads.groupOfActivity.cbegin(); a != reads.groupOfActivity.cend(); ++a) {
            const qint64 activity = a.key();
            const auto linkIt = reads.linked.constFind(activity);
            const QSet<int>& linked = linkIt == reads.linked.cend() ? noLinks : linkIt.value();
            const bool before = reads.markedBefore.contains(activity);
            const bool after = reads.markedAfter.contains(activity);
            int changed = 0;
            // Goes over the whole group, including students with no choice and no grades row,
            // because their result is compared too.
            for (qint64 student : reads.studentsOfGroup.value(a.value())) {
                const StudentKey key{activity, student};
                const auto chosenIt = reads.chosen.constFind(key);
                const QMap<int, qint64>& chosen =
                    chosenIt == reads.chosen.cend() ? noChoices : chosenIt.value();
                const LevelScores oldScores = chosenLevelScores(chosen, oldLevels);
                LevelScores newScores = oldScores;
                const bool moved = std::any_of(chosen.cbegin(), chosen.cend(),
                                               [&](qint64 level) { return movedLevels.contains(level); });
                // Otherwise the copied old scores still hold, which spares the second calculation
                // for most students when one level is edited. A choice of a deleted level stays in
                // the map, but newLevels no longer has a score for it.
                if (deletedCriterion || moved) {
                    QMap<int, qint64> afterChoices = chosen;
                    if (deletedCriterion)
                        afterChoices.remove(int(*deletedCriterion));
                    newScores = chosenLevelScores(afterChoices, newLevels);
                }
                const auto statusIt = reads.statuses.constFind(key);
                const std::optional<GradeStatus> status =
                    statusIt == reads.statuses.cend() ? std::nullopt : std::optional(statusIt.value());
                // New comes before old in each pair: scores, marks and weights. The two halves
                // share a type, so a swap would compile without complaint.
                if (rubricAssessmentChanges(newScores, oldScores, linked, missingAsZero, after, before,
                                            status, newWeights, oldWeights))
                    ++changed;
            }
            // Only activities with a changed result are listed. The total counts results, not
            // people: 3 on one activity and 2 on another give 5, even if some students are in
            // both.
            if (changed > 0) {
                impact.changedByActivity.insert(activity, changed);
                impact.changedResults += changed;
            }
        }
        // Counts the stored assessments that refer to the deleted level or criterion. At most one
        // of the two ids is set, as a change is of one kind; edits and additions count nothing
        // here.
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

// Hands each kind of change to the one operation that writes it. Fields not given in an edit are
// passed on empty rather than filled with the current values.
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
                // The fields go by position, description first, unlike in the addition above,
                // where the name comes first.
                RubricsRepository::updateCriterion(db, c.criterionId, {c.description, c.name, c.weight});
            },
            [&](const CriterionDeletion& c) { RubricsRepository::deleteCriterion(db, c.criterionId); },
        },
        change);
}

QFuture<void> RubricsQueries::applyChange(const RubricChange& change) const {
    // The change is copied into the job, which may run after the caller's object is gone.
    return m_database->run([=](Db& db) { applyChange(db, change); });
}

// Reads the original and creates the copy in one transaction, so the copy matches a single state
// of the rubric. Answers no id, and creates nothing, when the rubric does not exist.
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
        // The description comes from the original; only the name is the caller's. Levels are
        // passed in the score order draftsWithChange gave them, and an added criterion comes last.
        return RubricsRepository::createRubric(db, name, detail->rubric.description, levels, criteria);
    });
}

QFuture<std::optional<qint64>> RubricsQueries::copyWithChange(qint64 rubricId, const RubricChange& change,
                                                              const QString& name) const {
    return m_database->run([=](Db& db) { return copyWithChange(db, rubricId, change, name); });
}

} // namespace brevalo
