/*
 * Builds the table definitions for point reasons, point events and attendance records from the
 * header's column lists.
 */
#include "data/tables/points_tables.h"

namespace brevalo {

// attendance_records adds a second key, one record per student, day and session, parenthesised
// because of its commas.
BREVALO_DEFINE_TABLE(PointReason, BREVALO_POINT_REASONS_COLUMNS, "point_reasons", "PointReasons",
                     "PointReasonsCompanion", {}, {})
BREVALO_DEFINE_TABLE(PointEvent, BREVALO_POINT_EVENTS_COLUMNS, "point_events", "PointEvents",
                     "PointEventsCompanion", {}, {})
BREVALO_DEFINE_TABLE(AttendanceRecord, BREVALO_ATTENDANCE_RECORDS_COLUMNS, "attendance_records",
                     "AttendanceRecords", "AttendanceRecordsCompanion", {},
                     (QList<QStringList>{{"student_id", "day", "session"}}))

} // namespace brevalo
