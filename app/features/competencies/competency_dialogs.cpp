/*
 * Builds the modal cards in which a competency or a criterion is typed, checks the input and
 * writes it. FormDialog gives the frame, the fields with their error lines and the buttons; it
 * only emits saveRequested and leaves checking and writing to its user. CompetencyDialog writes
 * while it is open and accepts after success, so a failed save leaves the typed text in place. The
 * criterion card accepts first and showCriterionDialog writes afterwards, so its failure is told
 * on the page behind.
 */
#include "features/competencies/competency_dialogs.h"

#include "base/format.h"
#include "base/text.h"
#include "base/while_alive.h"
#include "data/repositories/competency_queries.h"
#include "data/repositories/gradebook_repository.h"
#include "domain/competency_lines.h"
#include "features/activities/activity_values.h"
#include "features/competencies/competency_values.h"
#include "features/groups/edit/group_form_fields.h"
#include "l10n/app_localizations.h"
#include "l10n/friendly_error.h"
#include "state/app_scope.h"
#include "ui/error_reporting.h"
#include "ui/feedback.h"
#include "ui/form_keys.h"
#include "ui/open_dialog.h"
#include "ui/style.h"
#include "ui/theme.h"
#include "ui/widgets/card.h"
#include "ui/widgets/growing_text_edit.h"
#include "ui/widgets/screen_parts.h"
#include "ui/widgets/sheet_scroll.h"
#include "ui/widgets/text_field.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace brevalo {

namespace {

// Each field carries its error label under this property, so setError can be called with the field
// alone.
const char* kErrorLabel = "brevaloErrorLabel";

// Gives null for a field that neither addLine nor addText made. The setError for text fields uses
// the label unchecked, so it must get a field from addText.
QLabel* errorLabelOf(QWidget* field) {
    return qobject_cast<QLabel*>(field->property(kErrorLabel).value<QObject*>());
}

// The body's area: as high as its content asks now (up to the toolkit's usual bound for a scrolled
// area), so that the card grows and shrinks with a growing field; the card's bounds (the window,
// the screen) keep it from growing past them, and then it scrolls.
class FittingScroll : public QScrollArea {
public:
    using QScrollArea::QScrollArea;
    // The height is that of the content, capped at 24 text lines, plus the frame. With a font
    // height of 16 the cap is 384: content of 200 asks for 200, content of 500 asks for 384 and
    // scrolls.
    QSize sizeHint() const override {
        QSize hint = QScrollArea::sizeHint();
        if (widget() != nullptr)
            hint.setHeight(std::min(widget()->sizeHint().height(), 24 * fontMetrics().height()) +
                           2 * frameWidth());
        return hint;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // A field of the body asked for another height: the card is told in turn.
        if (watched == widget() && event->type() == QEvent::LayoutRequest)
            updateGeometry();
        // The base class must see the event as well, since QScrollArea uses this same filter to
        // follow size changes of its widget.
        return QScrollArea::eventFilter(watched, event);
    }
};

} // namespace

// ---- the dialog card ------------------------------------------------------------------------------

