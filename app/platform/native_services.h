#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

class QWidget;

namespace brevalo {

// The services of the desktop that the app asks for but does not do itself: file dialogs,
// the external browser and the per-user folders. The runner installs the real implementation;
// tests install a fake.
class NativeServices {
public:
    virtual ~NativeServices() = default;

    // The save dialog with `title`, proposing `suggestedName`, with no filter on the file type. It
    // asks before an existing file is replaced. None when the user cancels.
    virtual QCoro::Task<std::optional<QString>> chooseSaveFile(QWidget* parent, QString title,
                                                               QString suggestedName) = 0;
    // The open dialog; `filters` as QFileDialog takes them ("Fulls de càlcul (*.xlsx)"), or empty.
    virtual QCoro::Task<std::optional<QString>> chooseOpenFile(QWidget* parent, QString title,
                                                               QStringList filters) = 0;
    // Asks the desktop to open the address in the default external application (the browser).
    // False when nothing could open it.
    virtual QCoro::Task<bool> openUrl(QUrl url) = 0;
    // The folder picker titled `title`, starting in `start`. None when the user cancels.
    virtual QCoro::Task<std::optional<QString>> chooseFolder(QWidget* parent, QString title, QString start);
    // Whether the desktop can print; without printing the app offers no print action.
    virtual bool canPrint() { return false; }
    // The system's print dialog for the pages of a PDF document, printed under `jobName`. False
    // when the user cancelled.
    virtual QCoro::Task<bool> printPdf(QWidget* parent, QByteArray pdf, QString jobName);
    virtual QString appSupportDirectory() = 0;
    virtual QString temporaryDirectory() = 0;

    // The installed services; null until the runner (or a test) installs them.
    static NativeServices* instance() { return s_instance; }
    static void setInstance(NativeServices* services) { s_instance = services; }

private:
    static inline NativeServices* s_instance = nullptr;
};

} // namespace brevalo
