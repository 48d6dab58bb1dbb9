#pragma once

#include "base/stream.h"
#include "data/curriculum/curriculum_catalog.h"

#include <QFuture>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

namespace brevalo {

class AppDatabase;
class AppScope;
class Db;

// "ESO", "Primària", "Batxillerat".
QString curriculumStageLabel(CurriculumStage stage);

// Texts of the group form and the curriculum choice that depend on the stage.
QString groupsNameHintFor(CurriculumStage stage);
QString groupsSubjectLabelFor(CurriculumStage stage);
QString groupsCurriculumTitleFor(CurriculumStage stage);
QString groupsCurriculumHintFor(CurriculumStage stage);
QString groupsCurriculumSubjectFor(CurriculumStage stage);
QString curriculumCycleTitleFor(CurriculumStage stage);
QString curriculumCycleHintFor(CurriculumStage stage);
QString curriculumPickCycleFirstFor(CurriculumStage stage);
// Texts of the curriculum import and the competencies screen that depend on the stage.
QString curriculumTitleFor(CurriculumStage stage);
QString curriculumIntroFor(CurriculumStage stage);
QString curriculumSearchHintFor(CurriculumStage stage);
QString curriculumNoMatchFor(CurriculumStage stage);
QString curriculumCriteriaCountFor(CurriculumStage stage, int count);
QString curriculumRenamedFor(CurriculumStage stage, int count, const QString& code);
QString curriculumSourceFor(CurriculumStage stage, const QString& norm);
QString competenciesEmptyMessageFor(CurriculumStage stage);

// The remembered stage of a stored value: eso when there is none or it names no stage.
CurriculumStage curriculumStageFromSetting(const std::optional<QString>& value);
CurriculumStage readLastCurriculumStage(Db& db);
// The remembered stage, live; a new value only when the stage changes.
Stream<CurriculumStage> watchLastCurriculumStage(AppDatabase& database);
// Part of the caller's transaction when there is one.
void rememberCurriculumStage(Db& db, CurriculumStage stage);

// The remembered stage; none when nothing usable is stored.
std::optional<CurriculumStage> rememberedCurriculumStage(Db& db);

// The stage of the first origin of the group's shared competencies that names one.
std::optional<CurriculumStage> loadedCurriculumStage(Db& db, qint64 groupId);
// The loaded stage, else the stage of the group's uid, else the remembered one; none when none
// of them tells.
std::optional<CurriculumStage> knownCurriculumStage(Db& db, qint64 groupId);
// The known stage, else ESO.
CurriculumStage groupCurriculumStage(Db& db, qint64 groupId);

// What loading a subject's competencies into a group did.
struct CurriculumAddResult {
    int added = 0;
    QStringList renamed;
    int skipped = 0;
    CurriculumStage stage = CurriculumStage::eso;
};

// Adds to the group's shared competencies those of the subject whose number is in `numbers`, each as
// "CE<n>" with the criteria of `cycle`, in one transaction (the caller's when it holds one). The
// subject's stage becomes the remembered one when the group's known stage is none or the same.
CurriculumAddResult addFromCurriculum(Db& db, const QString& cycle, qint64 groupId, const QSet<int>& numbers,
                                      const CurriculumSubject& subject);

// The catalogue of a stage, loaded once and kept until the scope forgets it (a retry).
QFuture<CurriculumCatalog> curriculumCatalogFor(AppScope& scope, CurriculumStage stage);

} // namespace brevalo
