/*
 * Shows the blocks of a grade formula as a column of rows and turns clicks, keys and drags on them
 * into requests; nothing here stores a change. A tile reports edit, delete and move without
 * knowing its own position, and the list adds the block or the row indexes before passing the
 * request on. Both filter the events of a tile's drag handle: the list takes the mouse and
 * reorders its layout live, the tile takes the arrow keys. A tile's texts are fixed when it is
 * built, so changed data needs new tiles.
 */
#include "features/formula/category_list.h"

#include "base/format.h"
#include "l10n/app_localizations.h"
#include "ui/style.h"
#include "ui/theme.h"
#include "ui/widgets/card.h"
#include "ui/widgets/group_views.h"
#include "ui/widgets/screen_parts.h"
#include "ui/widgets/symbols.h"

#include <QAction>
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

// The drag handle: 44 by 48, focusable so that the arrows can move the row.
class DragHandle : public QWidget {
public:
    // Mouse and keys are not handled here but in the event filters that CategoryTile and
    // CategoryList install on the handle.
    explicit DragHandle(QWidget* parent) : QWidget(parent) {
        setFixedSize(44, 48);
        setCursor(Qt::OpenHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        setToolTip(QStringLiteral("Arrossega per canviar l'ordre"));
        setAccessibleName(QStringLiteral("Arrossega per canviar l'ordre"));
        setAccessibleDescription(QStringLiteral("Amb les fletxes amunt i avall també es mou."));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const ColorScheme& s = currentTheme().scheme;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (hasFocus()) {
            p.setPen(Qt::NoPen);
            p.setBrush(withAlpha(s.onSurface, 0.10));
            p.drawRoundedRect(QRectF(rect()).adjusted(2, 4, -2, -4), 10, 10);
        }
        paintSymbol(&p, QStringLiteral("drag_indicator"), QRectF(10, 12, 24, 24), s.onSurfaceVariant);
    }
};

} // namespace

// The subtitle and the weight are formatted once and kept, because the labels, the accessible name
// and the accessors share the same strings.
CategoryTile::CategoryTile(const GradeCategory& block, const CategoryUsage& usage, QWidget* parent)
    : QWidget(parent), m_block(block) {
    setObjectName(QStringLiteral("category-%1").arg(block.id));
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    const AppLocalizations& l10n = AppLocalizations::of(this);
    const bool daily = block.kind == CategoryKind::dailyPoints;
    m_subtitle = daily ? l10n.formulaDailyPointsSubtitle(formatForEdit(block.pointsBase),
                                                         formatForEdit(block.pointValue))
                       : l10n.formulaActivitiesCount(usage.activities);
    m_weight = formatWeight(block.weight);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 8, 4, 8);
    row->setSpacing(12);
    auto* icon = new QLabel(this);
    icon->setFixedSize(24, 24);
    const QString symbol = daily ? QStringLiteral("thumbs_up_down") : QStringLiteral("assignment");
    followTheme(icon, [symbol](QWidget* w) {
        static_cast<QLabel*>(w)->setPixmap(
            symbolIcon(symbol, currentTheme().scheme.primary, 24).pixmap(24, 24));
    });
    row->addWidget(icon, 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout();
    texts->setSpacing(2);
    auto* title = new ElidedLabel(block.name, this);
    title->setObjectName(QStringLiteral("category-title"));
    title->setFont(currentTheme().text.titleMedium);
    texts->addWidget(title);
    texts->addWidget(textLabel(m_subtitle,
                               {.style = &TextStyles::bodySmall, .color = &ColorScheme::onSurfaceVariant},
                               this, QStringLiteral("category-subtitle")));
    row->addLayout(texts, 1);
    QLabel* weight = textLabel(m_weight, {.style = &TextStyles::titleMedium, .wrap = false, .bold = true},
                               this, QStringLiteral("category-weight-text"));
    row->addWidget(weight, 0, Qt::AlignVCenter);

    auto* menuButton = new QToolButton(this);
    menuButton->setObjectName(QStringLiteral("category-menu-%1").arg(block.id));
    menuButton->setAutoRaise(true);
    menuButton->setToolTip(QStringLiteral("Més opcions"));
    menuButton->setAccessibleName(QStringLiteral("Més opcions de %1").arg(block.name));
    menuButton->setFixedSize(40, 40);
    menuButton->setCursor(Qt::PointingHandCursor);
    followTheme(menuButton, [](QWidget* w) {
        static_cast<QToolButton*>(w)->setIcon(
            symbolIcon(QStringLiteral("more_vert"), &ColorScheme::onSurfaceVariant, 24));
    });
    connect(menuButton, &QToolButton::clicked, this, [this] { openMenu(); });
    m_menuButton = menuButton;
    row->addWidget(menuButton, 0, Qt::AlignVCenter);

    m_handle = new DragHandle(this);
    m_handle->setObjectName(QStringLiteral("category-handle-%1").arg(block.id));
    // This filter goes in before the list's own. Qt calls the filter installed last first, so the
    // list sees a handle event before the tile does.
    m_handle->installEventFilter(this);
    row->addWidget(m_handle, 0, Qt::AlignVCenter);

    setAccessibleName(block.name + QStringLiteral(", ") + m_weight + QStringLiteral(", ") + m_subtitle);
    setAccessibleDescription(QStringLiteral("Retorn per editar, Supr per esborrar, Ctrl+fletxes per moure"));
    // The 48-pixel handle plus margins of 8 above and below makes 64, so a row with little text
    // would otherwise be lower than 72.
    setMinimumHeight(72);
}

