/*
 * Runs one value animation over a child widget that covers its parent: each new value is stored
 * and asks for a repaint, paintFrame draws it, and the end of the animation schedules the widget's
 * deletion.
 */
#include "ui/widgets/animated_overlay.h"

#include <QPainter>
#include <QVariantAnimation>

namespace brevalo {

AnimatedOverlay::AnimatedOverlay(QWidget* parent, const Animation& a) : QWidget(parent), m_value(a.from) {
    setObjectName(a.overlayName);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    // Taken once: a subclass that must follow a later resize of the parent sets the geometry
    // itself.
    setGeometry(parent->rect());
    auto* animation = new QVariantAnimation(this);
    animation->setObjectName(a.animationName);
    animation->setDuration(a.durationMs);
    animation->setEasingCurve(a.easing);
    animation->setStartValue(a.from);
    animation->setEndValue(a.to);
    connect(animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_value = value.toDouble();
        update();
    });
    connect(animation, &QVariantAnimation::finished, this, &QObject::deleteLater);
    raise();
    show();
    animation->start();
}

void AnimatedOverlay::paintEvent(QPaintEvent*) {
    QPainter p(this);
    paintFrame(p, m_value);
}

} // namespace brevalo
