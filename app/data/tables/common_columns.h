#pragma once

#include "data/tables/table_macros.h"

// Default of a date-time column: the current time in whole Unix seconds, computed by SQLite.
#define BREVALO_NOW "(CAST(strftime('%s', CURRENT_TIMESTAMP) AS INTEGER))"

#define BREVALO_ID_COLUMN(C) C(qint64, id, "id", NN, "", ::brevalo::autoKey(), 0)

// Change-tracking columns: the two every synchronised table has, and the four of uid-keyed tables.
#define BREVALO_STAMP_COLUMNS(C)                                                                             \
    C(qint64, syncUpdatedAt, "sync_updated_at", NUL, "", ::brevalo::plain(), ::brevalo::changeStamp())       \
    C(QString, syncDevice, "sync_device", NUL, "", ::brevalo::plain(), 0)
#define BREVALO_FIELD_TIMES_COLUMN(C)                                                                        \
    C(QString, syncFieldTimes, "sync_field_times", NUL, "", ::brevalo::plain(), 0)
#define BREVALO_UID_SYNC_COLUMNS(C)                                                                          \
    C(QString, uid, "uid", NUL, "", ::brevalo::plain(), 0)                                                   \
    BREVALO_STAMP_COLUMNS(C)                                                                                 \
    BREVALO_FIELD_TIMES_COLUMN(C)

#define BREVALO_CASCADE(table) ::brevalo::ref(table, ::brevalo::OnDelete::Cascade)
