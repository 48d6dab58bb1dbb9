#pragma once

#include "ui/error_reporting.h"

#include <QApplication>

namespace brevalo {

// The application object: failures thrown out of event handlers end in the framework hook instead
// of ending the process.
class BrevaloApplication : public QApplication {
public:
    BrevaloApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

} // namespace brevalo
