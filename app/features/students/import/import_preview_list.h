#pragma once

#include "features/students/import/import_rows.h"

#include <QAbstractListModel>
#include <QListView>
#include <QStyledItemDelegate>

#include <functional>

namespace brevalo {

// The preview's rows as a list model over the screen's rows (which it does not own).
class ImportRowsModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { inGroupRole = Qt::UserRole + 1 };

    explicit ImportRowsModel(QList<ImportRow>& rows, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // The rows changed outside the model (ticks, names): everything is shown again.
    void refresh();

Q_SIGNALS:
    void tickChanged();

private:
    QList<ImportRow>& m_rows;
};

// Draws a row: tick box, "Last, First", "Ja hi és" under it when the name is in the group, and
// the pencil at the end. A press on the tick box ticks; elsewhere it asks to correct the names.
class ImportRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    static constexpr int rowHeight = 56;
    // The tick box's area inside a row's rectangle.
    static QRect checkRect(const QRect& row);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;

Q_SIGNALS:
    void editRequested(int row);
};

// The list of the preview ("import-list"): only the rows in view are drawn, however long the list.
// Space ticks the current row, Enter corrects its names.
class ImportPreviewList : public QListView {
    Q_OBJECT
public:
    ImportPreviewList(ImportRowsModel* model, QWidget* parent = nullptr);
    ImportRowDelegate* rowDelegate() const { return m_delegate; }

Q_SIGNALS:
    void editRequested(int row);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    ImportRowDelegate* m_delegate;
};

} // namespace brevalo
