#include "ui/widgets/wrapped_label.h"

#include <QEvent>

namespace brevalo {

WrappedLabel::WrappedLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {
    setWordWrap(true);
}

WrappedLabel::Measured WrappedLabel::measured() const {
    return {text(), margin(), indent(), int(alignment()), frameWidth(), minimumWidth(), wordWrap(), int(textFormat())};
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

} // namespace brevalo
