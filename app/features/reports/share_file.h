#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QString>

class QWidget;

namespace brevalo {

// Hands an exported file to the platform (on the desktop: the save dialog with the name proposed).
// Dismissing the dialog is not an error; a failure to write reaches the caller.
QCoro::Task<void> shareFileBytes(QWidget* context, QByteArray bytes, QString fileName, QString mediaType,
                                 QString subject);

} // namespace brevalo
