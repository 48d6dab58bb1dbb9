#pragma once

#include "ui/widgets/icons.h"

#include <QPointer>
#include <QScrollArea>
#include <QStackedWidget>

#include <exception>
#include <functional>
#include <optional>

class QLabel;
class QPushButton;

namespace brevalo {

class AppLocalizations;

// The empty or failed state of a page: an icon in a tinted circle, a title, an optional message
// and an optional action, centred, at most 420 pixels wide, scrolling when the page is short.
class EmptyState : public QScrollArea {
    Q_OBJECT
public:
    EmptyState(AppIcon icon, const QString& title, std::optional<QString> message = std::nullopt,
               QWidget* action = nullptr, QWidget* parent = nullptr);
    // The same with a symbol of the icon font ("school", "group_off", ...).
    EmptyState(const QString& symbol, const QString& title, std::optional<QString> message = std::nullopt,
               QWidget* action = nullptr, QWidget* parent = nullptr);

    QString title() const;
    QString message() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void fitColumn();
    QWidget* m_column = nullptr;
    void build(QWidget* icon, const QString& title, const std::optional<QString>& message, QWidget* action);

    QLabel* m_title;
    QLabel* m_message;
};

// The three states of a live value: a spinner while the first value loads, the error state with
// an optional "Torna-ho a provar" button, or the page's own view of the value. A reload that keeps
// the previous value keeps showing it.
class AsyncValueView : public QStackedWidget {
    Q_OBJECT
public:
    explicit AsyncValueView(QWidget* parent = nullptr);

    // Shows the retry button on the error state ("async-retry").
    void setOnRetry(std::function<void()> onRetry);
    // A retry that starts afresh: `drop` lets go of the page's live value at once, the spinner
    // shows, and `subscribe` runs two turns later, once the dropped value is gone (a live value
    // lives to the end of the turn after its last holder let go), so it builds a new one.
    void setOnRetryAfresh(std::function<void()> drop, std::function<void()> subscribe);

    // Loading: the spinner ("async-loading"), unless `keepsPrevious` and data are shown.
    void showLoading(bool keepsPrevious = false);
    // The error state ("async-error"): "Error: " and the friendly text of the failure.
    void showError(std::exception_ptr error);
    // The view of the value; the previous one is deleted.
    void showData(QWidget* view);

    enum class State { loading, error, data };
    State state() const { return m_state; }
    QWidget* dataView() const { return m_data; }

private:
    void rebuildError();

    State m_state = State::loading;
    QWidget* m_loading;
    QPointer<QWidget> m_error;
    QPointer<QWidget> m_data;
    std::exception_ptr m_lastError;
    std::function<void()> m_onRetry;
};

// A live value as the state container hands it out: loading, failed, or holding a value (which
// may be the previous one while it reloads or after a failure).
template <typename T> struct AsyncSnapshot {
    bool loading = true;
    std::exception_ptr error;
    std::optional<T> value;
};

// Shows `snapshot` on `view`: a failure first, then the spinner unless a previous value is shown,
// else `data(value)`. `data` returns a new widget for the value.
template <typename T, typename Build>
void showAsyncValue(AsyncValueView& view, const AsyncSnapshot<T>& snapshot, Build&& data) {
    if (snapshot.error) {
        view.showError(snapshot.error);
        return;
    }
    if (snapshot.loading) {
        const bool refreshing = snapshot.value.has_value() && view.state() == AsyncValueView::State::data;
        if (refreshing || !snapshot.value) {
            view.showLoading(refreshing);
            return;
        }
    }
    if (snapshot.value)
        view.showData(data(*snapshot.value));
}

// An indeterminate circular progress indicator.
class Spinner : public QWidget {
    Q_OBJECT
public:
    explicit Spinner(QWidget* parent = nullptr);
    QSize sizeHint() const override { return QSize(40, 40); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    int m_angle = 0;
    int m_timer = 0;
};

} // namespace brevalo
