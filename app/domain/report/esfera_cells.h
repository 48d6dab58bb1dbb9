#pragma once

#include "domain/qualitative_level.h"

#include <QString>

#include <optional>

namespace brevalo {

// Cells of the grade table typed into the school administration's web system: a Catalan level
// whatever the grade-scale setting says, or a whole number from 1 to 10.

std::optional<QualitativeLevel> esferaLevel(std::optional<double> score);
// "NA", "AS", "AN", "AE"; empty for a level of the numeric scale.
QString esferaCell(QualitativeLevel level);
// The one-decimal grade the teacher sees, made whole without turning a fail into a pass.
std::optional<int> esferaNumber(std::optional<double> score);
// "javascript:" and the script encoded as a URI component.
QString esferaBookmarkletUrl(const QString& script);

} // namespace brevalo
