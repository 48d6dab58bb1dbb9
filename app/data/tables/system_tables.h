/*
 * Declares the columns of the settings table and of the sync tombstone and sync control tables.
 * Only settings gets a companion, the form in which single fields can be left out of a write.
 */
#pragma once

#include "data/tables/common_columns.h"

namespace brevalo {

// The limit 0 sets no length bounds, so even an empty value passes the integrity check.
#define BREVALO_SETTINGS_COLUMNS(C)                                                                          \
    C(QString, key, "key", NN, "", plain(), 0)                                                               \
    C(QString, value, "value", NN, "", plain(), 0)                                                           \
    BREVALO_STAMP_COLUMNS(C)
// A text key cannot stand for SQLite's rowid, so the companion carries the rowid as an extra value
// after the columns.
BREVALO_DECLARE_ROW(SettingEntry, BREVALO_SETTINGS_COLUMNS)
BREVALO_DECLARE_COMPANION(SettingsCompanion, SettingEntry, BREVALO_SETTINGS_COLUMNS, BREVALO_ROWID_FIELD,
                          BREVALO_ROWID_VISIT)

// Written by SQL statements only: no companions.
#define BREVALO_SYNC_TOMBSTONES_COLUMNS(C)                                                                   \
    C(QString, syncTable, "table_name", NN, "", plain(), 0)                                                  \
    C(QString, syncKey, "sync_key", NN, "", plain(), 0)                                                      \
    C(qint64, deletedAt, "deleted_at", NN, "", plain(), 0)
BREVALO_DECLARE_ROW(SyncTombstone, BREVALO_SYNC_TOMBSTONES_COLUMNS)

#define BREVALO_SYNC_CONTROL_COLUMNS(C)                                                                      \
    C(qint64, id, "id", NN, "", plain(), 0)                                                                  \
    C(qint64, applying, "applying", NN, "0", plain(), 0)
BREVALO_DECLARE_ROW(SyncControlRow, BREVALO_SYNC_CONTROL_COLUMNS)

} // namespace brevalo
