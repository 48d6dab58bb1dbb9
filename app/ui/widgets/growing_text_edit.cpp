#include "ui/widgets/growing_text_edit.h"

#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace brevalo {

GrowingTextEdit::GrowingTextEdit(int minLines, int maxLines, QWidget* parent)
    : QPlainTextEdit(parent), m_minLines(std::max(1, minLines)), m_maxLines(std::max(m_minLines, maxLines)) {
    setTabChangesFocus(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The layout measures the text in lines, wrapped ones included, once it knows the width.
    connect(document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
            [this] { updateGeometry(); });
}

int GrowingTextEdit::shownLines() const {
    return std::clamp(int(document()->documentLayout()->documentSize().height()), m_minLines, m_maxLines);
}

int GrowingTextEdit::lineHeight() const {
    // The text's own lines, as laid out in the document's font, once there are any.
    const QTextLayout* layout = document()->firstBlock().layout();
    if (layout != nullptr && layout->lineCount() > 0)
        return int(std::ceil(layout->lineAt(0).height()));
    return QFontMetrics(document()->defaultFont()).lineSpacing();
}

int GrowingTextEdit::heightFor(int lines) const {
    const QMargins margins = contentsMargins();
    // What lies around the text area, as measured once laid out; the style's frame before.
    const int chrome = m_chrome >= 0 ? m_chrome : 2 * frameWidth() + margins.top() + margins.bottom();
    // A little room under the last line: with none the plain-text view still offers to scroll.
    return lines * lineHeight() + 2 * int(document()->documentMargin()) + chrome + 2;
}

QSize GrowingTextEdit::sizeHint() const {
    return QSize(QPlainTextEdit::sizeHint().width(), heightFor(shownLines()));
}

QSize GrowingTextEdit::minimumSizeHint() const {
    return QSize(QPlainTextEdit::minimumSizeHint().width(), heightFor(m_minLines));
}

void GrowingTextEdit::resizeEvent(QResizeEvent* event) {
    QPlainTextEdit::resizeEvent(event);
    const int chrome = height() - viewport()->height();
    if (chrome != m_chrome) {
        m_chrome = chrome;
        updateGeometry();
    }
}

} // namespace brevalo
