#pragma once

#include "ui/open_dialog.h"

#include <QCoroTask>
#include <QDialog>
#include <QPointer>

#include <exception>
#include <functional>

class QLabel;

namespace brevalo {

// Blocks the page while a long task runs: a spinner and the message. Neither Escape nor a click
// outside closes it; only its owner does ("progress-dialog").
class ProgressDialog : public QDialog {
    Q_OBJECT
public:
    explicit ProgressDialog(const QString& message, QWidget* parent = nullptr);
    QString message() const;
    // Closes it on behalf of its owner.
    void finish();

public Q_SLOTS:
    void reject() override;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    QLabel* m_message;
    bool m_finishing = false;
};

// Runs `task` under a ProgressDialog over `context`'s window and hands back its result or its
// failure unchanged; the dialog is closed either way, also when the page went away meanwhile.
template <class T>
QCoro::Task<T> runWithProgress(QWidget* context, QString message, std::function<QCoro::Task<T>()> task) {
    QPointer<ProgressDialog> dialog = new ProgressDialog(message, context ? context->window() : nullptr);
    auto showing = openDialog(dialog);
    std::exception_ptr failure;
    std::optional<T> result;
    try {
        result.emplace(co_await task());
    } catch (...) {
        failure = std::current_exception();
    }
    if (dialog) {
        dialog->finish();
        dialog->deleteLater();
    }
    co_await showing;
    if (failure)
        std::rethrow_exception(failure);
    co_return std::move(*result);
}

QCoro::Task<void> runWithProgress(QWidget* context, QString message, std::function<QCoro::Task<void>()> task);

} // namespace brevalo
