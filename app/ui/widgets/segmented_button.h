#pragma once

#include <QAbstractButton>

namespace brevalo {

// One segment of a segmented choice: outlined, the outer ends of the row rounded, the selected
// segment filled with the secondary container; at least 48 pixels high, with a focus outline.
// The owner checks the selected one (pressing does not toggle it).
class SegmentButton : public QAbstractButton {
    Q_OBJECT
public:
    enum class Place { only, first, middle, last };
    SegmentButton(const QString& text, Place place, QWidget* parent = nullptr);

    // The place of position `index` in a row of `count` segments.
    static Place placeOf(qsizetype index, qsizetype count);

    QSize sizeHint() const override;

protected:
    void nextCheckState() override {}
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    Place m_place;
};

} // namespace brevalo
