/*
 * Shows the state of the sync connection in the settings and starts the account operations from
 * there. Nothing is patched in place: each statusChanged throws the content away and builds it
 * again from the controller's current status, so enabled states, texts and button choices are
 * fixed at build time and stay right because the next change replaces them. Clicks start
 * coroutines that run detached; their effect comes back through the same signal. Disconnecting and
 * erasing ask for confirmation first, and after such a wait the section and the controller are
 * checked again, since either may be gone.
 */
#include "features/sync/sync_settings_section.h"

#include "features/sync/sync_controller.h"
#include "features/sync/sync_notices_view.h"
#include "features/sync/sync_texts.h"
#include "l10n/app_localizations.h"
#include "ui/error_reporting.h"
#include "ui/feedback.h"
#include "ui/widgets/card.h"
#include "ui/widgets/empty_state.h"
#include "ui/widgets/progress_dialog.h"
#include "ui/widgets/screen_parts.h"
#include "ui/widgets/settings_widgets.h"
#include "ui/widgets/snack_bar.h"
#include "ui/widgets/symbols.h"
#include "ui/widgets/type_to_confirm_dialog.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace brevalo {

namespace {

// The colour role is kept as a pointer to member and resolved inside the callback, so whenever
// followTheme runs it the symbol is drawn in the colour of the theme current at that moment.
// Passing a plain QColor would freeze the colour of the first theme.
QLabel* roleSymbolLabel(const QString& name, QColor ColorScheme::*role, QWidget* parent) {
    auto* label = new QLabel(parent);
    followTheme(label, [name, role](QWidget* w) {
        static_cast<QLabel*>(w)->setPixmap(symbolIcon(name, currentTheme().scheme.*role, 24).pixmap(24, 24));
    });
    return label;
}

// Long subtitles wrap instead of being cut at the tile's edge.
void wrapSubtitle(ListTile* tile) {
    // The subtitle's label is recognised by its text, so this has to run after the tile got its
    // subtitle, and another label with the same text would wrap as well.
    for (QLabel* label : tile->findChildren<QLabel*>())
        if (label->text() == tile->subtitle())
            label->setWordWrap(true);
}

} // namespace

SyncSettingsSection::SyncSettingsSection(SyncController& controller, std::function<QDateTime()> now,
                                         QWidget* parent)
    : QWidget(parent), m_controller(&controller), m_now(std::move(now)), m_body(new QVBoxLayout(this)) {
    setObjectName(QStringLiteral("sync-section"));
    m_body->setContentsMargins(0, 0, 0, 0);
    m_body->setSpacing(8);
    m_body->addWidget(new SettingsSectionTitle(QStringLiteral("Sincronia"), this));
    // The signal reports changes, not the present state, hence the direct call to rebuild() that
    // follows. The title added above stays outside m_content, so rebuilding leaves it in place.
    connect(&controller, &SyncController::statusChanged, this, &SyncSettingsSection::rebuild);
    rebuild();
}

void SyncSettingsSection::rebuild() {
    // A status change disables the pressed control while it runs; the focus comes back to it after.
    m_focus.before(m_content);
    // The focus has to be noted before this line, because discardView sets m_content to null.
    // buildContent() then assigns the new group; if the controller is gone it returns early and
    // m_content stays null.
    discardView(m_body, m_content);
    buildContent();
    m_focus.after(m_content);
}

