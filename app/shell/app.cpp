#include "shell/app.h"

#include "platform/system_theme.h"

#include "base/error_log.h"
#include "data/app_database.h"
#include "features/backup/local_backups.h"
#include "features/backup/startup_recovery_screen.h"
#include "features/sync/sync_controllers.h"
#include "features/sync/sync_notices_view.h"
#include "features/terms/course_terms_keeper.h"
#include "l10n/app_localizations.h"
#include "l10n/friendly_error.h"
#include "shell/error_hooks.h"
#include "shell/routes.h"
#include "state/shared_values.h"
#include "ui/dialog_host.h"
#include "ui/feedback.h"
#include "ui/press_guard.h"
#include "ui/router.h"
#include "ui/style.h"
#include "ui/theme.h"
#include "ui/theme_transition.h"
#include "ui/wheel_guard.h"
#include "ui/widgets/empty_state.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/screen_parts.h"
#include "ui/widgets/snack_bar.h"

#include <QLabel>
#include <QPushButton>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace brevalo {

namespace {

// A frame that paints the page colour of the current theme.
QWidget* surfaceFrame(const QString& name) {
    auto* frame = new QWidget();
    frame->setObjectName(name);
    frame->setAutoFillBackground(true);
    return frame;
}

} // namespace

QString reasonLine(const QString& reason) {
    return catalan().startupReason(reason);
}

namespace {} // namespace

NotaraApp::NotaraApp(AppScope& scope, QWidget* parent)
    : QWidget(parent), m_scope(scope), m_layout(new QStackedLayout(this)) {
    setObjectName(QStringLiteral("root-view"));
    setWindowTitle(QStringLiteral("Brevalo"));
    // Dialogs and sheets show inside the app, over the dimmed page.
    hostDialogsIn(this);
    // A double click never reaches what its first press brought under the pointer.
    installPressGuard();
    // The wheel scrolls the page, never the value of a control it crosses.
    installWheelGuard();
    connect(&m_scope.settings(), &LiveBase::changed, this, &NotaraApp::followSettings);
    // The system's light or dark setting changing while the program runs: a program that follows
    // it switches with the same cross-fade as a change of the preference.
    watchSystemTheme();
    connect(&ThemeSignals::instance(), &ThemeSignals::systemChanged, this, &NotaraApp::followSystemTheme);
    connect(&SystemTheme::instance(), &SystemTheme::changed, this, &NotaraApp::followSystemTheme);
    followSettings();
}

void NotaraApp::followSystemTheme() {
    if (m_stateKnown && m_state.ready) {
        if (m_scope.settings().value()->themePreference == ThemePreference::system)
            applyThemePreference();
        return;
    }
    // The splash and the start-up failure follow the system too.
    const Brightness wanted = systemBrightness();
    if (currentTheme().brightness != wanted)
        applyThemeAnimated(this, wanted);
}

NotaraApp::~NotaraApp() {
    setAppMessenger(nullptr);
    // The router keeps its view; it must not go with this frame.
    if (m_router)
        if (QWidget* view = m_router->view(); view && view->parentWidget())
            view->setParent(nullptr);
}

QString NotaraApp::shownFrame() const {
    return m_frame ? m_frame->objectName() : QString();
}

void NotaraApp::followSettings() {
    const Live<AppSettings>& settings = m_scope.settings();
    StartupState next;
    next.ready = settings.hasValue();
    if (!next.ready) {
        next.error = settings.error();
        next.loading = settings.isLoading() && next.error;
    }
    if (next.ready)
        applyThemePreference();
    if (m_stateKnown && next == m_state)
        return;
    const bool wasReady = m_stateKnown && m_state.ready;
    m_state = next;
    m_stateKnown = true;
    if (next.ready) {
        if (!wasReady)
            showApp();
    } else if (next.error) {
        showFailure();
    } else {
        showSplash();
    }
}

void NotaraApp::applyThemePreference() {
    std::optional<Brightness> chosen;
    switch (m_scope.settings().value()->themePreference) {
    case ThemePreference::light:
        chosen = Brightness::light;
        break;
    case ThemePreference::dark:
        chosen = Brightness::dark;
        break;
    case ThemePreference::system:
        break;
    }
    const Brightness wanted = effectiveBrightness(chosen);
    // A change made while the app is on screen is seen as one; the first theme simply applies.
    const bool running = m_stateKnown && m_state.ready;
    if (running && currentTheme().brightness != wanted)
        applyThemeAnimated(this, wanted);
    else if (!running)
        applyTheme(wanted);
}

// Each state is a frame of its own: switching replaces the whole frame.
void NotaraApp::replaceFrame(QWidget* frame) {
    if (m_frame) {
        m_layout->removeWidget(m_frame);
        m_frame->deleteLater();
    }
    m_frame = frame;
    m_layout->addWidget(frame);
    m_layout->setCurrentWidget(frame);
}

void NotaraApp::showSplash() {
    applyTheme(effectiveBrightness(std::nullopt));
    auto* frame = surfaceFrame(QStringLiteral("splash"));
    auto* layout = new QVBoxLayout(frame);
    layout->addStretch();
    layout->addWidget(new Spinner(), 0, Qt::AlignCenter);
    layout->addStretch();
    replaceFrame(frame);
}

void NotaraApp::showFailure() {
    applyTheme(effectiveBrightness(std::nullopt));
    setAppMessenger(nullptr);
    // The recovery screen stays across retries: it records the failure once and keeps its state.
    if (auto* recovery = qobject_cast<StartupRecoveryScreen*>(m_frame)) {
        recovery->setFailure(m_state.error, m_state.loading, m_retries);
        return;
    }
    auto* recovery = new StartupRecoveryScreen(m_scope, m_state.error, std::nullopt, m_state.loading, [this] {
        ++m_retries;
        m_scope.invalidateDatabase();
    });
    recovery->setFailure(m_state.error, m_state.loading, m_retries);
    replaceFrame(recovery);
}

void NotaraApp::showApp() {
    auto* frame = surfaceFrame(QStringLiteral("routed-app"));
    auto* layout = new QVBoxLayout(frame);
    layout->setContentsMargins(0, 0, 0, 0);
    // The weekly local backups run for as long as the app does.
    localBackupController(m_scope);
    Router& router = appRouter(m_scope);
    m_router = &router;
    layout->addWidget(router.view());
    // So does the keeper of the terms of each school year. Its review on opening reads the whole
    // year, and the first frame does not need it: it starts once the reads the first page asked
    // for have been answered (the reader answers in order).
    AppScope* scope = &m_scope;
    m_scope.database().read([](Db&) {}).then(this, [scope](QFuture<void>) { courseTermsKeeper(*scope); });
    // And the sync, whose notices are announced over whatever page is open.
    const auto announce = [this, frame] {
        delete m_announcer;
        QPointer<Router> shown = m_router;
        m_announcer = new SyncNoticeAnnouncer(
            syncController(m_scope), [shown]() -> QWidget* { return shown ? shown->view() : nullptr; },
            frame);
    };
    announce();
    connect(&m_scope, &AppScope::databaseReplaced, frame, announce);
    m_messenger = new SnackMessenger(frame);
    setAppMessenger(m_messenger);
    setRoutePusher([](QWidget* context, QString location) -> QCoro::Task<QVariant> {
        Router* r = Router::of(context);
        if (!r)
            co_return QVariant();
        co_return co_await r->push(location);
    });
    replaceFrame(frame);
}

} // namespace brevalo
