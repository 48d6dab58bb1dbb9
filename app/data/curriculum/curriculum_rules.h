#pragma once

#include "data/curriculum/curriculum_catalog.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace brevalo {

// The origin stored on a competency imported from the catalogue: subject, " · ", cycle.
QString curriculumOrigin(const QString& subjectName, const QString& cycleName);

// The subject part of an origin (before its last " · "); "" when there is none.
QString curriculumOriginSubject(const QString& origin);

// The stage an origin's cycle belongs to; none when the origin has no " · ".
std::optional<CurriculumStage> curriculumOriginStage(const QString& origin);

// Whether a cycle name is one of the upper-secondary courses.
bool isBatxilleratCurriculumCycle(const QString& cycleName);

// The stage of the first origin that has one.
std::optional<CurriculumStage> curriculumGroupStage(const QStringList& origins);

// The stage named by the prefix of a group's uid.
std::optional<CurriculumStage> curriculumStageOfGroupUid(const std::optional<QString>& uid);

// A group's stage: from its competencies' origins first, from its uid second.
std::optional<CurriculumStage> curriculumStageOf(const QStringList& origins,
                                                 const std::optional<QString>& uid);

// The uid of a group created for a stage: the stage's prefix and the given text.
QString curriculumGroupUid(CurriculumStage stage, const QString& text);

// A short code prefix for a subject, used when imported competency codes clash; may be "".
QString curriculumCodePrefix(const QString& subjectName);

// Whether a subject name matches what the teacher typed, synonyms included.
bool curriculumSubjectMatches(const QString& subjectName, const QString& search);

} // namespace brevalo
