#include "ui/form_keys.h"

#include "ui/widgets/text_field.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMetaMethod>
#include <QPointer>

namespace brevalo {

namespace {

const char* const kSaveProperty = "brevaloFormSave";

// Held by a form: the button that saves it.
class FormSaveMark : public QObject {
    Q_OBJECT
public:
    FormSaveMark(QWidget* form, QAbstractButton* save) : QObject(form), button(save) {}
    QPointer<QAbstractButton> button;
};

// Held by a required field: where its message goes.
class RequiredMark : public QObject {
    Q_OBJECT
public:
    RequiredMark(QLineEdit* field, std::function<void()> show)
        : QObject(field), showMissing(std::move(show)) {}
    std::function<void()> showMissing;
};

// Whether a field answers Return itself (moves on, submits): it keeps the key.
struct SignalPeek : QObject {
    using QObject::isSignalConnected;
};

bool answersReturnItself(const QLineEdit* field) {
    static const QMetaMethod returnPressed = QMetaMethod::fromSignal(&QLineEdit::returnPressed);
    return (field->*(&SignalPeek::isSignalConnected))(returnPressed);
}

bool isSingleLineField(QWidget* w) {
    auto* line = qobject_cast<QLineEdit*>(w);
    return line != nullptr && !line->isReadOnly() && line->isEnabled() &&
           qobject_cast<QComboBox*>(line->parentWidget()) == nullptr &&
           qobject_cast<QAbstractSpinBox*>(line->parentWidget()) == nullptr;
}

FormSaveMark* formMarkOf(QWidget* widget) {
    for (QWidget* w = widget; w != nullptr; w = w->parentWidget()) {
        if (auto* mark = w->findChild<FormSaveMark*>(QString(), Qt::FindDirectChildrenOnly);
            mark != nullptr && mark->button)
            return mark;
        // A dialog's keys stay its own: the page under it is not saved from inside it.
        if (qobject_cast<QDialog*>(w) != nullptr || w->isWindow())
            break;
    }
    return nullptr;
}

// Presses the save of the form around `focus`; answers whether there was one.
bool pressSave(QWidget* focus) {
    FormSaveMark* mark = formMarkOf(focus);
    if (mark == nullptr)
        return false;
    QAbstractButton* save = mark->button;
    if (save->isVisible() && save->isEnabled())
        save->click();
    return true;
}

} // namespace

void setFormSave(QWidget* form, QAbstractButton* save) {
    for (auto* old : form->findChildren<FormSaveMark*>(QString(), Qt::FindDirectChildrenOnly))
        delete old;
    new FormSaveMark(form, save);
    save->setProperty(kSaveProperty, true);
}

QAbstractButton* formSaveOf(QWidget* widget) {
    FormSaveMark* mark = formMarkOf(widget);
    return mark != nullptr ? mark->button.data() : nullptr;
}

void markRequired(QLineEdit* field, QLabel* error) {
    QPointer<QLabel> label = error;
    markRequired(field, [field, label] {
        if (label)
            setFieldError(field, label, QStringLiteral("Obligatori"));
    });
}

void markRequired(QLineEdit* field, std::function<void()> showMissing) {
    for (auto* old : field->findChildren<RequiredMark*>(QString(), Qt::FindDirectChildrenOnly))
        delete old;
    new RequiredMark(field, std::move(showMissing));
}

bool handleFormKey(QWidget* receiver, QWidget* focus, const QKeyEvent* key) {
    if (receiver == nullptr || focus == nullptr)
        return false;
    const int code = key->key();
    const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
    const bool enter = code == Qt::Key_Return || code == Qt::Key_Enter;
    if (receiver == focus) {
        if (mods == Qt::ControlModifier && (enter || code == Qt::Key_S))
            return pressSave(focus);
        if (!enter || mods != Qt::NoModifier || !isSingleLineField(focus))
            return false;
        auto* field = static_cast<QLineEdit*>(focus);
        auto* required = field->findChild<RequiredMark*>(QString(), Qt::FindDirectChildrenOnly);
        if (required == nullptr || !field->text().trimmed().isEmpty())
            return false;
        if (required->showMissing)
            required->showMissing();
        return true;
    }
    // Return that the field and the widgets up to the form left alone saves the form, unless the
    // field has a Return action of its own.
    if (!enter || mods != Qt::NoModifier || !isSingleLineField(focus) || !receiver->isAncestorOf(focus))
        return false;
    auto* mark = receiver->findChild<FormSaveMark*>(QString(), Qt::FindDirectChildrenOnly);
    if (mark == nullptr || !mark->button || formMarkOf(focus) != mark ||
        answersReturnItself(static_cast<QLineEdit*>(focus)))
        return false;
    return pressSave(focus);
}

} // namespace brevalo

#include "form_keys.moc"
