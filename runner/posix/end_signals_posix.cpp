#include "end_signals.h"

#include <QApplication>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace brevalo {

namespace {

// A signal handler may do almost nothing: it writes the signal to a pipe that the event loop
// watches, and the closing runs there.
int g_signalPipe[2] = {-1, -1};

extern "C" void noteTerminationSignal(int signal) {
    const int savedErrno = errno;
    const char byte = char(signal);
    (void)!::write(g_signalPipe[1], &byte, 1);
    errno = savedErrno;
}

void endTheProgram() {
    static bool ending = false;
    if (!ending) {
        ending = true;
        // Nobody is there to answer a question the closing might ask: the loop ends all the same
        // right after, and the pages still store what they hold as they go.
        QMetaObject::invokeMethod(
            qApp, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
        QApplication::closeAllWindows();
        return;
    }
    QCoreApplication::exit(0);
}

} // namespace

void endOnTerminationSignals() {
    if (g_signalPipe[0] >= 0 || ::pipe2(g_signalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    auto* notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, qApp);
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [] {
        char bytes[16];
        while (::read(g_signalPipe[0], bytes, sizeof bytes) > 0) {
        }
        endTheProgram();
    });
    struct sigaction action = {};
    action.sa_handler = noteTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(signal, &action, nullptr);
}

} // namespace brevalo
