#pragma once

#include "data/tables/tables.h"

#include <QWidget>

#include <optional>

class QKeyEvent;
class QMenu;
class QToolButton;
class QVBoxLayout;

namespace brevalo {

class PointsBadge;

enum class ReasonAction { edit, archive, unarchive, remove };

// One reason ("reason-<id>", or "reason-archived-<id>"): its emoji or a thumb in a tinted circle,
// the label, its value, the menu ("reason-menu-<id>") and, for an active reason, the drag handle
// ("reason-drag-<id>"). A press on the row edits it.
class ReasonTile : public QWidget {
    Q_OBJECT
public:
    ReasonTile(const PointReason& reason, std::optional<int> position, QWidget* parent = nullptr);

    const PointReason& reason() const { return m_reason; }
    std::optional<int> position() const { return m_position; }
    QToolButton* menuButton() const { return m_menuButton; }
    QWidget* dragHandle() const { return m_handle; }
    QString title() const;

Q_SIGNALS:
    void actionChosen(brevalo::ReasonAction action);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    PointReason m_reason;
    std::optional<int> m_position;
    QToolButton* m_menuButton;
    QWidget* m_handle = nullptr;
    bool m_hovered = false;
};

// The active reasons in a column that the teacher reorders by dragging a handle (or with
// Ctrl+Up and Ctrl+Down on a focused handle). A drop reports the reason's old position and the
// one it was dropped at, counted without the dragged reason.
class ReorderableReasons : public QWidget {
    Q_OBJECT
public:
    explicit ReorderableReasons(QWidget* parent = nullptr);
    void addTile(ReasonTile* tile);
    int count() const { return int(m_tiles.size()); }
    ReasonTile* tile(int index) const { return m_tiles.value(index); }
    // Where a drop at `y` (in this widget) lands for the tile at `from`.
    int dropIndexAt(int from, int y) const;

Q_SIGNALS:
    void reordered(int from, int to);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    int indexOfHandle(QObject* handle) const;
    int indexOfTile(QObject* tile) const;
    bool moveByKey(int index, QKeyEvent* key);

    QVBoxLayout* m_layout;
    QList<ReasonTile*> m_tiles;
    std::optional<int> m_dragFrom;
    std::optional<int> m_dropLine; // y of the insertion line while dragging
};

} // namespace brevalo
