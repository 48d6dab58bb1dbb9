/*
 * Asks twice before erasing this device's data, then erases in a fixed order. runWipeFlow first
 * gathers the sync account, the app's own local copies and the set-aside databases, so that
 * WipeDialog shows only the parts that apply; choice() hands back the ticks and a typed word
 * confirms. Next go the Drive data if ticked, the database, the set-aside databases, the term
 * selections and, if ticked, the local copies. The page, the dialog and the sync controller can
 * disappear during an await, so they are held in QPointers and tested again afterwards.
 */
#include "features/settings/wipe_flow.h"

#include "data/backup/backup_restore.h"
#include "data/database_files.h"
#include "features/backup/local_backups.h"
#include "features/settings/settings_tiles.h"
#include "features/sync/sync_controllers.h"
#include "features/sync/sync_texts.h"
#include "l10n/app_localizations.h"
#include "l10n/friendly_error.h"
#include "state/app_scope.h"
#include "ui/feedback.h"
#include "ui/open_dialog.h"
#include "ui/widgets/progress_dialog.h"
#include "ui/widgets/screen_parts.h"
#include "ui/widgets/snack_bar.h"
#include "ui/widgets/type_to_confirm_dialog.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace brevalo {

namespace {

// A check box at the start with a title and a wrapping subtitle.
QCheckBox* checkTile(const QString& title, const QString& subtitle, const QString& objectName,
                     QWidget* parent, QVBoxLayout* into) {
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 4, 0, 4);
    layout->setSpacing(12);
    auto* box = new QCheckBox(row);
    box->setObjectName(objectName);
    // The box carries no text of its own, because the title is a separate label, so a screen
    // reader needs the name set here.
    box->setAccessibleName(title);
    layout->addWidget(box, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout();
    texts->setSpacing(2);
    auto* titleLabel = textLabel(title, {.style = &TextStyles::bodyLarge}, row);
    titleLabel->setBuddy(box);
    texts->addWidget(titleLabel);
    texts->addWidget(
        textLabel(subtitle, {.style = &TextStyles::bodySmall, .color = &ColorScheme::onSurfaceVariant}, row));
    layout->addLayout(texts, 1);
    into->addWidget(row);
    return box;
}

} // namespace

