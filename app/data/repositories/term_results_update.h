#pragma once

#include "data/repositories/term_results_input.h"

#include <QHash>

#include <deque>
#include <optional>

namespace brevalo {

// Grades that changed, by key: the row as it is now, or none once it is gone.
using GradeChanges = QHash<ActivityStudentKey, std::optional<Grade>>;

// The grades of `grades` that differ from the ones `results` were computed from.
GradeChanges gradeChanges(const GroupTermResults& results, const std::deque<Grade>& grades);

// Reads again, in the caller's transaction, the grade rows of `keys` (activity id, student id) that
// belong to the activities of `input`, puts them into `input` and answers how they differ from the
// grades `results` were computed from. Keys of other activities are left out.
GradeChanges rereadGrades(Db& db, TermResultsInput& input, const GroupTermResults& results,
                          const QSet<RowKey>& keys);

// The results of `input`, given `previous`: the results of the same input before `changes` were
// made to its grades, and to nothing else. Only the students whose grades changed are computed
// again (all of them when an activity gains its first mark or loses its last); the others are
// kept. Equal to computeTermResults(input).
GroupTermResults updateTermResults(const TermResultsInput& input, const GroupTermResults& previous,
                                   const GradeChanges& changes);

} // namespace brevalo
