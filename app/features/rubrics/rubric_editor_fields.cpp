/*
 * Builds the name and description inputs of a rubric and, for an existing rubric, saves them
 * without a save button. RubricNameFields keeps the last Rubric it was given as the baseline for
 * detecting edits: losing focus, or Return in the name, writes the field if it differs from that
 * baseline. New stored values arrive through setRubric, which leaves a field in use alone. The
 * destructor writes what is still unsaved and reports a failure through a messenger remembered
 * from when the widget was still in place.
 */
#include "features/rubrics/rubric_editor_parts.h"

#include "domain/rubric_templates.h"
#include "features/groups/edit/group_form_fields.h"
#include "l10n/app_localizations.h"
#include "l10n/friendly_error.h"
#include "state/app_scope.h"
#include "ui/error_reporting.h"
#include "ui/style.h"
#include "ui/widgets/screen_parts.h"
#include "ui/widgets/snack_bar.h"
#include "ui/widgets/text_field.h"

#include <QEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QVBoxLayout>

#include <algorithm>

namespace brevalo {

namespace {

// A write started as the fields go away: its failure shows on the messenger kept earlier.
QCoro::Task<void> saveOnClose(QPointer<SnackMessenger> messenger, QFuture<int> writing) {
    // The write runs detached, so no caller can catch its exception; it is turned into a message
    // here, provided the messenger still exists.
    try {
        co_await writing;
    } catch (...) {
        if (messenger) {
            // The fields may be gone by now, so the texts come from catalan() and not from a
            // lookup that starts at a widget.
            const AppLocalizations& l10n = catalan();
            showSnackOn(messenger,
                        l10n.commonErrorDetail(friendlyError(FailureRef(std::current_exception()), l10n)));
        }
    }
}

} // namespace

// Gives a text field that grows with its content up to maxLines and scrolls beyond that. The
// height is the line spacing times the lines plus 24 pixels: with a spacing of 20 and maxLines 4,
// two lines give 64, while six lines stop at 104.
QPlainTextEdit* growingTextField(const QString& label, int maxLines, QWidget* parent,
                                 const QString& objectName) {
    auto* field = new QPlainTextEdit(parent);
    field->setObjectName(objectName);
    field->setAccessibleName(label);
    // Tab leaves the field instead of inserting a tab character.
    field->setTabChangesFocus(true);
    field->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    const auto fit = [field, maxLines] {
        const int line = field->fontMetrics().lineSpacing();
        int lines = 0;
        // A block is a paragraph and may wrap over several visual lines, so the lines of its
        // layout are summed. A block not yet laid out reports 0 lines and still counts as one.
        for (QTextBlock b = field->document()->begin(); b.isValid(); b = b.next())
            lines += std::max(1, b.layout() != nullptr ? b.layout()->lineCount() : 1);
        lines = std::clamp(lines, 1, maxLines);
        field->setFixedHeight(line * lines + 24);
    };
    QObject::connect(field->document(), &QTextDocument::contentsChanged, field, fit);
    // The first call sets the height before there is any change of text to trigger it.
    fit();
    return field;
}

// Shared by the editor and the new-rubric form, whose prefixes keep the object names apart:
// "rubric-" gives "rubric-name", "rubric-name-error" and "rubric-description". The widgets belong
// to parent; the returned struct only points to them.
RubricTextFields addRubricTextFields(QVBoxLayout* layout, QWidget* parent, const QString& prefix, int spacing,
                                     int descriptionLines) {
    RubricTextFields fields;
    auto* name = new TextField(QStringLiteral("Nom de la rúbrica"), parent);
    name->setObjectName(prefix + QStringLiteral("name"));
    limitStoredLength(name, rubricNameMaxLength);
    fields.name = name;
    layout->addWidget(name);
    fields.nameError = textLabel({}, {.style = &TextStyles::bodySmall, .color = &ColorScheme::error}, parent,
                                 prefix + QStringLiteral("name-error"));
    fields.nameError->hide();
    layout->addWidget(fields.nameError);
    layout->addSpacing(spacing);
    layout->addWidget(textLabel(QStringLiteral("Descripció (opcional)"),
                                {.style = &TextStyles::bodySmall, .color = &ColorScheme::onSurfaceVariant},
                                parent));
    fields.description = growingTextField(QStringLiteral("Descripció (opcional)"), descriptionLines, parent,
                                          prefix + QStringLiteral("description"));
    layout->addWidget(fields.description);
    return fields;
}

// Label text, visibility and the field's error property change together, so the message and the
// look of the field agree. The explicit update() repaints the field, since setting a dynamic
// property does not.
void showRubricNameError(const RubricTextFields& fields, bool shown) {
    fields.nameError->setText(shown ? QStringLiteral("Obligatori") : QString());
    fields.nameError->setVisible(shown);
    fields.name->setProperty("brevaloError", shown);
    fields.name->update();
}

// ---- RubricNameFields -----------------------------------------------------------------------------

RubricNameFields::RubricNameFields(AppScope& scope, Rubric rubric, QWidget* parent)
    : QWidget(parent), m_scope(scope), m_rubric(std::move(rubric)) {
    setObjectName(QStringLiteral("rubric-name-fields"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    m_fields = addRubricTextFields(column, this, QStringLiteral("rubric-"), 12, 4);
    m_name = m_fields.name;
    m_nameError = m_fields.nameError;
    m_description = m_fields.description;
    // Both texts go in before the filters and signals are connected, so filling the fields cannot
    // start a save.
    m_name->setText(m_rubric.name);
    m_description->setPlainText(m_rubric.description);
    column->addWidget(m_description);

    m_name->installEventFilter(this);
    m_description->installEventFilter(this);
    connect(m_name, &QLineEdit::returnPressed, this, &RubricNameFields::saveName);
    // textEdited fires for typing but not for setText, so this handler clears the error only when
    // the user enters more than spaces.
    connect(m_name, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (!m_nameError->isHidden() && !text.trimmed().isEmpty())
            showNameError(false);
    });
    m_messenger = SnackMessenger::of(this);
}

// Saves text that is still unsaved when the view closes, for instance with the cursor in a field.
// The child fields can still be read here, because QWidget deletes them only after this body. An
// empty name is left out and the stored one stays, but an emptied description is written.
RubricNameFields::~RubricNameFields() {
    // Saving by focus loss is switched off first; otherwise a focus change during teardown could
    // start a second write of the same text.
    m_closing = true;
    m_name->removeEventFilter(this);
    m_description->removeEventFilter(this);
    const QString name = m_name->text().trimmed();
    const QString description = m_description->toPlainText().trimmed();
    RubricChanges changes;
    if (!name.isEmpty() && name != m_rubric.name)
        changes.name = name;
    if (description != m_rubric.description)
        changes.description = description;
    if (!changes.name && !changes.description)
        return;
    const qint64 id = m_rubric.id;
    // The transaction gets copies of the id and the changes, as it may run after this object is
    // destroyed.
    QFuture<int> writing = m_scope.database().transaction(
        [id, changes](Db& db) { return RubricsRepository::updateRubric(db, id, changes); });
    runDetached(saveOnClose(m_messenger ? m_messenger : QPointer<SnackMessenger>(appMessenger()), writing));
}

// isHidden() tells whether the label itself was hidden, so the answer is right even while the page
// is not on screen.
QString RubricNameFields::nameError() const {
    return m_nameError->isHidden() ? QString() : m_nameError->text();
}

void RubricNameFields::showNameError(bool shown) {
    showRubricNameError(m_fields, shown);
}

// The baseline is always replaced, the visible text only where that does not disturb the user: a
// focused field keeps its text, and so does a name whose error is showing.
void RubricNameFields::setRubric(const Rubric& rubric) {
    m_rubric = rubric;
    if (SnackMessenger* m = SnackMessenger::of(this))
        m_messenger = m;
    if (!m_name->hasFocus() && m_nameError->isHidden() && m_name->text().trimmed() != rubric.name)
        m_name->setText(rubric.name);
    if (!m_description->hasFocus() && m_description->toPlainText().trimmed() != rubric.description)
        m_description->setPlainText(rubric.description);
}

// An empty name is refused with the error and never written. The baseline is not touched here; it
// moves on when setRubric brings the stored value.
void RubricNameFields::saveName() {
    const QString name = m_name->text().trimmed();
    if (name.isEmpty()) {
        showNameError(true);
        return;
    }
    showNameError(false);
    if (name == m_rubric.name)
        return;
    RubricChanges changes;
    changes.name = name;
    write(changes);
}

void RubricNameFields::saveDescription() {
    const QString description = m_description->toPlainText().trimmed();
    if (description == m_rubric.description)
        return;
    RubricChanges changes;
    changes.description = description;
    write(changes);
}

void RubricNameFields::write(const RubricChanges& changes) {
    const qint64 id = m_rubric.id;
    startRubricWrite(this, databaseWrite(m_scope, [id, changes](Db& db) {
                         RubricsRepository::updateRubric(db, id, changes);
                     }));
}

// Focus loss saves the field that lost it, and focus gain renews the remembered messenger. The
// event is passed on to the base class, so the fields still handle it themselves.
bool RubricNameFields::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FocusIn)
        if (SnackMessenger* m = SnackMessenger::of(this))
            m_messenger = m;
    if (!m_closing && event->type() == QEvent::FocusOut) {
        if (watched == m_name)
            saveName();
        else if (watched == m_description)
            saveDescription();
    }
    return QWidget::eventFilter(watched, event);
}

void RubricNameFields::changeEvent(QEvent* event) {
    // The messenger is taken again when the view moves, so that it is at hand when the view goes.
    if (event->type() == QEvent::ParentChange)
        if (SnackMessenger* m = SnackMessenger::of(this))
            m_messenger = m;
    QWidget::changeEvent(event);
}

} // namespace brevalo
