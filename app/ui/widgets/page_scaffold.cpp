/*
 * Lays out a page as an app bar, a stretching body and an optional floating button. The bar
 * decides at show time whether its back button is visible, asking the router unless setBackVisible
 * has been called. A back press goes to backPressed if something is connected, otherwise to the
 * router. The floating button is outside the layouts: placeFab computes its place whenever the
 * page or the button is resized.
 */
#include "ui/widgets/page_scaffold.h"

#include "ui/error_reporting.h"
#include "ui/router.h"
#include "ui/style.h"
#include "ui/theme.h"
#include "ui/widgets/snack_bar.h"
#include "ui/widgets/symbols.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <QToolButton>
#include <QVBoxLayout>

#include <functional>

namespace brevalo {

namespace {

// Puts the floating action button back in its corner whenever its size changes.
class FabPlacer : public QObject {
public:
    // The callback's own setGeometry can bring another Resize back here; the second call computes
    // the same rectangle, so it stops there.
    FabPlacer(std::function<void()> place, QObject* parent) : QObject(parent), m_place(std::move(place)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Resize)
            m_place();
        // The base returns false, so the button still gets the event.
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> m_place;
};

} // namespace

QToolButton* appBarAction(const QString& symbol, const QString& tooltip, const QString& objectName,
                          QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setObjectName(objectName);
    button->setIcon(symbolIcon(symbol, &ColorScheme::onSurfaceVariant, 24));
    button->setIconSize(QSize(24, 24));
    button->setToolTip(tooltip);
    // The button shows just an icon, so the tooltip also serves as the name screen readers
    // announce.
    button->setAccessibleName(tooltip);
    button->setAutoRaise(true);
    button->setMinimumSize(48, 48);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

AppBar::AppBar(const QString& title, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("app-bar"));
    const AppTheme& theme = currentTheme();
    setFixedHeight(theme.shapes.appBarHeight);
    m_row = new QHBoxLayout(this);
    m_row->setContentsMargins(8, 0, 8, 0);
    m_row->setSpacing(4);
    m_back = appBarAction(QStringLiteral("arrow_back"), QStringLiteral("Enrere"),
                          QStringLiteral("app-bar-back"), this);
    // Replaces the muted icon that appBarAction sets with one in the stronger onSurface role.
    m_back->setIcon(symbolIcon(QStringLiteral("arrow_back"), &ColorScheme::onSurface, 24));
    m_back->hide();
    connect(m_back, &QToolButton::clicked, this, [this] {
        // A connected receiver takes over completely: the router is not asked as well.
        if (receivers(SIGNAL(backPressed())) > 0) {
            Q_EMIT backPressed();
            return;
        }
        if (Router* router = Router::of(this))
            runDetached([](QPointer<Router> r) -> QCoro::Task<void> {
                if (r)
                    co_await r->back();
            }(router));
    });
    m_row->addWidget(m_back);
    m_title = new QLabel(title, this);
    // Keeps a title with angle brackets or ampersands from being read as rich text.
    m_title->setTextFormat(Qt::PlainText);
    m_title->setObjectName(QStringLiteral("app-bar-title"));
    m_title->setFont(theme.text.appBarTitle);
    m_title->setContentsMargins(8, 0, 0, 0);
    m_row->addWidget(m_title, 1);
    m_actions = new QHBoxLayout();
    m_actions->setSpacing(0);
    m_row->addLayout(m_actions);
}

void AppBar::setTitle(const QString& title) {
    m_title->setText(title);
}
QString AppBar::title() const {
    return m_title->text();
}

// The text label is hidden, not removed, so title() and setTitle() go on working with it. It also
// keeps its slot in the row, which is how the holder finds its place before the actions.
void AppBar::setTitleWidget(QWidget* widget) {
    m_title->hide();
    // Lined up with a plain title: same inset, centred in the bar's height.
    auto* holder = new QWidget(this);
    auto* column = new QVBoxLayout(holder);
    column->setContentsMargins(8, 0, 0, 0);
    column->addStretch(1);
    column->addWidget(widget);
    column->addStretch(1);
    m_row->insertWidget(m_row->indexOf(m_title) + 1, holder, 1);
}

void AppBar::addAction(QWidget* action) {
    m_actions->addWidget(action);
}

// Any call, with false too, ends the router's say over the button for this bar's lifetime.
void AppBar::setBackVisible(bool visible) {
    m_backForced = true;
    m_back->setVisible(visible);
}

void AppBar::showEvent(QShowEvent* event) {
    if (!m_backForced) {
        Router* router = Router::of(this);
        m_back->setVisible(router && router->canGoBack());
    }
    QWidget::showEvent(event);
}

void AppBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), currentTheme().scheme.surface);
}

// Without ownMessenger, messenger() stays null and callers must expect that.
PageScaffold::PageScaffold(const QString& title, bool ownMessenger, QWidget* parent) : QWidget(parent) {
    setAutoFillBackground(true);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_appBar = new AppBar(title, this);
    column->addWidget(m_appBar);
    m_body = new QVBoxLayout();
    m_body->setContentsMargins(0, 0, 0, 0);
    m_body->setSpacing(0);
    column->addLayout(m_body, 1);
    if (ownMessenger)
        m_messenger = new SnackMessenger(this);
}

void PageScaffold::setBody(QWidget* body) {
    m_body->addWidget(body, 1);
}

QPushButton* PageScaffold::setFloatingAction(const QString& symbol, const QString& label,
                                             const QString& objectName) {
    m_fab = new QPushButton(label, this);
    m_fab->setObjectName(objectName);
    m_fab->setIcon(symbolIcon(symbol, &ColorScheme::onPrimaryContainer, 24));
    m_fab->setIconSize(QSize(24, 24));
    m_fab->setCursor(Qt::PointingHandCursor);
    m_fab->setProperty("fab", true);
    setButtonKind(m_fab, ButtonKind::tonal);
    m_fab->setMinimumHeight(56);
    m_fab->setMinimumWidth(56);
    m_fab->raise();
    // A new label or look resizes the button: it stays in its corner.
    m_fab->installEventFilter(new FabPlacer([this] { placeFab(); }, m_fab));
    placeFab();
    return m_fab;
}

void PageScaffold::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeFab();
}

// Sits 16 pixels from the right and bottom edges and is at least 56 each way. On an 800 × 600 page
// a hint of 120 × 40 becomes 120 × 56 at (664, 528).
void PageScaffold::placeFab() {
    if (!m_fab)
        return;
    const QSize hint = m_fab->sizeHint().expandedTo(QSize(56, 56));
    m_fab->setGeometry(width() - hint.width() - 16, height() - hint.height() - 16, hint.width(),
                       hint.height());
    // Raised on each placement, because widgets added to the page after the button are stacked
    // above it.
    m_fab->raise();
}

} // namespace brevalo
