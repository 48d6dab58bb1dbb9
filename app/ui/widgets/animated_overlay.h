#pragma once

#include <QEasingCurve>
#include <QWidget>

class QPainter;

namespace brevalo {

// A picture laid over the whole of `parent` for one animation: it lets clicks through, takes no
// focus, is raised and shown at once, and goes away when the animation ends. Subclasses draw a
// frame for each value between `from` and `to`.
class AnimatedOverlay : public QWidget {
public:
    struct Animation {
        QString overlayName;
        QString animationName;
        int durationMs = 0;
        QEasingCurve::Type easing = QEasingCurve::Linear;
        double from = 0;
        double to = 1;
    };
    AnimatedOverlay(QWidget* parent, const Animation& animation);

protected:
    virtual void paintFrame(QPainter& painter, double value) = 0;
    void paintEvent(QPaintEvent*) override;

private:
    double m_value;
};

} // namespace brevalo
