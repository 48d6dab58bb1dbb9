#pragma once

#include "ui/feedback.h"
#include "ui/widgets/snack_bar.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <optional>

class QWidget;

namespace brevalo {

// The "Desfés" snack action. It takes the messenger and the catalogue from `context` now, so that it
// still works once the page that offered it has closed. Pressing it runs `undo`; its message, or
// "Error: …" when it fails, shows as a snack that goes away by itself while the messenger lives.
SnackAction undoSnackAction(const QWidget* context, UndoWithMessage undo);

} // namespace brevalo
