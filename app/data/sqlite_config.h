#pragma once

namespace brevalo {

// How long a statement waits for a lock that another connection or another program holds (a
// reader of the log, a tool writing the file for a moment) before it fails as busy.
inline constexpr int kBusyWaitMs = 5000;

// Sets SQLite's process-wide options; must run before anything starts SQLite up (opening a
// connection, or even formatting one of its strings). Runs once; later calls do nothing.
void configureSqliteOnce();

} // namespace brevalo
