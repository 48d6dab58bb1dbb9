/*
 * Failures arrive here from framework callbacks or from detached coroutines, are recorded in the
 * installed error log, and may then be shown to the user as a snack. Both routes share one Hooks
 * object for the log and the "notice on its way" flag, and one weak pointer to the app's
 * messenger. Without hooks nothing is recorded and no failure notice shows, so the handlers must
 * be installed first. A separate widget stands in for a part of the page that could not be shown,
 * and fits its look to the space it gets.
 */
#include "ui/error_reporting.h"

#include "base/error_log.h"
#include "l10n/app_localizations.h"
#include "l10n/friendly_error.h"
#include "ui/theme.h"
#include "ui/widgets/card.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/screen_parts.h"
#include "ui/widgets/snack_bar.h"

#include <QEvent>
#include <QLabel>
#include <QResizeEvent>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <iostream>

namespace brevalo {

namespace {

// Becomes null by itself when the messenger is destroyed, so users test it each time instead of
// keeping a copy.
QPointer<SnackMessenger> s_appMessenger;

struct Hooks {
    // Borrowed, not owned: the log must outlive these hooks.
    ErrorLog* log = nullptr;
    bool noticeShowing = false;
};
Hooks* s_hooks = nullptr;

// One uncaught notice at a time: failures in between are only recorded.
void showUncaughtNotice(std::exception_ptr failure) {
    if (!s_hooks || s_hooks->noticeShowing)
        return;
    // Set before the timer is queued, not when the snack appears: a second failure in the same
    // turn of the event loop already finds it true and queues nothing.
    s_hooks->noticeShowing = true;
    QTimer::singleShot(0, [failure] {
        // The hooks may have been removed between the queuing and this turn.
        if (!s_hooks)
            return;
        SnackMessenger* messenger = s_appMessenger.data();
        if (!messenger) {
            // No snack will come to clear the flag, so it is cleared here; left true, it would
            // silence every later notice.
            s_hooks->noticeShowing = false;
            return;
        }
        const AppLocalizations& l10n = catalan();
        const QString text = l10n.errorUncaught(friendlyError(failure, l10n));
        // Cleared when the snack closes, and also when it is dropped before it could show.
        messenger->enqueue(text, 6000, [] {
            if (s_hooks)
                s_hooks->noticeShowing = false;
        });
    });
}

class FriendlyError : public QWidget {
public:
    explicit FriendlyError(QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("friendly-error"));
        setLayoutDirection(Qt::LeftToRight);
        setAutoFillBackground(true);
        setThemeBackground(this, &ColorScheme::surface);
        const QString title = QStringLiteral("No s'ha pogut mostrar aquesta part");

        m_small = new QLabel(this);
        m_small->setObjectName(QStringLiteral("friendly-error-icon-small"));
        setThemeIcon(m_small, AppIcon::error, &ColorScheme::error, 18);
        m_small->setAccessibleName(title);
        m_small->setAlignment(Qt::AlignCenter);

