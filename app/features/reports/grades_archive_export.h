#pragma once

#include <QCoroTask>
#include <QString>

class QWidget;

namespace brevalo {

class AppScope;

// The name a year's archive is offered under: "Notes - 2024-25.zip".
QString gradesArchiveFileName(int schoolYear);

// Makes the grades archive of the whole database under the progress dialog and hands it to the
// save step; says so on `context`'s messenger when no group and term has anything to export, and
// when making or saving it fails.
QCoro::Task<void> exportGradesArchive(QWidget* context, AppScope& scope);

} // namespace brevalo
