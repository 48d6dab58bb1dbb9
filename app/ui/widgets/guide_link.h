#pragma once

#include <QCoroTask>
#include <QPushButton>
#include <QToolButton>
#include <QUrl>

namespace brevalo {

// The step-by-step guide pages on the product's web site.
enum class WebGuide { competencies, esfera, pi };

// The last part of the page's path.
QString guideSlug(WebGuide guide);
// https://<host>/guies/<slug>.html?des=app; an empty host gives an invalid address.
QUrl guideUri(WebGuide guide, const QString& host);
QUrl guideUri(WebGuide guide);
// The address as a teacher would type it: host, "/guies/", slug and ".html".
QString guideWrittenAddress(WebGuide guide, const QString& host);
// The host of the build; tests replace it.
QString guideHost();
void setGuideHostOverride(std::optional<QString> host);
// Whether the build names a host: without one there is no guide to open, and the guide buttons
// are not shown.
bool guidesBuiltIn();

// Asks the desktop to open the guide in the browser; when that fails, shows where the guide is
// on the snack messenger nearest to `context`. Nothing is logged or thrown; without a built-in
// host it does nothing.
QCoro::Task<void> openWebGuide(QWidget* context, WebGuide guide);

// "Com funciona, pas a pas" as a text button with a help icon ("guide-link-<slug>"), hidden when
// no guide is built in.
class GuideLinkButton : public QPushButton {
    Q_OBJECT
public:
    explicit GuideLinkButton(WebGuide guide, QWidget* parent = nullptr);
    WebGuide guide() const { return m_guide; }

private:
    WebGuide m_guide;
};

// The help icon with the tooltip "Com funciona, pas a pas" ("guide-icon-<slug>"), hidden when no
// guide is built in.
class GuideIconButton : public QToolButton {
    Q_OBJECT
public:
    explicit GuideIconButton(WebGuide guide, QWidget* parent = nullptr);
    WebGuide guide() const { return m_guide; }

private:
    WebGuide m_guide;
};

} // namespace brevalo
