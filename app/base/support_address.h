#pragma once

#include <QString>

#include <optional>

namespace brevalo {

// The address teachers write to for help, a value of the build: empty when none is built in, and
// then no text names it.
QString supportAddress();
// Tests set another; none goes back to the build's.
void setSupportAddressOverride(std::optional<QString> address);

} // namespace brevalo
