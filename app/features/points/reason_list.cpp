/*
 * Draws the rows of the reason list and lets the active ones be reordered by mouse or keyboard. A
 * ReasonTile turns presses, keys and menu entries into one actionChosen signal and changes no data
 * itself. ReorderableReasons watches its tiles and their handles through an event filter, keeps
 * the drag state in m_dragFrom and m_dropLine, and reports a move with reordered. It does not move
 * the tiles either: the receiver of the signal has to apply the new order.
 */
#include "features/points/reason_list.h"

#include "features/points/points_widgets.h"
#include "ui/style.h"
#include "ui/theme.h"
#include "ui/widgets/card.h"
#include "ui/widgets/symbol_label.h"
#include "ui/widgets/symbols.h"
#include "ui/widgets/wrapped_label.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

namespace brevalo {

namespace {

// The leading circle: the emoji, or a thumb up (value 1 or more) or down.
class ReasonMark : public QWidget {
public:
    // Copies what it paints, so the mark does not follow later changes to the reason.
    ReasonMark(const PointReason& reason, QWidget* parent)
        : QWidget(parent), m_emoji(reason.emoji.trimmed()), m_value(reason.value),
          m_archived(reason.archived) {
        setFixedSize(40, 40);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const AppTheme& theme = currentTheme();
        // An archived reason loses the red or green of its value and takes the neutral outline
        // colour.
        const QColor color = m_archived ? theme.scheme.outline : pointsColorOf(m_value);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(withAlpha(color, 0.12));
        p.drawEllipse(QRectF(rect()));
        if (!m_emoji.isEmpty()) {
            QFont f = font();
            f.setPixelSize(20);
            p.setFont(f);
            // Colour emoji ignore the pen, so archiving is shown by opacity. The circle is already
            // painted by now and is not faded.
            p.setOpacity(m_archived ? 0.5 : 1.0);
            p.setPen(theme.scheme.onSurface);
            p.drawText(rect(), Qt::AlignCenter, m_emoji);
            return;
        }
        // The test is below 1, so a value of 0 gets the thumb down, although pointsColorOf paints
        // it grey.
        paintSymbol(&p, m_value < 1 ? QStringLiteral("thumb_down") : QStringLiteral("thumb_up"),
                    QRectF(10, 10, 20, 20), color);
    }

private:
    QString m_emoji;
    qint64 m_value;
    bool m_archived;
};

// The object name is set on the action, so an entry can be found without relying on its visible
// text.
QAction* menuEntry(QMenu* menu, const QString& symbol, const QString& text, const QString& name) {
    QAction* action = menu->addAction(symbolIcon(symbol, &ColorScheme::onSurfaceVariant, 24), text);
    action->setObjectName(name);
    return action;
}

} // namespace

// Builds the row from left to right: mark, label, badge, menu button, then the drag handle. The
// tile keeps its own copy of the reason, so a changed reason needs a new tile.
ReasonTile::ReasonTile(const PointReason& reason, std::optional<int> position, QWidget* parent)
    : QWidget(parent), m_reason(reason), m_position(position) {
    const AppTheme& theme = currentTheme();
    const QString id = QString::number(reason.id);
    setObjectName((reason.archived ? QStringLiteral("reason-archived-") : QStringLiteral("reason-")) + id);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    setAccessibleName(reason.label);
    setMinimumHeight(64);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 8, 4, 8);
    row->setSpacing(12);
    row->addWidget(new ReasonMark(reason, this));
    auto* label = new TwoLineLabel(reason.label, this);
    label->setObjectName(QStringLiteral("reason-title"));
    label->setFont(theme.text.bodyLarge);
    if (reason.archived)
        setThemeTextColor(label, &ColorScheme::onSurfaceVariant);
    row->addWidget(label, 1);
    auto* badge = new PointsBadge(reason.value, false, this);
    if (reason.archived) {
        // The badge takes ownership of the effect, and the opacity applies to the whole badge,
        // both text and background.
        auto* faded = new QGraphicsOpacityEffect(badge);
        faded->setOpacity(0.5);
        badge->setGraphicsEffect(faded);
    }
    row->addWidget(badge);