FormDialog::FormDialog(const QString& title, const QString& objectName, QWidget* parent,
                       const QString& confirmLabel)
    : QDialog(parent) {
    setObjectName(objectName);
    setWindowTitle(title);
    setModal(true);
    setThemeBackground(this, &ColorScheme::surfaceContainerLow);
    setAutoFillBackground(true);
    setMinimumWidth(380);
    setMaximumWidth(560);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(24, 24, 24, 20);
    outer->setSpacing(16);
    outer->addWidget(
        textLabel(title, {.style = &TextStyles::headlineSmall}, this, objectName + QStringLiteral("-title")));
    auto* scroll = new FittingScroll(this);
    scroll->setFrameShape(QFrame::NoFrame);
    // The inner widget takes the width of the area, so long labels wrap instead of running out
    // sideways, where no scroll bar would reach them.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* inner = new QWidget();
    m_body = new QVBoxLayout(inner);
    m_body->setContentsMargins(0, 0, 0, 0);
    m_body->setSpacing(4);
    scroll->setWidget(inner);
    keepClearOfScrollBar(scroll);
    // The stretch gives spare height to the body, and when height is short it is the body that
    // scrolls while the buttons keep their place.
    outer->addWidget(scroll, 1);

    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(8);
    buttons->addStretch(1);
    QPushButton* cancel = m_cancel = pushButton(QStringLiteral("Cancel·la"), {.kind = ButtonKind::text}, this,
                                                QStringLiteral("dialog-cancel"));
    m_save = pushButton(confirmLabel, {}, this, QStringLiteral("dialog-save"));
    // Push buttons in a QDialog react to Enter by default. As addLine already ties Enter to
    // saveRequested, a button reacting too would start a second save or cancel the card.
    cancel->setAutoDefault(false);
    m_save->setAutoDefault(false);
    buttons->addWidget(cancel);
    buttons->addWidget(m_save);
    outer->addLayout(buttons);
    // Cancel and Escape both end in a rejected dialog. The mark, set before reject, lets
    // showCompetencyDialog tell the button from the other ways of closing.
    connect(cancel, &QPushButton::clicked, this, [this] {
        setProperty("brevaloCancelled", true);
        reject();
    });
    connect(m_save, &QPushButton::clicked, this, &FormDialog::saveRequested);
    setFormSave(this, m_save);
}

bool FormDialog::event(QEvent* event) {
    const bool handled = QDialog::event(event);
    // A card hosted in the window is placed by its host; a window of its own fits itself.
    if (event->type() == QEvent::LayoutRequest && isWindow() && isVisible())
        fitToContent();
    return handled;
}

// Gives a dialog with its own window the height its content asks for and keeps its width. Wrapped
// labels need more height the narrower the window is, so the layout is also asked for its height
// at the current width and the larger figure counts.
void FormDialog::fitToContent() {
    int wanted = sizeHint().height();
    if (layout() != nullptr && layout()->hasHeightForWidth())
        wanted = std::max(wanted, layout()->totalHeightForWidth(width()));
    if (wanted == m_fitted)
        return; // a size the teacher gave the window stays until the content asks for another
    // The wanted height is remembered, not the one after clamping. A card too tall for the screen
    // would otherwise look unfitted at each layout request and be resized again and again.
    m_fitted = wanted;
    QScreen* screen = this->screen();
    if (screen == nullptr) {
        resize(width(), std::max(wanted, minimumHeight()));
        return;
    }
    // Within the screen, frame included, with the buttons in view: taller content scrolls.
    const QRect room = screen->availableGeometry();
    // The title bar and borders count against the screen's room too. With room for 700 and a frame
    // of 30 the limit is 670, so a wanted 900 becomes 670. The lower bound is cut to the same
    // limit, because std::clamp requires that it doesn't exceed the upper one.
    const int frame = frameGeometry().height() - height();
    const int height =
        std::clamp(wanted, std::min(minimumHeight(), room.height() - frame), room.height() - frame);
    QRect placed = geometry();
    placed.setHeight(height);
    // Growing downwards can push the buttons off the screen. The window moves up by what sticks
    // out, but not past the top edge: 40 too low with 100 free above moves it up by 40.
    const int overflow = placed.bottom() + (frameGeometry().bottom() - geometry().bottom()) - room.bottom();
    if (overflow > 0)
        placed.translate(0, -std::min(overflow, std::max(0, frameGeometry().top() - room.top())));
    setGeometry(placed);
}

