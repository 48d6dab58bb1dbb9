/*
 * Holds two small modal dialogs for marks, one for a comment and one for a mark to fill the blanks
 * with, and the coroutines that show them. Both get their frame from one helper and add their own
 * field to the layout it returns. A dialog sets its result only just before it accepts, so an
 * empty result means that it was cancelled. The coroutines wait for the dialog to close, copy the
 * result out and then dispose of the dialog.
 */
#include "features/grades/grade_dialogs.h"

#include "base/format.h"
#include "l10n/app_localizations.h"
#include "ui/form_keys.h"
#include "ui/open_dialog.h"
#include "ui/style.h"
#include "ui/theme.h"
#include "ui/widgets/card.h"
#include "ui/widgets/screen_parts.h"
#include "ui/widgets/text_field.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace brevalo {

namespace {

// Title, content and the two actions of a small dialog; answers the content's layout.
QVBoxLayout* gradeDialogFrame(QDialog* dialog, const QString& title, const QString& okLabel,
                              const QString& prefix, QPushButton** ok) {
    // The prefix names the parts for lookup: "fill-blanks" gives "fill-blanks-title",
    // "fill-blanks-cancel" and "fill-blanks-ok". The confirm button is handed back through `ok`
    // unconnected, since each dialog has its own way of finishing.
    dialog->setWindowTitle(title);
    dialog->setModal(true);
    setThemeBackground(dialog, &ColorScheme::surfaceContainerLow);
    dialog->setAutoFillBackground(true);
    // The 48 are the left and right margins of 24 set below, which leaves 400 for the content.
    dialog->setFixedWidth(400 + 48);
    auto* outer = new QVBoxLayout(dialog);
    outer->setContentsMargins(24, 24, 24, 20);
    outer->setSpacing(16);
    outer->addWidget(
        textLabel(title, {.style = &TextStyles::headlineSmall}, dialog, prefix + QStringLiteral("-title")));
    auto* content = new QVBoxLayout();
    content->setSpacing(8);
    outer->addLayout(content);
    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    QPushButton* cancel = pushButton(QStringLiteral("Cancel·la"), {.kind = ButtonKind::text}, dialog,
                                     prefix + QStringLiteral("-cancel"));
    *ok = pushButton(okLabel, {}, dialog, prefix + QStringLiteral("-ok"));
    // In a QDialog an auto-default button is clicked by Return. The mark field already submits on
    // Return by itself, so with auto-default on, one key press could submit twice.
    cancel->setAutoDefault(false);
    (*ok)->setAutoDefault(false);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    buttons->addWidget(cancel);
    buttons->addWidget(*ok);
    outer->addLayout(buttons);
    setFormSave(dialog, *ok);
    return content;
}

} // namespace

GradeCommentDialog::GradeCommentDialog(const QString& comment, const QString& studentName, QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("grade-comment-dialog"));
    QPushButton* ok = nullptr;
    QVBoxLayout* content = gradeDialogFrame(this, QStringLiteral("Comentari"), QStringLiteral("Desa"),
                                            QStringLiteral("grade-comment"), &ok);
    content->addWidget(textLabel(studentName, {.style = &TextStyles::bodyMedium}, this));
    m_field = new QPlainTextEdit(comment, this);
    m_field->setObjectName(QStringLiteral("grade-comment-field"));
    m_field->setPlaceholderText(QStringLiteral("Escriu un comentari sobre aquesta nota"));
    // Otherwise Tab would be typed into the comment and the keyboard could not reach the buttons.
    m_field->setTabChangesFocus(true);
    const int line = m_field->fontMetrics().lineSpacing();
    // Room for two lines at least and five at most, plus 16 of padding: a line spacing of 18 gives
    // 52 to 106 pixels. Longer comments scroll.
    m_field->setMinimumHeight(line * 2 + 16);
    m_field->setMaximumHeight(line * 5 + 16);
    content->addWidget(m_field);
    setProperty("brevaloInitialFocus", QVariant::fromValue<QObject*>(m_field));
    // The text is stored untrimmed, and an emptied field gives an empty string, which callers can
    // tell apart from the missing result of a cancelled dialog.
    connect(ok, &QPushButton::clicked, this, [this] {
        m_result = m_field->toPlainText();
        accept();
    });
}

