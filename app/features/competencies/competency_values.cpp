/*
 * Connects the competency screens' live values to the database. Each build makes its Live value
 * follow one watched source instead of reading once. The group's stage and its grade scale watch
 * the same tables, because both start from the competencies' origins and the group's uid.
 */
#include "features/competencies/competency_values.h"

#include "data/curriculum/curriculum_rules.h"
#include "data/repositories/gradebook_repository.h"
#include "data/repositories/groups_repository.h"
#include "data/repositories/settings_repository.h"
#include "features/competencies/curriculum_stage.h"

namespace brevalo {

namespace {

// What a group's stage is read from.
TableSet stageTables() {
    // groupGradeScale reads from all three: origins, the group's uid and the settings' scale.
    // Leaving a table out would leave a stale value after a write to it.
    return TableSet::of<Competency, ClassGroup, SettingEntry>();
}

GradeScale groupGradeScale(Db& db, qint64 groupId) {
    QStringList origins;
    for (const Competency& c : GradebookRepository::getCompetencies(db, groupId))
        origins << c.origin;
    const auto group = GroupsRepository::getGroup(db, groupId);
    const auto stage = curriculumStageOf(origins, group ? group->uid : std::nullopt);
    // The remembered stage plays no part here, so a group with neither telling origins nor a
    // telling uid gets the settings' scale.
    if (stage == CurriculumStage::batxillerat)
        return GradeScale::numeric;
    return SettingsRepository::getSettings(db).gradeScale;
}

} // namespace

void FormulaCompetenciesValue::build(AppScope& scope, Live<Value>& live, const Key& groupId) {
    live.follow(scope.gradebookRepository().watchCompetencies(groupId));
}

void CompetencyLinksValue::build(AppScope& scope, Live<Value>& live, const Key& key) {
    live.follow(competencyQueries(scope).watchCompetencyLinkCounts(key.first, key.second));
}

void LastCurriculumStageValue::build(AppScope& scope, Live<Value>& live) {
    live.follow(watchLastCurriculumStage(scope.database()));
}

void GroupCurriculumStageValue::build(AppScope& scope, Live<Value>& live, const Key& groupId) {
    // The id is captured by value because the query runs again long after build has returned.
    live.follow(scope.database().watch<CurriculumStage>(
        stageTables(), [groupId](Db& db) { return groupCurriculumStage(db, groupId); }));
}

void GroupGradeScaleValue::build(AppScope& scope, Live<Value>& live, const Key& groupId) {
    live.follow(scope.database().watch<GradeScale>(
        stageTables(), [groupId](Db& db) { return groupGradeScale(db, groupId); }));
}

CompetencyQueries competencyQueries(AppScope& scope) {
    return CompetencyQueries(scope.database());
}

} // namespace brevalo
