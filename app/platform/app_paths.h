#pragma once

#include <QString>

#include <optional>

namespace brevalo {

// The per-user application-support folder. On Windows it lies inside the roaming application data
// ("APPDATA"); elsewhere it is the XDG data location, so XDG_DATA_HOME moves it.
QString applicationSupportDirectory();

// The per-user temporary folder, or none when the system gives none.
std::optional<QString> applicationTemporaryDirectory();

// Where files that never outlive the call making them go: a folder kept in memory where the system
// has one, else the temporary folder.
QString scratchDirectory();

} // namespace brevalo
