/*
 * Draws outlined cards and list rows, and keeps what widgets take from the theme up to date.
 * followTheme attaches a small object to a widget that runs a callback at once and again on
 * ThemeSignals::changed; the text, background and icon helpers are such callbacks and read
 * currentTheme each time they run. Card and ListTile look up their painted colours in paintEvent,
 * so a repaint is enough for those, while a row's fonts are set once in its constructor.
 */
#include "ui/widgets/card.h"

#include "ui/style.h"
#include "ui/theme.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace brevalo {

void setTextColor(QWidget* widget, const QColor& color) {
    // Changing a copy of the widget's own palette keeps its other roles, such as a background from
    // setThemeBackground.
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::Text, color);
    widget->setPalette(palette);
}

namespace {

// Re-applies a widget's theme-derived looks after each switch of theme.
class ThemeFollower : public QObject {
public:
    // Being a child of the widget, the follower is destroyed with it and its connection ends too,
    // which is why a plain pointer is enough.
    ThemeFollower(QWidget* widget, std::function<void(QWidget*)> apply)
        : QObject(widget), m_widget(widget), m_apply(std::move(apply)) {
        connect(&ThemeSignals::instance(), &ThemeSignals::changed, this, [this] { m_apply(m_widget); });
        m_apply(widget);
    }

private:
    QWidget* m_widget;
    std::function<void(QWidget*)> m_apply;
};

} // namespace

// A second call for the same widget adds a follower and replaces none. They run in the order they
// were connected, so where two set the same thing the later one wins.
void followTheme(QWidget* widget, std::function<void(QWidget*)> apply) {
    new ThemeFollower(widget, std::move(apply));
}

// The role is a pointer to member looked up at each run; capturing the colour itself would freeze
// the theme of the moment.
void setThemeTextColor(QWidget* widget, QColor ColorScheme::*role) {
    followTheme(widget, [role](QWidget* w) { setTextColor(w, currentTheme().scheme.*role); });
}

void setThemeBackground(QWidget* widget, QColor ColorScheme::*role) {
    followTheme(widget, [role](QWidget* w) {
        QPalette palette = w->palette();
        palette.setColor(QPalette::Window, currentTheme().scheme.*role);
        w->setPalette(palette);
    });
}

void setThemeIcon(QLabel* label, AppIcon icon, QColor ColorScheme::*role, int size) {
    followTheme(label, [icon, role, size](QWidget* w) {
        static_cast<QLabel*>(w)->setPixmap(
            makeIcon(icon, currentTheme().scheme.*role, size).pixmap(size, size));
    });
}

Card::Card(QWidget* parent) : QFrame(parent) {
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(16, 16, 16, 16);
    m_layout->setSpacing(8);
}

void paintOutlinedRoundedRect(QPainter* painter, const QRectF& rect, qreal radius, const QColor& fill,
                              const QColor& outline) {
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // Insetting by one pixel on each side would also leave nothing to fill in a rectangle under 2
    // pixels.
    if (fill.alpha() < 255 || rect.width() < 2 || rect.height() < 2) {
        // The outline would show through a see-through fill.
        painter->setPen(QPen(outline, 1));
        painter->setBrush(fill);
        // The half-pixel inset centres the pen so that its whole width falls inside `rect`.
        painter->drawRoundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    } else {
        // The pen's outer and inner edges: half a pixel either side of its path.
        painter->setPen(Qt::NoPen);
        painter->setBrush(outline);
        // For radius 18 the outline is filled at 18.5 and the fill, one pixel further in, at 17.5,
        // which leaves a ring one pixel wide. The fill must come second, as it covers the middle
        // of the outline.
        painter->drawRoundedRect(rect, radius + 0.5, radius + 0.5);
        painter->setBrush(fill);
        const qreal inner = std::max<qreal>(0, radius - 0.5);
        painter->drawRoundedRect(rect.adjusted(1, 1, -1, -1), inner, inner);
    }
    painter->restore();
}

void Card::paintEvent(QPaintEvent*) {
    const AppTheme& theme = currentTheme();
    QPainter painter(this);
    paintOutlinedRoundedRect(&painter, QRectF(rect()), theme.shapes.cardRadius,
                             theme.scheme.surfaceContainerLow, theme.scheme.outlineVariant);
}

