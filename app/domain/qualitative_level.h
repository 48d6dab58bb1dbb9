#pragma once

#include "domain/enums.h"

#include <QList>
#include <QString>

namespace brevalo {

// The level a 0–10 score reaches on a grade scale. Computed for display and counts, never stored.
// The first four members are the Catalan scale's, the other five the numeric scale's.
enum class QualitativeLevel { na, as, an, ae, ins, suf, be, nt, ex };

// The score is rounded to one decimal first, so 4.95 already reaches 5 (AS / SU); each bound
// belongs to the upper level.
QualitativeLevel qualitativeLevel(GradeScale scale, double score);

// Short code shown after a score in badges ("NA", "AS", … "IN", "SU", "BÉ", "NT", "EX"); the
// Catalan codes are also what the esfer@ export writes.
QString levelCode(QualitativeLevel level);
// Long name, read by screen readers and shown in tooltips and legends ("Assoliment notable").
QString levelLabel(QualitativeLevel level);
// Lowest rounded score that reaches the level; used to give a level the colour of its scores.
double levelMinScore(QualitativeLevel level);
GradeScale levelScale(QualitativeLevel level);
// The levels of a scale, lowest first: what legends and level counts list.
QList<QualitativeLevel> scaleLevels(GradeScale scale);

} // namespace brevalo
