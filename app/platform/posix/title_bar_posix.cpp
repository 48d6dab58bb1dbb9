#include "platform/title_bar.h"

namespace brevalo {

void applyTitleBarTheme(QWidget*) {}

} // namespace brevalo