ListTile::ListTile(const QString& title, const QString& subtitle, QWidget* parent) : QWidget(parent) {
    const AppTheme& theme = currentTheme();
    m_row = new QHBoxLayout(this);
    m_row->setContentsMargins(16, 8, 12, 8);
    m_row->setSpacing(16);
    auto* texts = new QVBoxLayout();
    m_texts = texts;
    texts->setSpacing(2);
    m_title = new QLabel(title, this);
    m_title->setTextFormat(Qt::PlainText);
    m_title->setObjectName(QStringLiteral("tile-title"));
    m_title->setFont(theme.text.bodyLarge);
    m_subtitle = new QLabel(subtitle, this);
    m_subtitle->setTextFormat(Qt::PlainText);
    m_subtitle->setObjectName(QStringLiteral("tile-subtitle"));
    m_subtitle->setFont(theme.text.bodyMedium);
    setThemeTextColor(m_subtitle, &ColorScheme::onSurfaceVariant);
    // Visibility and the minimum height below are decided from the text given here; a caller that
    // sets a subtitle later through subtitleLabel must show the label itself.
    m_subtitle->setVisible(!subtitle.isEmpty());
    texts->addStretch(1);
    texts->addWidget(m_title);
    texts->addWidget(m_subtitle);
    texts->addStretch(1);
    m_row->addLayout(texts, 1);
    setMinimumHeight(subtitle.isEmpty() ? 56 : 72);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setAttribute(Qt::WA_Hover);
}

QString ListTile::title() const {
    return m_title->text();
}
QString ListTile::subtitle() const {
    return m_subtitle->text();
}

// The widget already there is scheduled for deletion, so `widget` must be a different one; null
// just empties the slot. Inserting at index 0 keeps it in front whether or not a trailing widget
// was set first.
void ListTile::setLeading(QWidget* widget) {
    if (m_leading != nullptr)
        m_leading->deleteLater();
    m_leading = widget;
    if (widget != nullptr)
        m_row->insertWidget(0, widget, 0, Qt::AlignVCenter);
}

void ListTile::setTrailing(QWidget* widget) {
    if (m_trailing != nullptr)
        m_trailing->deleteLater();
    m_trailing = widget;
    if (widget != nullptr)
        m_row->addWidget(widget, 0, Qt::AlignVCenter);
}

void ListTile::setTitleTag(QWidget* widget) {
    const int at = m_texts->indexOf(m_title);
    if (at < 0 || widget == nullptr)
        return;
    // This removes and deletes only the layout's item; the label stays a child of the row and
    // moves into the new line. Afterwards the title is no longer directly in m_texts, so a further
    // call finds no index and returns early.
    delete m_texts->takeAt(at);
    auto* line = new QHBoxLayout();
    line->setSpacing(8);
    line->addWidget(m_title);
    line->addWidget(widget, 0, Qt::AlignVCenter);
    line->addStretch(1);
    m_texts->insertLayout(at, line);
}

void ListTile::setClickable(bool clickable) {
    m_clickable = clickable;
    setCursor(clickable ? Qt::PointingHandCursor : Qt::ArrowCursor);
    // Keyboard activation depends on this: without a focus policy the row is skipped by Tab and
    // gets no key presses.
    setFocusPolicy(clickable ? Qt::StrongFocus : Qt::NoFocus);
}

void ListTile::paintEvent(QPaintEvent*) {
    // Under the mouse now, not merely last told so: a page switched away never hears it leave.
    if (!m_clickable || ((!m_hovered || !underMouse()) && !hasFocus()))
        return;
    const ColorScheme& s = currentTheme().scheme;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // Focus takes precedence over hover: a row with both is drawn at 10 %, not 6 %.
    painter.setBrush(withAlpha(s.onSurface, hasFocus() ? 0.10 : 0.06));
    painter.drawRoundedRect(QRectF(rect()).adjusted(4, 2, -4, -2), 12, 12);
}

void ListTile::mouseReleaseEvent(QMouseEvent* event) {
    // The release must still lie inside the row, so sliding off before letting go cancels the
    // click.
    if (m_clickable && rect().contains(event->position().toPoint()) && event->button() == Qt::LeftButton)
        Q_EMIT clicked();
    QWidget::mouseReleaseEvent(event);
}

void ListTile::keyPressEvent(QKeyEvent* event) {
    if (m_clickable &&
        (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space)) {
        Q_EMIT clicked();
        // Returning here leaves the key accepted, so a parent, such as a dialog with a default
        // button, does not act on it as well.
        return;
    }
    QWidget::keyPressEvent(event);
}

void ListTile::enterEvent(QEnterEvent* event) {
    m_hovered = true;
    update();
    QWidget::enterEvent(event);
}

void ListTile::leaveEvent(QEvent* event) {
    m_hovered = false;
    update();
    QWidget::leaveEvent(event);
}

} // namespace brevalo
