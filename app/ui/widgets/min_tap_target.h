#pragma once

#include <QPointer>
#include <QWidget>

namespace brevalo {

// Gives a small control a tap area of at least 48 × 48 without drawing it bigger: the control
// sits in the middle, and a press anywhere in the area acts as a press on the control's centre.
class MinTapTarget : public QWidget {
    Q_OBJECT
public:
    static constexpr int defaultMinimum = 48;

    explicit MinTapTarget(QWidget* child, QSize minimum = QSize(defaultMinimum, defaultMinimum),
                          QWidget* parent = nullptr);

    QWidget* child() const { return m_child; }
    QSize minimumTapSize() const { return m_minimum; }
    void setMinimumTapSize(QSize minimum);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return false; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    bool event(QEvent* event) override;

private:
    void placeChild();
    void forward(QMouseEvent* event);

    QPointer<QWidget> m_child;
    QSize m_minimum;
};

} // namespace brevalo
