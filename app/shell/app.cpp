#include "shell/app.h"

#include "base/error_log.h"
#include "l10n/app_localizations.h"
#include "l10n/friendly_error.h"
#include "shell/error_hooks.h"
#include "shell/routes.h"
#include "state/shared_values.h"
#include "ui/feedback.h"
#include "ui/router.h"
#include "ui/style.h"
#include "ui/theme.h"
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

// The start-up failure: why the data did not open and a way to try again.
QWidget* failureFrame(const std::exception_ptr& error, bool loading, int retries,
                      std::function<void()> retry) {
    const AppTheme& theme = currentTheme();
    const AppLocalizations& l10n = catalan();
    auto* frame = surfaceFrame(QStringLiteral("startup-failure"));
    auto* outer = new QVBoxLayout(frame);
    // The column is as wide as its text asks, up to 520.
    const ScrollColumn page = scrollColumn({.maxWidth = 520, .spacing = 12, .fill = false});
    outer->addWidget(page.scroll);
    QVBoxLayout* column = page.layout;
    column->setContentsMargins(24, 32, 24, 32);
    column->addStretch();
    auto* icon = new QLabel();
    icon->setPixmap(makeIcon(AppIcon::error, theme.scheme.error, 56).pixmap(56, 56));
    icon->setAlignment(Qt::AlignCenter);
    column->addWidget(icon);
    column->addWidget(textLabel(
        QStringLiteral("No s'han pogut obrir les dades"),
        {.style = &TextStyles::headlineSmall, .color = &ColorScheme::onSurface, .alignment = Qt::AlignCenter},
        nullptr, QStringLiteral("startup-title")));
    column->addWidget(textLabel(
        QStringLiteral("Motiu: ") + friendlyError(error, l10n) + QStringLiteral("."),
        {.style = &TextStyles::bodyLarge, .color = &ColorScheme::onSurface, .alignment = Qt::AlignCenter},
        nullptr, QStringLiteral("startup-reason")));
    column->addWidget(textLabel(
        QStringLiteral(
            "Les dades no s'han esborrat. Sovint es resol tornant-ho a provar d'aquí a un moment (per "
            "exemple, si l'antivirus o un programa de còpies tenia el fitxer obert) o reiniciant "
            "l'aparell."),
        {.color = &ColorScheme::onSurfaceVariant, .alignment = Qt::AlignCenter}, nullptr));
    column->addSpacing(8);
    if (loading) {
        auto* spinner = new Spinner();
        spinner->setObjectName(QStringLiteral("startup-retrying"));
        column->addWidget(spinner, 0, Qt::AlignHCenter);
    } else {
        auto* button = pushButton(QStringLiteral("Torna-ho a provar"), {.kind = ButtonKind::filled}, nullptr,
                                  QStringLiteral("startup-retry"));
        button->setIcon(makeIcon(AppIcon::refresh, theme.scheme.onPrimary, 20));
        QObject::connect(button, &QPushButton::clicked, frame, retry);
        column->addWidget(button, 0, Qt::AlignHCenter);
    }
    if (retries > 0 && !loading)
        column->addWidget(
            textLabel(QStringLiteral("Encara no s'han pogut obrir. Si continua passant, pots restaurar "
                                     "una còpia de seguretat o escriure'ns."),
                      {.color = &ColorScheme::error, .alignment = Qt::AlignCenter}, nullptr,
                      QStringLiteral("startup-still-failing")));
    column->addStretch();
    return frame;
}

} // namespace

NotaraApp::NotaraApp(AppScope& scope, QWidget* parent)
    : QWidget(parent), m_scope(scope), m_layout(new QStackedLayout(this)) {
    setObjectName(QStringLiteral("root-view"));
    setWindowTitle(QStringLiteral("Brevalo"));
    connect(&m_scope.settings(), &LiveBase::changed, this, &NotaraApp::update);
    update();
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

void NotaraApp::update() {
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
    if (currentTheme().brightness != wanted || !m_stateKnown || !m_state.ready)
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
    // Recorded once per failure, not again while its retry runs.
    if (!m_state.loading)
        m_scope.errorLog().record(m_state.error, std::nullopt, QStringLiteral("obrir les dades en arrencar"));
    QWidget* frame = failureFrame(m_state.error, m_state.loading, m_retries, [this] {
        ++m_retries;
        m_scope.invalidateDatabase();
    });
    replaceFrame(frame);
}

void NotaraApp::showApp() {
    auto* frame = surfaceFrame(QStringLiteral("routed-app"));
    auto* layout = new QVBoxLayout(frame);
    layout->setContentsMargins(0, 0, 0, 0);
    Router& router = appRouter(m_scope);
    m_router = &router;
    layout->addWidget(router.view());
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
