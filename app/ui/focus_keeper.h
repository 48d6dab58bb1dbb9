#pragma once

class QWidget;

namespace brevalo {

// After a change that may rebuild `page` under the focus (a snack's "Desfés"): until the next key
// or mouse press, whenever the focus is lost, falls outside the page, on its back button or on a
// container, it goes back to `before` (or the control that took its name), else to the page's
// first useful control, its content before its bar.
void keepFocusUseful(QWidget* page, QWidget* before);

} // namespace brevalo
