#pragma once

#include <QLabel>
#include <QList>
#include <QSize>

namespace brevalo {

// A label whose text wraps at word boundaries. While a page is built its layouts ask for its
// height at the same widths many times, and the toolkit lays the text out anew for each answer:
// this one keeps its last few answers, for as long as what they depend on stays the same.
class WrappedLabel : public QLabel {
    Q_OBJECT
public:
    explicit WrappedLabel(const QString& text = {}, QWidget* parent = nullptr);
    int heightForWidth(int width) const override;

protected:
    void changeEvent(QEvent* event) override;

private:
    // What the kept heights were measured with, besides the font and style (see changeEvent).
    struct Measured {
        QString text;
        int margin = 0;
        int indent = 0;
        int alignment = 0;
        int frameWidth = 0;
        int minimumWidth = 0;
        bool wordWrap = false;
        int format = 0;
        bool operator==(const Measured&) const = default;
    };
    Measured measured() const;

    static constexpr int kKnownHeights = 4;
    mutable Measured m_measured;
    mutable QList<QSize> m_heights;
};

} // namespace brevalo
