// The program the teacher starts: one copy per data folder, one window, the app inside it.
#include "shell/main.h"
#include "console.h"
#include "data/app_folder.h"
#include "desktop_services.h"
#include "end_signals.h"
#include "first_frame_report.h"
#include "main_window.h"
#include "platform/app_paths.h"
#include "platform/single_instance.h"
#include "program_icon.h"
#include "shell/app.h"
#include "shell/error_hooks.h"
#include "ui/theme.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QStandardPaths>

#include <memory>

int main(int argc, char** argv) {
    using namespace brevalo;
    attachToConsole();
    QCoreApplication::setApplicationName(QStringLiteral("Brevalo"));
    // Desktops match the window to brevalo.desktop, its name and icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("brevalo"));
    // The command line has no effect: the toolkit sees the program's name alone, so that options
    // such as -style, -stylesheet, -reverse or -platform change nothing.
    static int toolkitArgc = 1;
    static char* toolkitArgv[] = {argc > 0 ? argv[0] : const_cast<char*>("Brevalo"), nullptr};
    BrevaloApplication application(toolkitArgc, toolkitArgv);
    QApplication::setWindowIcon(programIcon());
    FirstFrameReport* report = FirstFrameReport::installIfAsked(&application);

    // The claim lives beside the database, so that copies started with other environments (su,
    // ssh, another runtime folder) still see each other; the socket that raises the window lives
    // in the user's runtime folder, and in a private folder of its own without one.
    const QString runtimeFolder = qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")
                                      ? QString()
                                      : QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    SingleInstance instance(QStringLiteral("Brevalo.Instancia"), appDataDirectory(), runtimeFolder);
    if (instance.claim() == SingleInstance::Claim::handedOver)
        return 0;
    endOnTerminationSignals();
    if (report)
        report->setBeforeEnd([&instance] { instance.release(); });

    static DesktopServices services;
    NativeServices::setInstance(&services);

    StartedApp started = startApp();
    if (!started.root)
        return 1;
    auto window = std::make_unique<MainWindow>(started.root);
    QObject::connect(&instance, &SingleInstance::raiseRequested, window.get(), &MainWindow::bringToFront);
    window->show();
    const int code = application.exec();
    (void)code; // the loop's own code is not used
    // The pages go while the database is open: what they save as they go is written, and travels
    // with the sync's last flush.
    window.reset();
    started.cleanUp.waitForFinished();
    // Changes not yet synchronised go up first (the flush gives up after 10 s).
    QFuture<void> flushing = flushBeforeExit(*started.scope);
    QDeadlineTimer flushPatience(11000);
    while (!flushing.isFinished() && !flushPatience.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    // Let the database worker finish what it was doing before the process goes away.
    QFuture<void> closing = started.scope->closeDatabase();
    QDeadlineTimer patience(10000);
    while (!closing.isFinished() && !patience.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    return 0;
}
