#pragma once

#include "platform/native_services.h"

#include <QList>
#include <QUrl>

#include <functional>

namespace brevalo::test {

// Native services with canned answers that record every request. Installs itself as the app's
// services for its lifetime and puts the previous ones back afterwards.
class FakeNativeServices : public NativeServices {
public:
    struct DialogRequest {
        QString title;
        QString suggestedName;
        QStringList filters;
    };

    FakeNativeServices();
    ~FakeNativeServices() override;

    QCoro::Task<std::optional<QString>> chooseSaveFile(QWidget* parent, QString title,
                                                       QString suggestedName) override;
    QCoro::Task<std::optional<QString>> chooseOpenFile(QWidget* parent, QString title,
                                                       QStringList filters) override;
    QCoro::Task<bool> openUrl(QUrl url) override;
    QCoro::Task<std::optional<QString>> chooseFolder(QWidget* parent, QString title, QString start) override;
    bool canPrint() override { return printerAvailable; }
    QCoro::Task<bool> printPdf(QWidget* parent, QByteArray pdf, QString jobName) override;
    QString appSupportDirectory() override { return appSupport; }
    QString temporaryDirectory() override { return temporary; }

    // Answers; none for a dialog means the user cancelled.
    std::optional<QString> saveAnswer;
    std::optional<QString> openAnswer;
    std::optional<QString> folderAnswer;
    bool folderPickerFails = false;
    bool openUrlSucceeds = true;
    bool openUrlThrows = false;
    // Runs while the save dialog is open (what the page looks like meanwhile).
    std::function<void()> whileSaveDialogOpen;
    bool printerAvailable = false;
    bool printAnswer = true; // false: the print dialog was cancelled
    QString appSupport;
    QString temporary;

    // Requests seen.
    QList<DialogRequest> saveRequests;
    QList<DialogRequest> openRequests;
    QList<DialogRequest> folderRequests; // the start folder in suggestedName
    QList<QUrl> openedUrls;
    struct PrintRequest {
        QByteArray pdf;
        QString jobName;
    };
    QList<PrintRequest> printRequests;

private:
    NativeServices* m_previous;
};

} // namespace brevalo::test
