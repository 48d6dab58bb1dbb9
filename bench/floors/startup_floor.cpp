// The start-up benchmark's floor: a program that links only the toolkit and shows one window of
// the program's size, then reports its first paint as the program's start does and ends.
//   startup_floor bare   an empty window
//   startup_floor text   a window showing one line of text: the system's fonts read, a line shaped
//                        and drawn, the toolkit's own share of any window with text
#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QWidget>

#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

class FirstPaint : public QObject {
protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && watched->objectName() == QLatin1String("floor-window") &&
            !m_seen) {
            m_seen = true;
            QMetaObject::invokeMethod(
                this,
                [] {
                    rusage usage{};
                    getrusage(RUSAGE_SELF, &usage);
                    std::printf("first-frame rss_MiB=%.2f\n", usage.ru_maxrss / 1024.0);
                    std::fflush(stdout);
                    std::_Exit(0);
                },
                Qt::QueuedConnection);
        }
        return false;
    }

private:
    bool m_seen = false;
};

} // namespace

int main(int argc, char** argv) {
    const bool text = argc > 1 && std::strcmp(argv[1], "text") == 0;
    int toolkitArgc = 1;
    QApplication app(toolkitArgc, argv);
    FirstPaint watcher;
    app.installEventFilter(&watcher);
    QWidget window;
    window.resize(1280, 800);
    if (text) {
        auto* label = new QLabel(QStringLiteral("Bon dia, Marta · dimarts, 15 de desembre"), &window);
        label->setObjectName(QStringLiteral("floor-window"));
        label->resize(1280, 40);
    } else {
        window.setObjectName(QStringLiteral("floor-window"));
    }
    window.show();
    return app.exec();
}
