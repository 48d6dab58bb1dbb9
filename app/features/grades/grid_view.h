#pragma once

#include "features/grades/grid_header.h"
#include "features/grades/grid_model.h"
#include "features/grades/grid_paint_cache.h"

#include <QHash>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QWidget>

#include <functional>

namespace brevalo {

// Paints every cell of the grid from the model's row data; no widget per cell. What a paint needs
// is laid out or rendered once and kept for every grid (GridPaintCache).
class GradebookCellDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit GradebookCellDelegate(const GradebookGridModel* model, QObject* parent = nullptr);
    void setDims(const GradebookDims& dims);
    // The stored photos of the students, by student id; the others show their initials.
    void setPhotos(const QHash<qint64, QByteArray>& photos);
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    void paintName(QPainter* p, const QRect& r, int row) const;
    void paintFinal(QPainter* p, const QRect& r, int row) const;
    void paintCell(QPainter* p, const QRect& r, int row, int column) const;
    // `text` centred in `r`.
    void drawCentred(QPainter* p, const QRectF& r, GridInk ink, const QString& text) const;

    const GradebookGridModel* m_model;
    GradebookDims m_dims;
    QHash<qint64, QByteArray> m_photos;
};

// The grid of the grades tab: frozen name and final columns, the middle scrolling sideways under a
// header that follows it, a last row of group averages. Arrow keys move between cells; Return or a
// click opens the cell, Delete asks to clear its mark. It writes nothing: every action goes to the
// callbacks.
class GradebookTable : public QWidget {
    Q_OBJECT
public:
    struct Callbacks {
        std::function<void(const Student&)> onStudentTap;
        std::function<void(const Student&, const Activity&)> onCellTap;
        // Delete on a grade cell: clear that mark.
        std::function<void(const Student&, const Activity&)> onCellClear;
        // Ctrl+Z while the grid's undo is pending (setUndoPending).
        std::function<void()> onUndoKey;
        std::function<void(const Activity&)> onActivityTap;
        std::function<void(const Activity&)> onActivityLongPress;
        std::function<void(const GradeCategory&)> onCategoryTap;
    };

    GradebookTable(Callbacks callbacks, QWidget* parent = nullptr);

    void setData(const GroupTermResults& results, const QList<GradebookColumn>& columns);
    void setPhotos(const QHash<qint64, QByteArray>& photos);
    GradebookGridModel* model() const { return m_model; }
    QTableView* cellsView() const { return m_cells; }
    QTableView* nameView() const { return m_names; }
    QTableView* finalView() const { return m_final; }
    GridColumnHeader* columnHeader() const { return m_header; }
    const GradebookDims& dims() const { return m_dims; }
    // Opens what the cell at (model row, model column) leads to.
    void activate(int row, int column);
    // Asks to clear the mark of the grade cell at (model row, model column).
    void clear(int row, int column);
    // While a clear is on its way, Ctrl+Z in the grid goes to onUndoKey rather than to the
    // "Desfés" of the snack on screen, which is an older change's.
    void setUndoPending(bool pending);

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void applyDims();
    void updateTabStops();
    void tapHeader(int column, bool longPress);

    Callbacks m_callbacks;
    GradebookGridModel* m_model;
    GradebookCellDelegate* m_delegate;
    GradebookDims m_dims;
    GridSideHeader* m_nameHeader;
    GridColumnHeader* m_header;
    GridSideHeader* m_finalHeader;
    QTableView* m_names;
    QTableView* m_cells;
    QTableView* m_final;
    bool m_syncing = false;
};

} // namespace brevalo
