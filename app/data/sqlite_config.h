#pragma once

namespace brevalo {

// Sets SQLite's process-wide options; must run before anything starts SQLite up (opening a
// connection, or even formatting one of its strings). Runs once; later calls do nothing.
void configureSqliteOnce();

} // namespace brevalo
