/*
 * Turns the notices held in a sync status into widgets and brings them to the teacher inline, in a
 * dialog, and through a snack that offers to open that dialog. SyncNoticesView is a snapshot: it
 * is filled once from a status and does not follow later changes, so whoever shows it builds a new
 * one. The dialog does that on statusChanged, while the announcer listens to noticesArrived and
 * reaches the dialog through the snack's action. Callbacks that can run later hold the controller
 * through a QPointer, as it may be destroyed in the meantime.
 */
#include "features/sync/sync_notices_view.h"

#include "features/sync/sync_controller.h"
#include "features/sync/sync_texts.h"
#include "l10n/app_localizations.h"
#include "ui/error_reporting.h"
#include "ui/feedback.h"
#include "ui/open_dialog.h"
#include "ui/widgets/screen_parts.h"
#include "ui/widgets/settings_widgets.h"
#include "ui/widgets/snack_bar.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace brevalo {

// Clears the caller's pointer through the reference, so a second call with the same variable does
// nothing. Deletion is deferred because a click inside this very view can lead here, with the
// button's handler still on the stack. Until the event loop deletes it the view stays a child of
// its parent, so it is hidden at once to keep it from showing beside its replacement.
void discardView(QVBoxLayout* column, QWidget*& view) {
    if (!view)
        return;
    column->removeWidget(view);
    view->hide();
    view->deleteLater();
    view = nullptr;
}

QLabel* syncDetailLabel(const QString& detail, QWidget* parent) {
    auto* label = textLabel(catalan().syncIssueDetail(syncDetailText(detail)),
                            {.style = &TextStyles::bodySmall, .color = &ColorScheme::onSurfaceVariant},
                            parent, QStringLiteral("sync-detail"));
    label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    return label;
}

SyncNoticesView::SyncNoticesView(const SyncStatus& status, std::function<void()> dismiss, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("sync-notices"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    for (auto it = status.notices.cbegin(); it != status.notices.cend(); ++it) {
        auto* paragraph =
            new IconParagraph(QStringLiteral("info"), syncNoticeText(it.key()), &ColorScheme::primary, this);
        paragraph->setObjectName(QStringLiteral("sync-notice-") + syncNoticeName(it.key()));
        column->addWidget(paragraph);
    }
    if (status.pendingPhotos > 0) {
        auto* photos = new IconParagraph(QStringLiteral("image"),
                                         catalan().syncNoticePhotosPending(status.pendingPhotos),
                                         &ColorScheme::primary, this);
        photos->setObjectName(QStringLiteral("sync-notice-photos"));
        column->addWidget(photos);
    }
    QStringList technical;
    // A kind missing from the map gives an empty list and adds nothing. The order is fixed here:
    // "a" and "b" under dataSkipped with "c" under brokenStateReplaced read "a · b · c".
    for (const SyncNotice kind : {SyncNotice::dataSkipped, SyncNotice::brokenStateReplaced})
        technical << status.notices.value(kind);
    if (!technical.isEmpty())
        column->addWidget(syncDetailLabel(technical.join(QStringLiteral(" · ")), this));
    // The button depends on the notice map, so a view with nothing but pending photos has none. An
    // empty dismiss function leaves it out too, which is how the dialog avoids a second button
    // next to its own.
    if (dismiss && !status.notices.isEmpty()) {
        auto* ok = pushButton(QStringLiteral("D'acord"), {.kind = ButtonKind::text}, this,
                              QStringLiteral("sync-notices-ok"));
        connect(ok, &QPushButton::clicked, this, [dismiss] { dismiss(); });
        column->addWidget(ok, 0, Qt::AlignRight);
    }
}

QCoro::Task<void> showSyncNoticesDialog(QWidget* context, SyncController& controller) {
    QPointer<SyncController> guard(&controller);
    auto* dialog = new QDialog(context ? context->window() : nullptr);
    dialog->setObjectName(QStringLiteral("sync-notices-dialog"));
    dialog->setWindowTitle(QStringLiteral("Avisos de la sincronia"));
    auto* layout = new QVBoxLayout(dialog);
    layout->addWidget(
        textLabel(QStringLiteral("Avisos de la sincronia"), {.style = &TextStyles::titleLarge}, dialog));
    auto* scroll = new QScrollArea(dialog);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    layout->addWidget(scroll, 1);
    // The dialog follows the status while it is open.
    const auto refill = [scroll, guard] {
        // QScrollArea deletes the widget it held when it is given another, so the old snapshot
        // needs no cleanup. With the controller gone, the last view stays up.
        if (guard)
            scroll->setWidget(new SyncNoticesView(guard->status(), {}));
    };
    refill();
    // The dialog is the context object, so the connection ends with it and refill cannot reach a
    // deleted scroll area.
    QObject::connect(&controller, &SyncController::statusChanged, dialog, refill);
    auto* ok = pushButton(QStringLiteral("D'acord"), {.kind = ButtonKind::filled}, dialog,
                          QStringLiteral("sync-notices-dialog-ok"));
    // Dismissal hangs on this click: closing the dialog with Escape does not pass through here.
    QObject::connect(ok, &QPushButton::clicked, dialog, [dialog, guard] {
        if (guard)
            guard->dismissNotices();
        dialog->accept();
    });
    layout->addWidget(ok, 0, Qt::AlignRight);
    dialog->resize(520, 420);
    co_await openDialog(dialog);
    dialog->deleteLater();
}

// Longer than other snacks: it comes unasked, over whatever the teacher is doing.
constexpr int kAnnouncementMs = 6000;

SyncNoticeAnnouncer::SyncNoticeAnnouncer(SyncController& controller, std::function<QWidget*()> currentContext,
                                         QObject* parent)
    : QObject(parent), m_controller(&controller), m_context(std::move(currentContext)) {
    connect(&controller, &SyncController::noticesArrived, this, &SyncNoticeAnnouncer::announce);
}

void SyncNoticeAnnouncer::announce(const QList<SyncNotice>& kinds) {
    // A report of clockAhead alone stays silent, while clockAhead together with dataSkipped gives
    // one snack, however many kinds arrived.
    const bool worthSaying = std::any_of(kinds.cbegin(), kinds.cend(),
                                         [](SyncNotice kind) { return kind != SyncNotice::clockAhead; });
    QWidget* context = m_context ? m_context() : nullptr;
    SnackMessenger* messenger = context ? SnackMessenger::of(context) : appMessenger();
    if (!worthSaying || !messenger)
        return;
    QPointer<SyncNoticeAnnouncer> self(this);
    // The action can be pressed well after this call returned, so it checks the announcer and the
    // controller again and asks for the context anew: the dialog opens over the page current at
    // the click, or not at all if there is none.
    SnackAction show{QStringLiteral("Mostra"), [self] {
                         if (!self || !self->m_controller)
                             return;
                         QWidget* now = self->m_context ? self->m_context() : nullptr;
                         if (now)
                             runDetached(showSyncNoticesDialog(now, *self->m_controller));
                     }};
    messenger->show(QStringLiteral("La sincronia ha trobat una cosa que has de saber."), show,
                    snackPersists(messenger, true), kAnnouncementMs);
}

} // namespace brevalo
