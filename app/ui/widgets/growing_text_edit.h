#pragma once

#include <QPlainTextEdit>

namespace brevalo {

// A multi-line plain-text field that grows with its text from `minLines` to `maxLines` lines
// (wrapped lines count) and scrolls beyond; Tab leaves it.
class GrowingTextEdit : public QPlainTextEdit {
    Q_OBJECT
public:
    GrowingTextEdit(int minLines, int maxLines, QWidget* parent = nullptr);

    int minLines() const { return m_minLines; }
    int maxLines() const { return m_maxLines; }
    // How many lines high the field is for its present text.
    int shownLines() const;
    // The field's height when it shows `lines` lines.
    int heightFor(int lines) const;
    // The height of one line of its text.
    int lineHeight() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    int m_chrome = -1;
    int m_minLines;
    int m_maxLines;
};

} // namespace brevalo
