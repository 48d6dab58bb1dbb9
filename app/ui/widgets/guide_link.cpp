/*
 * Builds the addresses of the web guides and offers two buttons that open them. Both buttons go
 * through openWebGuide, which asks the native services to open the address and, if that fails,
 * shows it in written form. The host comes from the build unless a process-wide override replaces
 * it, and a blank host turns the guides off. The buttons check this once, when they are made, so
 * an override must be set before them.
 */
#include "ui/widgets/guide_link.h"

#include "base/build_values.h"
#include "l10n/app_localizations.h"
#include "platform/native_services.h"
#include "ui/feedback.h"
#include "ui/style.h"
#include "ui/theme.h"
#include "ui/widgets/card.h"
#include "ui/widgets/icons.h"

#include <QPointer>
#include <QUrlQuery>

namespace brevalo {

namespace {

const QString kGuideLabel = QStringLiteral("Com funciona, pas a pas");
std::optional<QString> g_hostOverride;

} // namespace

QString guideSlug(WebGuide guide) {
    switch (guide) {
    case WebGuide::competencies:
        return QStringLiteral("competencies");
    case WebGuide::esfera:
        return QStringLiteral("esfera");
    case WebGuide::pi:
        return QStringLiteral("pi");
    }
    return {};
}

// Read again at each call. An override holding blank text still counts and turns the guides off;
// std::nullopt brings back the host of the build.
QString guideHost() {
    return g_hostOverride ? *g_hostOverride : QString::fromUtf8(build::guideHost);
}

void setGuideHostOverride(std::optional<QString> host) {
    g_hostOverride = std::move(host);
}

bool guidesBuiltIn() {
    return !guideHost().trimmed().isEmpty();
}

QUrl guideUri(WebGuide guide, const QString& host) {
    if (host.trimmed().isEmpty())
        return QUrl();
    // Scheme, host, path and query are set separately, so QUrl puts in the separators and the host
    // must come without a scheme.
    QUrl url;
    url.setScheme(QStringLiteral("https"));
    url.setHost(host.trimmed());
    url.setPath(QStringLiteral("/guies/") + guideSlug(guide) + QStringLiteral(".html"));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("des"), QStringLiteral("app"));
    url.setQuery(query);
    return url;
}

QUrl guideUri(WebGuide guide) {
    return guideUri(guide, guideHost());
}

QString guideWrittenAddress(WebGuide guide, const QString& host) {
    return host.trimmed() + QStringLiteral("/guies/") + guideSlug(guide) + QStringLiteral(".html");
}

// Everything needed after the wait is taken from `context` before it, as the page may close
// meanwhile: the message is already a finished string, and the messenger is held by a QPointer
// that turns null when it is destroyed.
QCoro::Task<void> openWebGuide(QWidget* context, WebGuide guide) {
    if (!guidesBuiltIn())
        co_return;
    QPointer<SnackMessenger> messenger = SnackMessenger::of(context);
    const AppLocalizations& l10n = AppLocalizations::of(context);
    const QString fallback = l10n.guideOpenFailed(guideWrittenAddress(guide, guideHost()));
    bool opened = false;
    // An exception, an invalid address and missing services all end the same way as a refusal:
    // `opened` stays false and the written address is shown.
    try {
        const QUrl url = guideUri(guide);
        NativeServices* services = NativeServices::instance();
        if (url.isValid() && services != nullptr)
            opened = co_await services->openUrl(url);
    } catch (...) {
        opened = false;
    }
    if (!opened && messenger)
        showSnackOn(messenger, fallback);
}

GuideLinkButton::GuideLinkButton(WebGuide guide, QWidget* parent)
    : QPushButton(kGuideLabel, parent), m_guide(guide) {
    setObjectName(QStringLiteral("guide-link-") + guideSlug(guide));
    setButtonKind(this, ButtonKind::text);
    followTheme(this, [](QWidget* w) {
        static_cast<QPushButton*>(w)->setIcon(makeIcon(AppIcon::help, currentTheme().scheme.primary, 20));
    });
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // The returned task is dropped: a QCoro task starts at once and runs on without its handle.
    // The button serves as the context from which the messenger is found.
    connect(this, &QPushButton::clicked, this, [this] { openWebGuide(this, m_guide); });
    if (!guidesBuiltIn())
        setVisible(false); // stays hidden when its page shows
}

// Behaves as GuideLinkButton does, but has no visible text, so the label goes into the tooltip and
// the accessible name. The 24-pixel icon sits in a fixed 48-pixel square, which leaves a larger
// area to click.
GuideIconButton::GuideIconButton(WebGuide guide, QWidget* parent) : QToolButton(parent), m_guide(guide) {
    setObjectName(QStringLiteral("guide-icon-") + guideSlug(guide));
    setToolTip(kGuideLabel);
    setAccessibleName(kGuideLabel);
    setAutoRaise(true);
    followTheme(this, [](QWidget* w) {
        static_cast<QToolButton*>(w)->setIcon(
            makeIcon(AppIcon::help, currentTheme().scheme.onSurfaceVariant, 24));
    });
    setIconSize(QSize(24, 24));
    setFixedSize(48, 48);
    setCursor(Qt::PointingHandCursor);
    connect(this, &QToolButton::clicked, this, [this] { openWebGuide(this, m_guide); });
    if (!guidesBuiltIn())
        setVisible(false);
}

} // namespace brevalo
