/*
 * Does nothing on this platform; the argument is ignored.
 */
#include "platform/title_bar.h"

namespace brevalo {

void applyTitleBarTheme(quintptr) {}

} // namespace brevalo
