#pragma once

#include <QAbstractButton>
#include <QList>
#include <QWidget>

namespace brevalo {

// The group colours, as stored 32-bit ARGB values; swatch n (from 1) is entry n - 1.
const QList<qint64>& groupPalette();
inline constexpr qint64 kDefaultGroupColor = 0xFF3949AB;
// The colour a new group starts with when `groupCount` groups exist.
qint64 groupColorForCount(int groupCount);

// One round colour swatch; checked when it is the current colour ("color-swatch-<n>").
class ColorSwatch : public QAbstractButton {
    Q_OBJECT
public:
    ColorSwatch(int number, qint64 argb, QWidget* parent = nullptr);
    qint64 argb() const { return m_argb; }
    QSize sizeHint() const override { return QSize(48, 48); }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& pos) const override;
    void nextCheckState() override {}

private:
    qint64 m_argb;
};

// The eight group colours in a wrapping row ("color-picker").
class GroupColorPicker : public QWidget {
    Q_OBJECT
public:
    explicit GroupColorPicker(qint64 color, QWidget* parent = nullptr);

    qint64 color() const { return m_color; }
    // Marks the swatch of `color` (none when it is not in the palette); emits nothing.
    void setColor(qint64 color);
    ColorSwatch* swatch(int number) const { return m_swatches.value(number - 1); }

Q_SIGNALS:
    // A swatch was tapped.
    void colorPicked(qint64 color);

private:
    qint64 m_color;
    QList<ColorSwatch*> m_swatches;
};

} // namespace brevalo
