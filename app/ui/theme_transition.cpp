#include "ui/theme_transition.h"

#include <QEvent>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

namespace brevalo {

namespace {

const QString kFadeName = QStringLiteral("theme-transition");

// The window as it looked in the old theme, drawn over it and fading out.
class ThemeFade : public QWidget {
public:
    ThemeFade(QWidget* window, QPixmap before) : QWidget(window), m_before(std::move(before)) {
        setObjectName(kFadeName);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
        setGeometry(window->rect());
        window->installEventFilter(this);
        auto* animation = new QVariantAnimation(this);
        animation->setObjectName(QStringLiteral("theme-transition-animation"));
        animation->setDuration(kThemeTransitionMs);
        animation->setEasingCurve(QEasingCurve::Linear);
        animation->setStartValue(1.0);
        animation->setEndValue(0.0);
        connect(animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
            m_opacity = value.toDouble();
            update();
        });
        connect(animation, &QVariantAnimation::finished, this, &QObject::deleteLater);
        raise();
        show();
        animation->start();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setOpacity(m_opacity);
        p.drawPixmap(QPoint(0, 0), m_before);
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == parentWidget()) {
            if (event->type() == QEvent::Resize)
                setGeometry(parentWidget()->rect());
            // Whatever opens over the window meanwhile (a dialog, a snack) comes under the fade
            // for a moment only; keep the fade on top so that the two looks never mix unevenly.
            else if (event->type() == QEvent::ChildAdded)
                raise();
        }
        return QWidget::eventFilter(watched, event);
    }

private:
    QPixmap m_before;
    double m_opacity = 1.0;
};

} // namespace

void applyThemeAnimated(QWidget* window, Brightness brightness) {
    if (window == nullptr || !window->isVisible() || currentTheme().brightness == brightness) {
        applyTheme(brightness);
        return;
    }
    // What shows now, a fade still running included, is where the new fade starts from.
    const QPixmap before = window->grab();
    for (QWidget* running : window->findChildren<QWidget*>(kFadeName, Qt::FindDirectChildrenOnly))
        delete running;
    applyTheme(brightness);
    new ThemeFade(window, before);
}

} // namespace brevalo
