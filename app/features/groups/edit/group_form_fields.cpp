/*
 * Helpers for the line edits of the group form: a hint tied to focus, the check of the name and a
 * cap on the stored length. Each works on a plain QLineEdit from outside, through an event filter
 * or signal connections owned by the field, so nothing has to be subclassed or cleaned up by the
 * caller.
 */
#include "features/groups/edit/group_form_fields.h"

#include "base/text_input.h"

#include <QEvent>
#include <QLineEdit>

#include <algorithm>
#include <memory>

namespace brevalo {

namespace {

// The example text of a field shows only while it has the focus: otherwise its label sits where
// the example would be.
class HintWhileFocused : public QObject {
public:
    explicit HintWhileFocused(QLineEdit* field) : QObject(field), m_field(field) {
        setObjectName(QStringLiteral("hint-while-focused"));
        field->installEventFilter(this);
    }
    void setHint(const QString& hint) {
        m_hint = hint;
        m_field->setProperty("hint", hint);
        // A field that already has the focus gets no new FocusIn, so the text must be put in place
        // here.
        m_field->setPlaceholderText(m_field->hasFocus() ? hint : QString());
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // ~QWidget sends a last FocusOut when the field is no longer a QLineEdit: leave it be.
        auto* field = qobject_cast<QLineEdit*>(watched);
        if (field == nullptr || field != m_field)
            return false;
        if (event->type() == QEvent::FocusIn)
            field->setPlaceholderText(m_hint);
        else if (event->type() == QEvent::FocusOut)
            field->setPlaceholderText(QString());
        // The event is only watched, so the line edit still does its own focus handling.
        return false;
    }

private:
    QLineEdit* m_field;
    QString m_hint;
};

} // namespace

void setFieldHint(QLineEdit* field, const QString& hint) {
    // No meta-object of its own: found by name, not by type.
    auto* filter = static_cast<HintWhileFocused*>(
        field->findChild<QObject*>(QStringLiteral("hint-while-focused"), Qt::FindDirectChildrenOnly));
    // One filter per field: a second call finds the first filter and just replaces its hint.
    if (!filter)
        filter = new HintWhileFocused(field);
    filter->setHint(hint);
}

std::optional<QString> validateGroupName(const QString& text) {
    const QString name = text.trimmed();
    if (name.isEmpty())
        return QStringLiteral("Escriu el nom del grup");
    // Counts UTF-16 units after trimming: 80 pass and 81 fail, and a character outside the basic
    // plane counts as two.
    if (name.size() > kGroupNameLength)
        return QStringLiteral("El nom no pot tenir més de 80 caràcters");
    return std::nullopt;
}

// The formatter compares the text before and after an edit, but textEdited brings just the new
// text. `last` therefore mirrors the field's text and selection between edits.
void limitStoredLength(QLineEdit* field, int maxLength) {
    auto formatter = std::make_shared<StoredLengthLimitingFormatter>(maxLength);
    auto last = std::make_shared<TextEditingValue>();
    auto remember = [field, last] {
        last->text = field->text();
        const int cursor = field->cursorPosition();
        if (field->hasSelectedText()) {
            const int start = field->selectionStart();
            const int end = start + int(field->selectedText().size());
            // Qt gives the selection in ascending order, so the cursor tells which end moves.
            // Dragging back from 3 to 1 gives start 1, end 3 and cursor 1, stored as base 3,
            // extent 1.
            last->selection = cursor == start ? TextSelection{end, start} : TextSelection{start, end};
        } else {
            last->selection = TextSelection::collapsed(cursor);
        }
    };
    remember();
    QObject::connect(
        field, &QLineEdit::textEdited, field, [field, formatter, last, remember](const QString& text) {
            TextEditingValue now{text, TextSelection::collapsed(field->cursorPosition()), {}};
            const TextEditingValue shown = formatter->formatEditUpdate(*last, now);
            if (shown.text != text) {
                // The correction is made with signals blocked so that it sets off no listeners,
                // which is why remember() is called by hand below. setText also moves the cursor
                // to the end, so it is put back.
                const QSignalBlocker block(field);
                field->setText(shown.text);
                field->setCursorPosition(std::clamp(shown.selection.extentOffset, 0, int(shown.text.size())));
            }
            remember();
        });
    QObject::connect(field, &QLineEdit::textChanged, field, remember);
    QObject::connect(field, &QLineEdit::cursorPositionChanged, field, remember);
    QObject::connect(field, &QLineEdit::selectionChanged, field, remember);
}

} // namespace brevalo
