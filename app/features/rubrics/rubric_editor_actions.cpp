// The editor's level and criterion actions: each opens its dialog and writes through the change
// flow when the edit can touch grades, or at once when it cannot.

#include "base/format.h"
#include "domain/rubric_rules.h"
#include "features/rubrics/rubric_editor.h"
#include "features/rubrics/rubric_in_use.h"
#include "features/rubrics/rubrics_widgets.h"
#include "l10n/app_localizations.h"
#include "state/app_scope.h"
#include "ui/feedback.h"

namespace brevalo {

namespace {

// The lookup runs on the snapshot the caller already holds, not on the database. It returns a
// copy, so the result stays usable across a later co_await; nullopt means the id is not in that
// snapshot, and the callers then stop before any dialog or write.
std::optional<RubricCriterion> criterionOf(const RubricDetail& detail, qint64 criterionId) {
    for (const RubricCriterion& c : detail.criteria)
        if (c.id == criterionId)
            return c;
    return std::nullopt;
}

// Levels are looked up by id for deleteLevel only; editLevel gets a position in the list instead.
std::optional<RubricLevel> levelOf(const RubricDetail& detail, qint64 levelId) {
    for (const RubricLevel& l : detail.levels)
        if (l.id == levelId)
            return l;
    return std::nullopt;
}

// The scores keep the order of detail.levels, so index i here is level i there; editLevel depends
// on this when it removes an entry by index.
QList<double> scoresOf(const RubricDetail& detail) {
    QList<double> scores;
    for (const RubricLevel& l : detail.levels)
        scores.append(l.score);
    return scores;
}

} // namespace

// Asks for a name and a score, handing the dialog the scores already taken, then inserts the level
// through rubricsTryWrite without the change flow. It does nothing when detail() is empty or the
// rubric already has maxLevels.
QCoro::Task<void> RubricEditorScreen::addLevel() {
    const std::optional<RubricDetail> current = detail();
    if (!current || current->levels.size() >= RubricLevelsCard::maxLevels)
        co_return;
    // The event loop keeps running while the dialog is open, so the page may be deleted before the
    // answer comes. The guarded pointer is null in that case, and the check after co_await stops
    // before m_scope or this is used.
    QPointer<RubricEditorScreen> self(this);
    auto asking = showLevelDialog(this, scoresOf(*current));
    const std::optional<LevelDialogResult> answer = co_await asking;
    if (!answer || !self)
        co_return;
    const RubricsQueries queries(m_scope.database());
    const qint64 rubricId = current->rubric.id;
    const LevelDialogResult level = *answer;
    // The lambda holds copies of the queries, the id and the answer, so the write reads nothing
    // from the screen itself.
    AsyncAction add = [queries, rubricId, level]() -> QCoro::Task<void> {
        QFuture<qint64> adding = queries.addLevelInOrder(rubricId, level.name, level.score);
        co_await adding;
    };
    co_await rubricsTryWrite(this, add);
}

// Edits the level at a position of the shown list; a position outside it is ignored. With scores
// 2, 5, 9 and index 1, the dialog gets 2 and 9 as the other scores, 2 as the score before and 9 as
// the one after.
QCoro::Task<void> RubricEditorScreen::editLevel(int index) {
    const std::optional<RubricDetail> current = detail();
    if (!current || index < 0 || index >= current->levels.size())
        co_return;
    QPointer<RubricEditorScreen> self(this);
    const RubricLevel level = current->levels[index];
    QList<double> others = scoresOf(*current);
    others.removeAt(index);
    // The first level has no neighbour before it and the last none after it; nullopt stands for
    // the missing side and keeps the index arithmetic inside the list.
    const std::optional<double> below =
        index > 0 ? std::optional<double>(current->levels[index - 1].score) : std::nullopt;
    const std::optional<double> above = index + 1 < current->levels.size()
                                            ? std::optional<double>(current->levels[index + 1].score)
                                            : std::nullopt;
    auto asking = showLevelDialog(this, others, level, below, above);
    const std::optional<LevelDialogResult> answer = co_await asking;
    if (!answer || !self)
        co_return;
    LevelEdit edit;
    edit.levelId = level.id;
    // Trimming comes first, so a name that only gained spaces at its ends reaches editedValue
    // equal to the stored one.
    edit.name = editedValue(answer->name.trimmed(), level.name);
    edit.score = editedValue(answer->score, level.score);
    // The title carries the level's name from before the edit, even when the edit renames it.
    const QString title = AppLocalizations::of(this).rubricsChangeLevelTitle(level.name);
    auto saving = saveRubricChange(this, m_scope, RubricChange(edit), *current, title);
    co_await saving;
}

// The minLevels check repeats the limit by which RubricLevelsCard disables its delete buttons, so
// the rule also holds for calls that do not come from a button.
QCoro::Task<void> RubricEditorScreen::deleteLevel(qint64 levelId) {
    const std::optional<RubricDetail> current = detail();
    if (!current || current->levels.size() <= RubricLevelsCard::minLevels)
        co_return;
    const std::optional<RubricLevel> level = levelOf(*current, levelId);
    if (!level)
        co_return;
    QPointer<RubricEditorScreen> self(this);
    const QString title = AppLocalizations::of(this).rubricsDeleteLevelTitle(level->name);
    auto saving = saveRubricChange(this, m_scope, RubricChange(LevelDeletion{levelId}), *current, title);
    const RubricChangeResult result = co_await saving;
    // Only an applied change is announced; other results end here without a message. The page is
    // tested as well, because it may have closed while the change was being saved.
    if (result == RubricChangeResult::applied && self)
        showSnack(self, QStringLiteral("Nivell esborrat"));
}

QCoro::Task<void> RubricEditorScreen::addCriterion() {
    const std::optional<RubricDetail> current = detail();
    if (!current)
        co_return;
    QPointer<RubricEditorScreen> self(this);
    // Without a criterion to start from, the dialog serves for a new one; editCriterion opens the
    // same dialog with the existing criterion.
    auto asking = showCriterionDialog(this, std::nullopt);
    const std::optional<CriterionDialogResult> answer = co_await asking;
    if (!answer || !self)
        co_return;
    CriterionAddition addition;
    addition.rubricId = current->rubric.id;
    addition.name = answer->name;
    addition.description = answer->description;
    addition.weight = answer->weight;
    const QString title = AppLocalizations::of(this).rubricsAddCriterionTitle(answer->name.trimmed());
    auto saving = saveRubricChange(this, m_scope, RubricChange(addition), *current, title);
    co_await saving;
}

// The criterion is copied from the snapshot before the dialog opens, and each answer is later
// paired with the value in that copy, not with whatever the page shows by then.
QCoro::Task<void> RubricEditorScreen::editCriterion(qint64 criterionId) {
    const std::optional<RubricDetail> current = detail();
    if (!current)
        co_return;
    const std::optional<RubricCriterion> criterion = criterionOf(*current, criterionId);
    if (!criterion)
        co_return;
    QPointer<RubricEditorScreen> self(this);
    auto asking = showCriterionDialog(this, criterion);
    const std::optional<CriterionDialogResult> answer = co_await asking;
    if (!answer || !self)
        co_return;
    CriterionEdit edit;
    edit.criterionId = criterionId;
    edit.name = editedValue(answer->name.trimmed(), criterion->name);
    edit.description = editedValue(answer->description.trimmed(), criterion->description);
    edit.weight = editedValue(answer->weight, criterion->weight);
    const QString title = AppLocalizations::of(this).rubricsChangeWeightTitle(criterion->name);
    auto saving = saveRubricChange(this, m_scope, RubricChange(edit), *current, title);
    co_await saving;
}

// A rubric keeps at least one criterion, so a request to delete the last one ends here, just as
// the menu entry is disabled for it.
QCoro::Task<void> RubricEditorScreen::deleteCriterion(qint64 criterionId) {
    const std::optional<RubricDetail> current = detail();
    if (!current || current->criteria.size() <= 1)
        co_return;
    const std::optional<RubricCriterion> criterion = criterionOf(*current, criterionId);
    if (!criterion)
        co_return;
    QPointer<RubricEditorScreen> self(this);
    const QString title = AppLocalizations::of(this).rubricsDeleteCriterionTitle(criterion->name);
    auto saving =
        saveRubricChange(this, m_scope, RubricChange(CriterionDeletion{criterionId}), *current, title);
    const RubricChangeResult result = co_await saving;
    if (result == RubricChangeResult::applied && self)
        showSnack(self, QStringLiteral("Criteri esborrat"));
}

// Shifts a criterion by a number of places, negative towards the front. With ids 11, 12, 13,
// criterion 13 and by = -1, from is 2 and moveItem is asked to take position 2 to position 1.
QCoro::Task<void> RubricEditorScreen::moveCriterion(qint64 criterionId, int by) {
    const std::optional<RubricDetail> current = detail();
    if (!current)
        co_return;
    QList<qint64> ids;
    for (const RubricCriterion& c : current->criteria)
        ids.append(c.id);
    // indexOf gives -1 for an id that is not in the list, which ends the move.
    const int from = int(ids.indexOf(criterionId));
    if (from < 0)
        co_return;
    const QList<qint64> order = moveItem(ids, from, from + by);
    // When the order comes back unchanged there is nothing to store, so the database is left
    // alone.
    if (order == ids)
        co_return;
    const RubricsQueries queries(m_scope.database());
    AsyncAction reorder = [queries, order]() -> QCoro::Task<void> {
        // The whole new sequence of ids is handed over, not just the criterion that moved.
        QFuture<void> writing = queries.reorderCriteria(order);
        co_await writing;
    };
    co_await rubricsTryWrite(this, reorder);
}

} // namespace brevalo
