#pragma once

#include "features/grades/grid_columns.h"

#include <QHash>
#include <QTimer>
#include <QWidget>

#include <functional>

namespace brevalo {

// The sizes of one layout of the grades grid.
struct GradebookDims {
    int nameWidth = 124;
    int columnWidth = 64;
    int finalWidth = 76;
    bool showLevel = false;
    double avatarRadius = 13;
    double headerHeight = 76;

    // The text scale counts up to 1.3; below 1 the header keeps its 76.
    static GradebookDims forWidth(double width, double textScale = 1.0);
    bool operator==(const GradebookDims&) const = default;
};

inline constexpr int kGridBandHeight = 24;
inline constexpr int kGridRowHeight = 52;

// How far a band's label moves right so that it stays in view: 0 for narrow bands, else the
// scroll offset past the band's start, keeping at least 96 of the band for the label.
double bandLabelShift(double bandStart, double bandWidth, double scrollOffset);

// The scrolling part of the grid's header: the block bands over one header cell per column. It
// follows the cells' horizontal offset. A click or Return taps a column; a long press, a right
// click or Shift+Return long-presses it. Left and Right move the focused column.
class GridColumnHeader : public QWidget {
    Q_OBJECT
public:
    explicit GridColumnHeader(QWidget* parent = nullptr);

    void setColumns(const QList<GradebookColumn>& columns, const GradebookDims& dims);
    void setOffset(int offset);
    int offset() const { return m_offset; }
    int contentWidth() const;
    int focusedColumn() const { return m_focus; }
    // Index into the columns at a position of this widget, or -1.
    int columnAt(int x) const;
    // The band label's left edge of each span at the present offset, for tests.
    QList<double> bandLabelLefts() const;
    int columnCount() const { return int(m_columns.size()); }
    const GradebookColumn& column(int index) const { return m_columns.at(index); }
    QString headerTitle(int column) const;
    QStringList headerDetails(int column) const;
    // What a screen reader calls a column: an activity's name, "Nota del bloc: " and a block's
    // name, or a block's name and ": punts".
    QString columnLabel(int column) const;
    // A column's header cell, under the bands, in this widget's coordinates.
    QRect columnRect(int column) const;
    // A column's whole title, its details and its block's label, one a line: what the tooltip
    // and, when the header cuts any of it, the focused column show.
    QString fullText(int column) const;
    // The tooltip at a position of this widget: the band's label over the bands, else fullText.
    QString toolTipAt(const QPoint& pos) const;
    // The band label over `column` as it is drawn at the present offset, and whether it is cut.
    QString bandLabelText(int column) const;
    bool bandLabelCut(int column) const;

Q_SIGNALS:
    void tapped(int column);
    void longPressed(int column);
    // Scrolling over the header (wheel or keyboard) asks the cells to follow.
    void scrollRequested(int offset);

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    struct TitleLines {
        QString fontKey;
        int width = 0;
        QStringList lines;
        bool cut = false;
    };

    void ensureVisible(int column);
    // A column's title in at most two lines, wrapped once per columns, font and width.
    const TitleLines& titleLines(int column, const QFont& font, int width) const;
    QFont titleFont(int column) const;
    // The block span over `column` and where it starts, or null.
    const CategorySpan* spanOf(int column, double* start = nullptr) const;
    static QString bandText(const CategorySpan& span);
    bool focusedTextCut() const;
    void showFocusedText();
    // Tells a screen reader which column has the focus.
    void announceFocusedColumn();

    mutable QHash<int, TitleLines> m_titleLines;
    QList<GradebookColumn> m_columns;
    QList<CategorySpan> m_spans;
    GradebookDims m_dims;
    int m_offset = 0;
    int m_focus = 0;
    int m_pressed = -1;
    bool m_longFired = false;
    QTimer m_longPress;
};

// The fixed left and right ends of the header: the student count, and "Nota" over the term.
class GridSideHeader : public QWidget {
    Q_OBJECT
public:
    GridSideHeader(bool finalColumn, QWidget* parent = nullptr);
    void setTexts(const QString& title, const QString& subtitle = {});

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_final;
    QString m_title;
    QString m_subtitle;
};

} // namespace brevalo
