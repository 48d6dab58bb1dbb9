/*
 * Runs the formula screen's actions that write to the database: copying a formula to or from other
 * terms, creating one from a preset, and deleting a block. They share one pattern: read what is
 * needed, ask the teacher where a choice is due, write in a transaction, then show a snack with an
 * undo where one is possible. Conditions that may have changed while a dialog was open are checked
 * again inside the copying transactions. Awaits can outlast the screen, so each result is tested
 * before the context widget is used again.
 */
#include "features/formula/formula_actions.h"

#include "base/while_alive.h"
#include "data/repositories/gradebook_repository.h"
#include "data/repositories/group_courses.h"
#include "features/formula/copy_source_sheet.h"
#include "features/formula/formula_values.h"
#include "l10n/app_localizations.h"
#include "l10n/friendly_error.h"
#include "state/shared_values.h"
#include "ui/feedback.h"
#include "ui/undo_snack.h"

#include <QPointer>

namespace brevalo {

namespace {

const QString kOthersHaveFormula = QStringLiteral("Els altres trimestres ja tenen fórmula.");

// What the transaction reports back: how many terms received the formula, and the ids of the new
// blocks in all of them, so that one undo covers the lot.
struct Applied {
    int terms = 0;
    QList<qint64> created;
};

QList<CategoryKind> kindsOf(const QList<GradeCategory>& blocks) {
    QList<CategoryKind> kinds;
    for (const GradeCategory& c : blocks)
        kinds << c.kind;
    return kinds;
}

// Takes its arguments by value because the coroutine can outlive the action that started it. An
// empty result means the undo went through in full; a text tells how many blocks were kept because
// they are in use by now.
QCoro::Task<std::optional<QString>> undoCreated(AppScope* scope, QList<qint64> ids) {
    auto deleting = formulaQueries(*scope).deleteUnusedCategories(ids);
    const int kept = co_await deleting;
    if (kept > 0)
        co_return AppLocalizations::of().formulaUndoKept(kept);
    co_return std::nullopt;
}

// Works from a full copy of the block, as its row is already gone. The callback is optional and
// runs only after a successful restore. When the restore is refused, the block's kind picks the
// explanation: a term can hold just one block of daily points.
QCoro::Task<std::optional<QString>> undoDelete(AppScope* scope, GradeCategory category,
                                               std::function<void()> restored) {
    auto restoring = formulaQueries(*scope).restoreCategory(category);
    if (co_await restoring) {
        if (restored)
            restored();
        co_return std::nullopt;
    }
    if (category.kind == CategoryKind::dailyPoints)
        co_return QStringLiteral(
            "No s'ha pogut desfer: mentrestant s'ha creat un altre bloc d'actitud amb punts "
            "i només n'hi pot haver un per trimestre.");
    co_return QStringLiteral("No s'ha pogut desfer: mentrestant un altre bloc ha ocupat el seu lloc.");
}

} // namespace

// The action may be pressed long after this returns, so it holds the ids by value and the scope by
// pointer; the scope has to outlive the snack.
SnackAction undoCreatedCategories(QWidget* context, AppScope& scope, QList<qint64> ids) {
    AppScope* held = &scope;
    return undoSnackAction(context, [held, ids] { return undoCreated(held, ids); });
}

// Looks for terms without a formula twice: first to word the question, then in the transaction,
// because blocks may be added while the question is open.
QCoro::Task<void> applyFormulaToOtherTerms(QWidget* context, AppScope& scope, qint64 groupId, qint64 termId) {
    const QList<Term> terms = scope.terms().valueOr({});
    auto counting = whileAlive(context, formulaQueries(scope).getCategoryCountByTerm(groupId));
    const std::optional<QHash<qint64, int>> counts = co_await counting;
    if (!counts)
        co_return;
    const QList<Term> targets = termsWithoutFormula(terms, *counts, termId);
    if (targets.isEmpty()) {
        showSnack(context, kOthersHaveFormula);
        co_return;
    }
    QStringList names;
    QList<qint64> targetIds;
    for (const Term& t : targets) {
        names << t.name;
        targetIds << t.id;
    }
    // Set before the dialog is awaited, so that it shows afterwards whether the screen still
    // exists.
    QPointer<QWidget> guard(context);
    const bool confirmed = co_await confirmDialog(
        context, QStringLiteral("Aplica"), QStringLiteral("Vols aplicar la fórmula als altres trimestres?"),
        false, AppLocalizations::of(context).formulaApplyConfirmBody(names.join(QStringLiteral(", "))));
    if (!guard || !confirmed)
        co_return;

    // Captures plain values only, so the transaction does not depend on the widget. The source
    // blocks are read when it runs, not when the question was asked.
    auto work = [terms, targetIds, groupId, termId](Db& db) {
        // Only the terms of the question that still have no formula.
        QSet<qint64> still;
        for (const Term& t :
             termsWithoutFormula(terms, FormulaQueries::getCategoryCountByTerm(db, groupId), termId))
            still.insert(t.id);
        Applied applied;
        // Only terms in both lists are filled. If the question named terms 2 and 3 and term 3 has
        // gained blocks since, only term 2 is copied to. A term that has become empty but was not
        // named is left alone.
        for (qint64 target : targetIds) {
            if (!still.contains(target))
                continue;
            GradebookRepository::copyFormula(db, groupId, termId, groupId, target);
            // The target had no blocks before the copy, so whatever it holds now is new and
            // belongs to the undo.
            applied.created += blockIdsOf(GradebookRepository::getCategories(db, groupId, target));
            ++applied.terms;
        }
        return applied;
    };
    auto applying = whileAlive(context, scope.database().transaction(work));
    const std::optional<Applied> applied = co_await applying;
    if (!applied)
        co_return;
    // Each named term was given a formula while the question was open, so nothing was written and
    // there is nothing to undo.
    if (applied->terms == 0) {
        showSnack(context, kOthersHaveFormula);
        co_return;
    }
    showSnack(context, AppLocalizations::of(context).formulaApplied(applied->terms),
              undoCreatedCategories(context, scope, applied->created));
}

// Appends the blocks of a chosen formula to this term, keeping those it already has.
QCoro::Task<void> copyFormulaFromOther(QWidget* context, AppScope& scope, bool termHasBlocks, qint64 groupId,
                                       qint64 termId) {
    auto reading = whileAlive(context, formulaQueries(scope).getFormulaSources(groupId, termId));
    const std::optional<QList<FormulaSource>> sources = co_await reading;
    if (!sources)
        co_return;
    // Stays empty when the term is not among the loaded ones; the row titles then leave out the
    // school year.
    std::optional<int> course;
    for (const Term& t : scope.terms().valueOr({}))
        if (t.id == termId)
            course = courseOfTerm(t);
    QPointer<QWidget> guard(context);
    const std::optional<FormulaSource> chosen =
        co_await chooseCopySource(context, *sources, groupId, course, termHasBlocks);
    if (!guard || !chosen)
        co_return;

    const qint64 sourceGroup = chosen->group.id;
    const qint64 sourceTerm = chosen->term.id;
    // Both block lists are read again here instead of being taken from the chosen source, which
    // may have gone stale while the sheet was open. An empty result means the copy was refused.
    auto work = [sourceGroup, sourceTerm, groupId, termId](Db& db) -> std::optional<QList<qint64>> {
        const QList<GradeCategory> before = GradebookRepository::getCategories(db, groupId, termId);
        const QList<GradeCategory> source = GradebookRepository::getCategories(db, sourceGroup, sourceTerm);
        // Checked before the first write, so a refusal leaves the term as it was.
        if (copyWouldDuplicateDailyPoints(kindsOf(source), kindsOf(before)))
            return std::nullopt;
        GradebookRepository::copyFormula(db, sourceGroup, sourceTerm, groupId, termId);
        // New blocks are found by comparing ids: with 4 and 5 before and 4, 5, 9 and 10 after, the
        // undo gets 9 and 10. The earlier list must therefore be read before the copy.
        const QList<qint64> old = blockIdsOf(before);
        QList<qint64> created;
        for (qint64 id : blockIdsOf(GradebookRepository::getCategories(db, groupId, termId)))
            if (!old.contains(id))
                created << id;
        return created;
    };
    auto copying = whileAlive(context, scope.database().transaction(work));
    // Two levels of empty: the outer one means the screen went away, the inner one that the
    // transaction refused.
    const std::optional<std::optional<QList<qint64>>> copied = co_await copying;
    if (!copied)
        co_return;
    if (!*copied) {
        showSnack(context,
                  QStringLiteral("No es pot copiar: les dues fórmules tenen un bloc d'actitud amb punts i "
                                 "només n'hi pot haver un per trimestre."));
        co_return;
    }
    const QList<qint64> created = **copied;
    std::optional<SnackAction> undo;
    // A source that has lost its blocks in the meantime copies nothing, so no undo is offered.
    if (!created.isEmpty())
        undo = undoCreatedCategories(context, scope, created);
    showSnack(context, AppLocalizations::of(context).formulaCopied(int(created.size())), undo);
}

QCoro::Task<void> applyFormulaPreset(QWidget* context, AppScope& scope, qint64 groupId, FormulaPreset preset,
                                     qint64 termId) {
    auto work = [preset, groupId, termId](Db& db) -> std::optional<QList<qint64>> {
        // Checking inside the transaction keeps a second tap from adding the preset twice; that
        // call then ends without a message.
        if (!GradebookRepository::getCategories(db, groupId, termId).isEmpty())
            return std::nullopt;
        QList<qint64> ids;
        for (const PresetCategory& c : preset)
            ids << GradebookRepository::addCategory(db, groupId, termId, presetBlockLabel(c.name), c.weight,
                                                    c.kind, 5.0, 0.5);
        return ids;
    };
    auto creating = whileAlive(context, scope.database().transaction(work));
    const std::optional<std::optional<QList<qint64>>> created = co_await creating;
    if (!created || !*created)
        co_return;
    showSnack(context, QStringLiteral("Fórmula creada"), undoCreatedCategories(context, scope, **created));
}

// The warning that there is no way back appears only for a block with activities, matching the
// undo offered after the delete. Three activities without comments give three sentences:
// activities, grades and the warning.
QString deleteCategoryBody(const CategoryUsage& usage) {
    if (usage.activities == 0)
        return QStringLiteral("El bloc no té cap activitat.");
    const AppLocalizations& l10n = AppLocalizations::of();
    QStringList sentences = {l10n.formulaDeleteBodyActivities(usage.activities),
                             l10n.formulaDeleteBodyGrades(usage.graded)};
    if (usage.comments > 0)
        sentences << l10n.formulaDeleteBodyComments(usage.comments);
    sentences << QStringLiteral("Aquesta acció no es pot desfer.");
    return sentences.join(QLatin1Char(' '));
}

// Returns true once the delete has run, even if the screen has gone by then, and false when it was
// cancelled, failed or never started.
QCoro::Task<bool> deleteCategoryWithConfirm(QWidget* context, AppScope& scope, GradeCategory category,
                                            std::function<void()> restored) {
    const AppLocalizations& l10n = AppLocalizations::of(context);
    QPointer<QWidget> guard(context);
    const qint64 id = category.id;
    std::optional<CategoryUsage> usage;
    try {
        auto reading = whileAlive(context, formulaQueries(scope).getCategoryUsage(id));
        usage = co_await reading;
    } catch (...) {
        showSnack(context, l10n.commonErrorDetail(friendlyError(FailureRef(std::current_exception()), l10n)));
        co_return false;
    }
    if (!usage)
        co_return false;
    const bool confirmed =
        co_await confirmDialog(context, QStringLiteral("Esborra"), l10n.formulaDeleteTitle(category.name),
                               true, deleteCategoryBody(*usage));
    if (!guard || !confirmed)
        co_return false;
    try {
        auto deleting = whileAlive(context, scope.database().transaction([id](Db& db) {
            GradebookRepository::deleteCategory(db, id);
        }));
        if (!co_await deleting)
            co_return true; // the screen went away; the delete ran
    } catch (...) {
        // The failure can arrive after the screen has closed, and then there is nowhere to show
        // it.
        if (guard)
            showSnack(context,
                      l10n.commonErrorDetail(friendlyError(FailureRef(std::current_exception()), l10n)));
        co_return false;
    }
    // A block with activities cannot come back: the question said so.
    std::optional<SnackAction> undo;
    if (usage->activities == 0) {
        AppScope* held = &scope;
        undo = undoSnackAction(context,
                               [held, category, restored] { return undoDelete(held, category, restored); });
    }
    showSnack(context, QStringLiteral("Bloc esborrat"), undo);
    co_return true;
}

// Keeps the order of the blocks.
QList<qint64> blockIdsOf(const QList<GradeCategory>& blocks) {
    QList<qint64> ids;
    for (const GradeCategory& c : blocks)
        ids << c.id;
    return ids;
}

} // namespace brevalo