// Adds a one-line field with its error line below and returns it; the body's widget owns both. A
// counted of 0 means no counter and no length limit here, so the caller sets its own if it needs
// one.
QLineEdit* FormDialog::addLine(const QString& label, const QString& hint, const QString& objectName,
                               int counted) {
    QWidget* parent = m_body->parentWidget();
    auto* field = new TextField(label, parent);
    field->setObjectName(objectName);
    field->setPlaceholderText(hint);
    m_body->addWidget(field);
    auto* error = textLabel({}, {.style = &TextStyles::bodySmall, .color = &ColorScheme::error}, parent,
                            objectName + QStringLiteral("-error"));
    if (counted > 0) {
        // The counter shares the line under the field with the error, at its end.
        limitStoredLength(field, counted);
        auto* under = new QHBoxLayout();
        under->setSpacing(8);
        under->addWidget(error, 1);
        auto* counter = textLabel(
            {}, {.style = &TextStyles::bodySmall, .color = &ColorScheme::onSurfaceVariant, .wrap = false},
            parent, objectName + QStringLiteral("-counter"));
        under->addWidget(counter, 0, Qt::AlignRight | Qt::AlignTop);
        m_body->addLayout(under);
        const auto count = [field, counter, counted] {
            counter->setText(QStringLiteral("%1/%2").arg(field->text().size()).arg(counted));
        };
        // After the limit has had its say on an edit too: it puts its text back without signals.
        connect(field, &QLineEdit::textChanged, counter, count);
        connect(field, &QLineEdit::textEdited, counter, count);
        // Called once by hand, because no signal has come yet and the counter would stay blank
        // until the first key.
        count();
    } else {
        m_body->addWidget(error);
    }
    field->setProperty(kErrorLabel, QVariant::fromValue<QObject*>(error));
    // Starts the field without an error; later calls find the label through the property set just
    // above.
    setFieldError(field, error, std::nullopt);
    connect(field, &QLineEdit::returnPressed, this, &FormDialog::saveRequested);
    return field;
}

// The label is a separate widget here, so the field also gets it as its accessible name. Enter is
// not tied to saving as in addLine, since in this field it starts a new line.
QPlainTextEdit* FormDialog::addText(const QString& label, const QString& hint, int minLines, int maxLines,
                                    const QString& objectName) {
    QWidget* parent = m_body->parentWidget();
    m_body->addSpacing(8);
    m_body->addWidget(textLabel(label, {.style = &TextStyles::labelLarge}, parent));
    auto* field = new GrowingTextEdit(minLines, maxLines, parent);
    field->setObjectName(objectName);
    field->setPlaceholderText(hint);
    field->setAccessibleName(label);
    m_body->addWidget(field);
    auto* error = textLabel({}, {.style = &TextStyles::bodySmall, .color = &ColorScheme::error}, parent,
                            objectName + QStringLiteral("-error"));
    error->hide();
    m_body->addWidget(error);
    field->setProperty(kErrorLabel, QVariant::fromValue<QObject*>(error));
    return field;
}

void FormDialog::setError(QLineEdit* field, const std::optional<QString>& message) {
    setFieldError(field, errorLabelOf(field), message);
}

// No message empties and hides the label, so calling this after each check also removes an error
// that no longer holds.
void FormDialog::setError(QPlainTextEdit* field, const std::optional<QString>& message) {
    QLabel* label = errorLabelOf(field);
    label->setText(message.value_or(QString()));
    label->setVisible(message.has_value());
}

// ---- competency ------------------------------------------------------------------------------------

struct CompetencyDialog::Held {
    // The constructor fills exactly one of these two, according to which list the code must be
    // unique in.
    AppScope::Handle<FormulaCompetenciesValue> shared;
    AppScope::Handle<StudentCompetenciesValue> personal;
};