QString CategoryTile::subtitle() const {
    return m_subtitle;
}

QString CategoryTile::weightText() const {
    return m_weight;
}

// A fresh menu is built at each opening. The previous one goes through deleteLater() because it
// may still be finishing its own events, and popup() returns at once, so the choice arrives later
// through the two signals.
QMenu* CategoryTile::openMenu() {
    if (m_menu)
        m_menu->deleteLater();
    m_menu = new QMenu(this);
    m_menu->setObjectName(QStringLiteral("category-row-menu"));
    QAction* edit = m_menu->addAction(symbolIcon(QStringLiteral("edit"), &ColorScheme::onSurfaceVariant, 20),
                                      QStringLiteral("Edita"));
    edit->setObjectName(QStringLiteral("category-edit"));
    QAction* remove = m_menu->addAction(symbolIcon(QStringLiteral("delete"), &ColorScheme::error, 20),
                                        QStringLiteral("Esborra"));
    remove->setObjectName(QStringLiteral("category-delete"));
    // Queued: the menu closes before a sheet or a question opens.
    connect(
        edit, &QAction::triggered, this, [this] { Q_EMIT editRequested(); }, Qt::QueuedConnection);
    connect(
        remove, &QAction::triggered, this, [this] { Q_EMIT deleteRequested(); }, Qt::QueuedConnection);
    m_menu->popup(m_menuButton->mapToGlobal(QPoint(0, m_menuButton->height())));
    return m_menu;
}

void CategoryTile::setDragging(bool dragging) {
    m_dragging = dragging;
    update();
}

// Paints from back to front: card, hover or focus tint, focus ring. The half-pixel inset puts the
// 1-pixel outline on whole pixels and keeps it inside the widget.
void CategoryTile::paintEvent(QPaintEvent*) {
    const AppTheme& theme = currentTheme();
    const ColorScheme& s = theme.scheme;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(m_dragging ? s.primary : s.outlineVariant, m_dragging ? 2 : 1));
    p.setBrush(m_dragging ? s.surfaceContainerHigh : s.surfaceContainerLow);
    p.drawRoundedRect(box, 16, 16);
    if (m_hovered || hasFocus()) {
        p.setPen(Qt::NoPen);
        p.setBrush(withAlpha(s.onSurface, hasFocus() ? 0.08 : 0.04));
        p.drawRoundedRect(box, 16, 16);
    }
    if (hasFocus()) {
        // The ring moves in by 1 pixel so that its 2-pixel stroke is not cut off at the edge; the
        // radius drops from 16 to 15 with it to keep the corners parallel.
        p.setPen(QPen(s.primary, 2));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(box.adjusted(1, 1, -1, -1), 15, 15);
    }
}

// Letting go outside the tile cancels the click. The release that ends a drag does not arrive
// here, because the list's filter consumes it on the handle.
void CategoryTile::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        Q_EMIT editRequested();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

// Up and Down move the row when Ctrl or Alt is held. Without them the key goes to QWidget, which
// leaves it unhandled so that a parent can use it, for example to scroll.
void CategoryTile::keyPressEvent(QKeyEvent* event) {
    const bool move = event->modifiers() & (Qt::ControlModifier | Qt::AltModifier);
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        Q_EMIT editRequested();
        return;
    case Qt::Key_Delete:
        Q_EMIT deleteRequested();
        return;
    case Qt::Key_Menu:
        openMenu();
        return;
    case Qt::Key_Up:
        if (move) {
            Q_EMIT moveRequested(-1);
            return;
        }
        break;
    case Qt::Key_Down:
        if (move) {
            Q_EMIT moveRequested(1);
            return;
        }
        break;
    default:
        break;
    }
    QWidget::keyPressEvent(event);
}

void CategoryTile::enterEvent(QEnterEvent* event) {
    m_hovered = true;
    update();
    QWidget::enterEvent(event);
}

void CategoryTile::leaveEvent(QEvent* event) {
    m_hovered = false;
    update();
    QWidget::leaveEvent(event);
}

