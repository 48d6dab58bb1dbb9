/*
 * Deletes competencies and criteria after asking, and builds the undo actions. Both competency
 * deletes take the same path: read what will go along, ask with those figures, delete, then offer
 * an undo that restores from what was read. The reading therefore has to come before the delete.
 * The page may close during any wait, so it is held by QPointer and checked again after each one.
 */
#include "features/competencies/competency_actions.h"

#include "base/while_alive.h"
#include "data/repositories/competency_queries.h"
#include "data/repositories/gradebook_repository.h"
#include "features/competencies/competency_dialogs.h"
#include "features/competencies/competency_values.h"
#include "l10n/app_localizations.h"
#include "l10n/friendly_error.h"
#include "state/app_scope.h"
#include "ui/feedback.h"
#include "ui/undo_snack.h"

#include <QPointer>
#include <QSet>

namespace brevalo {

namespace {

// Read in one database run, before the question. The count goes into the question; the ids and the
// snapshot are what the undo puts back.
struct DeleteFacts {
    int activities = 0;
    QList<qint64> activityIds;
    CompetencyCriteriaSnapshot snapshot;
};

// Serves both kinds of competency: a shared one comes with activity ids and a criteria snapshot, a
// personal one with its adaptations, and the other arguments stay empty. An empty result means
// restored; a text is the message to show when the restore was refused. Parameters are values
// because they must outlive the caller during the wait.
QCoro::Task<std::optional<QString>> undoDelete(AppScope* scope, Competency competency,
                                               QList<qint64> activityIds,
                                               std::optional<CompetencyCriteriaSnapshot> snapshot,
                                               QList<ActivityStudentCompetency> adaptations) {
    auto restoring =
        competencyQueries(*scope).restoreCompetency(competency, activityIds, snapshot, adaptations);
    if (co_await restoring)
        co_return std::nullopt;
    co_return AppLocalizations::of().competenciesRestoreDuplicate(competency.code);
}

// Of 5 added competencies, 2 of them linked since, 3 are deleted and the message names the 2 that
// were kept. With none kept there is nothing to tell.
QCoro::Task<std::optional<QString>> undoAdded(AppScope* scope, QList<qint64> ids) {
    auto deleting = competencyQueries(*scope).deleteUnlinkedCompetencies(ids);
    const int kept = co_await deleting;
    if (kept > 0)
        co_return AppLocalizations::of().competenciesUndoKept(kept);
    co_return std::nullopt;
}

// Deletes the competency and, while the page is there, offers the undo; a failure is told.
QCoro::Task<void> deleteOfferingUndo(QPointer<QWidget> page, AppScope& scope, qint64 id,
                                     UndoWithMessage undo) {
    auto deleting = whileAlive(page.data(), scope.database().run([id](Db& db) {
        return GradebookRepository::deleteCompetency(db, id);
    }));
    try {
        // An empty result ends this quietly, without a message or an undo.
        if (!co_await deleting)
            co_return;
    } catch (...) {
        if (page)
            showCurrentFailure(page);
        co_return;
    }
    if (page)
        showSnack(page, QStringLiteral("Competència esborrada"), undoSnackAction(page, std::move(undo)));
}

} // namespace

QCoro::Task<void> deleteCompetencyWithConfirm(QWidget* context, AppScope& scope, Competency competency) {
    QPointer<QWidget> page(context);
    const AppLocalizations& l10n = AppLocalizations::of();
    const qint64 id = competency.id;
    auto reading = whileAlive(context, scope.database().run([id](Db& db) {
        return DeleteFacts{CompetencyQueries::getCompetencyActivityCount(db, id),
                           CompetencyQueries::getCompetencyActivityIds(db, id),
                           CompetencyQueries::snapshotCriteria(db, id)};
    }));
    std::optional<DeleteFacts> facts;
    try {
        facts = co_await reading;
    } catch (...) {
        if (page)
            showCurrentFailure(page);
        co_return;
    }
    // The read may have ended without facts, or the page may have closed just after it; either way
    // there is nobody left to ask.
    if (!facts || !page)
        co_return;
    QString body = l10n.competenciesDeleteBody(facts->activities);
    // The sentence about criteria is added only when there are some, so the question never speaks
    // of 0 criteria.
    if (!facts->snapshot.criteria.isEmpty())
        body += QLatin1Char(' ') + l10n.criteriaAlsoDeleted(int(facts->snapshot.criteria.size()));
    const bool confirmed = co_await confirmDialog(page, QStringLiteral("Esborra"),
                                                  l10n.competenciesDeleteTitle(competency.code), true, body);
    if (!confirmed || !page)
        co_return;
    // The undo may run long after this coroutine has ended, so it copies its data and holds the
    // scope by pointer. The scope itself must outlive the offered undo.
    AppScope* held = &scope;
    const QList<qint64> activityIds = facts->activityIds;
    const CompetencyCriteriaSnapshot snapshot = facts->snapshot;
    auto deleting = deleteOfferingUndo(page, scope, id, [held, competency, activityIds, snapshot] {
        return undoDelete(held, competency, activityIds, snapshot, {});
    });
    co_await deleting;
}

QCoro::Task<void> deletePersonalCompetencyWithConfirm(QWidget* context, AppScope& scope,
                                                      Competency competency) {
    QPointer<QWidget> page(context);
    const AppLocalizations& l10n = AppLocalizations::of();
    const qint64 id = competency.id;
    auto reading = whileAlive(context, scope.database().run([id](Db& db) {
        return GradebookRepository::getCompetencyAdaptations(db, id);
    }));
    std::optional<QList<ActivityStudentCompetency>> ticks;
    try {
        ticks = co_await reading;
    } catch (...) {
        if (page)
            showCurrentFailure(page);
        co_return;
    }
    if (!ticks || !page)
        co_return;
    // Several ticks can belong to one activity, and the question counts activities: ticks for
    // activities 4, 4 and 9 count as 2. The full list of ticks is still kept for the undo.
    QSet<qint64> activities;
    for (const auto& t : *ticks)
        activities.insert(t.activityId);
    const bool confirmed =
        co_await confirmDialog(page, QStringLiteral("Esborra"), l10n.competenciesDeleteTitle(competency.code),
                               true, l10n.competenciesPersonalDeleteBody(int(activities.size())));
    if (!confirmed || !page)
        co_return;
    AppScope* held = &scope;
    const QList<ActivityStudentCompetency> adaptations = *ticks;
    auto deleting = deleteOfferingUndo(page, scope, id, [held, competency, adaptations] {
        return undoDelete(held, competency, {}, std::nullopt, adaptations);
    });
    co_await deleting;
}

QCoro::Task<void> deleteCriterionWithConfirm(QWidget* context, AppScope& scope,
                                             EvaluationCriterion criterion) {
    QPointer<QWidget> page(context);
    const bool confirmed = co_await confirmDialog(
        page, QStringLiteral("Esborra"), AppLocalizations::of().criteriaDeleteTitle(criterion.code), true,
        QStringLiteral(
            "Les activitats i les rúbriques que l'avaluaven el deixaran d'avaluar. Les notes no es perden."));
    if (!confirmed || !page)
        co_return;
    // Only the id goes into the database run, so the work there doesn't depend on this coroutine's
    // frame.
    const qint64 id = criterion.id;
    auto deleting = whileAlive(page.data(), scope.database().run([id](Db& db) {
        return GradebookRepository::deleteCriterion(db, id);
    }));
    if (!co_await deleting || !page)
        co_return;
    showSnack(page, QStringLiteral("Criteri esborrat"));
}

// Meant for right after a bulk add, with the ids that add created. They are copied, so the
// caller's list may go.
SnackAction undoAddedCompetencies(QWidget* context, AppScope& scope, QList<qint64> ids) {
    AppScope* held = &scope;
    return undoSnackAction(context, [held, ids] { return undoAdded(held, ids); });
}

} // namespace brevalo