// Builds the dialog from a snapshot of the inputs and does no erasing itself. The explanations and
// tick boxes go in the scrolling column, while the title and buttons sit outside it and stay in
// view however long the text gets.
WipeDialog::WipeDialog(const WipeDialogInputs& inputs, QWidget* parent) : QDialog(parent) {
    QVBoxLayout* outer = settingsDialogLayout(this, QStringLiteral("wipe-dialog"));
    outer->addWidget(textLabel(QStringLiteral("Vols esborrar totes les dades?"),
                               {.style = &TextStyles::headlineSmall}, this));
    const DialogColumn content = dialogColumn(this);
    QWidget* body = content.body;
    QVBoxLayout* column = content.column;
    column->addWidget(textLabel(
        QStringLiteral(
            "S'esborraran tots els grups, alumnes, notes, faltes, punts, rúbriques i ajustos d'aquest "
            "aparell, i l'app tornarà a començar des de la benvinguda.\n\nSi no tens cap còpia de "
            "seguretat, no es podran recuperar."),
        {}, body, QStringLiteral("wipe-body")));
    if (inputs.setAside > 0) {
        column->addSpacing(8);
        column->addWidget(
            textLabel(QStringLiteral("També s'esborraran les dades que es van guardar a part quan "
                                     "l'app no les podia obrir i es va restaurar una còpia."),
                      {}, body, QStringLiteral("wipe-set-aside")));
    }
    // An account and the Drive hint exclude each other, and without sync neither appears. With
    // sync available, no account and 3 local copies in a known folder, the section shows the local
    // tick box and the hint on connecting first; with 0 copies only that hint remains.
    const bool hasAccount = inputs.syncAvailable && inputs.account.has_value();
    const bool localOffered = inputs.localFolder.has_value() && inputs.localCopies > 0;
    const bool driveHint = inputs.syncAvailable && !inputs.account;
    if (hasAccount || localOffered || driveHint) {
        column->addSpacing(16);
        column->addWidget(textLabel(QStringLiteral("Fora d'aquest aparell"),
                                    {.style = &TextStyles::titleSmall}, body,
                                    QStringLiteral("wipe-outside")));
        column->addSpacing(4);
        if (hasAccount || localOffered)
            column->addWidget(textLabel(QStringLiteral("Això no s'esborra si no ho marques:"), {}, body,
                                        QStringLiteral("wipe-outside-hint")));
        if (hasAccount)
            m_drive = checkTile(QStringLiteral("Esborra també les dades del Drive"),
                                catalan().settingsWipeAlsoDriveHint(*inputs.account),
                                QStringLiteral("wipe-drive"), body, column);
        if (localOffered)
            m_local = checkTile(QStringLiteral("Esborra també les còpies d'aquest ordinador"),
                                catalan().settingsWipeAlsoLocalHint(inputs.localCopies, *inputs.localFolder),
                                QStringLiteral("wipe-local"), body, column);
        if (driveHint) {
            column->addSpacing(8);
            column->addWidget(textLabel(
                QStringLiteral(
                    "Si havies connectat la sincronia, en aquest aparell o en un altre, el que hi hagi al "
                    "teu Google Drive no s'esborra. Si també ho vols esborrar, abans connecta la sincronia "
                    "(apartat Sincronia): llavors ho podràs marcar aquí."),
                {.color = &ColorScheme::onSurfaceVariant}, body, QStringLiteral("wipe-drive-hint")));
        }
    }
    column->addStretch(1);
    outer->addWidget(content.scroll, 1);
    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    QPushButton* cancel = pushButton(QStringLiteral("Cancel·la"), {.kind = ButtonKind::text}, this,
                                     QStringLiteral("wipe-cancel"));
    QPushButton* go = pushButton(QStringLiteral("Continua"), {.kind = ButtonKind::destructive}, this,
                                 QStringLiteral("wipe-continue"));
    // Push buttons in a QDialog are auto-default unless told otherwise, and Enter could then press
    // one. Turning it off for both keeps a stray Enter from accepting the wipe.
    cancel->setAutoDefault(false);
    go->setAutoDefault(false);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(go, &QPushButton::clicked, this, &QDialog::accept);
    buttons->addWidget(cancel);
    buttons->addWidget(go);
    outer->addLayout(buttons);
    setProperty("brevaloInitialFocus", QVariant::fromValue<QObject*>(cancel));
}

// A tile that was not offered has no box, and its null pointer reads as false. The values fill
// WipeChoice by position, so their order has to follow its fields.
WipeChoice WipeDialog::choice() const {
    // A partly checked box counts as not ticked.
    return {m_drive && m_drive->checkState() == Qt::Checked, m_local && m_local->checkState() == Qt::Checked};
}

