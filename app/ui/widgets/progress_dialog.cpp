/*
 * Shows a modal spinner and message that the user cannot dismiss. reject() does nothing until
 * finish() has set m_finishing, and Escape is swallowed earlier still. The void runWithProgress
 * reuses the header's template by giving the task a dummy result.
 */
#include "ui/widgets/progress_dialog.h"

#include "ui/theme.h"
#include "ui/widgets/card.h"
#include "ui/widgets/empty_state.h"
#include "ui/widgets/screen_parts.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>

namespace brevalo {

ProgressDialog::ProgressDialog(const QString& message, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("progress-dialog"));
    setModal(true);
    // Closing must leave the object alive: the template in the header calls deleteLater() itself
    // after finish().
    setAttribute(Qt::WA_DeleteOnClose, false);
    setThemeBackground(this, &ColorScheme::surfaceContainerLow);
    setAutoFillBackground(true);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(24, 24, 24, 24);
    row->setSpacing(20);
    row->addWidget(new Spinner(this), 0, Qt::AlignVCenter);
    m_message = textLabel(message, {.style = &TextStyles::bodyLarge, .color = &ColorScheme::onSurface}, this,
                          QStringLiteral("progress-message"));
    row->addWidget(m_message, 1);
    setMinimumWidth(320);
    setMaximumWidth(520);
}

QString ProgressDialog::message() const {
    return m_message->text();
}

void ProgressDialog::finish() {
    // Set before done(), so that a reject() reached while closing is let through.
    m_finishing = true;
    done(QDialog::Accepted);
}

void ProgressDialog::reject() {
    // Escape, the window's close button and a click on the scrim all end here: only finish() closes.
    if (m_finishing)
        QDialog::reject();
}

void ProgressDialog::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

QCoro::Task<void> runWithProgress(QWidget* context, QString message,
                                  std::function<QCoro::Task<void>()> task) {
    // The template keeps its result in a std::optional, which cannot hold void, hence the bool. A
    // failure of the task passes through the co_await unchanged, and the true is dropped.
    std::function<QCoro::Task<bool>()> wrapped = [task]() -> QCoro::Task<bool> {
        co_await task();
        co_return true;
    };
    co_await runWithProgress<bool>(context, message, wrapped);
}

} // namespace brevalo
