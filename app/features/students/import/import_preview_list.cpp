/*
 * Presents the import rows as a scrolling list in which each row can be ticked or sent for
 * correction. The delegate paints the rows and handles the mouse, while the view handles the
 * keyboard; both write ticks through the model's setData() and report corrections through
 * editRequested(). The model works directly on a list owned elsewhere, so code that changes rows
 * behind its back has to call refresh() for the view to follow.
 */
#include "features/students/import/import_preview_list.h"

#include "ui/style.h"
#include "ui/theme.h"
#include "ui/widgets/symbols.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace brevalo {

// Only a reference is kept, so the list must outlive the model. No method here announces added or
// removed rows, so the number of rows has to stay the same while a view is attached.
ImportRowsModel::ImportRowsModel(QList<ImportRow>& rows, QObject* parent)
    : QAbstractListModel(parent), m_rows(rows) {}

// A flat list: rows have no children, so a valid parent gets 0.
int ImportRowsModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant ImportRowsModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const ImportRow& row = m_rows[index.row()];
    switch (role) {
    case Qt::DisplayRole:
        return row.label();
    // The group mark is painted by the delegate, so it is put into words here for assistive tools:
    // "Serra, Pol" becomes "Serra, Pol, ja hi és".
    case Qt::AccessibleTextRole:
        return row.inGroup ? row.label() + QStringLiteral(", ja hi és") : row.label();
    case Qt::CheckStateRole:
        return row.selected ? Qt::Checked : Qt::Unchecked;
    case inGroupRole:
        return row.inGroup;
    default:
        return {};
    }
}

// Ticks are the only thing that can be written through the model; any other role is refused. A
// value other than Checked unticks the row.
bool ImportRowsModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!index.isValid() || index.row() >= m_rows.size() || role != Qt::CheckStateRole)
        return false;
    m_rows[index.row()].selected = value.toInt() == Qt::Checked;
    Q_EMIT dataChanged(index, index, {Qt::CheckStateRole});
    // Sent even if the tick keeps its value. refresh() does not send it, so whoever counts ticks
    // must recount after changing rows directly.
    Q_EMIT tickChanged();
    return true;
}

Qt::ItemFlags ImportRowsModel::flags(const QModelIndex& index) const {
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable
                           : Qt::NoItemFlags;
}

// An empty list has no first or last index to report, so no signal is sent. Without a list of
// roles, dataChanged() covers the names, ticks and group marks together.
void ImportRowsModel::refresh() {
    // Never a reset: the list keeps its current row (the one just corrected) and its scroll.
    if (!m_rows.isEmpty())
        Q_EMIT dataChanged(index(0, 0), index(int(m_rows.size()) - 1, 0));
}

// Shared by paint() and editorEvent(), so the box is pressed where it is drawn. In a 56-pixel row
// at the origin it starts at (4, 8) and measures 40 by 40, leaving a margin around the 20-pixel
// box.
QRect ImportRowDelegate::checkRect(const QRect& row) {
    return QRect(row.left() + 4, row.top() + (row.height() - 40) / 2, 40, 40);
}

QSize ImportRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
    return QSize(option.rect.width(), rowHeight);
}

void ImportRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const {
    const AppTheme& theme = currentTheme();
    const ColorScheme& s = theme.scheme;
    QStyle* style = option.widget != nullptr ? option.widget->style() : QApplication::style();
    // The row's hover layer and, for the current row of the focused list, the keyboard's ring.
    QStyleOptionViewItem back = option;
    // Removes the selection flag so that the style paints no selected background; hover and focus
    // flags are passed on.
    back.state &= ~QStyle::State_Selected;
    style->drawPrimitive(QStyle::PE_PanelItemViewItem, &back, painter, option.widget);

    QStyleOptionButton box;
    box.rect = QRect(0, 0, 20, 20);
    box.rect.moveCenter(checkRect(option.rect).center());
    box.state =
        QStyle::State_Enabled |
        (index.data(Qt::CheckStateRole).toInt() == Qt::Checked ? QStyle::State_On : QStyle::State_Off);
    style->drawPrimitive(QStyle::PE_IndicatorCheckBox, &box, painter, option.widget);

    // In a row from 0 to 399 the tick area ends at 43, so text runs from 55 to 355. The pencil
    // starts at 367, which leaves 12 pixels between them.
    const int textLeft = checkRect(option.rect).right() + 12;
    const int textRight = option.rect.right() - 44;
    const bool inGroup = index.data(ImportRowsModel::inGroupRole).toBool();
    painter->save();
    const QFontMetrics big(theme.text.bodyLarge);
    const QFontMetrics small(theme.text.labelMedium);
    // One or two lines are centred as a single block. With heights of 24 and 16 in a 56-pixel row,
    // the name starts at 16 alone and at 8 with the mark below it.
    const int block = big.height() + (inGroup ? small.height() : 0);
    int y = option.rect.top() + (option.rect.height() - block) / 2;
    painter->setFont(theme.text.bodyLarge);
    painter->setPen(s.onSurface);
    const QString label = big.elidedText(index.data().toString(), Qt::ElideRight, textRight - textLeft);
    painter->drawText(QRect(textLeft, y, textRight - textLeft, big.height()),
                      Qt::AlignLeft | Qt::AlignVCenter, label);
    if (inGroup) {
        y += big.height();
        painter->setFont(theme.text.labelMedium);
        painter->setPen(s.tertiary);
        painter->drawText(QRect(textLeft, y, textRight - textLeft, small.height()),
                          Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Ja hi és"));
    }
    const QPixmap pencil = symbolIcon(QStringLiteral("edit"), s.onSurfaceVariant, 20).pixmap(20, 20);
    painter->drawPixmap(option.rect.right() - 32, option.rect.center().y() - 10, pencil);
    painter->restore();
}

// Acts when the left button is released inside the row. A double click is claimed without doing
// anything, and other events are left to the view.
bool ImportRowDelegate::editorEvent(QEvent* event, QAbstractItemModel* model,
                                    const QStyleOptionViewItem& option, const QModelIndex& index) {
    if (event->type() != QEvent::MouseButtonRelease)
        return event->type() == QEvent::MouseButtonDblClick;
    auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() != Qt::LeftButton || !option.rect.contains(mouse->position().toPoint()))
        return false;
    if (checkRect(option.rect).contains(mouse->position().toPoint())) {
        const bool ticked = index.data(Qt::CheckStateRole).toInt() == Qt::Checked;
        model->setData(index, ticked ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
    } else {
        Q_EMIT editRequested(index.row());
    }
    return true;
}

ImportPreviewList::ImportPreviewList(ImportRowsModel* model, QWidget* parent) : QListView(parent) {
    setObjectName(QStringLiteral("import-list"));
    setAccessibleName(QStringLiteral("Alumnes trobats"));
    setModel(model);
    m_delegate = new ImportRowDelegate(this);
    setItemDelegate(m_delegate);
    // The view may measure one row and use that height for all, which holds because sizeHint()
    // returns the same rowHeight for every row.
    setUniformItemSizes(true);
    // Ticks take the place of selection. The current row still exists and is what the keyboard
    // acts on.
    setSelectionMode(QAbstractItemView::NoSelection);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setMouseTracking(true);
    viewport()->setCursor(Qt::PointingHandCursor);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    connect(m_delegate, &ImportRowDelegate::editRequested, this, &ImportPreviewList::editRequested);
}

// Before any row is current, the first one stands in. In an empty list that index is invalid, and
// the key goes to QListView, as do keys with modifiers.
void ImportPreviewList::keyPressEvent(QKeyEvent* event) {
    const QModelIndex current = currentIndex().isValid() ? currentIndex() : model()->index(0, 0);
    if (current.isValid() && event->modifiers() == Qt::NoModifier) {
        if (event->key() == Qt::Key_Space) {
            setCurrentIndex(current);
            const bool ticked = current.data(Qt::CheckStateRole).toInt() == Qt::Checked;
            model()->setData(current, ticked ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
            return;
        }
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            setCurrentIndex(current);
            Q_EMIT editRequested(current.row());
            return;
        }
    }
    QListView::keyPressEvent(event);
}

} // namespace brevalo
