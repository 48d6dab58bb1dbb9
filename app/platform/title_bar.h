#pragma once

class QWidget;

namespace brevalo {

// Makes the window's title bar dark or light as the user's system app theme says; leaves it
// alone when that cannot be read. Only Windows draws title bars this way; elsewhere nothing.
void applyTitleBarTheme(QWidget* window);

} // namespace brevalo