    m_menuButton = new QToolButton(this);
    m_menuButton->setObjectName(QStringLiteral("reason-menu-") + id);
    m_menuButton->setIcon(symbolIcon(QStringLiteral("more_vert"), &ColorScheme::onSurfaceVariant, 24));
    m_menuButton->setToolTip(QStringLiteral("Més opcions"));
    m_menuButton->setAccessibleName(QStringLiteral("Més opcions"));
    m_menuButton->setAutoRaise(true);
    m_menuButton->setMinimumSize(48, 48);
    m_menuButton->setPopupMode(QToolButton::InstantPopup);
    m_menuButton->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; width: 0; }"));
    // QToolButton::setMenu does not take ownership, so the menu gets the button as its parent to
    // be deleted with it.
    auto* menu = new QMenu(m_menuButton);
    QAction* edit =
        menuEntry(menu, QStringLiteral("edit"), QStringLiteral("Edita"), QStringLiteral("reason-edit"));
    QAction* archive = reason.archived
                           ? menuEntry(menu, QStringLiteral("unarchive"), QStringLiteral("Recupera"),
                                       QStringLiteral("reason-unarchive"))
                           : menuEntry(menu, QStringLiteral("archive"), QStringLiteral("Arxiva"),
                                       QStringLiteral("reason-archive"));
    QAction* remove =
        menuEntry(menu, QStringLiteral("delete"), QStringLiteral("Esborra"), QStringLiteral("reason-delete"));
    m_menuButton->setMenu(menu);
    connect(edit, &QAction::triggered, this, [this] { Q_EMIT actionChosen(ReasonAction::edit); });
    // The same entry serves both directions, and the stored reason decides which action is sent.
    connect(archive, &QAction::triggered, this, [this] {
        Q_EMIT actionChosen(m_reason.archived ? ReasonAction::unarchive : ReasonAction::archive);
    });
    connect(remove, &QAction::triggered, this, [this] { Q_EMIT actionChosen(ReasonAction::remove); });
    row->addWidget(m_menuButton);

    if (reason.archived) {
        // An archived reason cannot be dragged. An empty 48 by 48 area takes the handle's place,
        // so badges and menu buttons line up with those of the active rows.
        auto* space = new QWidget(this);
        space->setFixedSize(48, 48);
        row->addWidget(space);
    } else {
        auto* handle = new QToolButton(this);
        handle->setObjectName(QStringLiteral("reason-drag-") + id);
        handle->setIcon(symbolIcon(QStringLiteral("drag_handle"), &ColorScheme::onSurfaceVariant, 24));
        handle->setToolTip(QStringLiteral("Arrossega per canviar l'ordre"));
        handle->setAccessibleName(QStringLiteral("Arrossega per canviar l'ordre"));
        handle->setAutoRaise(true);
        handle->setFixedSize(48, 48);
        handle->setCursor(Qt::OpenHandCursor);
        // Stays null for archived reasons, which is how addTile tells whether a tile can be
        // reordered.
        m_handle = handle;
        row->addWidget(handle);
    }
}

QString ReasonTile::title() const {
    return m_reason.label;
}

// Focus shares the hover layer, so keyboard users see which row is current. QWidget repaints on
// focus changes by itself, while the hover flag needs the update calls in enterEvent and
// leaveEvent.
void ReasonTile::paintEvent(QPaintEvent*) {
    if (m_hovered || hasFocus())
        paintHoverLayer(this, QRectF(rect()), 0);
}

// Acts on release, and only inside the row, so a press can be cancelled by moving off before
// letting go. The base handler still runs after the signal, so a receiver must not delete the tile
// directly from its slot.
void ReasonTile::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        Q_EMIT actionChosen(ReasonAction::edit);
    QWidget::mouseReleaseEvent(event);
}

// Return, Enter and Space do the same as a click. Other keys go to the base class, which leaves
// them for the parent. Within ReorderableReasons, the event filter sees the keys first.
void ReasonTile::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) {
        Q_EMIT actionChosen(ReasonAction::edit);
        return;
    }
    QWidget::keyPressEvent(event);
}

void ReasonTile::enterEvent(QEnterEvent* event) {
    m_hovered = true;
    update();
    QWidget::enterEvent(event);
}

void ReasonTile::leaveEvent(QEvent* event) {
    m_hovered = false;
    update();
    QWidget::leaveEvent(event);
}

// ---- the reorderable column -------------------------------------------------------------------------

ReorderableReasons::ReorderableReasons(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("reasons-active"));
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
}

// The order of the calls gives the indexes that reordered reports. A tile without a handle still
// takes a place in the count but is not watched, so it cannot be moved itself.
void ReorderableReasons::addTile(ReasonTile* tile) {
    tile->setParent(this);
    m_layout->addWidget(tile);
    m_tiles.append(tile);
    if (QWidget* handle = tile->dragHandle()) {
        handle->installEventFilter(this);
        // The list is one Tab stop, its tiles the places of the focus: they move by the keys too.
        tile->installEventFilter(this);
    }
}

// Gives -1 for an object that is not a handle of this list, which eventFilter uses to pass foreign
// events on.
int ReorderableReasons::indexOfHandle(QObject* handle) const {
    for (int i = 0; i < m_tiles.size(); ++i)
        if (m_tiles[i]->dragHandle() == handle)
            return i;
    return -1;
}

