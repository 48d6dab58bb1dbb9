/*
 * Builds a dialog whose confirming button unlocks when the right word is typed, and runs it as a
 * coroutine with three outcomes. The constructor lays out the widgets and wires the text check.
 * ask() opens the dialog, waits, and reads the result together with m_cancelled, since a rejected
 * QDialog does not tell its cancel button from Escape. It then schedules the dialog's deletion
 * itself.
 */
#include "ui/widgets/type_to_confirm_dialog.h"

#include "ui/open_dialog.h"
#include "ui/theme.h"
#include "ui/widgets/edit_dialog_frame.h"
#include "ui/widgets/screen_parts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace brevalo {

TypeToConfirmDialog::TypeToConfirmDialog(const QString& title, const QString& prompt, const QString& word,
                                         const QString& confirmLabel, QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("type-confirm-dialog"));
    // The object must outlive its closing, because ask() still reads cancelled() from it.
    setAttribute(Qt::WA_DeleteOnClose, false);
    QVBoxLayout* layout = editDialogFrame(this, title,
                                          {.titleName = QStringLiteral("type-confirm-title"),
                                           .body = EditDialogLook::Body::none})
                              .outer;
    auto* content = new QVBoxLayout();
    content->setSpacing(12);
    content->addWidget(textLabel(prompt, {.color = &ColorScheme::onSurfaceVariant}, this,
                                 QStringLiteral("type-confirm-prompt")));
    m_field = new QLineEdit(this);
    m_field->setObjectName(QStringLiteral("type-confirm-field"));
    m_field->setPlaceholderText(word);
    m_field->setInputMethodHints(Qt::ImhUppercaseOnly);
    content->addWidget(m_field);
    layout->addLayout(content);
    QHBoxLayout* buttons = dialogButtonRow(layout);
    auto* cancel = pushButton(QStringLiteral("Cancel·la"), {.kind = ButtonKind::text}, this,
                              QStringLiteral("type-confirm-cancel"));
    // An auto-default button would be pressed by Enter in the field; with both off, Enter goes
    // through the returnPressed check below.
    cancel->setAutoDefault(false);
    m_confirm =
        pushButton(confirmLabel, {.kind = ButtonKind::destructive}, this, QStringLiteral("type-confirm-ok"));
    m_confirm->setAutoDefault(false);
    m_confirm->setEnabled(false);
    buttons->addWidget(cancel);
    buttons->addWidget(m_confirm);
    // Both sides are upper-cased: for the word "esborra", the text " Esborra " matches and
    // "esborr" does not. Only the typed text is trimmed, so the word must come without spaces
    // around it.
    const QString wanted = word.toUpper();
    connect(m_field, &QLineEdit::textChanged, this, [this, wanted](const QString& text) {
        m_confirm->setEnabled(text.trimmed().toUpper() == wanted);
    });
    connect(m_field, &QLineEdit::returnPressed, this, [this] {
        if (m_confirm->isEnabled())
            accept();
    });
    connect(cancel, &QPushButton::clicked, this, [this] {
        // Set before reject(), which ends the dialog and lets ask() go on to read the flag.
        m_cancelled = true;
        reject();
    });
    connect(m_confirm, &QPushButton::clicked, this, &QDialog::accept);
    setMinimumWidth(360);
    setMaximumWidth(560);
    m_field->setFocus();
}

QCoro::Task<std::optional<bool>> TypeToConfirmDialog::ask(QWidget* context, QString title, QString prompt,
                                                          QString word, QString confirmLabel) {
    // The parent window can destroy the dialog while the coroutine waits; the QPointer then turns
    // null and is checked before each later use.
    QPointer<TypeToConfirmDialog> dialog =
        new TypeToConfirmDialog(title, prompt, word, confirmLabel, context ? context->window() : nullptr);
    const int result = co_await openDialog(dialog);
    std::optional<bool> answer;
    if (result == QDialog::Accepted)
        answer = true;
    else if (dialog && dialog->cancelled())
        answer = false;
    if (dialog)
        dialog->deleteLater();
    co_return answer;
}

} // namespace brevalo