QCoro::Task<void> runWipeFlow(QWidget* page, AppScope& scope) {
    QPointer<QWidget> self(page);
    const AppLocalizations& l10n = catalan();
    LocalBackupController& local = localBackupController(scope);

    SyncController& sync = syncController(scope);
    QPointer<SyncController> syncGuard(&sync);
    WipeDialogInputs inputs;
    inputs.syncAvailable = sync.status().phase != SyncPhase::unavailable;
    if (inputs.syncAvailable)
        inputs.account = sync.status().account;
    // A failed lookup does not stop the wipe. Both values are reset together, so the dialog leaves
    // out the local copies option instead of offering a folder with an unknown count.
    try {
        auto asking = local.folder();
        const QString folder = co_await asking;
        auto listing = local.listOwn();
        const auto own = co_await listing;
        inputs.localFolder = folder;
        inputs.localCopies = int(own.size());
    } catch (...) {
        inputs.localFolder.reset();
        inputs.localCopies = 0;
    }
    std::optional<QString> databaseFolder;
    try {
        databaseFolder = scope.local<StartupFolders>().databaseFolder();
    } catch (...) {
        // No database folder known: there are no set-aside copies to count.
    }
    // Without a known folder the count keeps its initial value, and the deletion further down is
    // skipped by the same test.
    if (databaseFolder)
        inputs.setAside = countSetAsideDatabases(*databaseFolder);
    if (!self)
        co_return;

    // The dialog is a child of the window, so it can be destroyed with it while open; the QPointer
    // turns null then and the flow ends.
    QPointer<WipeDialog> dialog = new WipeDialog(inputs, page->window());
    auto opening = openDialog(dialog);
    const int result = co_await opening;
    if (!dialog)
        co_return;
    // The ticks are read before deleteLater, which runs for a cancelled dialog too, so neither
    // outcome leaves it behind on the window.
    const WipeChoice choice = dialog->choice();
    dialog->deleteLater();
    if (result != QDialog::Accepted || !self)
        co_return;

    auto confirming = TypeToConfirmDialog::ask(page, QStringLiteral("Confirma-ho"),
                                               QStringLiteral("Per esborrar-ho tot, escriu ESBORRA:"),
                                               QStringLiteral("ESBORRA"), QStringLiteral("Esborra-ho tot"));
    const std::optional<bool> confirmed = co_await confirming;
    // Both an empty result and false stop here. Nothing has been erased up to this point.
    if (confirmed != true || !self)
        co_return;

    // Fetched while the page is known to exist: later messages go through this pointer, so they
    // can still appear after the page itself has closed.
    QPointer<SnackMessenger> messenger = SnackMessenger::of(page);
    if (choice.drive && syncGuard) {
        // The Drive goes first: when that fails nothing here is touched.
        const std::function<QCoro::Task<void>()> erase = [syncGuard]() -> QCoro::Task<void> {
            // A coroutine lambda keeps its captures in the closure, not in its own frame. `erase`
            // is therefore a named local that outlives the awaited task; passing a temporary could
            // leave `syncGuard` dangling after a suspension.
            if (syncGuard)
                co_await syncGuard->eraseDrive();
        };
        std::exception_ptr driveFailure;
        try {
            auto erasing = runWithProgress(page, QStringLiteral("Esborrant les dades del Drive…"), erase);
            co_await erasing;
        } catch (...) {
            driveFailure = std::current_exception();
        }
        if (driveFailure) {
            if (messenger)
                showSnackOn(messenger, driveEraseFailedMessage(driveFailure) +
                                           QStringLiteral(" No s'ha esborrat res d'aquest aparell."));
            co_return;
        }
    }
    try {
        // The controller does the wipe while it still exists; otherwise the database is wiped
        // directly. A failure returns before the set-aside databases, term selections and local
        // copies are touched, though a ticked Drive erase has already happened by then.
        auto wiping = syncGuard ? syncGuard->wipeAll() : wipeAllData(scope.database());
        co_await wiping;
    } catch (...) {
        if (messenger)
            showSnackOn(messenger, l10n.settingsActionFailed(friendlyError(std::current_exception(), l10n)));
        co_return;
    }
    if (databaseFolder)
        deleteSetAsideDatabases(*databaseFolder);
    // These selections live in the scope, not the database, so the wipe would otherwise leave them
    // pointing at terms that are gone.
    scope.selectedTerms().clear();
    QString message = QStringLiteral("S'han esborrat totes les dades");
    // Local copies go last, so they still exist if the database wipe fails. An error here replaces
    // the success text with one naming the folder, and the flow carries on because the device's
    // data is already erased; a single message is shown either way.
    if (choice.localCopies) {
        try {
            auto deleting = local.deleteOwn();
            co_await deleting;
        } catch (...) {
            message = l10n.settingsWipeLocalFailed(inputs.localFolder.value_or(QString()));
        }
    }
    if (messenger)
        showSnackOn(messenger, message);
}

} // namespace brevalo
