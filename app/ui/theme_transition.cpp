#include "ui/theme_transition.h"
#include "ui/widgets/animated_overlay.h"

#include <QEvent>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QWidget>

namespace brevalo {

namespace {

const QString kFadeName = QStringLiteral("theme-transition");

// The window as it looked in the old theme, drawn over it and fading out.
class ThemeFade : public AnimatedOverlay {
public:
    ThemeFade(QWidget* window, QPixmap before)
        : AnimatedOverlay(window, {kFadeName, QStringLiteral("theme-transition-animation"),
                                   kThemeTransitionMs, QEasingCurve::Linear, 1.0, 0.0}),
          m_before(std::move(before)) {
        window->installEventFilter(this);
    }

protected:
    void paintFrame(QPainter& p, double opacity) override {
        p.setOpacity(opacity);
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
