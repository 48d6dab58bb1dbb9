/*
 * Wraps a line edit with a row beneath it for an error and an optional counter, and caps the text
 * by graphemes rather than UTF-16 units. A change of the text, typed or set in code, runs through
 * one slot: it cuts the text, refreshes the row, then emits textChanged, so listeners of that
 * signal get the text already cut. The row reads its state back from the edit and the labels, so
 * nothing is stored twice.
 */
#include "features/points/points_text_field.h"

#include "ui/theme.h"
#include "ui/widgets/card.h"
#include "ui/widgets/text_field.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QTextBoundaryFinder>
#include <QVBoxLayout>

namespace brevalo {

namespace {

// The UTF-16 offset after the first `count` characters.
qsizetype offsetAfter(const QString& text, int count) {
    // Walks grapheme by grapheme, so a cut never splits a surrogate pair or a joined emoji. For
    // "a👍b" and a count of 2 the boundaries are 1 and 3, and the result is 3. A text with fewer
    // characters gives its whole length.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int seen = 0;
    qsizetype at = 0;
    while (seen < count) {
        const qsizetype next = finder.toNextBoundary();
        if (next < 0)
            return text.size();
        at = next;
        ++seen;
    }
    return at;
}

} // namespace

int characterCount(const QString& text) {
    // The finder starts at 0 and each boundary it reaches closes one character; the end of the
    // text counts as the last boundary. An empty text gives 0.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    while (finder.toNextBoundary() >= 0)
        ++count;
    return count;
}

PointsTextField::PointsTextField(const QString& label, const QString& hint, int maxCharacters, bool counter,
                                 const QString& objectName, QWidget* parent)
    : QWidget(parent), m_hint(hint), m_max(maxCharacters) {
    const AppTheme& theme = currentTheme();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    m_edit = new TextField(label, this);
    m_edit->setObjectName(objectName);
    m_edit->installEventFilter(this);
    column->addWidget(m_edit);
    auto* line = new QHBoxLayout();
    line->setContentsMargins(12, 0, 12, 0);
    m_error = new QLabel(this);
    m_error->setObjectName(objectName + QStringLiteral("-error"));
    m_error->setFont(theme.text.bodySmall);
    m_error->setWordWrap(true);
    setThemeTextColor(m_error, &ColorScheme::error);
    line->addWidget(m_error, 1);
    if (counter) {
        m_counter = new QLabel(this);
        m_counter->setObjectName(objectName + QStringLiteral("-counter"));
        m_counter->setFont(theme.text.bodySmall);
        setThemeTextColor(m_counter, &ColorScheme::onSurfaceVariant);
        line->addWidget(m_counter, 0, Qt::AlignRight | Qt::AlignTop);
    }
    column->addLayout(line);
    // The cut comes first: the counter and the signal both read the edit again and would otherwise
    // show the overlong text.
    connect(m_edit, &QLineEdit::textChanged, this, [this] {
        limit();
        refreshLine();
        Q_EMIT textChanged(m_edit->text());
    });
    connect(m_edit, &QLineEdit::returnPressed, this, &PointsTextField::submitted);
    // Gives the counter its first text and hides an empty error label before any change has
    // happened.
    refreshLine();
}

QString PointsTextField::text() const {
    return m_edit->text();
}

void PointsTextField::setText(const QString& text) {
    m_edit->setText(text);
}

// An empty optional clears the error. Editing the text does not, so the error stays until the next
// call.
void PointsTextField::setError(const std::optional<QString>& error) {
    m_error->setText(error.value_or(QString()));
    refreshLine();
}

QString PointsTextField::errorText() const {
    return m_error->text();
}

QString PointsTextField::counterText() const {
    return m_counter ? m_counter->text() : QString();
}

void PointsTextField::limit() {
    const QString text = m_edit->text();
    if (characterCount(text) <= m_max)
        return;
    const int cursor = m_edit->cursorPosition();
    // Without the block, setText would emit textChanged and enter the slot again from inside
    // itself.
    const QSignalBlocker block(m_edit);
    const QString cut = text.left(offsetAfter(text, m_max));
    m_edit->setText(cut);
    // setText leaves the cursor at the end, so it is put back, held within the cut text. The cut
    // drops the tail, not the character just typed: with a maximum of 3, typing X into "abc" after
    // the a gives "aXb" with the cursor still at 2.
    m_edit->setCursorPosition(std::min<int>(cursor, int(cut.size())));
}

void PointsTextField::refreshLine() {
    if (m_counter)
        m_counter->setText(QStringLiteral("%1/%2").arg(characterCount(m_edit->text())).arg(m_max));
    // With a counter the error label stays visible even when empty, because its stretch is what
    // holds the counter at the right edge.
    m_error->setVisible(!m_error->text().isEmpty() || m_counter != nullptr);
}

bool PointsTextField::eventFilter(QObject* watched, QEvent* event) {
    // The example shows only in the focused field: the floating label stands in its place otherwise.
    if (watched == m_edit && event->type() == QEvent::FocusIn)
        m_edit->setPlaceholderText(m_hint);
    else if (watched == m_edit && event->type() == QEvent::FocusOut)
        m_edit->setPlaceholderText(QString());
    return QWidget::eventFilter(watched, event);
}

} // namespace brevalo
