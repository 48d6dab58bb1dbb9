/*
 * Builds the top-level window and keeps its geometry and title bar in step with the screen and
 * theme. The constructor lays out the content, places the window and then themes its title bar.
 * The geometry rules work in physical pixels while Qt takes device-independent ones, so the work
 * area is multiplied by the device pixel ratio on the way in and the results are divided by it on
 * the way out. Later move and change events reapply the minimum size and the theme.
 */
#include "main_window.h"

#include "platform/title_bar.h"
#include "platform/window_geometry.h"
#include "ui/window_close.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>
#include <QWindow>

namespace brevalo {

namespace {
// Qt places windows in device-independent pixels; the rules work in physical ones.
double physicalDpi(const QScreen* screen) {
    return screen ? 96.0 * screen->devicePixelRatio() : 96.0;
}
} // namespace

MainWindow::MainWindow(QWidget* content) {
    setObjectName(QStringLiteral("main-window"));
    setWindowTitle(QStringLiteral("Brevalo"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(content);
    placeOnScreen();
    // winId() creates the native window if there is none yet, so there is a handle to theme before
    // the first show().
    applyTitleBarTheme(quintptr(winId()));
    // Closing the window asks what going back from the page on top would ask.
    askBeforeClosing(this);
}

void MainWindow::placeOnScreen() {
    QScreen* screen = QGuiApplication::screenAt(kMainWindowRequest.topLeft());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    const double dpr = screen ? screen->devicePixelRatio() : 1.0;
    std::optional<QRect> work;
    if (screen) {
        const QRect a = screen->availableGeometry();
        // At a ratio of 1.5 a work area 1280 wide goes in as 1920, and a physical width of 1200
        // comes back as 800.
        work = QRect(int(a.x() * dpr), int(a.y() * dpr), int(a.width() * dpr), int(a.height() * dpr));
    }
    const QRect physical = initialWindowGeometry(kMainWindowRequest, physicalDpi(screen), work);
    setGeometry(QRect(int(physical.x() / dpr), int(physical.y() / dpr), int(physical.width() / dpr),
                      int(physical.height() / dpr)));
    applyMinimum();
}

void MainWindow::applyMinimum() {
    const QScreen* s = screen();
    const double dpr = s ? s->devicePixelRatio() : 1.0;
    const QSize physical = minimumWindowSize(physicalDpi(s));
    setMinimumSize(int(physical.width() / dpr), int(physical.height() / dpr));
}

void MainWindow::moveEvent(QMoveEvent* event) {
    applyMinimum(); // another monitor may scale differently
    QWidget::moveEvent(event);
}

void MainWindow::changeEvent(QEvent* event) {
    if (event->type() == QEvent::ThemeChange || event->type() == QEvent::PaletteChange)
        applyTitleBarTheme(quintptr(winId()));
    QWidget::changeEvent(event);
}

void MainWindow::bringToFront() {
    // Clearing this one bit keeps the others, so a window minimised while maximised comes back
    // maximised.
    if (isMinimized())
        setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    raise();
    activateWindow();
}

} // namespace brevalo
