/*
 * Lists the table descriptions in one fixed order and finds one by its SQL name. The list stores
 * pointers to the statics behind each table() and is built at the first call.
 */
#include "data/tables/tables.h"

namespace brevalo {

const QList<const TableInfo*>& allTables() {
    // Creation order: every parent before its children.
    static const QList<const TableInfo*> tables = {
        &ClassGroup::table(),
        &Student::table(),
        &StudentPhoto::table(),
        &Term::table(),
        &GradeCategory::table(),
        &Rubric::table(),
        &Activity::table(),
        &Grade::table(),
        &RubricLevel::table(),
        &RubricCriterion::table(),
        &RubricAssessment::table(),
        &Competency::table(),
        &ActivityCompetency::table(),
        &ActivityStudentCompetency::table(),
        &EvaluationCriterion::table(),
        &ActivityEvaluationCriterion::table(),
        &RubricCriterionLink::table(),
        &PointReason::table(),
        &PointEvent::table(),
        &AttendanceRecord::table(),
        &StudentComment::table(),
        &SettingEntry::table(),
        &SyncTombstone::table(),
        &SyncControlRow::table(),
    };
    return tables;
}

// Compares names exactly, including case, scanning the list from the start. An unknown name gives
// nullptr, so callers check before use.
const TableInfo* tableByName(const QString& sqlName) {
    for (const TableInfo* t : allTables())
        if (t->sqlName == sqlName)
            return t;
    return nullptr;
}

} // namespace brevalo
