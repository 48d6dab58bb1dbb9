#pragma once

#include <QString>

namespace brevalo {

// Every file name the reports offer passes here: reserved and control characters become "-", runs
// of white space one space, the ends are trimmed, and an empty name becomes "-".
QString safeFileName(const QString& text);

} // namespace brevalo
