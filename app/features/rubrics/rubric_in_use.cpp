/*
 * Weighs a change to a rubric that activities use, asks the user when marks are at stake, and then
 * writes the change or a changed copy. The save coroutine first measures the impact, shows the
 * dialog that fits it, and only then writes, so nothing is stored before the answer. The dialogs
 * share one builder and one list of uses; they are filled, sized and then awaited. A window can go
 * while a coroutine waits, so pages and dialogs are held in QPointer and checked after a wait
 * before they are touched, and answers travel in shared pointers.
 */
#include "features/rubrics/rubric_in_use.h"

#include "base/while_alive.h"
#include "data/app_database.h"
#include "domain/rubric_templates.h"
#include "features/rubrics/rubric_editor_parts.h"
#include "features/rubrics/rubrics_widgets.h"
#include "l10n/app_localizations.h"
#include "state/app_scope.h"
#include "ui/error_reporting.h"
#include "ui/feedback.h"
#include "ui/open_dialog.h"
#include "ui/router.h"
#include "ui/routes.h"
#include "ui/style.h"
#include "ui/theme.h"
#include "ui/widgets/card.h"
#include "ui/widgets/edit_dialog_frame.h"
#include "ui/widgets/screen_parts.h"
#include "ui/widgets/symbols.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <memory>

