#pragma once

#include <QtGlobal>

namespace brevalo {

// Makes the title bar of the native window `windowHandle` dark or light as the user's system app
// theme says; leaves it alone when that cannot be read. Only Windows draws title bars this way;
// elsewhere nothing.
void applyTitleBarTheme(quintptr windowHandle);

} // namespace brevalo
