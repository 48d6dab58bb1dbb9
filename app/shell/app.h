#pragma once

#include <QPointer>
#include <QWidget>

#include <exception>
#include <optional>

class QStackedLayout;

namespace brevalo {

// "Motiu: <reason>", ending in one full stop whether or not the reason brings its own.
QString reasonLine(const QString& reason);

class AppScope;
class Router;
class SnackMessenger;

// What the root view shows, from the state of the settings.
struct StartupState {
    std::exception_ptr error; // the last load's failure while there is no value
    bool loading = false;     // a retry is under way
    bool ready = false;       // the settings have a value
    bool operator==(const StartupState& other) const {
        return error == other.error && loading == other.loading && ready == other.ready;
    }
};

// The view above every page: the splash until the settings arrive, the start-up failure when they
// cannot be read, then the routed app. Once the app is shown it stays.
class NotaraApp : public QWidget {
    Q_OBJECT
public:
    explicit NotaraApp(AppScope& scope, QWidget* parent = nullptr);
    ~NotaraApp() override;

    StartupState startupState() const { return m_state; }
    // The frame on screen: "splash", "startup-failure" or "routed-app".
    QString shownFrame() const;
    int retries() const { return m_retries; }

private:
    void followSettings();
    void replaceFrame(QWidget* frame);
    void showSplash();
    void showFailure();
    void showApp();
    void applyThemePreference();
    void followSystemTheme();

    AppScope& m_scope;
    QStackedLayout* m_layout;
    QWidget* m_frame = nullptr;
    StartupState m_state;
    bool m_stateKnown = false;
    int m_retries = 0;
    SnackMessenger* m_messenger = nullptr;
    QPointer<Router> m_router;     // set once the routed app is shown
    QPointer<QObject> m_announcer; // of the sync notices
};

} // namespace brevalo