// A right click opens the same menu in the same place, under the button and not at the pointer.
void CategoryTile::contextMenuEvent(QContextMenuEvent*) {
    openMenu();
}

// On the handle the arrows work with or without a modifier. Returning true keeps the key from
// travelling up to the tile, where Ctrl+Up would request the same move a second time.
bool CategoryTile::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_handle && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Up || key->key() == Qt::Key_Down) {
            Q_EMIT moveRequested(key->key() == Qt::Key_Up ? -1 : 1);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

CategoryList::CategoryList(const QList<GradeCategory>& blocks, const QMap<qint64, CategoryUsage>& usage,
                           QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("category-list"));
    m_rows = new QVBoxLayout(this);
    m_rows->setContentsMargins(0, 0, 0, 0);
    m_rows->setSpacing(8);
    for (const GradeCategory& block : blocks) {
        // A block with no entry in the map gets a default-constructed CategoryUsage.
        auto* tile = new CategoryTile(block, usage.value(block.id), this);
        m_tiles.append(tile);
        m_rows->addWidget(tile);
        tile->handle()->installEventFilter(this);
        connect(tile, &CategoryTile::editRequested, this,
                [this, tile] { Q_EMIT editRequested(tile->block()); });
        connect(tile, &CategoryTile::deleteRequested, this,
                [this, tile] { Q_EMIT deleteRequested(tile->block()); });
        connect(tile, &CategoryTile::moveRequested, this, [this, tile](int delta) {
            // Unlike a drag, a keyboard move leaves the layout alone and just reports the wish.
            // The clamp turns a step past either end into no move: in a list of three, Down on the
            // last row gives from 2 and to 2, and nothing is emitted.
            const int from = int(m_tiles.indexOf(tile));
            const int to = std::clamp(from + delta, 0, int(m_tiles.size()) - 1);
            if (to != from)
                Q_EMIT reorderRequested(from, to);
        });
    }
}

// Returns null when no row has that id.
CategoryTile* CategoryList::tile(qint64 blockId) const {
    for (CategoryTile* t : m_tiles)
        if (t->block().id == blockId)
            return t;
    return nullptr;
}

// Counts the other rows whose centre lies above y, which is the index the dragged row has once it
// is taken out and put back. With rows 72 high and gaps of 8, the centres are at 35, 115 and 195;
// dragging the first row to y = 130 passes one centre, so the result is 1.
int CategoryList::dropIndex(CategoryTile* dragged, int y) const {
    int index = 0;
    for (int i = 0; i < m_rows->count(); ++i) {
        QWidget* w = m_rows->itemAt(i)->widget();
        if (!w || w == dragged)
            continue;
        if (w->geometry().center().y() < y)
            ++index;
    }
    return index;
}

// Handles the mouse on the handles of the rows. Anything else, key presses included, falls through
// to the base class, which returns false, and so reaches the tile's own filter.
bool CategoryList::eventFilter(QObject* watched, QEvent* event) {
    auto* handle = qobject_cast<QWidget*>(watched);
    CategoryTile* tile = handle ? qobject_cast<CategoryTile*>(handle->parentWidget()) : nullptr;
    if (!tile || tile->handle() != handle)
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        if (static_cast<QMouseEvent*>(event)->button() != Qt::LeftButton)
            break;
        m_dragged = tile;
        // The starting index has to be taken now, because the moves below change the layout long
        // before the release reports it.
        m_dragFrom = m_rows->indexOf(tile);
        tile->setDragging(true);
        handle->setCursor(Qt::ClosedHandCursor);
        return true;
    }
    case QEvent::MouseMove: {
        if (!m_dragged)
            break;
        // The row geometries are in the list's coordinates, and the handle itself travels with the
        // row, so the position is mapped again at each move.
        const int y = handle->mapTo(this, static_cast<QMouseEvent*>(event)->position().toPoint()).y();
        const int target = dropIndex(m_dragged, y);
        // Touching the layout just when the index changes avoids a new layout pass for each mouse
        // movement within the same slot.
        if (target != m_rows->indexOf(m_dragged)) {
            m_rows->removeWidget(m_dragged);
            m_rows->insertWidget(target, m_dragged);
        }
        return true;
    }
    case QEvent::MouseButtonRelease: {
        if (!m_dragged)
            break;
        CategoryTile* dragged = m_dragged;
        // The drag state is cleared before the signal goes out, so whatever the receiver does, it
        // finds no drag in progress.
        m_dragged = nullptr;
        dragged->setDragging(false);
        handle->setCursor(Qt::OpenHandCursor);
        const int to = m_rows->indexOf(dragged);
        // A row brought back to where it started reports nothing. The first of three rows dropped
        // at the end reports from 0 and to 2.
        if (to != m_dragFrom && m_dragFrom >= 0)
            Q_EMIT reorderRequested(m_dragFrom, to);
        return true;
    }
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace brevalo
