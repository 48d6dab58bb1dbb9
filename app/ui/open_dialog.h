#pragma once

#include <QCoroTask>

class QDialog;

namespace brevalo {

// Opens `dialog` (modal, not blocking; a card inside its parent's window, see dialog_host.h) and
// completes with its result code once it closes;
// QDialog::Rejected when it goes away without closing, so that the awaiting code never waits
// forever. The caller keeps ownership. The focus starts on the widget named by the dialog's
// property "brevaloInitialFocus" (a QObject*), else on the one it last gave the focus.
QCoro::Task<int> openDialog(QDialog* dialog);

} // namespace brevalo
