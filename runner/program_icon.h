#pragma once

#include <QIcon>

namespace brevalo {

// The program's icon at every size it ships in, for its windows and the task bar.
QIcon programIcon();

} // namespace brevalo