void SyncSettingsSection::buildContent() {
    if (!m_controller)
        return;
    // A copy, so the whole build works on one consistent status.
    const SyncStatus status = m_controller->status();
    auto* group = new SettingsGroup({}, QMargins(16, 0, 16, 0), this);
    m_content = group;
    m_body->addWidget(group);
    const QString title = QStringLiteral("Mòbil i ordinador");
    // Holds the issue line, the notices and the buttons under the tile. It is created as a child
    // of the group but not yet placed in it: each phase below must either add it with addChild()
    // or delete it, or it would linger as a stray child without a position.
    auto* holder = new QWidget(group);
    auto* inner = new QVBoxLayout(holder);
    inner->setContentsMargins(16, 0, 16, 12);
    inner->setSpacing(8);

    // Captures by reference, which is fine as long as it is called during this build and not
    // stored in a connection. It adds nothing when the status has no issue text.
    const auto issueLine = [&](bool asError) {
        const std::optional<QString> text = syncStatusIssueText(status);
        if (!text)
            return;
        inner->addWidget(textLabel(*text,
                                   {.color = asError ? &ColorScheme::error : &ColorScheme::onSurfaceVariant},
                                   group, QStringLiteral("sync-issue")));
        // The dereference on the next line relies on syncShowsDetail() being true only for a
        // status whose detail is set.
        if (syncShowsDetail(status))
            inner->addWidget(syncDetailLabel(*status.detail, group));
    };

    // There are three ways out. Phases without controls delete the holder and return; disconnected
    // and connecting break and have it added after the switch; idle and syncing add it themselves,
    // because the line and the erase tile must come below it.
    switch (status.phase) {
    case SyncPhase::unavailable: {
        auto* tile = new ListTile(title, QStringLiteral("No disponible en aquesta versió de l'app."), group);
        tile->setObjectName(QStringLiteral("sync-tile"));
        tile->setLeading(
            roleSymbolLabel(QStringLiteral("sync_disabled"), &ColorScheme::onSurfaceVariant, tile));
        group->addChild(tile);
        delete holder;
        return;
    }
    case SyncPhase::starting: {
        auto* tile = new ListTile(title, {}, group);
        tile->setObjectName(QStringLiteral("sync-tile"));
        tile->setLeading(roleSymbolLabel(QStringLiteral("sync"), &ColorScheme::onSurfaceVariant, tile));
        auto* spinner = new Spinner(tile);
        spinner->setFixedSize(20, 20);
        tile->setTrailing(spinner);
        group->addChild(tile);
        delete holder;
        return;
    }
    case SyncPhase::disconnected:
    case SyncPhase::connecting: {
        // Both phases share one layout, so starting to connect changes the text and the buttons
        // but not the shape of the section.
        const bool connecting = status.phase == SyncPhase::connecting;
        auto* tile = new ListTile(
            title,
            connecting
                ? QStringLiteral("Connectant… Acaba-ho a la finestra de Google.")
                : QStringLiteral("Connecta el teu compte de Google i tindràs les mateixes dades al mòbil i a "
                                 "l'ordinador. Es desen en una carpeta privada de l'app dins el teu Google "
                                 "Drive, que no veu ningú més."),
            group);
        tile->setObjectName(QStringLiteral("sync-tile"));
        tile->setLeading(roleSymbolLabel(QStringLiteral("cloud_off"), &ColorScheme::onSurfaceVariant, tile));
        wrapSubtitle(tile);
        group->addChild(tile);
        // Other issues are left unsaid while no account is connected; these two explain why the
        // teacher is looking at the connect button.
        if (status.issue == SyncIssue::connectFailed || status.issue == SyncIssue::driveErased)
            issueLine(true);
        auto* buttons = new QHBoxLayout();
        buttons->addStretch(1);
        // canCancelConnect() is read once per build, so the button appears or goes away with the
        // next status change, not by itself.
        if (connecting && m_controller->canCancelConnect()) {
            auto* cancel = pushButton(QStringLiteral("Cancel·la"), {.kind = ButtonKind::text}, group,
                                      QStringLiteral("sync-cancel"));
            connect(cancel, &QPushButton::clicked, this, [this] {
                if (m_controller)
                    m_controller->cancelConnect();
            });
            buttons->addWidget(cancel);
        }
        auto* connectButton = pushButton(QStringLiteral("Connecta amb Google"),
                                         {.kind = ButtonKind::filled, .symbol = QStringLiteral("cloud")},
                                         group, QStringLiteral("sync-connect"));
        // Kept visible but disabled while connecting, so a second click cannot start another
        // sign-in on top of the first.
        connectButton->setEnabled(!connecting);
        connect(connectButton, &QPushButton::clicked, this, [this] {
            if (m_controller)
                runDetached(m_controller->connectAccount());
        });
        buttons->addWidget(connectButton);
        inner->addLayout(buttons);
        break;
    }
    case SyncPhase::idle:
    case SyncPhase::syncing: {
        const bool syncing = status.phase == SyncPhase::syncing;
        // Decides both the symbol and what the main button does. With needsReconnect or
        // connectFailed it is cloud_off and "Torna a connectar"; with offline it stays cloud_done
        // in the muted colour, and the button still offers a sync.
        const bool reconnect =
            status.issue == SyncIssue::needsReconnect || status.issue == SyncIssue::connectFailed;
        const QDateTime now = m_now ? m_now() : QDateTime::currentDateTime();
        auto* tile = new ListTile(
            catalan().syncConnectedAs(status.account.value_or(QString())),
            syncing ? QStringLiteral("Sincronitzant…") : syncLastText(status.lastSyncAt, now), group);
        tile->setObjectName(QStringLiteral("sync-tile"));
        tile->setLeading(
            roleSymbolLabel(reconnect ? QStringLiteral("cloud_off") : QStringLiteral("cloud_done"),
                            status.issue ? &ColorScheme::onSurfaceVariant : &ColorScheme::primary, tile));
        if (syncing) {
            auto* spinner = new Spinner(tile);
            spinner->setFixedSize(20, 20);
            tile->setTrailing(spinner);
        }
        group->addChild(tile);
        // Being offline is shown in the muted colour; other issues use the error colour.
        if (status.issue)
            issueLine(status.issue != SyncIssue::offline);
        if (!m_controller->keepsLogin())
            inner->addWidget(
                textLabel(QStringLiteral("Aquest ordinador no té on guardar l'inici de sessió amb "
                                         "protecció: quan tanquis l'app, caldrà tornar a connectar."),
                          {.style = &TextStyles::bodySmall, .color = &ColorScheme::onSurfaceVariant}, group,
                          QStringLiteral("sync-session-only")));
        if (syncHasNotices(status)) {
            // The callback captures its own guarded pointer instead of the section, so it depends
            // on nothing but the controller still being there.
            QPointer<SyncController> controller = m_controller;
            inner->addWidget(new SyncNoticesView(
                status,
                [controller] {
                    if (controller)
                        controller->dismissNotices();
                },
                group));
        }
        auto* buttons = new QHBoxLayout();
        buttons->addStretch(1);
        auto* disconnectButton = pushButton(QStringLiteral("Desconnecta"), {.kind = ButtonKind::text}, group,
                                            QStringLiteral("sync-disconnect"));
        disconnectButton->setEnabled(!syncing);
        connect(disconnectButton, &QPushButton::clicked, this, [this] { runDetached(askDisconnect()); });
        buttons->addWidget(disconnectButton);
        QPushButton* action =
            reconnect ? pushButton(QStringLiteral("Torna a connectar"), {.kind = ButtonKind::filled}, group,
                                   QStringLiteral("sync-reconnect"))
                      : pushButton(QStringLiteral("Sincronitza ara"),
                                   {.kind = ButtonKind::tonal, .symbol = QStringLiteral("sync")}, group,
                                   QStringLiteral("sync-now"));
        action->setEnabled(!syncing);
        // The meaning of the click is captured by value together with the label, so the button
        // does what it says even if the status has moved on before the rebuild.
        connect(action, &QPushButton::clicked, this, [this, reconnect] {
            if (!m_controller)
                return;
            runDetached(reconnect ? m_controller->connectAccount() : m_controller->syncNow());
        });
        buttons->addWidget(action);
        inner->addLayout(buttons);
        inner->addSpacing(4);
        // Added here and not after the switch, so that the separator and the erase tile follow the
        // buttons.
        group->addChild(holder);
        auto* line = new QFrame(group);
        line->setFixedHeight(1);
        line->setAutoFillBackground(true);
        // The frame has no drawing of its own: with autoFillBackground it is filled from the
        // Window colour of its palette, so that is the entry to change with the theme.
        followTheme(line, [](QWidget* w) {
            QPalette palette = w->palette();
            palette.setColor(QPalette::Window, currentTheme().scheme.outlineVariant);
            w->setPalette(palette);
        });
        group->addChild(line);
        auto* erase = new ListTile(
            QStringLiteral("Esborra les dades del Drive"),
            QStringLiteral("Les dades de la sincronia, les fotos i les còpies automàtiques"), group);
        erase->setObjectName(QStringLiteral("sync-erase"));
        erase->setLeading(roleSymbolLabel(QStringLiteral("delete_forever"),
                                          syncing ? &ColorScheme::onSurfaceVariant : &ColorScheme::error,
                                          erase));
        // While a run is going the tile is both unclickable and disabled, and its symbol drops
        // from the error colour to the muted one.
        erase->setClickable(!syncing);
        erase->setEnabled(!syncing);
        connect(erase, &ListTile::clicked, this, [this] { runDetached(askErase()); });
        group->addChild(erase);
        return;
    }
    }
    group->addChild(holder);
}

