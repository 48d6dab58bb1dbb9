#pragma once

#include <QString>

class QDialog;
class QHBoxLayout;
class QPushButton;
class QScrollArea;
class QVBoxLayout;
class QWidget;

namespace brevalo {

// The parts of a small editing card dialog, top to bottom: title, body, a row of buttons.
struct EditDialogFrame {
    QVBoxLayout* outer = nullptr;   // the dialog's own column
    QScrollArea* scroll = nullptr;  // around the body, when it scrolls
    QWidget* body = nullptr;        // null without a body
    QVBoxLayout* column = nullptr;  // the body's layout, without margins
    QHBoxLayout* buttons = nullptr; // right-aligned; null without a body (see dialogButtonRow)
};

struct EditDialogLook {
    QString titleName; // the title label's object name
    enum class Body { scrolling, plain, none } body = Body::scrolling;
    int spacing = 8;          // between the body's widgets
    QWidget* above = nullptr; // an icon over the title, both then centred
};

// Makes `dialog` a modal card on the low surface with `title` in the headline style. Without a
// body the caller adds its own under the title, then the buttons' row with dialogButtonRow.
EditDialogFrame editDialogFrame(QDialog* dialog, const QString& title, const EditDialogLook& look);

// A right-aligned row for a dialog's buttons, added at the end of `outer`.
QHBoxLayout* dialogButtonRow(QVBoxLayout* outer);

// "Cancel·la" (it rejects the dialog) and the main button `label`, added to `row`; the buttons take
// no Enter of their own. Answers the main button.
QPushButton* addCancelAndConfirm(QHBoxLayout* row, QDialog* dialog, const QString& label,
                                 const QString& cancelName, const QString& confirmName);

} // namespace brevalo
