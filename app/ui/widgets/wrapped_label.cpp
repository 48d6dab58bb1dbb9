/*
 * Word-wrapping labels that spare the toolkit repeated text layouts. The base label answers height
 * questions from a short list of earlier widths, and empties it once the text, a setting, the font
 * or the style differs. The capped label keeps the full text apart from the one on display, and
 * cuts the full text anew when the width or the font changes. Cutting works on plain characters;
 * markup for the bold lead is added afterwards, so the ellipsis can't land inside a tag. Until the
 * label has been given a size, the full text stays set and just the maximum height limits it.
 */
#include "ui/widgets/wrapped_label.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QTextLayout>

#include <algorithm>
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
    // The oldest answer goes first, and a hit doesn't renew it: after widths 100, 200, 300 and
    // 400, asking for 500 drops 100.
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

CappedLabel::CappedLabel(const QString& text, int lines, QWidget* parent)
    : WrappedLabel(text, parent), m_full(text), m_lines(std::max(lines, 1)) {
    // Set outright, because a QLabel otherwise guesses the format and could read a title with
    // angle brackets as markup.
    setTextFormat(Qt::PlainText);
    // Its height still follows its width: a policy set anew drops that unless it says so.
    QSizePolicy policy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    capHeight();
}

// A length outside the text is clamped to it. The kept advance is dropped because bold characters
// have other widths. Before the first resize width() isn't the real one yet, so the full text is
// set and resizeEvent() cuts it later.
void CappedLabel::setBoldLead(int length) {
    m_boldLead = std::clamp(length, 0, int(m_full.size()));
    m_fullAdvance.reset();
    setTextFormat(m_boldLead > 0 ? Qt::RichText : Qt::PlainText);
    setText(shown(testAttribute(Qt::WA_Resized) ? capped(width()) : m_full));
}

void CappedLabel::capHeight() {
    setMaximumHeight(m_lines * QFontMetrics(font()).lineSpacing() + 2);
}

QSize CappedLabel::sizeHint() const {
    // Rounded up so that the text still passes the one-line check in capped(): an advance of 120.3
    // asks for 121.
    return QSize(int(std::ceil(fullAdvance())) + contentsMargins().left() + contentsMargins().right(),
                 oneLine());
}

QSize CappedLabel::minimumSizeHint() const {
    return QSize(0, oneLine());
}

void CappedLabel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    showCapped();
}

void CappedLabel::changeEvent(QEvent* event) {
    const bool font = event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange;
    // The old measures go before the base class reacts; the new cut comes after it, when the kept
    // heights are cleared too.
    if (font) {
        m_fullAdvance.reset();
        capHeight();
    }
    WrappedLabel::changeEvent(event);
    // Another font cuts the text at another place.
    if (font && testAttribute(Qt::WA_Resized))
        showCapped();
}

void CappedLabel::showCapped() {
    const QString text = shown(capped(width()));
    // Setting a text makes the label ask for a new layout, which may resize it and lead back here;
    // an unchanged text ends that circle.
    if (text != this->text())
        setText(text);
}

QString CappedLabel::shown(const QString& plain) const {
    if (m_boldLead <= 0)
        return plain;
    // Both halves are escaped, as the label now reads rich text. A cut inside the lead is fine:
    // the second half is then empty.
    return QStringLiteral("<b>") + plain.left(m_boldLead).toHtmlEscaped() + QStringLiteral("</b>") +
           plain.mid(m_boldLead).toHtmlEscaped();
}

QFont CappedLabel::leadFont() const {
    QFont bold = font();
    bold.setBold(true);
    return bold;
}

int CappedLabel::oneLine() const {
    // At the largest width a widget can have nothing needs wrapping, and the answer is kept like
    // other heights.
    return heightForWidth(QWIDGETSIZE_MAX);
}

QString CappedLabel::capped(int width) const {
    // A text that fits on one line, as most do, needs no laying out: its width, measured once,
    // tells.
    if (width <= 0 || fullAdvance() <= width)
        return m_full;
    QTextLayout layout(m_full, font());
    if (m_boldLead > 0) {
        QTextLayout::FormatRange lead;
        lead.start = 0;
        lead.length = m_boldLead;
        lead.format.setFontWeight(QFont::Bold);
        layout.setFormats({lead});
    }
    QTextOption option;
    // A word wider than the label is broken inside, so that no line runs past the width.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    int lastStart = 0;
    for (int i = 0; i < m_lines; ++i) {
        QTextLine line = layout.createLine();
        // The text ran out before the allowed lines did, so it fits whole.
        if (!line.isValid()) {
            layout.endLayout();
            return m_full;
        }
        line.setLineWidth(width);
        lastStart = line.textStart();
    }
    layout.endLayout();
    // Lines before the last allowed one stay as they are; everything from its start on is elided
    // to one width. With two lines and the second starting at character 25, the first 25 are kept
    // and the rest is shortened.
    const QString head = m_full.left(lastStart);
    const QString tail = m_full.mid(lastStart);
    // A last line that still holds some of the bold lead is measured all in bold, to be sure.
    const QFontMetrics fm(lastStart < m_boldLead ? leadFont() : font());
    const QString elided = fm.elidedText(tail, Qt::ElideRight, width);
    return elided == tail ? m_full : head + elided;
}

qreal CappedLabel::fullAdvance() const {
    // Measured on first use and in two parts, since the lead is bold; without a lead the first
    // part adds 0.
    if (!m_fullAdvance)
        m_fullAdvance = QFontMetricsF(leadFont()).horizontalAdvance(m_full.left(m_boldLead)) +
                        QFontMetricsF(font()).horizontalAdvance(m_full.mid(m_boldLead));
    return *m_fullAdvance;
}

} // namespace brevalo
