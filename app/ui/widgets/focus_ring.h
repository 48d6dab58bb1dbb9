#pragma once

#include <QPointer>
#include <QWidget>

namespace brevalo {

// The keyboard focus indicator of a window ("focus-ring"): a 2-pixel ring in the primary colour
// a little outside the focused control, drawn above everything and never taking the mouse. It is
// shown only while the keyboard is in use, so it never looks like the hover layer. A control
// may ask for its corner radius with the property "brevaloFocusRadius"; one that fills its place up
// to its neighbours (a grid beside its frozen columns) asks with "brevaloFocusInside" for the ring
// inside its own edges. A control drawn inside a box of its own (a multi-line field under its
// label) names that box with "brevaloFocusAround" (a QWidget*), and the ring goes around the box. A
// borderless text field, whose caret shows where the keys go, asks with "brevaloFocusBorderless"
// for no ring.
class FocusRing : public QWidget {
    Q_OBJECT
public:
    // The ring of `window`, made on first use.
    static FocusRing* of(QWidget* window);

    QWidget* target() const { return m_target; }
    // Follows `target` (or hides for none).
    void follow(QWidget* target);
    // Places the ring again after the target or one of its ancestors moved.
    void reposition();

    static constexpr int gap = 3;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    explicit FocusRing(QWidget* window);
    // What the ring goes around: the target, or the box it names.
    QWidget* framed() const;
    double radius() const;
    bool inside() const;

    QPointer<QWidget> m_target;
    QRect m_targetRect; // in this ring's coordinates, before clipping
};

} // namespace brevalo
