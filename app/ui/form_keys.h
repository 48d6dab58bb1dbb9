#pragma once

#include <functional>

class QAbstractButton;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QWidget;

namespace brevalo {

// Marks `save` as the button that saves `form` (a page, a sheet, a dialog): Ctrl+Return, Ctrl+Enter
// and Ctrl+S anywhere inside `form` press it, and so does Return in a single-line field of `form`
// that has no Return action of its own. Tab reaches it before the other buttons of its row, so
// that the first Tab after the last field never lands on "Cancel·la".
void setFormSave(QWidget* form, QAbstractButton* save);

// The save button of the innermost form holding `widget`, or null.
QAbstractButton* formSaveOf(QWidget* widget);

// A required field: Return while it holds only blanks shows "Obligatori" in `error` (as
// setFieldError does) and keeps the focus in the field instead of moving on or saving.
void markRequired(QLineEdit* field, QLabel* error);
// The same for a form that shows its "Obligatori" itself: Return on a blank `field` runs `showMissing`.
void markRequired(QLineEdit* field, std::function<void()> showMissing);

// The form keys above, for a key on its way from the focused control `focus` up to `receiver` (the
// desktop conventions ask before each widget on the way sees it); answers whether it was spent.
// Ctrl+Return, Ctrl+S and Return on a blank required field are taken before the control sees them;
// plain Return only once the field and the widgets between it and its form left it alone.
bool handleFormKey(QWidget* receiver, QWidget* focus, const QKeyEvent* key);

} // namespace brevalo
