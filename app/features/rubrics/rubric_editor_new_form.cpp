/*
 * Collects the name, description and level count of a new rubric and stores them in one database
 * write. The constructor lays out the fields, and the button runs create(), which checks the name,
 * holds off a second run through m_busy, writes, and then replaces the form with the page of the
 * new rubric. The level count is read from the scope's NewRubricLevelCount, not from the picker
 * widget.
 */
#include "features/rubrics/rubric_editor_new_form.h"

#include "domain/rubric_templates.h"
#include "features/groups/edit/group_form_fields.h"
#include "features/rubrics/rubric_editor_parts.h"
#include "features/rubrics/rubrics_values.h"
#include "features/rubrics/rubrics_widgets.h"
#include "state/app_scope.h"
#include "ui/error_reporting.h"
#include "ui/feedback.h"
#include "ui/form_keys.h"
#include "ui/router.h"
#include "ui/routes.h"
#include "ui/style.h"
#include "ui/widgets/screen_parts.h"
#include "ui/widgets/text_field.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace brevalo {

RubricNewForm::RubricNewForm(AppScope& scope, QWidget* parent) : QWidget(parent), m_scope(scope) {
    setObjectName(QStringLiteral("new-rubric-form"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    ScrollColumn page = scrollColumn({.maxWidth = 760, .margins = QMargins(16, 16, 16, 24)}, this,
                                     QStringLiteral("new-rubric-scroll"));
    outer->addWidget(page.scroll);
    QWidget* column = page.column;
    QVBoxLayout* layout = page.layout;

    m_fields = addRubricTextFields(layout, column, QStringLiteral("new-rubric-"), 16, 3);
    m_name = m_fields.name;
    m_name->setPlaceholderText(QStringLiteral("p. ex. Exposició oral del projecte"));
    m_nameError = m_fields.nameError;
    m_description = m_fields.description;
    layout->addSpacing(24);
    m_picker = new RubricLevelCountPicker(scope, column);
    layout->addWidget(m_picker);
    layout->addSpacing(4);
    layout->addWidget(textLabel(QStringLiteral("Podràs canviar els noms i les notes dels nivells després."),
                                {.style = &TextStyles::bodySmall, .color = &ColorScheme::onSurfaceVariant},
                                column, QStringLiteral("new-rubric-note")));
    layout->addSpacing(24);
    m_create = pushButton(QStringLiteral("Crea la rúbrica"), {.symbol = QStringLiteral("check")}, column,
                          QStringLiteral("new-rubric-create"));
    m_create->setFixedHeight(48);
    m_create->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    layout->addWidget(m_create);
    layout->addStretch(1);

    // Return in the name moves on to the description instead of creating the rubric.
    connect(m_name, &QLineEdit::returnPressed, this, [this] { m_description->setFocus(Qt::TabFocusReason); });
    markRequired(m_name, [this] { showRubricNameError(m_fields, true); });
    connect(m_name, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (!m_nameError->isHidden() && !text.trimmed().isEmpty())
            showRubricNameError(m_fields, false);
    });
    connect(m_create, &QPushButton::clicked, this, [this] { runDetached(create()); });
    setFormSave(this, m_create);
}

QString RubricNewForm::nameError() const {
    return m_nameError->isHidden() ? QString() : m_nameError->text();
}

// A widget can be shown many times; m_focused limits the jump to the name field to the first time,
// so a later return to the page does not pull the cursor away.
void RubricNewForm::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (m_focused)
        return;
    m_focused = true;
    QPointer<QLineEdit> name = m_name;
    // The zero timer puts the focus change off until the event loop runs again, after the current
    // show event has been handled.
    QTimer::singleShot(0, this, [name] {
        if (name)
            name->setFocus(Qt::OtherFocusReason);
    });
}

// The flag stops create() however it is called, while the disabled button covers clicks and shows
// the state.
void RubricNewForm::setBusy(bool busy) {
    m_busy = busy;
    m_create->setEnabled(!busy);
}

// Checks and writes the new rubric. A name of spaces only counts as missing: the error appears,
// the cursor returns to the name and nothing is written.
QCoro::Task<void> RubricNewForm::create() {
    if (m_busy)
        co_return;
    const bool missing = m_name->text().trimmed().isEmpty();
    showRubricNameError(m_fields, missing);
    if (missing) {
        m_name->setFocus(Qt::OtherFocusReason);
        co_return;
    }
    setBusy(true);
    QPointer<RubricNewForm> self(this);
    // The repository trims both texts; the name is kept as typed, not made unique.
    const QString name = m_name->text();
    const QString description = m_description->toPlainText();
    QList<NewRubricLevel> levels;
    // Each draft of the preset for the chosen count becomes one level, in the preset's order.
    for (const RubricLevelDraft& level : levelPreset(m_scope.local<NewRubricLevelCount>().count))
        levels.append({level.name, level.score});
    // The rubric starts with a single criterion of weight 1, the fewest the editor lets a rubric
    // have.
    const QList<NewRubricCriterion> criteria{{QString(), QStringLiteral("Criteri 1"), 1.0}};
    // The new id has to leave the write's lambda; the shared pointer keeps its place alive for
    // both the lambda and this coroutine, whichever ends last.
    auto created = std::make_shared<qint64>(0);
    AsyncAction write = databaseWrite(m_scope, [name, description, levels, criteria, created](Db& db) {
        *created = RubricsRepository::createRubric(db, name, description, levels, criteria);
    });
    const bool ok = co_await rubricsTryWrite(this, write);
    // The form may have been closed during the write, so this check must come before setBusy
    // touches any member.
    if (!self)
        co_return;
    // Only a failure releases the form for another try. After success it stays busy, so the same
    // rubric cannot be created twice before the page changes.
    if (!ok) {
        setBusy(false);
        co_return;
    }
    showSnack(self, QStringLiteral("Rúbrica creada"));
    // The id is read only after the write has succeeded; until then it is 0.
    if (Router* router = Router::of(self))
        router->replaceFrom(self, location::rubric(*created));
}

} // namespace brevalo
