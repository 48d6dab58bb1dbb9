#include "ui/widgets/wrapped_label.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QTextLayout>

#include <cmath>

namespace brevalo {

WrappedLabel::WrappedLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {
    setWordWrap(true);
}

WrappedLabel::Measured WrappedLabel::measured() const {
    return {text(),       margin(),       indent(),   int(alignment()),
            frameWidth(), minimumWidth(), wordWrap(), int(textFormat())};
}

int WrappedLabel::heightForWidth(int width) const {
    // The text and the label's own settings change without an event: they are compared instead.
    if (Measured now = measured(); !(now == m_measured)) {
        m_measured = std::move(now);
        m_heights.clear();
    }
    for (const QSize& known : m_heights)
        if (known.width() == width)
            return known.height();
    const int height = QLabel::heightForWidth(width);
    if (m_heights.size() == kKnownHeights)
        m_heights.removeFirst();
    m_heights.append(QSize(width, height));
    return height;
}

void WrappedLabel::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange ||
        event->type() == QEvent::ContentsRectChange)
        m_heights.clear();
    QLabel::changeEvent(event);
}

TwoLineLabel::TwoLineLabel(const QString& text, QWidget* parent) : WrappedLabel(text, parent), m_full(text) {
    // Its height still follows its width: a policy set anew drops that unless it says so.
    QSizePolicy policy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    capToTwoLines();
}

void TwoLineLabel::capToTwoLines() {
    setMaximumHeight(2 * QFontMetrics(font()).lineSpacing() + 2);
}

QSize TwoLineLabel::sizeHint() const {
    return QSize(int(std::ceil(fullAdvance())) + contentsMargins().left() + contentsMargins().right(),
                 oneLine());
}

QSize TwoLineLabel::minimumSizeHint() const {
    return QSize(0, oneLine());
}

void TwoLineLabel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    showTwoLines();
}

void TwoLineLabel::changeEvent(QEvent* event) {
    const bool font = event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange;
    if (font) {
        m_fullAdvance.reset();
        capToTwoLines();
    }
    WrappedLabel::changeEvent(event);
    // Another font cuts the text at another place.
    if (font && testAttribute(Qt::WA_Resized))
        showTwoLines();
}

void TwoLineLabel::showTwoLines() {
    const QString shown = twoLines(width());
    if (shown != text())
        setText(shown);
}

int TwoLineLabel::oneLine() const {
    return heightForWidth(QWIDGETSIZE_MAX);
}

QString TwoLineLabel::twoLines(int width) const {
    // A text that fits on one line, as most do, needs no laying out: its width, measured once,
    // tells.
    if (width <= 0 || fullAdvance() <= width)
        return m_full;
    const QFontMetrics fm(font());
    QTextLayout layout(m_full, font());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine first = layout.createLine();
    if (!first.isValid()) {
        layout.endLayout();
        return m_full;
    }
    first.setLineWidth(width);
    QTextLine second = layout.createLine();
    if (!second.isValid()) {
        layout.endLayout();
        return m_full;
    }
    second.setLineWidth(width);
    const int rest = second.textStart();
    layout.endLayout();
    const QString head = m_full.left(rest);
    const QString tail = m_full.mid(rest);
    const QString elided = fm.elidedText(tail, Qt::ElideRight, width);
    return elided == tail ? m_full : head + elided;
}

qreal TwoLineLabel::fullAdvance() const {
    if (!m_fullAdvance)
        m_fullAdvance = QFontMetricsF(font()).horizontalAdvance(m_full);
    return *m_fullAdvance;
}

} // namespace brevalo
