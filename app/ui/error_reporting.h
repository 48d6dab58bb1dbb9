#pragma once

#include <QCoroTask>
#include <QPointer>
#include <QString>

#include <exception>
#include <functional>
#include <optional>

class QWidget;

namespace brevalo {

class ErrorLog;
class SnackMessenger;

// The messenger of the routed app, through which code without a page shows snacks. Null while the
// splash or the start-up failure is on screen.
SnackMessenger* appMessenger();
void setAppMessenger(SnackMessenger* messenger);

// Installs the process-wide failure hooks over `log`; answers a function that puts the previous
// ones back.
std::function<void()> installErrorHandlers(ErrorLog& log);

// A failure inside the toolkit's own work (building, painting, an input handler). It is recorded
// under the library name and the first line of the context; one from an input handler (`gesture`)
// also shows the uncaught notice.
void reportFrameworkFailure(std::exception_ptr failure, const QString& library, const QString& context,
                            bool gesture);
// A failure that no action caught: recorded under "acció o feina en segon pla" and announced once.
void reportUncaughtFailure(std::exception_ptr failure,
                           const std::optional<QString>& stackTrace = std::nullopt);

// Runs a task nobody awaits; its failure goes to the uncaught hook.
void runDetached(QCoro::Task<void> task);

// The view that takes the place of a part that failed to build.
QWidget* friendlyErrorWidget(QWidget* parent = nullptr);

// Shows "S'han restaurat les dades" on the app messenger as soon as there is one, trying after each
// of the next `frames` frames.
void showAppNotice(int frames = 60);

// Whether an uncaught notice is on its way or on screen (tests).
bool uncaughtNoticePending();

} // namespace brevalo
