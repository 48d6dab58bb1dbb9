#pragma once

#include <QCoroTask>

class QDialog;

namespace brevalo {

// Opens `dialog` (window-modal, not blocking) and completes with its result code once it closes;
// QDialog::Rejected when it goes away without closing, so that the awaiting code never waits
// forever. The caller keeps ownership.
QCoro::Task<int> openDialog(QDialog* dialog);

} // namespace brevalo
