#include "ui/widgets/growing_text_edit.h"

#include <QAbstractTextDocumentLayout>

#include <algorithm>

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

int GrowingTextEdit::heightFor(int lines) const {
    const QMargins margins = contentsMargins();
    const int frame =
        2 * (frameWidth() + int(document()->documentMargin())) + margins.top() + margins.bottom();
    return lines * fontMetrics().lineSpacing() + frame;
}

QSize GrowingTextEdit::sizeHint() const {
    return QSize(QPlainTextEdit::sizeHint().width(), heightFor(shownLines()));
}

QSize GrowingTextEdit::minimumSizeHint() const {
    return QSize(QPlainTextEdit::minimumSizeHint().width(), heightFor(m_minLines));
}

} // namespace brevalo
