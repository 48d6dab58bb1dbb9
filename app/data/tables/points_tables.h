/*
 * Declares the rows for point reasons, point events and attendance records. Events and attendance
 * refer to both a student and a group and cascade from either, so deleting one of the two removes
 * them. An event's link to its reason is nullable and becomes null when the reason is deleted. The
 * event itself stays, with its own label and value.
 */
#pragma once

#include "data/tables/common_columns.h"

namespace brevalo {

// label and value have no default, so an insert must give both. SQLite uses a default only when
// the insert leaves the column out; an explicit null in an NN column fails instead. Events have
// their own label and value columns, so editing a reason here does not by itself change events
// already stored. value is a signed integer and can hold negative points.
#define BREVALO_POINT_REASONS_COLUMNS(C)                                                                     \
    BREVALO_ID_COLUMN(C)                                                                                     \
    C(QString, label, "label", NN, "", plain(), 40)                                                          \
    C(qint64, value, "value", NN, "", plain(), 0)                                                            \
    C(QString, emoji, "emoji", NN, "''", plain(), 0)                                                         \
    C(qint64, sortOrder, "sort_order", NN, "0", plain(), 0)                                                  \
    C(bool, archived, "archived", NN, "0", plain(), 0)                                                       \
    BREVALO_UID_SYNC_COLUMNS(C)
// In attendance_records below, session is 0 when left out and belongs to the key with student and
// day. A student who already has session 0 on a day needs another number, such as 1, for a second
// record; leaving session out again would clash with the first. status has no default and must be
// given.
BREVALO_DECLARE_ROW(PointReason, BREVALO_POINT_REASONS_COLUMNS)
BREVALO_DECLARE_COMPANION(PointReasonsCompanion, PointReason, BREVALO_POINT_REASONS_COLUMNS, BREVALO_NO_ROWID,
                          BREVALO_NO_ROWID)

#define BREVALO_POINT_EVENTS_COLUMNS(C)                                                                      \
    BREVALO_ID_COLUMN(C)                                                                                     \
    C(qint64, studentId, "student_id", NN, "", BREVALO_CASCADE("students"), 0)                               \
    C(qint64, groupId, "group_id", NN, "", BREVALO_CASCADE("groups"), 0)                                     \
    C(qint64, reasonId, "reason_id", NUL, "", ref("point_reasons", OnDelete::SetNull), 0)                    \
    C(QString, label, "label", NN, "", plain(), 0)                                                           \
    C(qint64, value, "value", NN, "", plain(), 0)                                                            \
    C(QString, day, "day", NN, "", plain(), dayKeyText())                                                    \
    C(QDateTime, createdAt, "created_at", NN, BREVALO_NOW, plain(), 0)                                       \
    BREVALO_UID_SYNC_COLUMNS(C)
BREVALO_DECLARE_ROW(PointEvent, BREVALO_POINT_EVENTS_COLUMNS)
BREVALO_DECLARE_COMPANION(PointEventsCompanion, PointEvent, BREVALO_POINT_EVENTS_COLUMNS, BREVALO_NO_ROWID,
                          BREVALO_NO_ROWID)

#define BREVALO_ATTENDANCE_RECORDS_COLUMNS(C)                                                                \
    BREVALO_ID_COLUMN(C)                                                                                     \
    C(qint64, studentId, "student_id", NN, "", BREVALO_CASCADE("students"), 0)                               \
    C(qint64, groupId, "group_id", NN, "", BREVALO_CASCADE("groups"), 0)                                     \
    C(QString, day, "day", NN, "", plain(), dayKeyText())                                                    \
    C(qint64, session, "session", NN, "0", plain(), 0)                                                       \
    C(AttendanceStatus, status, "status", NN, "", plain(), 0)                                                \
    C(bool, justified, "justified", NN, "0", plain(), 0)                                                     \
    C(QString, note, "note", NN, "''", plain(), 0)                                                           \
    C(QDateTime, updatedAt, "updated_at", NN, BREVALO_NOW, plain(), 0)                                       \
    BREVALO_STAMP_COLUMNS(C)                                                                                 \
    BREVALO_FIELD_TIMES_COLUMN(C)
BREVALO_DECLARE_ROW(AttendanceRecord, BREVALO_ATTENDANCE_RECORDS_COLUMNS)
BREVALO_DECLARE_COMPANION(AttendanceRecordsCompanion, AttendanceRecord, BREVALO_ATTENDANCE_RECORDS_COLUMNS,
                          BREVALO_NO_ROWID, BREVALO_NO_ROWID)

} // namespace brevalo