int ReorderableReasons::indexOfTile(QObject* tile) const {
    for (int i = 0; i < m_tiles.size(); ++i)
        if (m_tiles[i] == tile)
            return i;
    return -1;
}

// Counts the other tiles whose centre lies above y. With three tiles 64 high, the centres are at
// 31, 95 and 159. Dragging tile 0 to y = 100 passes only the centre at 95 and gives 1, between the
// two others; y = 200 gives 2, the end.
int ReorderableReasons::dropIndexAt(int from, int y) const {
    int index = 0;
    for (int i = 0; i < m_tiles.size(); ++i) {
        if (i == from)
            continue;
        if (m_tiles[i]->geometry().center().y() < y)
            ++index;
    }
    return index;
}

// Returning true stops the event before the watched widget handles it. Tiles are filtered for the
// moving keys alone, so their clicks and other keys keep working; handles are filtered for the
// drag as well.
bool ReorderableReasons::eventFilter(QObject* watched, QEvent* event) {
    if (const int tile = indexOfTile(watched); tile >= 0) {
        if (event->type() == QEvent::KeyPress && moveByKey(tile, static_cast<QKeyEvent*>(event)))
            return true;
        return QWidget::eventFilter(watched, event);
    }
    const int index = indexOfHandle(watched);
    if (index < 0)
        return QWidget::eventFilter(watched, event);
    auto* handle = static_cast<QWidget*>(watched);
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton)
            break;
        // Starts the drag. Consuming the press keeps the tool button from treating it as a click,
        // and Qt goes on sending the moves to the handle while the button is held, even outside
        // it.
        m_dragFrom = index;
        handle->setCursor(Qt::ClosedHandCursor);
        return true;
    }
    case QEvent::MouseMove: {
        if (!m_dragFrom)
            break;
        // The position arrives relative to the handle, while the tile geometries are relative to
        // this widget, so it is mapped before comparing.
        const int y = handle->mapTo(this, static_cast<QMouseEvent*>(event)->position().toPoint()).y();
        const int to = dropIndexAt(*m_dragFrom, y);
        // The line goes between the tiles the reason would land between.
        int line = 0;
        // Counts the tiles passed, without the dragged one, to match how dropIndexAt counts. With
        // 64-pixel tiles, from 0 and to 1, tile 1 sets the line to 128 and tile 2 confirms it with
        // its top. If no tile is left to match, the line stays below the last one.
        int seen = 0;
        for (int i = 0; i < m_tiles.size(); ++i) {
            if (i == *m_dragFrom)
                continue;
            if (seen == to) {
                line = m_tiles[i]->geometry().top();
                break;
            }
            line = m_tiles[i]->geometry().bottom() + 1;
            ++seen;
        }
        m_dropLine = line;
        update();
        return true;
    }
    case QEvent::MouseButtonRelease: {
        if (!m_dragFrom)
            break;
        // The start index is copied and the drag state cleared before the signal, so a receiver
        // that rebuilds the list finds no drag in progress.
        const int from = *m_dragFrom;
        const int y = handle->mapTo(this, static_cast<QMouseEvent*>(event)->position().toPoint()).y();
        m_dragFrom.reset();
        m_dropLine.reset();
        handle->setCursor(Qt::OpenHandCursor);
        update();
        const int to = dropIndexAt(from, y);
        // As the target is counted without the dragged tile, an equal index means the reason is
        // back in its old place.
        if (to != from)
            Q_EMIT reordered(from, to);
        return true;
    }
    case QEvent::KeyPress:
        if (moveByKey(index, static_cast<QKeyEvent*>(event)))
            return true;
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

// Ctrl or Alt with Up or Down moves the reason one place.
bool ReorderableReasons::moveByKey(int index, QKeyEvent* key) {
    const bool up = key->key() == Qt::Key_Up;
    const bool down = key->key() == Qt::Key_Down;
    if (!(up || down) || !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier)))
        return false;
    // The first reason cannot go further up nor the last one further down: index 0 with Up gives
    // -1, clamped to 0, and no signal. The key is still consumed. One step up or down agrees with
    // the counting of dropIndexAt, so receivers handle drops and keys alike.
    const int to = std::clamp(index + (up ? -1 : 1), 0, int(m_tiles.size()) - 1);
    if (to != index)
        Q_EMIT reordered(index, to);
    return true;
}

// The 3-pixel bar is centred on the drop line and inset by 16 at both sides. Children are painted
// over their parent, so it shows only because ReasonTile::paintEvent fills no background.
void ReorderableReasons::paintEvent(QPaintEvent*) {
    if (!m_dropLine)
        return;
    QPainter p(this);
    p.fillRect(QRect(16, *m_dropLine - 1, width() - 32, 3), currentTheme().scheme.primary);
}

} // namespace brevalo