namespace brevalo {

namespace {

// Decides the warning look and the destructive button of the change dialog, and whether a change
// without effect on marks still needs a confirmation.
bool isDeletion(const RubricChange& change) {
    return std::holds_alternative<LevelDeletion>(change) || std::holds_alternative<CriterionDeletion>(change);
}

// A modal card of the rubric pages: an optional icon, the title, a scrolling column and a row of
// buttons at the end.
struct RubricDialog {
    // Becomes null if the parent window destroys the dialog during a wait.
    QPointer<QDialog> dialog;
    // Both layouts belong to the dialog and dangle once it is gone, so they are for filling it
    // before it opens.
    QVBoxLayout* content = nullptr;
    QHBoxLayout* buttons = nullptr;
};

// Builds the dialog without opening it. The caller fills `content` and `buttons`, calls fitScroll,
// awaits openDialog and deletes the dialog. `symbolRole` may be null only when `symbol` is empty,
// because the icon is then never created. A null `context` gives a dialog without a parent.
RubricDialog rubricDialog(QWidget* context, const QString& objectName, const QString& symbol,
                          QColor ColorScheme::*symbolRole, const QString& title) {
    RubricDialog d;
    d.dialog = new QDialog(context != nullptr ? context->window() : nullptr);
    QDialog* dialog = d.dialog;
    dialog->setObjectName(objectName);
    dialog->setMinimumWidth(360);
    dialog->setMaximumWidth(560);
    QVBoxLayout* outer =
        editDialogFrame(dialog, title,
                        {.titleName = objectName + QStringLiteral("-title"),
                         .body = EditDialogLook::Body::none,
                         .above = symbol.isEmpty() ? nullptr : symbolLabel(symbol, symbolRole, 24, dialog)})
            .outer;

    RubricScroll scroll = rubricScroll(dialog, QMargins());
    scroll.scroll->setObjectName(objectName + QStringLiteral("-scroll"));
    d.content = scroll.column;
    // The stretch gives spare height to the scrolling column. The button row is made afterwards in
    // the outer layout, so it stays in view while the text scrolls.
    outer->addWidget(scroll.scroll, 1);
    d.buttons = dialogButtonRow(outer);
    return d;
}

// Fits the dialog's scrolling part to its content, up to most of the window.
void fitScroll(const RubricDialog& d, QWidget* context) {
    // Call this after the column is filled, since the height comes from its size hint at this
    // moment. The search takes a scroll area found under the dialog, which is the one rubricDialog
    // put there.
    auto* scroll = d.dialog->findChild<QScrollArea*>();
    if (scroll == nullptr || scroll->widget() == nullptr)
        return;
    const int wanted = scroll->widget()->sizeHint().height();
    const int window = context != nullptr ? context->window()->height() : 800;
    // Keeps 260 pixels of the window for the rest, but never caps below 120. In a window 800 high
    // the cap is 540: a column of 300 gets 300 and one of 900 gets 540 and scrolls. In a window
    // 300 high the cap is 120, not 40.
    scroll->setMinimumHeight(std::min(wanted, std::max(120, window - 260)));
}

QLabel* bodyText(const QString& text, QWidget* parent, const QString& objectName = {}) {
    return textLabel(text, {.color = &ColorScheme::onSurfaceVariant}, parent, objectName);
}

// A list of uses whose tap closes the dialog and remembers the use.
struct UsesDialogResult {
    // Stays empty when the dialog is closed without a tap, and then no page is opened.
    std::optional<RubricUse> tapped;
};

// Shows the uses either as plain information or, when `blocked`, as the reason a rubric can't be
// deleted, and goes to the tapped activity after closing. The list is taken by value because the
// coroutine goes on after its caller's arguments may have ended.
QCoro::Task<void> showUsesDialog(QWidget* context, QList<RubricUse> uses, bool blocked) {
    QPointer<QWidget> page(context);
    const AppLocalizations& l10n = AppLocalizations::of(context);
    RubricDialog d = blocked ? rubricDialog(context, QStringLiteral("rubric-delete-blocked-dialog"),
                                            QStringLiteral("link"), &ColorScheme::primary,
                                            QStringLiteral("No es pot esborrar"))
                             : rubricDialog(context, QStringLiteral("rubric-uses-dialog"), QString(), nullptr,
                                            QStringLiteral("On es fa servir"));
    // The widget that carries the column's layout, used as parent so the new labels live and
    // scroll with it.
    QWidget* column = d.content->parentWidget();
    if (blocked) {
        d.content->addWidget(bodyText(l10n.rubricsDeleteBlocked(int(uses.size())), column));
        d.content->addSpacing(8);
    }
    // Shared with the tap handler, so the answer can be read after the wait even if the dialog and
    // its list have been destroyed.
    auto result = std::make_shared<UsesDialogResult>();
    QPointer<QDialog> dialog = d.dialog;
    const AppLocalizations* catalogue = &l10n;
    auto* list = new RubricUsesList(
        uses,
        [catalogue](const RubricUse& use) -> std::optional<QString> {
            return catalogue->rubricsUseGraded(use.gradedCount);
        },
        [result, dialog](const RubricUse& use) {
            // The use is stored before accept(), because closing the dialog is what lets the
            // waiting coroutine read it.
            result->tapped = use;
            if (dialog)
                dialog->accept();
        },
        column);
    d.content->addWidget(list);
    if (blocked) {
        d.content->addSpacing(8);
        d.content->addWidget(bodyText(
            QStringLiteral("Toca una activitat per obrir-la. Si encara no té notes, hi pots triar una altra "
                           "rúbrica. Si ja en té, la rúbrica les guarda: per esborrar-la, abans hauries "
                           "d'esborrar l'activitat amb les seves notes."),
            column, QStringLiteral("rubric-delete-blocked-help")));
    }
    d.content->addStretch(1);
    const QString prefix = d.dialog->objectName();
    QPushButton* close = pushButton(QStringLiteral("Tanca"), {.kind = ButtonKind::filled}, d.dialog,
                                    prefix + QStringLiteral("-close"));
    // Auto-default is off and the default is set by hand, so Enter closes the dialog and opens no
    // activity.
    close->setAutoDefault(false);
    close->setDefault(true);
    QObject::connect(close, &QPushButton::clicked, d.dialog, &QDialog::accept);
    d.buttons->addWidget(close);
    d.dialog->setProperty("brevaloInitialFocus", QVariant::fromValue<QObject*>(close));
    fitScroll(d, context);

    co_await openDialog(d.dialog);
    // The dialog may already have gone with its window. deleteLater leaves the deletion to the
    // event loop, so a dialog that is still handling the click isn't destroyed under it.
    if (dialog)
        dialog->deleteLater();
    // Navigation needs both a tapped use and a page that still exists to start from.
    if (!result->tapped || !page)
        co_return;
    const RubricUse use = *result->tapped;
    // A blocked deletion leads to the activity's edit page, where another rubric can be picked;
    // the plain list leads to the activity itself. The local variable may share the name of the
    // `location` namespace, because a name before `::` is never looked up as a variable.
    const QString location = blocked ? location::activityEdit(use.groupId, use.activityId)
                                     : location::activity(use.groupId, use.activityId);
    // The navigation isn't awaited, so this task ends without waiting for the opened page.
    runDetached(pushShowingSnack(page, location));
}

} // namespace

// A group "1A" in the term "T1" gives "1A · T1", or "1A (arxivat) · T1" once the group is
// archived.
QString rubricUseSubtitle(const RubricUse& use) {
    return use.groupName + (use.groupArchived ? QStringLiteral(" (arxivat) · ") : QStringLiteral(" · ")) +
           use.termName;
}

// Makes one tile per use, in the order given. Both callbacks may be empty: without `furtherLine` a
// tile has just its subtitle, and without `onTap` it has no chevron and can't be clicked.
RubricUsesList::RubricUsesList(const QList<RubricUse>& uses,
                               std::function<std::optional<QString>(const RubricUse&)> furtherLine,
                               std::function<void(const RubricUse&)> onTap, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("rubric-uses-list"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (const RubricUse& use : uses) {
        QString subtitle = rubricUseSubtitle(use);
        // Calling an empty std::function throws, hence the outer test. The inner one leaves out
        // the line, and its line break, for a use that has nothing to add.
        if (furtherLine)
            if (const std::optional<QString> line = furtherLine(use))
                subtitle += QLatin1Char('\n') + *line;
        auto* tile = new ListTile(use.activityName, subtitle, this);
        tile->setObjectName(QStringLiteral("rubric-use-%1").arg(use.activityId));
        tile->layout()->setContentsMargins(0, 6, 0, 6);
        tile->setLeading(symbolLabel(QStringLiteral("assignment"), &ColorScheme::onSurfaceVariant, 22, tile));
        if (onTap) {
            tile->setTrailing(
                symbolLabel(QStringLiteral("chevron_right"), &ColorScheme::onSurfaceVariant, 22, tile));
            tile->setClickable(true);
            // The callback and the use are captured by value, since the click comes long after the
            // constructor's references have ended.
            connect(tile, &ListTile::clicked, this, [onTap, use] { onTap(use); });
        }
        layout->addWidget(tile);
    }
}

// Explains the impact and lets the user cancel, change a copy or change the rubric everywhere. It
// writes nothing itself: the caller acts on the choice, and no value means cancelled. Each
// paragraph appears only when its part of the impact applies.
QCoro::Task<std::optional<RubricChangeChoice>>
showRubricChangeDialog(QWidget* context, RubricChange change, RubricChangeImpact impact, QString title) {
    const AppLocalizations& l10n = AppLocalizations::of(context);
    const bool deletion = isDeletion(change);
    RubricDialog d = rubricDialog(context, QStringLiteral("rubric-change-dialog"), QStringLiteral("warning"),
                                  deletion ? &ColorScheme::error : &ColorScheme::primary, title);
    // Parent for the texts below, so they scroll with the column.
    QWidget* column = d.content->parentWidget();
    if (impact.lostAssessments > 0) {
        const QString lost = std::holds_alternative<LevelDeletion>(change)
                                 ? l10n.rubricsDeleteLevelLost(impact.lostAssessments)
                                 : l10n.rubricsDeleteCriterionLost(impact.lostAssessments);
        d.content->addWidget(bodyText(lost, column, QStringLiteral("rubric-change-lost")));
        d.content->addSpacing(8);
    }
    if (impact.changedResults > 0)
        d.content->addWidget(bodyText(l10n.rubricsChangeGrades(impact.changedResults), column,
                                      QStringLiteral("rubric-change-grades")));
    if (std::holds_alternative<CriterionAddition>(change)) {
        d.content->addSpacing(8);
        d.content->addWidget(
            bodyText(QStringLiteral(
                         "El criteri nou encara no està avaluat a ningú i la nota de les activitats no "
                         "canvia. Però on la rúbrica porta criteris d'avaluació, el nou s'endú una part del "
                         "pes i canvien les notes per criteris i per competències."),
                     column, QStringLiteral("rubric-change-addition")));
    }
    if (!impact.uses.isEmpty()) {
        d.content->addSpacing(16);
        d.content->addWidget(textLabel(QStringLiteral("On es fa servir"),
                                       {.style = &TextStyles::titleSmall, .color = &ColorScheme::primary},
                                       column, QStringLiteral("rubric-change-uses-label")));
        d.content->addSpacing(4);
        // A copy for the list's callback, so it doesn't lean on this coroutine's parameters.
        const QMap<qint64, int> changed = impact.changedByActivity;
        const AppLocalizations* catalogue = &l10n;
        d.content->addWidget(new RubricUsesList(
            impact.uses,
            [changed, catalogue](const RubricUse& use) -> std::optional<QString> {
                // Only activities with an entry get the extra line. With the entry 7 → 3, activity
                // 7 shows a count of 3 while activity 8 keeps its plain subtitle.
                if (!changed.contains(use.activityId))
                    return std::nullopt;
                return catalogue->rubricsUseChanged(changed.value(use.activityId));
            },
            {}, column));
    }
    d.content->addSpacing(8);
    // A key for the catalogue, not a text for the user: it picks the wording of the help on
    // copies.
    const QString kind = std::holds_alternative<LevelDeletion>(change)       ? QStringLiteral("level")
                         : std::holds_alternative<CriterionDeletion>(change) ? QStringLiteral("criterion")
                                                                             : QStringLiteral("change");
    d.content->addWidget(
        bodyText(l10n.rubricsCopyHelp(kind), column, QStringLiteral("rubric-change-copy-help")));
    d.content->addStretch(1);

    QDialog* dialog = d.dialog;
    // Starts empty and is filled only by the copy and everywhere buttons, each before it accepts
    // the dialog.
    auto choice = std::make_shared<std::optional<RubricChangeChoice>>();
    QPushButton* cancel = pushButton(QStringLiteral("Cancel·la"), {.kind = ButtonKind::text}, dialog,
                                     QStringLiteral("rubric-change-cancel"));
    QPushButton* copy = pushButton(QStringLiteral("Fes-ne una còpia"), {.kind = ButtonKind::outlined}, dialog,
                                   QStringLiteral("rubric-change-copy"));
    QPushButton* everywhere = pushButton(deletion ? QStringLiteral("Esborra'l a tot arreu")
                                                  : QStringLiteral("Canvia-la a tot arreu"),
                                         {.kind = deletion ? ButtonKind::destructive : ButtonKind::filled},
                                         dialog, QStringLiteral("rubric-change-everywhere"));
    // With no default and no auto-default button, QDialog has none to click when Enter is pressed.
    for (QPushButton* b : {cancel, copy, everywhere}) {
        b->setAutoDefault(false);
        d.buttons->addWidget(b);
    }
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    QObject::connect(copy, &QPushButton::clicked, dialog, [dialog, choice] {
        *choice = RubricChangeChoice::copy;
        dialog->accept();
    });
    QObject::connect(everywhere, &QPushButton::clicked, dialog, [dialog, choice] {
        *choice = RubricChangeChoice::everywhere;
        dialog->accept();
    });
    // A stray Enter keeps the rubric as it is.
    dialog->setProperty("brevaloInitialFocus", QVariant::fromValue<QObject*>(cancel));
    // Replaces the 360 set by rubricDialog; three buttons share the row here.
    dialog->setMinimumWidth(440);
    fitScroll(d, context);

    // The raw pointer can't be trusted after the wait, so the guard tells whether the dialog still
    // exists.
    QPointer<QDialog> guard = dialog;
    const int result = co_await openDialog(dialog);
    if (guard)
        guard->deleteLater();
    // Cancel, Escape and closing the window all end here. An accepted dialog has passed through
    // one of the two handlers, so the choice below holds a value.
    if (result != QDialog::Accepted)
        co_return std::nullopt;
    co_return *choice;
}

// For looking only: a tap opens the activity.
QCoro::Task<void> showRubricUsesDialog(QWidget* context, QList<RubricUse> uses) {
    co_await showUsesDialog(context, std::move(uses), false);
}

// For a deletion that can't go ahead: adds the explanation and the help, and a tap opens the
// activity for editing.
QCoro::Task<void> showRubricDeleteBlockedDialog(QWidget* context, QList<RubricUse> uses) {
    co_await showUsesDialog(context, std::move(uses), true);
}

// Builds the copy's name first and settles clashes on that result, so a number is added to the
// copy's name and not to the original one. The pattern goes to fitName as a function, so the
// wording of the copy can be counted in when the name is fitted.
QString rubricCopyName(const AppLocalizations& l10n, const QString& name,
                       const QList<QString>& existingNames) {
    const AppLocalizations* catalogue = &l10n;
    const QString copy =
        fitName(name, [catalogue](const QString& base) { return catalogue->rubricsCopyName(base); });
    return uniqueRubricName(copy, existingNames, [catalogue](const QString& base, int n) {
        return catalogue->rubricsNumberedName(base, n);
    });
}

// Reads the names of the stored rubrics, then leaves the work to the overload above. `l10n` is a
// reference used after the wait, so the catalogue must outlive the task.
QCoro::Task<QString> rubricCopyName(const AppLocalizations& l10n, RubricsQueries queries, QString name) {
    QFuture<QList<RubricSummary>> loading =
        queries.database().read([](Db& db) { return RubricsQueries::loadSummaries(db); });
    const QList<RubricSummary> summaries = co_await loading;
    QList<QString> names;
    for (const RubricSummary& s : summaries)
        names.append(s.rubric.name);
    co_return rubricCopyName(l10n, name, names);
}

// Returns `applied` when the rubric itself was changed and `copied` when a changed copy took its
// place on screen. `none` covers a cancelled or failed step and also a page that went away before
// the copy could be shown.
QCoro::Task<RubricChangeResult> saveRubricChange(QWidget* page, AppScope& scope, RubricChange change,
                                                 RubricDetail detail, QString title) {
    QPointer<QWidget> self(page);
    const AppLocalizations& l10n = AppLocalizations::of(page);
    const RubricsQueries queries(scope.database());
    const qint64 rubricId = detail.rubric.id;

    // rubricsTryWrite reports only whether the action succeeded, so the measured impact comes back
    // through this shared value. A repeated run simply overwrites it.
    auto impact = std::make_shared<RubricChangeImpact>();
    AsyncAction measure = [queries, rubricId, change, impact]() -> QCoro::Task<void> {
        QFuture<RubricChangeImpact> measuring = queries.changeImpact(rubricId, change);
        *impact = co_await measuring;
    };
    const bool measured = co_await rubricsTryWrite(page, measure);
    // Without a measured impact it isn't known whether to ask, so nothing is written.
    if (!measured || !self)
        co_return RubricChangeResult::none;

    // Being in use isn't enough to ask: with uses but 0 changed results and 0 lost assessments, a
    // deletion gets the short confirmation below and any other change is written at once. A single
    // lost assessment is enough for the full dialog, even if no result changes.
    if (impact->changedResults > 0 || impact->lostAssessments > 0) {
        const std::optional<RubricChangeChoice> choice =
            co_await showRubricChangeDialog(page, change, *impact, title);
        // Past this point the choice is either a copy, handled here, or everywhere, which falls
        // through to the write at the end.
        if (!choice || !self)
            co_return RubricChangeResult::none;
        if (*choice == RubricChangeChoice::copy) {
            // Holds the new rubric's id, and stays empty if the write ends without making a copy.
            auto copied = std::make_shared<std::optional<qint64>>();
            auto copyName = std::make_shared<QString>();
            const AppLocalizations* catalogue = &l10n;
            const QString name = detail.rubric.name;
            // The name is worked out inside the action, so each run reads the stored names again
            // before it copies. The change goes into the copy, and the original rubric isn't
            // passed to applyChange on this path.
            AsyncAction copy = [queries, rubricId, change, copied, copyName, catalogue,
                                name]() -> QCoro::Task<void> {
                *copyName = co_await rubricCopyName(*catalogue, queries, name);
                QFuture<std::optional<qint64>> copying = queries.copyWithChange(rubricId, change, *copyName);
                *copied = co_await copying;
            };
            const bool ok = co_await rubricsTryWrite(page, copy);
            // Success of the action isn't enough: the id is needed for the new location, and the
            // page for the message and the router.
            if (!ok || !*copied || !self)
                co_return RubricChangeResult::none;
            // The message is shown while the page is still there to give it a context, before the
            // router replaces that page.
            showSnack(self, l10n.rubricsCopyCreated(*copyName));
            // The copy's page takes the place of the original's, so editing goes on in the rubric
            // that received the change.
            if (Router* router = Router::of(self))
                router->replaceFrom(self, location::rubric(**copied));
            co_return RubricChangeResult::copied;
        }
    } else if (isDeletion(change)) {
        // No marks are affected here, so a plain yes or no is enough and no copy is offered.
        const bool confirmed = co_await confirmDialog(page, QStringLiteral("Esborra"), title, true);
        if (!confirmed || !self)
            co_return RubricChangeResult::none;
    }

    // The only write to the rubric itself. It is reached after "everywhere", after a confirmed
    // deletion, or directly when a change that deletes nothing touches no marks.
    AsyncAction apply = [queries, change]() -> QCoro::Task<void> {
        QFuture<void> applying = queries.applyChange(change);
        co_await applying;
    };
    const bool applied = co_await rubricsTryWrite(page, apply);
    // The page isn't used after this wait, so the result is returned without checking that it
    // still exists.
    co_return applied ? RubricChangeResult::applied : RubricChangeResult::none;
}

} // namespace brevalo
