/*
 * Shows a modal form for a point reason and hands its content back as a draft, leaving storage to
 * the caller. showReasonEditor creates the dialog, waits for it to close and copies the draft out
 * before scheduling its deletion. Inside the dialog, the selector's choices are mirrored into
 * m_value, while the label and emoji are read from their fields when saving. The draft is set just
 * before accept, so an accepted dialog has one and a cancelled dialog gives none.
 */
#include "features/points/reason_editor_dialog.h"

#include "domain/points.h"
#include "features/points/points_text_field.h"
#include "features/points/points_widgets.h"
#include "ui/open_dialog.h"
#include "ui/style.h"
#include "ui/theme.h"
#include "ui/widgets/edit_dialog_frame.h"
#include "ui/widgets/screen_parts.h"
#include "ui/widgets/text_field.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace brevalo {

// A new reason starts at 1. An existing one starts at the nearest value the selector offers, so
// saving without touching the selector stores that value, even if the old one differed. The
// initialiser of m_value reads m_initial, which must therefore stay declared before it.
ReasonEditorDialog::ReasonEditorDialog(std::optional<PointReason> initial, QWidget* parent)
    : QDialog(parent), m_initial(std::move(initial)),
      m_value(m_initial ? nearestPointValue(m_initial->value) : 1) {
    setObjectName(QStringLiteral("reason-editor"));
    const QString title = m_initial ? QStringLiteral("Edita el motiu") : QStringLiteral("Nou motiu");
    setMinimumWidth(360);
    setMaximumWidth(560);
    EditDialogFrame frame =
        editDialogFrame(this, title, {.titleName = QStringLiteral("reason-editor-title")});
    QScrollArea* scroll = frame.scroll;
    QWidget* body = frame.body;
    QVBoxLayout* column = frame.column;
    m_label = new PointsTextField(QStringLiteral("Motiu"), QStringLiteral("p. ex. Participa"),
                                  kReasonLabelMaxLength, true, QStringLiteral("reason-label"), body);
    column->addWidget(m_label);
    column->addSpacing(4);
    column->addWidget(textLabel(QStringLiteral("Punts"), {.style = &TextStyles::labelLarge}, body));
    m_selector = new PointValueSelector(m_value, body);
    column->addWidget(m_selector);
    column->addWidget(
        textLabel(QStringLiteral("Els positius sumen a la nota d'actitud i els negatius en resten."),
                  {.style = &TextStyles::bodySmall, .color = &ColorScheme::onSurfaceVariant}, body));
    column->addSpacing(8);
    m_emoji = new PointsTextField(QStringLiteral("Emoji (opcional)"), QStringLiteral("p. ex. 🙋"), 4, false,
                                  QStringLiteral("reason-emoji"), body);
    column->addWidget(m_emoji);
    column->addStretch(1);
    QPushButton* save = addCancelAndConfirm(frame.buttons, this, QStringLiteral("Desa"),
                                            QStringLiteral("reason-cancel"), QStringLiteral("reason-save"));

    if (m_initial) {
        m_label->setText(m_initial->label);
        m_emoji->setText(m_initial->emoji);
    }
    connect(m_selector, &PointValueSelector::valueChosen, this, [this](int value) { m_value = value; });
    connect(save, &QPushButton::clicked, this, &ReasonEditorDialog::save);
    // Enter walks through the form: from the label it moves to the emoji, and from the emoji it
    // saves.
    connect(m_label, &PointsTextField::submitted, this, [this] { m_emoji->edit()->setFocus(); });
    connect(m_emoji, &PointsTextField::submitted, this, &ReasonEditorDialog::save);
    // The body fits without scrolling when the window allows it.
    scroll->setMinimumHeight(std::min(body->sizeHint().height(), 420));
}

// Only a new reason gets the label focused here. The zero timer puts the focus request after the
// pending show and activation events, which could otherwise move the focus again.
void ReasonEditorDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!m_initial) {
        QPointer<QWidget> field = m_label->edit();
        QTimer::singleShot(0, this, [field] {
            if (field)
                field->setFocus();
        });
    }
}

void ReasonEditorDialog::save() {
    const std::optional<ReasonLabelError> error = validateReasonLabel(m_label->text());
    if (error) {
        // Any error other than an empty label is reported as too long, so a further kind of
        // ReasonLabelError would need its own text here.
        m_label->setError(*error == ReasonLabelError::empty ? QStringLiteral("Obligatori")
                                                            : QStringLiteral("Com a màxim, 40 caràcters"));
        m_label->edit()->setFocus();
        return;
    }
    // Clears the message that an earlier failed attempt may have left.
    m_label->setError(std::nullopt);
    m_draft = ReasonDraft{m_label->text().trimmed(), m_value, m_emoji->text().trimmed()};
    accept();
}

QCoro::Task<std::optional<ReasonDraft>> showReasonEditor(QWidget* context,
                                                         std::optional<PointReason> initial) {
    // The dialog is a child of the context's window and dies with it, possibly during the wait
    // below. The QPointer then turns null and the result is none.
    QPointer<ReasonEditorDialog> dialog =
        new ReasonEditorDialog(std::move(initial), context ? context->window() : nullptr);
    const int result = co_await openDialog(dialog);
    if (!dialog)
        co_return std::nullopt;
    std::optional<ReasonDraft> draft = result == QDialog::Accepted ? dialog->draft() : std::nullopt;
    dialog->deleteLater();
    co_return draft;
}

} // namespace brevalo