        // The column is as wide as its text asks, up to 420 besides its margins.
        const ScrollColumn page =
            scrollColumn({.maxWidth = 420 + 48, .margins = {}, .spacing = 12, .fill = false}, this,
                         QStringLiteral("friendly-error-body"));
        m_large = page.scroll;
        QVBoxLayout* column = page.layout;
        // The side margins are the 48 in maxWidth above: 468 - 24 - 24 leaves 420 for the text.
        // Change them together.
        column->setContentsMargins(24, 24, 24, 24);
        column->addStretch();
        auto* icon = new QLabel();
        setThemeIcon(icon, AppIcon::error, &ColorScheme::error, 48);
        icon->setAlignment(Qt::AlignCenter);
        column->addWidget(icon);
        column->addSpacing(16);
        column->addWidget(textLabel(title, {.style = &TextStyles::titleMedium, .alignment = Qt::AlignCenter},
                                    nullptr, QStringLiteral("friendly-error-title")));
        column->addSpacing(8);
        column->addWidget(textLabel(
            QStringLiteral(
                "Torna enrere i prova-ho de nou. Si continua passant, tanca l'app i torna-la a obrir; a "
                "Ajustos pots copiar el detall per al suport i enviar-nos-el."),
            {.color = &ColorScheme::onSurfaceVariant, .alignment = Qt::AlignCenter}, nullptr));
        column->addStretch();
        // Picks a form before any resize event arrives; both children must exist by now.
        arrange(size());
    }

protected:
    void resizeEvent(QResizeEvent* event) override {
        arrange(event->size());
        QWidget::resizeEvent(event);
    }

private:
    void arrange(const QSize& size) {
        // Either side being short is enough: 300 x 150 shows the icon alone, 220 x 160 the full
        // text.
        const bool small = size.height() < 160 || size.width() < 220;
        m_small->setVisible(small);
        m_large->setVisible(!small);
        m_small->setGeometry(rect());
        m_large->setGeometry(rect());
    }
    QLabel* m_small;
    QScrollArea* m_large;
};

} // namespace

SnackMessenger* appMessenger() {
    return s_appMessenger.data();
}
void setAppMessenger(SnackMessenger* messenger) {
    s_appMessenger = messenger;
}

// Installs nest: the returned function deletes the current hooks and puts back those found here.
// Call it once, and in reverse order of installing, while no later install is still active.
std::function<void()> installErrorHandlers(ErrorLog& log) {
    Hooks* previous = s_hooks;
    s_hooks = new Hooks{&log, false};
    return [previous] {
        delete s_hooks;
        s_hooks = previous;
    };
}

bool uncaughtNoticePending() {
    return s_hooks && s_hooks->noticeShowing;
}

void reportFrameworkFailure(std::exception_ptr failure, const QString& library, const QString& context,
                            bool gesture) {
    QString where = library;
    // Only the first line of the context is kept: "Qt" with "painting\ndetails" gives "Qt ·
    // painting"; an empty one leaves the library name alone.
    const QString firstLine = context.section(u'\n', 0, 0).trimmed();
    if (!firstLine.isEmpty())
        where += QStringLiteral(" · ") + firstLine;
    if (s_hooks && s_hooks->log)
        s_hooks->log->record(failure, std::nullopt, where);
    std::cerr << "Failure in " << where.toStdString() << ": " << describeErrorForLog(failure).toStdString()
              << std::endl;
    if (gesture)
        showUncaughtNotice(failure);
}

void reportUncaughtFailure(std::exception_ptr failure, const std::optional<QString>& stackTrace) {
    if (s_hooks && s_hooks->log)
        s_hooks->log->record(failure, stackTrace, QStringLiteral("acció o feina en segon pla"));
    showUncaughtNotice(failure);
}

namespace {
// Takes the task by value, so the coroutine's own frame holds it across suspensions.
QCoro::Task<void> guard(QCoro::Task<void> task) {
    try {
        co_await std::move(task);
    } catch (...) {
        reportUncaughtFailure(std::current_exception());
    }
}
} // namespace

void runDetached(QCoro::Task<void> task) {
    // Runs to its first suspension now; the rest continues from the event loop.
    auto wrapper = guard(std::move(task));
    // Nothing is left to do at the end: guard has already reported a failure.
    QCoro::connect(std::move(wrapper), qApp, [] {});
}

QWidget* friendlyErrorWidget(QWidget* parent) {
    return new FriendlyError(parent);
}

void showAppNotice(int frames) {
    if (SnackMessenger* messenger = appMessenger()) {
        messenger->removeAll();
        messenger->show(QStringLiteral("S'han restaurat les dades"), std::nullopt, false);
        return;
    }
    // Retries until a messenger exists: with frames 3, one try now and up to three more, about 16
    // ms apart, then it gives up silently.
    if (frames > 0)
        QTimer::singleShot(16, [frames] { showAppNotice(frames - 1); });
}

} // namespace brevalo
