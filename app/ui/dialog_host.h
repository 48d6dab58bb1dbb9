#pragma once

class QDialog;
class QWidget;

namespace brevalo {

// Dialogs opened from inside `root` (the app's root view) show as cards inside it (hostDialog).
void hostDialogsIn(QWidget* root);

// Shows `dialog` inside the dialog root that holds `context` as a modal card over the dimmed page
// ("dialog-scrim"): no window of its own, no title bar, a shadow and rounded corners. The page under it takes
// no mouse; Tab stays inside the card (see desktop_conventions.h). When the dialog finishes it goes back to
// its own parent, hidden, and the scrim goes. Frameless, see-through dialogs that are not marked as sheets,
// and dialogs opened outside any dialog root, are left as they are. Answers whether it hosted the dialog.
bool hostDialog(QDialog* dialog, QWidget* context);

// Hosts `dialog` as a bottom sheet instead: at the bottom of the window, as wide as its maximum
// width allows and as tall as its size hint asks (up to 90 %); a press on the scrim dismisses it.
void markAsBottomSheet(QDialog* dialog);
// Hosts `dialog` over the whole dialog root instead: it paints its own scrim and places its own
// surface, and is a sheet for Escape.
void markAsWindowCover(QDialog* dialog);

// The scrim widget of a hosted dialog.
bool isDialogHost(const QWidget* widget);
// The hosted dialog that holds `widget`, or null.
QWidget* openDialogOf(QWidget* widget);
// The topmost dialog hosted in `window`, or null.
QWidget* openDialogIn(QWidget* window);
// The topmost open bottom sheet over `window` (hosted or a window of its own), or null when
// nothing is open there or the topmost dialog is not a sheet.
QDialog* openSheetIn(QWidget* window);

} // namespace brevalo
