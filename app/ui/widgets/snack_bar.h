#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QLabel;
class QPushButton;
class QTimer;
class QToolButton;

namespace brevalo {

// The one action a snack can carry: pressing it closes the snack, then runs `onPressed`.
struct SnackAction {
    QString label;
    std::function<void()> onPressed;
};

// One floating message at the bottom of its messenger's host ("snack-bar"; text "snack-text",
// action "snack-action", close button "snack-close" when it stays until closed).
class SnackBar : public QWidget {
    Q_OBJECT
public:
    SnackBar(QWidget* host, const QString& text, std::optional<SnackAction> action, bool persists);

    QString text() const;
    bool persists() const { return m_persists; }
    bool hasAction() const { return m_action.has_value(); }
    QString actionLabel() const { return m_action ? m_action->label : QString(); }
    // Presses the action, as its button does.
    void pressAction();
    // How long it stays before it closes by itself; none while it stays until closed.
    std::optional<int> displayTimeMs() const { return m_displayTimeMs; }
    void close(); // hides and deletes the snack later
    // Closes the snack after `ms`; the time starts again while the keyboard focus is in it.
    void closeAfter(int ms);

Q_SIGNALS:
    void closed();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void focusMoved(QWidget* now);

    QLabel* m_label;
    QTimer* m_timeout = nullptr;
    QPointer<QWidget> m_focusBefore; // where the focus was before it came into the snack
    std::optional<SnackAction> m_action;
    bool m_persists;
    bool m_closed = false;
    std::optional<int> m_displayTimeMs;
    friend class SnackMessenger;
};

// Shows the snacks of one host widget (a window, a page or a tab). A new snack always replaces
// the one on screen; nothing is ever queued behind it.
class SnackMessenger : public QObject {
    Q_OBJECT
public:
    explicit SnackMessenger(QWidget* host);
    ~SnackMessenger() override;

    // The messenger nearest to `context`: the one of the context itself or of its closest ancestor.
    static SnackMessenger* of(const QWidget* context);

    QWidget* host() const { return m_host; }
    // The snack on screen, or null.
    SnackBar* current() const { return m_current; }

    // Removes the snack on screen (and anything that would wait behind it).
    void removeAll();
    // Shows a snack; one that does not persist closes after `displayTimeMs`, or `displayTime()`.
    SnackBar* show(const QString& text, std::optional<SnackAction> action, bool persists,
                   std::optional<int> displayTimeMs = std::nullopt);
    // Shows a snack after the one on screen has closed. `finished` runs once: when the queued snack
    // has closed, or when it was dropped before it could show (removeAll, the messenger going).
    void enqueue(const QString& text, int displayTimeMs, std::function<void()> finished);
    int queuedCount() const { return int(m_queue.size()); }

    int displayTime() const { return m_displayTimeMs; }
    void setDisplayTime(int milliseconds) { m_displayTimeMs = milliseconds; }

    static constexpr int defaultDisplayTimeMs = 4000;

Q_SIGNALS:
    void snackShown(brevalo::SnackBar* snack);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void place();
    void showNextQueued();

    struct Queued {
        QString text;
        int displayTimeMs;
        std::function<void()> finished;
    };
    QWidget* m_host;
    std::vector<Queued> m_queue;
    QPointer<SnackBar> m_current;
    int m_displayTimeMs = defaultDisplayTimeMs;
};

} // namespace brevalo
