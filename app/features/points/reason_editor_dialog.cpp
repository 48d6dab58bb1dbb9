#include "features/points/reason_editor_dialog.h"

#include "domain/points.h"
#include "features/points/points_text_field.h"
#include "features/points/points_widgets.h"
#include "ui/open_dialog.h"
#include "ui/style.h"
#include "ui/theme.h"
#include "ui/widgets/screen_parts.h"
#include "ui/widgets/text_field.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace brevalo {

ReasonEditorDialog::ReasonEditorDialog(std::optional<PointReason> initial, QWidget* parent)
    : QDialog(parent), m_initial(std::move(initial)),
      m_value(m_initial ? nearestPointValue(m_initial->value) : 1) {
    const AppTheme& theme = currentTheme();
    setObjectName(QStringLiteral("reason-editor"));
    const QString title = m_initial ? QStringLiteral("Edita el motiu") : QStringLiteral("Nou motiu");
    setWindowTitle(title);
    setModal(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, theme.scheme.surfaceContainerLow);
    setPalette(palette);
    setAutoFillBackground(true);
    setMinimumWidth(360);
    setMaximumWidth(560);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(24, 24, 24, 20);
    outer->setSpacing(16);
    outer->addWidget(
        textLabel(title, {.style = &TextStyles::headlineSmall}, this, QStringLiteral("reason-editor-title")));

    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* body = new QWidget();
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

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
    scroll->setWidget(body);
    outer->addWidget(scroll, 1);

    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(8);
    buttons->addStretch(1);
    QPushButton* cancel = pushButton(QStringLiteral("Cancel·la"), {.kind = ButtonKind::text}, this,
                                     QStringLiteral("reason-cancel"));
    QPushButton* save = pushButton(QStringLiteral("Desa"), {}, this, QStringLiteral("reason-save"));
    cancel->setAutoDefault(false);
    save->setAutoDefault(false);
    buttons->addWidget(cancel);
    buttons->addWidget(save);
    outer->addLayout(buttons);

    if (m_initial) {
        m_label->setText(m_initial->label);
        m_emoji->setText(m_initial->emoji);
    }
    connect(m_selector, &PointValueSelector::valueChosen, this, [this](int value) { m_value = value; });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(save, &QPushButton::clicked, this, &ReasonEditorDialog::save);
    connect(m_label, &PointsTextField::submitted, this, [this] { m_emoji->edit()->setFocus(); });
    connect(m_emoji, &PointsTextField::submitted, this, &ReasonEditorDialog::save);
    // The body fits without scrolling when the window allows it.
    scroll->setMinimumHeight(std::min(body->sizeHint().height(), 420));
}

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
        m_label->setError(*error == ReasonLabelError::empty ? QStringLiteral("Obligatori")
                                                            : QStringLiteral("Com a màxim, 40 caràcters"));
        m_label->edit()->setFocus();
        return;
    }
    m_label->setError(std::nullopt);
    m_draft = ReasonDraft{m_label->text().trimmed(), m_value, m_emoji->text().trimmed()};
    accept();
}

QCoro::Task<std::optional<ReasonDraft>> showReasonEditor(QWidget* context,
                                                         std::optional<PointReason> initial) {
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
