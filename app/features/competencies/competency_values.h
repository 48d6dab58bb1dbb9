#pragma once

// The live values of the competency screens: a group's shared competencies, how many activities of
// a term use each, the remembered curriculum stage, a group's stage and the scale it is graded on.

#include "data/curriculum/curriculum_catalog.h"
#include "data/repositories/competency_queries.h"
#include "data/tables/tables.h"
#include "domain/enums.h"
#include "state/app_scope.h"

#include <QList>
#include <QMap>

#include <utility>

namespace brevalo {

// The group's shared competencies by sort order, code, uid.
struct FormulaCompetenciesValue {
    using Key = qint64; // group id
    using Value = QList<Competency>;
    static void build(AppScope& scope, Live<Value>& live, const Key& groupId);
};

// Competency id to the activities of the group's term that use it; absent means 0.
struct CompetencyLinksValue {
    using Key = std::pair<qint64, qint64>; // group id, term id
    using Value = QMap<qint64, int>;
    static void build(AppScope& scope, Live<Value>& live, const Key& key);
};

// The remembered stage, ESO when none is.
struct LastCurriculumStageValue {
    using Value = CurriculumStage;
    static void build(AppScope& scope, Live<Value>& live);
};

// The group's stage: its competencies' origins, else its uid, else the remembered stage (ESO).
struct GroupCurriculumStageValue {
    using Key = qint64; // group id
    using Value = CurriculumStage;
    static void build(AppScope& scope, Live<Value>& live, const Key& groupId);
};

// Batxillerat groups (by origins or uid) are graded on numbers, the others on the settings' scale.
struct GroupGradeScaleValue {
    using Key = qint64; // group id
    using Value = GradeScale;
    static void build(AppScope& scope, Live<Value>& live, const Key& groupId);
};

CompetencyQueries competencyQueries(AppScope& scope);

} // namespace brevalo