QCoro::Task<void> SyncSettingsSection::askDisconnect() {
    QPointer<SyncSettingsSection> self(this);
    const bool confirmed = co_await confirmDialog(
        this, QStringLiteral("Desconnecta"), QStringLiteral("Vols desconnectar aquest aparell?"), false,
        QStringLiteral(
            "Les dades d'aquest aparell es queden aquí, i les del Drive també. Deixaran de passar d'un "
            "aparell a l'altre fins que el tornis a connectar."));
    // The order of the tests matters: m_controller is a member, so it may be read only once self
    // has shown that the section still exists.
    if (!confirmed || !self || !m_controller)
        co_return;
    QPointer<SyncController> controller = m_controller;
    // A coroutine lambda reads its captures from the lambda object, not from its own frame.
    // Keeping it in a named local holds the captured pointer alive until the await below has
    // finished. It captures the controller and not the section, which may be closed during the
    // operation.
    const AsyncAction action = [controller]() -> QCoro::Task<void> {
        if (controller)
            co_await controller->disconnectAccount();
    };
    co_await tryOn(SnackMessenger::of(this), catalan(), action);
}

QCoro::Task<void> SyncSettingsSection::askErase() {
    QPointer<SyncSettingsSection> self(this);
    const bool confirmed = co_await confirmDialog(
        this, QStringLiteral("Continua"), QStringLiteral("Vols esborrar les dades del Drive?"), true,
        QStringLiteral(
            "S'esborraran del teu Google Drive les dades de la sincronia, les fotos dels alumnes i les "
            "còpies automàtiques. No es podran recuperar.\n\nAquest aparell i els altres que hi tinguis "
            "connectats deixaran de sincronitzar-se i quedaran desconnectats, també els que ara estiguin "
            "apagats, quan s'engeguin. Les dades de cada aparell no s'esborren: es queden on són.\n\nSi "
            "algun aparell té una versió anterior de Brevalo, actualitza'l o desconnecta'l abans: si no, "
            "quan un altre aparell s'hi torni a connectar, aquell hi podria tornar a pujar les seves "
            "dades."));
    if (!confirmed || !self)
        co_return;
    // A second barrier after the first dialog: the word ESBORRA has to be typed. The answer is
    // optional, and comparing it with true makes no answer and false stop here alike.
    const std::optional<bool> typed = co_await TypeToConfirmDialog::ask(
        this, QStringLiteral("Confirma-ho"),
        QStringLiteral("Per esborrar les dades del Drive, escriu ESBORRA:"), QStringLiteral("ESBORRA"),
        QStringLiteral("Esborra les dades del Drive"));
    if (typed != true || !self || !m_controller)
        co_return;
    // The snacks go where the erase started, also when the section is gone by then.
    QPointer<SnackMessenger> messenger = SnackMessenger::of(this);
    QPointer<SyncController> controller = m_controller;
    // Named and not passed as a temporary for the same reason as in askDisconnect(): the captures
    // must outlive the awaited coroutine.
    const std::function<QCoro::Task<void>()> erase = [controller]() -> QCoro::Task<void> {
        if (controller)
            co_await controller->eraseDrive();
    };
    try {
        // The last use of the section. After this await it may be gone, so the code below works
        // with the guarded messenger alone.
        co_await runWithProgress(this, QStringLiteral("Esborrant les dades del Drive…"), erase);
    } catch (...) {
        // Failures are caught here, and not left to tryOn as when disconnecting, so that the
        // message can be the one made for a failed erase. The co_return keeps the success snack
        // from following it.
        if (messenger)
            showSnackOn(messenger, driveEraseFailedMessage(std::current_exception()));
        co_return;
    }
    if (messenger)
        showSnackOn(messenger,
                    QStringLiteral("S'han esborrat les dades del Drive. Aquest aparell s'ha desconnectat."));
}

} // namespace brevalo
