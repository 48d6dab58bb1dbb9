/*
 * Defines the settings table and the two sync tables from the header's column lists.
 */
#include "data/tables/system_tables.h"

namespace brevalo {

// A setting is identified by its key, a tombstone by table name and sync key together.
BREVALO_DEFINE_TABLE(SettingEntry, BREVALO_SETTINGS_COLUMNS, "settings", "Settings", "SettingsCompanion",
                     {"key"}, {})
BREVALO_DEFINE_TABLE(SyncTombstone, BREVALO_SYNC_TOMBSTONES_COLUMNS, "sync_tombstones", "SyncTombstones", "",
                     (QStringList{"table_name", "sync_key"}), {})
BREVALO_DEFINE_TABLE(SyncControlRow, BREVALO_SYNC_CONTROL_COLUMNS, "sync_control", "SyncControl", "", {"id"},
                     {})

} // namespace brevalo
