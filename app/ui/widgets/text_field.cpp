/*
 * Draws an input field whose label rests where the text goes and shrinks to the top on focus or
 * content, and marks fields that failed validation. The label's place is not stored: labelFloats()
 * works it out from focus and text, so the event handlers call syncHint() and repaint. syncHint()
 * moves the placeholder between QLineEdit and m_hint, so that hint and label are not drawn over
 * each other. The error mark is a dynamic property, which a plain QLineEdit can carry too.
 */
#include "ui/widgets/text_field.h"

#include "ui/theme.h"
#include "ui/widgets/symbols.h"

#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QPointer>

#include <utility>

namespace brevalo {

namespace {
const char* const kErrorProperty = "brevaloError";
} // namespace

// A field that never had an error lacks the property, and the invalid QVariant then reads as
// false.
bool fieldShowsError(const QWidget* field) {
    return field != nullptr && field->property(kErrorProperty).toBool();
}

void setFieldError(QLineEdit* field, QLabel* label, const std::optional<QString>& message) {
    QSizePolicy policy = label->sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    label->setSizePolicy(policy);
    // The room is one line, even while there is nothing to say.
    if (label->minimumHeight() < label->fontMetrics().height())
        label->setMinimumHeight(label->fontMetrics().height());
    label->setText(message.value_or(QString()));
    label->setVisible(message.has_value());
    field->setProperty(kErrorProperty, message.has_value());
    // Setting a dynamic property does not repaint the widget by itself.
    field->update();
    // The watcher is connected once per field, however often an error is set, and it keeps the
    // label of that first call, so a field must stay with one label. textEdited fires for typing
    // but not for setText(), so text filled in by code leaves the error standing.
    if (!field->property("brevaloErrorWatched").toBool()) {
        field->setProperty("brevaloErrorWatched", true);
        QPointer<QLabel> shown = label;
        QObject::connect(field, &QLineEdit::textEdited, field, [field, shown] {
            if (!fieldShowsError(field))
                return;
            field->setProperty(kErrorProperty, false);
            field->update();
            if (shown)
                shown->hide();
        });
    }
}

namespace {

constexpr int kHeight = 56;
constexpr int kSideMargin = 12;
constexpr int kLeadingIcon = 24;
// The text and the label start this far in after a leading icon.
constexpr int kLeadingSpace = kSideMargin + kLeadingIcon + 12;

} // namespace

TextField::TextField(const QString& label, QWidget* parent) : QLineEdit(parent), m_label(label) {
    setFont(currentTheme().text.bodyLarge);
    // The text sits below the floating label.
    setTextMargins(kSideMargin, 14, kSideMargin, 0);
    setAccessibleName(label);
    // textChanged also fires for setText(), so the label moves out of the way when code fills a
    // field without focus.
    connect(this, &QLineEdit::textChanged, this, [this] {
        syncHint();
        update();
    });
}

// The hint (placeholder) shows only while the label floats: resting, the label sits where the hint
// would be drawn.
void TextField::syncHint() {
    if (m_label.isEmpty())
        return;
    if (labelFloats()) {
        // A placeholder already set on QLineEdit wins over the one held back.
        if (!m_hint.isEmpty() && placeholderText().isEmpty())
            QLineEdit::setPlaceholderText(std::exchange(m_hint, QString()));
    } else if (!placeholderText().isEmpty()) {
        m_hint = placeholderText();
        QLineEdit::setPlaceholderText(QString());
    }
}

void TextField::setPlaceholderText(const QString& hint) {
    if (m_label.isEmpty() || labelFloats()) {
        // Without this, setting an empty hint here would let syncHint() bring back an older held
        // one.
        m_hint.clear();
        QLineEdit::setPlaceholderText(hint);
    } else {
        m_hint = hint;
        QLineEdit::setPlaceholderText(QString());
    }
}

void TextField::showEvent(QShowEvent* event) {
    QLineEdit::showEvent(event);
    syncHint();
}

// The focus, and with it the label's place, also follows the window's activation.
void TextField::changeEvent(QEvent* event) {
    QLineEdit::changeEvent(event);
    if (event->type() == QEvent::ActivationChange || event->type() == QEvent::EnabledChange) {
        syncHint();
        update();
    }
}

void TextField::setLabel(const QString& label) {
    m_label = label;
    // syncHint() does nothing without a label, so a held hint has to go back to QLineEdit here.
    if (m_label.isEmpty() && !m_hint.isEmpty())
        QLineEdit::setPlaceholderText(std::exchange(m_hint, QString()));
    syncHint();
    setAccessibleName(label);
    update();
}

void TextField::setLeadingSymbol(const QString& symbol) {
    m_leadingSymbol = symbol;
    const QMargins margins = textMargins();
    // The left margin goes from 12 to 12 + 24 + 12 = 48 with a symbol, and back to 12 with an
    // empty one.
    setTextMargins(symbol.isEmpty() ? kSideMargin : kLeadingSpace, margins.top(), margins.right(),
                   margins.bottom());
    update();
}

bool TextField::labelFloats() const {
    return hasFocus() || !text().isEmpty();
}

QSize TextField::sizeHint() const {
    return QSize(QLineEdit::sizeHint().width(), kHeight);
}
QSize TextField::minimumSizeHint() const {
    return QSize(QLineEdit::minimumSizeHint().width(), kHeight);
}

void TextField::focusInEvent(QFocusEvent* event) {
    QLineEdit::focusInEvent(event);
    syncHint();
    update();
}

void TextField::focusOutEvent(QFocusEvent* event) {
    QLineEdit::focusOutEvent(event);
    syncHint();
    update();
}

void TextField::paintEvent(QPaintEvent* event) {
    // Whatever changed the focus or the hint meanwhile, the hint never shows under a resting label.
    syncHint();
    // The base class paints the field and its text first; the icon and label go on top.
    QLineEdit::paintEvent(event);
    const AppTheme& theme = currentTheme();
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    if (!m_leadingSymbol.isEmpty())
        paintSymbol(&painter, m_leadingSymbol,
                    QRectF(kSideMargin, (height() - kLeadingIcon) / 2.0, kLeadingIcon, kLeadingIcon),
                    isEnabled() ? theme.scheme.onSurfaceVariant
                                : theme.palette.color(QPalette::Disabled, QPalette::Text));
    if (m_label.isEmpty())
        return;
    // QLineEdit insets its text 2 pixels inside the text margins, and the label follows to line up
    // with it. In a field 240 wide without a symbol, left is 14 and width is 240 - 14 - 12 - 2 =
    // 212; a very narrow field gets 0, not a negative width.
    const int left = (m_leadingSymbol.isEmpty() ? kSideMargin : kLeadingSpace) + 2;
    const int width = std::max(0, this->width() - left - kSideMargin - 2);
    if (labelFloats()) {
        QFont small = theme.text.bodySmall;
        painter.setFont(small);
        painter.setPen(hasFocus() ? theme.scheme.primary : theme.scheme.onSurfaceVariant);
        const QString shown = QFontMetrics(small).elidedText(m_label, Qt::ElideRight, width);
        painter.drawText(QRect(left, 7, width, QFontMetrics(small).height()), Qt::AlignLeft | Qt::AlignTop,
                         shown);
    } else {
        painter.setFont(theme.text.bodyLarge);
        painter.setPen(isEnabled() ? theme.scheme.onSurfaceVariant
                                   : theme.palette.color(QPalette::Disabled, QPalette::Text));
        const QString shown = QFontMetrics(theme.text.bodyLarge).elidedText(m_label, Qt::ElideRight, width);
        painter.drawText(QRect(left, 0, width, height()), Qt::AlignLeft | Qt::AlignVCenter, shown);
    }
}

} // namespace brevalo