CompetencyDialog::CompetencyDialog(AppScope& scope, qint64 groupId, QList<Competency> known,
                                   std::optional<Competency> existing, std::optional<Student> student,
                                   QWidget* parent)
    : FormDialog(existing  ? QStringLiteral("Edita la competència")
                 : student ? AppLocalizations::of().competenciesPersonalAddTitle(fullName(*student))
                           : QStringLiteral("Afegeix una competència"),
                 QStringLiteral("competency-dialog"), parent),
      m_held(std::make_unique<Held>()), m_scope(scope), m_groupId(groupId), m_known(std::move(known)),
      m_existing(std::move(existing)), m_student(std::move(student)) {
    // Personal covers two cases: adding for a given student, and editing a competency that already
    // has a student. The second arrives without m_student, which is why the id is then taken from
    // the competency.
    const bool personal = m_student || (m_existing && m_existing->studentId);
    if (m_student)
        m_held->personal = scope.watch<StudentCompetenciesValue>(m_student->id);
    else if (m_existing && m_existing->studentId)
        m_held->personal = scope.watch<StudentCompetenciesValue>(*m_existing->studentId);
    else
        m_held->shared = scope.watch<FormulaCompetenciesValue>(groupId);
    m_code = addLine(QStringLiteral("Codi"),
                     personal ? QStringLiteral("Per exemple, P1") : QStringLiteral("Per exemple, CE1"),
                     QStringLiteral("competency-code"));
    m_code->setMaxLength(kCompetencyCodeMaxLength);
    m_code->setInputMethodHints(Qt::ImhUppercaseOnly);
    m_description =
        addText(QStringLiteral("Descripció (opcional)"),
                personal ? QStringLiteral("Per exemple, Sumes sense portar-ne")
                         : QStringLiteral("Per exemple, Comprendre i produir textos orals i escrits"),
                2, 4, QStringLiteral("competency-description"));
    body()->addStretch(1);
    if (m_existing) {
        m_code->setText(m_existing->code);
        m_description->setPlainText(m_existing->description);
    }
    setProperty("brevaloInitialFocus", QVariant::fromValue<QObject*>(m_code));
    connect(this, &FormDialog::saveRequested, this, [this] { runDetached(save()); });
}

// Defined here because Held is complete only in this file.
CompetencyDialog::~CompetencyDialog() = default;

// The list in which a code may occur only once. A personal code is compared with that student's
// list and a shared one with the group's, so the two kinds don't block each other once loaded.
// Until then the list given at opening is used.
QList<Competency> CompetencyDialog::partition() const {
    if (m_held->personal && m_held->personal->hasValue())
        return *m_held->personal->value();
    if (m_held->shared && m_held->shared->hasValue())
        return *m_held->shared->value();
    return m_known;
}

// Checks, writes, and closes only on success. The checks that fail leave the dialog open with the
// error under the code field. m_saving is cleared only after a failed write; after a successful
// one the dialog is about to close and must not save twice.
QCoro::Task<void> CompetencyDialog::save() {
    if (m_saving)
        co_return;
    const QString code = m_code->text().trimmed();
    if (code.isEmpty()) {
        setError(m_code, QStringLiteral("Obligatori"));
        co_return;
    }
    // When editing, the competency's own id is left out of the comparison. Otherwise changing only
    // the description of CE1 would be refused because CE1 already exists.
    if (competencyCodeExists(code, partition(), m_existing ? std::optional(m_existing->id) : std::nullopt)) {
        setError(m_code, QStringLiteral("Ja hi ha una competència amb aquest codi"));
        co_return;
    }
    // Disabling the button is not enough: Enter in the code field emits saveRequested without it,
    // and the flag is what stops that second call.
    m_saving = true;
    saveButton()->setEnabled(false);
    const QString description = m_description->toPlainText().trimmed();
    // Copied into locals so that the [=] lambda takes values and doesn't reach through the dialog,
    // which may be gone while the write runs.
    const qint64 groupId = m_groupId;
    const auto existing = m_existing;
    const std::optional<qint64> studentId = m_student ? std::optional(m_student->id) : std::nullopt;
    auto writing = whileAlive(this, m_scope.database().run([=](Db& db) {
        if (existing)
            GradebookRepository::updateCompetency(db, existing->id, editedValue(code, existing->code),
                                                  editedValue(description, existing->description));
        else
            GradebookRepository::addCompetency(db, code, description, groupId, studentId);
        // Gives the wait a value to carry, so an empty result can be told apart from a finished
        // write.
        return true;
    }));
    try {
        if (!co_await writing)
            co_return;
    } catch (...) {
        m_saving = false;
        saveButton()->setEnabled(true);
        showCurrentFailure(this);
        co_return;
    }
    accept();
}

