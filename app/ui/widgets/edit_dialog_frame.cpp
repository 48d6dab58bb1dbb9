/*
 * Builds the shared skeleton of small modal editing dialogs: a title, an optional body that may
 * scroll, and a right-aligned row for buttons. The caller fills the returned frame's column with
 * its fields, then passes the buttons row to addCancelAndConfirm, which adds the two buttons and
 * registers the main one through setFormSave. With Body::none the frame comes back right after the
 * title, so the caller adds its content first and the row afterwards.
 */
#include "ui/widgets/edit_dialog_frame.h"

#include "ui/form_keys.h"
#include "ui/style.h"
#include "ui/theme.h"
#include "ui/widgets/card.h"
#include "ui/widgets/screen_parts.h"
#include "ui/widgets/sheet_scroll.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace brevalo {

EditDialogFrame editDialogFrame(QDialog* dialog, const QString& title, const EditDialogLook& look) {
    dialog->setWindowTitle(title);
    dialog->setModal(true);
    setThemeBackground(dialog, &ColorScheme::surfaceContainerLow);
    dialog->setAutoFillBackground(true);

    EditDialogFrame frame;
    frame.outer = new QVBoxLayout(dialog);
    frame.outer->setContentsMargins(24, 24, 24, 20);
    frame.outer->setSpacing(16);
    if (look.above != nullptr)
        frame.outer->addWidget(look.above, 0, Qt::AlignHCenter);
    frame.outer->addWidget(
        textLabel(title,
                  {.style = &TextStyles::headlineSmall,
                   .alignment = look.above != nullptr ? Qt::AlignHCenter : Qt::Alignment()},
                  dialog, look.titleName));
    if (look.body == EditDialogLook::Body::none)
        return frame;

    frame.body = new QWidget();
    frame.column = new QVBoxLayout(frame.body);
    frame.column->setContentsMargins(0, 0, 0, 0);
    frame.column->setSpacing(look.spacing);
    if (look.body == EditDialogLook::Body::scrolling) {
        frame.scroll = verticalScrollArea(dialog);
        frame.scroll->setWidget(frame.body);
        keepClearOfScrollBar(frame.scroll);
        // The stretch of 1 gives the scroll area the height that the title and the buttons leave
        // over, so the buttons stay in view while the fields scroll.
        frame.outer->addWidget(frame.scroll, 1);
    } else {
        frame.body->setParent(dialog);
        frame.outer->addWidget(frame.body);
    }
    frame.buttons = dialogButtonRow(frame.outer);
    return frame;
}

QHBoxLayout* dialogButtonRow(QVBoxLayout* outer) {
    auto* row = new QHBoxLayout();
    row->setSpacing(8);
    // Coming before any button, the stretch pushes those added later to the right edge.
    row->addStretch(1);
    outer->addLayout(row);
    return row;
}

QPushButton* addCancelAndConfirm(QHBoxLayout* row, QDialog* dialog, const QString& label,
                                 const QString& cancelName, const QString& confirmName) {
    QPushButton* cancel =
        pushButton(QStringLiteral("Cancel·la"), {.kind = ButtonKind::text}, dialog, cancelName);
    QPushButton* confirm = pushButton(label, {}, dialog, confirmName);
    // Push buttons inside a QDialog are auto-default, so without these two calls Enter in a field
    // could click one of them.
    cancel->setAutoDefault(false);
    confirm->setAutoDefault(false);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    row->addWidget(cancel);
    row->addWidget(confirm);
    setFormSave(dialog, confirm);
    return confirm;
}

} // namespace brevalo