FillBlanksDialog::FillBlanksDialog(int count, double maxScore, QWidget* parent)
    : QDialog(parent), m_max(maxScore) {
    setObjectName(QStringLiteral("fill-blanks-dialog"));
    const AppLocalizations& l10n = catalan();
    QPushButton* ok = nullptr;
    QVBoxLayout* content = gradeDialogFrame(this, QStringLiteral("Omple els buits"), QStringLiteral("Omple"),
                                            QStringLiteral("fill-blanks"), &ok);
    content->addWidget(
        textLabel(l10n.gradebookEntryFillBlanksMessage(count), {.style = &TextStyles::bodyMedium}, this));
    auto* row = new QHBoxLayout();
    m_field = new TextField(QStringLiteral("Nota"), this);
    m_field->setObjectName(QStringLiteral("fill-blanks-field"));
    // Whole, not cut to the two decimals a mark shows: 7,125 shown as "7,13" would be out of range.
    m_field->setText(formatForEdit(maxScore));
    m_field->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    row->addWidget(m_field, 1);
    row->addWidget(textLabel(l10n.gradebookOutOfShort(formatNumber(maxScore)),
                             {.style = &TextStyles::bodyMedium, .color = &ColorScheme::onSurfaceVariant},
                             this, QStringLiteral("fill-blanks-suffix")));
    content->addLayout(row);
    // Created hidden and empty; submit fills and shows it when the input is refused.
    m_error = textLabel(QString(), {.style = &TextStyles::bodySmall, .color = &ColorScheme::error}, this,
                        QStringLiteral("fill-blanks-error"));
    m_error->hide();
    content->addWidget(m_error);
    setProperty("brevaloInitialFocus", QVariant::fromValue<QObject*>(m_field));
    connect(m_field, &QLineEdit::returnPressed, this, &FillBlanksDialog::submit);
    connect(ok, &QPushButton::clicked, this, &FillBlanksDialog::submit);
}

QString FillBlanksDialog::errorText() const {
    return m_error->isVisible() || !m_error->text().isEmpty() ? m_error->text() : QString();
}

// Refused input leaves the dialog open with no result. An empty field parses as empty and not as
// invalid, so it is turned into the "not a number" error here: filling blanks with nothing has no
// meaning. Input that is not a number but parses, such as a status, is accepted as it is.
void FillBlanksDialog::submit() {
    const GradeInput input = parseGradeInput(m_field->text(), m_max);
    if (input.isInvalid() || input.isEmpty()) {
        const GradeInputError error = input.isInvalid() ? input.error : GradeInputError::notANumber;
        m_error->setText(gradeInputErrorText(error, m_max));
        m_error->show();
        return;
    }
    m_result = input;
    accept();
}

QCoro::Task<std::optional<QString>> showGradeCommentDialog(QWidget* context, QString comment,
                                                           QString studentName) {
    // The dialog is a child of the window and may be destroyed with it during the wait, so it is
    // held by a guarded pointer and checked afterwards.
    QPointer<GradeCommentDialog> dialog =
        new GradeCommentDialog(comment, studentName, context ? context->window() : nullptr);
    co_await openDialog(dialog);
    if (!dialog)
        co_return std::nullopt;
    // This is the dialog's own result(), which hides the integer one of QDialog. It is copied
    // because it returns a reference into the dialog.
    std::optional<QString> result = dialog->result();
    dialog->deleteLater();
    co_return result;
}

QCoro::Task<std::optional<GradeInput>> showFillBlanksDialog(QWidget* context, int count, double maxScore) {
    // Same life cycle as the comment dialog: guarded during the wait, result copied, then deleted
    // later.
    QPointer<FillBlanksDialog> dialog =
        new FillBlanksDialog(count, maxScore, context ? context->window() : nullptr);
    co_await openDialog(dialog);
    if (!dialog)
        co_return std::nullopt;
    std::optional<GradeInput> result = dialog->result();
    dialog->deleteLater();
    co_return result;
}

} // namespace brevalo
