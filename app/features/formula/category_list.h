#pragma once

#include "data/repositories/formula_queries.h"

#include <QPointer>
#include <QWidget>

class QMenu;
class QVBoxLayout;

namespace brevalo {

// One block of the formula ("category-<id>"): its icon, name, what it holds, its weight, a menu
// ("category-menu-<id>" with "Edita" and "Esborra") and a drag handle ("category-handle-<id>").
// Enter edits, Delete deletes, Ctrl+Up / Ctrl+Down (or Up / Down on the handle) move it.
class CategoryTile : public QWidget {
    Q_OBJECT
public:
    CategoryTile(const GradeCategory& block, const CategoryUsage& usage, QWidget* parent = nullptr);

    const GradeCategory& block() const { return m_block; }
    QWidget* handle() const { return m_handle; }
    QString subtitle() const;
    QString weightText() const;
    // Opens the row's menu under its button; returns it (also for tests).
    QMenu* openMenu();
    void setDragging(bool dragging);

Q_SIGNALS:
    void editRequested();
    void deleteRequested();
    void moveRequested(int delta);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    GradeCategory m_block;
    QString m_subtitle;
    QString m_weight;
    QWidget* m_menuButton;
    QWidget* m_handle;
    QPointer<QMenu> m_menu;
    bool m_hovered = false;
    bool m_dragging = false;
};

// The blocks in their order ("category-list"). A row dragged by its handle moves at once among the
// others; where it lands is reported when the button is released.
class CategoryList : public QWidget {
    Q_OBJECT
public:
    CategoryList(const QList<GradeCategory>& blocks, const QMap<qint64, CategoryUsage>& usage,
                 QWidget* parent = nullptr);

    QList<CategoryTile*> tiles() const { return m_tiles; }
    CategoryTile* tile(qint64 blockId) const;

Q_SIGNALS:
    void editRequested(const brevalo::GradeCategory& block);
    void deleteRequested(const brevalo::GradeCategory& block);
    // `to` is the row's final index after the move.
    void reorderRequested(int from, int to);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    int dropIndex(CategoryTile* dragged, int y) const;

    QVBoxLayout* m_rows;
    QList<CategoryTile*> m_tiles;
    QPointer<CategoryTile> m_dragged;
    int m_dragFrom = -1;
};

} // namespace brevalo
