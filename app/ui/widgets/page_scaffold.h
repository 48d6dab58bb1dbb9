#pragma once

#include <QWidget>

class QHBoxLayout;
class QLabel;
class QToolButton;
class QPushButton;
class QVBoxLayout;

namespace brevalo {

class SnackMessenger;

// A tool button of the app bar showing a symbol ("more_vert", "settings"...), with a tooltip.
QToolButton* appBarAction(const QString& symbol, const QString& tooltip, const QString& objectName,
                          QWidget* parent = nullptr);

// The top bar of a page: a back button when the router can go back, a title (text or any widget)
// and actions at the end ("app-bar", "app-bar-back", "app-bar-title").
class AppBar : public QWidget {
    Q_OBJECT
public:
    explicit AppBar(const QString& title = {}, QWidget* parent = nullptr);
    void setTitle(const QString& title);
    QString title() const;
    // Replaces the title text by a widget of its own.
    void setTitleWidget(QWidget* widget);
    void addAction(QWidget* action);
    // Shows the back button (by default it shows when the page's router can go back).
    void setBackVisible(bool visible);

Q_SIGNALS:
    // The back button was pressed; by default the page's router is asked to go back.
    void backPressed();

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    QToolButton* m_back;
    QLabel* m_title;
    QHBoxLayout* m_row;
    QHBoxLayout* m_actions;
    bool m_backForced = false;
};

// A routed page: the app bar on top, the body below and an optional floating action button at the
// bottom right. With `ownMessenger`, the page's snacks show on the page itself.
class PageScaffold : public QWidget {
    Q_OBJECT
public:
    explicit PageScaffold(const QString& title = {}, bool ownMessenger = false, QWidget* parent = nullptr);

    AppBar* appBar() const { return m_appBar; }
    // The body's layout (no margins): add the page's content here.
    QVBoxLayout* bodyLayout() const { return m_body; }
    void setBody(QWidget* body);
    // A rounded extended (or plain, when the label is empty) action button floating above the body.
    QPushButton* setFloatingAction(const QString& symbol, const QString& label, const QString& objectName);
    SnackMessenger* messenger() const { return m_messenger; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void placeFab();
    AppBar* m_appBar;
    QVBoxLayout* m_body;
    QPushButton* m_fab = nullptr;
    SnackMessenger* m_messenger = nullptr;
};

} // namespace brevalo
