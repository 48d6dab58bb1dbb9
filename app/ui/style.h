#pragma once

#include <QProxyStyle>

class QAbstractButton;
class QAction;
class QPainter;
class QRectF;

namespace brevalo {

// How a push button is drawn. Unmarked buttons are filled when they are the default button of
// their dialog, outlined otherwise.
enum class ButtonKind { filled, tonal, outlined, text, destructive };

void setButtonKind(QAbstractButton* button, ButtonKind kind);
ButtonKind buttonKindOf(const QWidget* button);

QColor withAlpha(QColor color, double alpha);

// A menu entry that destroys something: its label is drawn in the theme's error colour, as its
// icon is.
void markDestructive(QAction* action);

// How long a press is held before it counts as a long press (the touch way to a context menu).
inline constexpr int kLongPressMs = 500;

// The hover (or focus) layer of a clickable surface: the on-surface colour at 6 %.
void paintHoverLayer(QWidget* widget, const QRectF& rect, double radius);
// The same with the painter a paint event already holds: a widget takes one painter at a time.
void paintHoverLayer(QPainter& painter, const QRectF& rect, double radius);

// The material look over Fusion: rounded filled and outlined buttons, filled input fields,
// roomy rows, quiet scroll bars. Colours come from the current theme.
class AppStyle : public QProxyStyle {
    Q_OBJECT
public:
    AppStyle();

    void polish(QWidget* widget) override;
    void polish(QPalette& palette) override;
    void unpolish(QWidget* widget) override;
    int pixelMetric(PixelMetric metric, const QStyleOption* option = nullptr,
                    const QWidget* widget = nullptr) const override;
    int styleHint(StyleHint hint, const QStyleOption* option = nullptr, const QWidget* widget = nullptr,
                  QStyleHintReturn* returnData = nullptr) const override;
    QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                           const QWidget* widget) const override;
    QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl sc,
                         const QWidget* widget) const override;
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget = nullptr) const override;
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                            const QWidget* widget = nullptr) const override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    static bool isTextArea(const QWidget* widget);
    void drawButtonPanel(const QStyleOption* option, QPainter* painter, const QWidget* widget) const;
    void drawScrollBar(const QStyleOptionComplex* option, QPainter* painter, const QWidget* widget) const;
    void drawComboBox(const QStyleOptionComplex* option, QPainter* painter, const QWidget* widget) const;
};

} // namespace brevalo
