#pragma once

#include <QWidget>

namespace brevalo {

// The program's one top-level window: "Brevalo", placed and sized for the screen's scaling and
// work area, never smaller than the minimum, with the app's root view as its content. Its close
// asks first when the page on top would ask before going back (askBeforeClosing).
class MainWindow : public QWidget {
    Q_OBJECT
public:
    explicit MainWindow(QWidget* content);

    // Restores a minimised window and brings it to the front.
    void bringToFront();

protected:
    void changeEvent(QEvent* event) override;
    void moveEvent(QMoveEvent* event) override;

private:
    void placeOnScreen();
    void applyMinimum();
};

} // namespace brevalo