// Returns true when saved, false when the Cancel button was pressed, and nothing when the dialog
// was closed in another way or destroyed during the wait.
QCoro::Task<std::optional<bool>> showCompetencyDialog(QWidget* context, AppScope& scope,
                                                      QList<Competency> known, qint64 groupId,
                                                      std::optional<Competency> existing,
                                                      std::optional<Student> student) {
    QPointer<CompetencyDialog> dialog =
        new CompetencyDialog(scope, groupId, std::move(known), std::move(existing), std::move(student),
                             context ? context->window() : nullptr);
    const int result = co_await openDialog(dialog);
    if (!dialog)
        co_return std::nullopt;
    const bool cancelled = dialog->property("brevaloCancelled").toBool();
    dialog->deleteLater();
    if (result == QDialog::Accepted)
        co_return true;
    co_return cancelled ? std::optional(false) : std::nullopt;
}

// ---- criterion -------------------------------------------------------------------------------------

QCoro::Task<bool> showCriterionDialog(QWidget* context, AppScope& scope, Competency competency,
                                      QList<EvaluationCriterion> criteria,
                                      std::optional<EvaluationCriterion> existing) {
    // The criteria list serves only the suggestion of a number for a new criterion. Unlike for
    // competencies, the code is not compared with the others on saving. The page pointer is for
    // the failure message, since by then the dialog has closed.
    QPointer<QWidget> page(context);
    QStringList codes;
    for (const EvaluationCriterion& c : criteria)
        codes << c.code;
    QPointer<FormDialog> dialog =
        new FormDialog(existing ? QStringLiteral("Edita el criteri")
                                : AppLocalizations::of().criteriaAddTitle(competency.code),
                       QStringLiteral("criterion-dialog"), context ? context->window() : nullptr);
    QLineEdit* code = dialog->addLine(QStringLiteral("Número (p. ex. 1.1)"), {},
                                      QStringLiteral("criterion-code"), kCompetencyCodeMaxLength);
    QPlainTextEdit* description =
        dialog->addText(QStringLiteral("Què s'avalua"), {}, 3, 8, QStringLiteral("criterion-description"));
    dialog->body()->addStretch(1);
    code->setText(existing ? existing->code : suggestCriterionCode(competency.code, codes));
    if (existing)
        description->setPlainText(existing->description);
    dialog->setProperty("brevaloInitialFocus", QVariant::fromValue<QObject*>(description));
    // Both fields are checked on each attempt, so two missing texts show two errors at once and a
    // corrected field loses its own. Accepting needs both, so the texts read after the wait are
    // not blank.
    QObject::connect(dialog, &FormDialog::saveRequested, dialog, [d = dialog.data(), code, description] {
        const bool codeOk = !code->text().trimmed().isEmpty();
        const bool textOk = !description->toPlainText().trimmed().isEmpty();
        d->setError(code, codeOk ? std::nullopt : std::optional(QStringLiteral("Obligatori")));
        d->setError(description, textOk ? std::nullopt : std::optional(QStringLiteral("Obligatori")));
        if (codeOk && textOk)
            d->accept();
    });
    const int result = co_await openDialog(dialog);
    if (!dialog)
        co_return false;
    // Copied out before the dialog is handed to deleteLater, because the fields go with it and the
    // write below waits again.
    const QString codeText = code->text().trimmed();
    const QString descriptionText = description->toPlainText().trimmed();
    dialog->deleteLater();
    if (result != QDialog::Accepted)
        co_return false;
    const qint64 competencyId = competency.id;
    // The write is not tied to the life of the page: once accepted it is carried through even if
    // the page closes.
    auto writing = scope.database().run([=](Db& db) {
        if (existing)
            GradebookRepository::updateCriterion(db, existing->id, editedValue(codeText, existing->code),
                                                 editedValue(descriptionText, existing->description));
        else
            GradebookRepository::addCriterion(db, codeText, competencyId, descriptionText);
    });
    try {
        co_await writing;
    } catch (...) {
        if (page)
            showCurrentFailure(page);
        co_return false;
    }
    co_return true;
}

// Call it only from within a catch block, as the callers here do: the message is made from the
// exception being handled, and outside one there is none.
void showCurrentFailure(QWidget* context) {
    const AppLocalizations& l10n = AppLocalizations::of();
    showSnack(context, l10n.commonErrorDetail(friendlyError(FailureRef(std::current_exception()), l10n)));
}

} // namespace brevalo
