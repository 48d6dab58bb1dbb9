#pragma once

#include "platform/native_services.h"

namespace brevalo {

// The native services of the desktop through the toolkit: its file dialogs, the desktop's URL
// handler and the per-user folders.
class DesktopServices : public NativeServices {
public:
    QCoro::Task<std::optional<QString>> chooseSaveFile(QWidget* parent, QString title,
                                                       QString suggestedName) override;
    QCoro::Task<std::optional<QString>> chooseOpenFile(QWidget* parent, QString title,
                                                       QStringList filters) override;
    QCoro::Task<bool> openUrl(QUrl url) override;
    QCoro::Task<std::optional<QString>> chooseFolder(QWidget* parent, QString title, QString start) override;
    bool canPrint() override;
    QCoro::Task<bool> printPdf(QWidget* parent, QByteArray pdf, QString jobName) override;
    QString appSupportDirectory() override;
    QString temporaryDirectory() override;
};

} // namespace brevalo
