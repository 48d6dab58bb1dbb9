#include "ui/widgets/snack_bar.h"

#include "ui/focus_keeper.h"
#include "ui/style.h"
#include "ui/theme.h"
#include "ui/widgets/card.h"
#include "ui/widgets/icons.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QEvent>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>

namespace brevalo {

namespace {

constexpr int kSnackMargin = 16;
constexpr int kMaxWidth = 640;
constexpr int kMinWidth = 288;

// The part of `w` shown inside `host` (cut by every ancestor that clips it), in host coordinates.
QRect shownRect(const QWidget* w, const QWidget* host) {
    QRect shown(w->mapTo(host, QPoint(0, 0)), w->size());
    for (const QWidget* a = w->parentWidget(); a != nullptr && a != host; a = a->parentWidget())
        shown &= QRect(a->mapTo(host, QPoint(0, 0)), a->size());
    return shown & host->rect();
}

// Whether `w` lies in what a scroll area under `host` scrolls: content the teacher can move from
// under a snack, as the cards of a list.
bool scrolls(const QWidget* w, const QWidget* host) {
    for (const QWidget* a = w->parentWidget(); a != nullptr && a != host; a = a->parentWidget())
        if (const auto* area = qobject_cast<const QAbstractScrollArea*>(a->parentWidget());
            area != nullptr && a == area->viewport())
            return true;
    return false;
}

// The page's own buttons a snack must leave free: those that stay where they are (a floating
// button, a bar of actions), not the scrolled content.
QList<QRect> actionsOf(const QWidget* host, const QWidget* snack) {
    QList<QRect> out;
    for (const QAbstractButton* button : host->findChildren<QAbstractButton*>()) {
        if (!button->isVisible() || !button->isEnabled() || button == snack || snack->isAncestorOf(button) ||
            button->window() != host->window() || scrolls(button, host))
            continue;
        const QRect shown = shownRect(button, host);
        if (!shown.isEmpty())
            out.append(shown);
    }
    return out;
}

} // namespace

SnackBar::SnackBar(QWidget* host, const QString& text, std::optional<SnackAction> action, bool persists)
    : QWidget(host), m_action(std::move(action)), m_persists(persists) {
    // The first child, so gone before the controls: their focus going as they are destroyed
    // must not reach a snack that is being destroyed.
    auto* focusWatch = new QObject(this);
    setObjectName(QStringLiteral("snack-bar"));
    setAttribute(Qt::WA_StyledBackground, false);
    const AppTheme& theme = currentTheme();

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(16, 4, m_action || m_persists ? 8 : 16, 4);
    layout->setSpacing(4);

    m_label = new QLabel(text, this);
    m_label->setTextFormat(Qt::PlainText);
    m_label->setObjectName(QStringLiteral("snack-text"));
    m_label->setWordWrap(true);
    m_label->setFont(theme.text.bodyMedium);
    setFont(theme.text.bodyMedium);
    m_label->setMinimumHeight(40);
    // Its colours follow a switch of theme while it shows, as its surface does.
    setThemeTextColor(m_label, &ColorScheme::onInverseSurface);
    layout->addWidget(m_label, 1);

    if (m_action) {
        auto* button = new QPushButton(m_action->label, this);
        button->setObjectName(QStringLiteral("snack-action"));
        setButtonKind(button, ButtonKind::text);
        followTheme(button, [](QWidget* w) {
            const QColor ink = currentTheme().scheme.inversePrimary;
            QPalette p = w->palette();
            p.setColor(QPalette::ButtonText, ink);
            w->setPalette(p);
            w->setProperty("brevaloTextColor", ink);
        });
        button->setCursor(Qt::PointingHandCursor);
        connect(button, &QPushButton::clicked, this, &SnackBar::pressAction);
        layout->addWidget(button);
    }
    if (m_persists) {
        auto* closeButton = new QToolButton(this);
        closeButton->setObjectName(QStringLiteral("snack-close"));
        closeButton->setAutoRaise(true);
        followTheme(closeButton, [](QWidget* w) {
            static_cast<QToolButton*>(w)->setIcon(
                makeIcon(AppIcon::close, currentTheme().scheme.onInverseSurface, 20));
        });
        closeButton->setAccessibleName(QStringLiteral("Tanca"));
        closeButton->setFixedSize(40, 40);
        connect(closeButton, &QToolButton::clicked, this, &SnackBar::close);
        layout->addWidget(closeButton);
    }

    auto* shadow = new QGraphicsDropShadowEffect(this);
    shadow->setBlurRadius(18);
    shadow->setOffset(0, 3);
    setGraphicsEffect(shadow);
    followTheme(
        this, [shadow](QWidget*) { shadow->setColor(QColor(0, 0, 0, currentTheme().isDark() ? 140 : 60)); });

    setAccessibleName(text);
    setAccessibleDescription(m_action ? m_action->label : QString());
    connect(qApp, &QApplication::focusChanged, focusWatch, [this](QWidget* old, QWidget* now) {
        // Coming back from another window (old is none) keeps the control used before.
        if (now != nullptr && isAncestorOf(now) && old != nullptr && !isAncestorOf(old))
            m_focusBefore = old;
        focusMoved(now);
    });
}

void SnackBar::closeAfter(int ms) {
    if (ms <= 0) {
        // Gone on the next turn of the event loop, as a zero-time single shot is.
        QMetaObject::invokeMethod(this, &SnackBar::close, Qt::QueuedConnection);
        return;
    }
    if (m_timeout == nullptr) {
        m_timeout = new QTimer(this);
        m_timeout->setSingleShot(true);
        connect(m_timeout, &QTimer::timeout, this, &SnackBar::close);
    }
    m_timeout->setInterval(ms);
    focusMoved(QApplication::focusWidget());
}

// A snack never goes away under the keyboard's focus; once the focus leaves, its time starts again.
void SnackBar::focusMoved(QWidget* now) {
    if (m_timeout == nullptr || m_closed)
        return;
    if (now != nullptr && isAncestorOf(now))
        m_timeout->stop();
    else if (!m_timeout->isActive())
        m_timeout->start();
}

QString SnackBar::text() const {
    return m_label->text();
}

void SnackBar::close() {
    if (m_closed)
        return;
    m_closed = true;
    // The focus goes back where it was rather than to whatever follows.
    const bool hadFocus = QApplication::focusWidget() != nullptr && isAncestorOf(QApplication::focusWidget());
    hide();
    if (hadFocus && m_focusBefore && m_focusBefore->isVisible() && m_focusBefore->isEnabled())
        m_focusBefore->setFocus(Qt::OtherFocusReason);
    Q_EMIT closed();
    deleteLater();
}

void SnackBar::pressAction() {
    if (m_closed || !m_action)
        return;
    // Copy first: closing schedules this widget's deletion.
    const std::function<void()> callback = m_action->onPressed;
    QWidget* focus = QApplication::focusWidget();
    QWidget* before = focus != nullptr && isAncestorOf(focus) ? m_focusBefore.data() : focus;
    if (before != nullptr && before->window() != window())
        before = nullptr;
    QWidget* page = parentWidget();
    close();
    // What the action changes may rebuild the page under the focus: it stays on a useful control.
    if (page != nullptr)
        keepFocusUseful(page, before);
    if (callback)
        callback();
}

void SnackBar::paintEvent(QPaintEvent*) {
    const AppTheme& theme = currentTheme();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(theme.scheme.inverseSurface);
    const double r = theme.shapes.snackRadius;
    painter.drawRoundedRect(QRectF(rect()), r, r);
}

// ---- SnackMessenger -----------------------------------------------------------------------------

SnackMessenger::SnackMessenger(QWidget* host) : QObject(host), m_host(host) {
    setObjectName(QStringLiteral("snack-messenger"));
    host->installEventFilter(this);
    // The snack keeps clear of the control with the focus, wherever the focus goes meanwhile. Placed
    // from the event loop: the focus also moves while a page (this host, maybe) is being destroyed.
    connect(
        qApp, &QApplication::focusChanged, this,
        [this] {
            if (m_current)
                place();
        },
        Qt::QueuedConnection);
}

SnackMessenger* SnackMessenger::of(const QWidget* context) {
    for (const QWidget* w = context; w != nullptr; w = w->parentWidget()) {
        if (auto* messenger = w->findChild<SnackMessenger*>(QString(), Qt::FindDirectChildrenOnly))
            return messenger;
    }
    return nullptr;
}

SnackMessenger::~SnackMessenger() {
    for (Queued& q : std::exchange(m_queue, {}))
        if (q.finished)
            q.finished();
}

void SnackMessenger::removeAll() {
    for (Queued& q : std::exchange(m_queue, {}))
        if (q.finished)
            q.finished();
    if (m_current)
        m_current->close();
    m_current = nullptr;
}

void SnackMessenger::enqueue(const QString& text, int displayTimeMs, std::function<void()> finished) {
    m_queue.push_back({text, displayTimeMs, std::move(finished)});
    if (!m_current)
        showNextQueued();
}

void SnackMessenger::showNextQueued() {
    if (m_current || m_queue.empty())
        return;
    Queued next = std::move(m_queue.front());
    m_queue.erase(m_queue.begin());
    const int saved = m_displayTimeMs;
    m_displayTimeMs = next.displayTimeMs;
    SnackBar* snack = show(next.text, std::nullopt, false);
    m_displayTimeMs = saved;
    if (next.finished)
        connect(snack, &SnackBar::closed, this, next.finished);
}

SnackBar* SnackMessenger::show(const QString& text, std::optional<SnackAction> action, bool persists,
                               std::optional<int> displayTimeMs) {
    // A new snack replaces the one on screen; queued ones keep waiting behind it.
    if (m_current)
        m_current->close();
    m_current = nullptr;
    auto* snack = new SnackBar(m_host, text, std::move(action), persists);
    m_current = snack;
    connect(snack, &SnackBar::closed, this, [this, snack] {
        if (m_current == snack) {
            m_current = nullptr;
            QTimer::singleShot(0, this, &SnackMessenger::showNextQueued);
        }
    });
    if (!persists) {
        snack->m_displayTimeMs = displayTimeMs.value_or(m_displayTimeMs);
        snack->closeAfter(*snack->m_displayTimeMs);
    }
    place();
    snack->show();
    snack->raise();
    Q_EMIT snackShown(snack);
    return snack;
}

void SnackMessenger::place() {
    if (!m_current)
        return;
    const QRect area = m_host->rect();
    const int available = std::max(0, area.width() - 2 * kSnackMargin);
    // Wide enough for the text on one line when the host allows it.
    const int natural = m_current->fontMetrics().horizontalAdvance(m_current->text()) +
                        m_current->sizeHint().width() - m_current->findChild<QLabel*>()->sizeHint().width() +
                        8;
    int width = std::clamp(std::max(natural, m_current->sizeHint().width()), std::min(kMinWidth, available),
                           kMaxWidth);
    width = std::min(width, available);
    const int height = std::max(48, m_current->heightForWidth(width));
    // At the bottom, unless that covers one of the page's buttons: then just above them.
    const int bottomY = area.height() - kSnackMargin - height;
    QRect placed((area.width() - width) / 2, bottomY, width, height);
    QList<QRect> actions = actionsOf(m_host, m_current);
    // Nor over the control with the focus, scrolled or not, that the next key acts on (a control,
    // not a whole list: that one scrolls its current row into view itself).
    if (QWidget* focus = QApplication::focusWidget(); focus != nullptr && focus->isVisible() &&
                                                      m_host->isAncestorOf(focus) &&
                                                      !m_current->isAncestorOf(focus)) {
        const QRect shown = shownRect(focus, m_host);
        if (!shown.isEmpty() && shown.height() <= area.height() / 4)
            actions.append(shown);
    }
    for (int tries = 0; tries < 8; ++tries) {
        int top = placed.y();
        for (const QRect& action : actions)
            if (action.intersects(placed.adjusted(0, -8, 0, 8)))
                top = std::min(top, action.top() - 8 - height);
        if (top == placed.y())
            break;
        placed.moveTop(top);
    }
    if (placed.top() < kSnackMargin)
        placed.moveTop(bottomY); // nowhere free: the bottom, as before
    m_current->setGeometry(placed);
    m_current->raise();
}

bool SnackMessenger::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_host && (event->type() == QEvent::Resize || event->type() == QEvent::Show))
        place();
    return QObject::eventFilter(watched, event);
}

} // namespace brevalo
