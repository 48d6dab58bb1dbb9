#include "console.h"

namespace brevalo {

void attachToConsole() {}

} // namespace brevalo
