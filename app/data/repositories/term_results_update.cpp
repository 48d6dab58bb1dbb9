#include "data/repositories/term_results_update.h"

#include <QSet>

namespace brevalo {

GradeChanges gradeChanges(const GroupTermResults& results, const std::deque<Grade>& grades) {
    GradeChanges out;
    qsizetype kept = 0;
    for (const Grade& grade : grades) {
        const ActivityStudentKey key{grade.activityId, grade.studentId};
        const auto was = results.grades.constFind(key);
        if (was == results.grades.cend()) {
            out.insert(key, grade);
            continue;
        }
        ++kept;
        if (!(*was == grade))
            out.insert(key, grade);
    }
    if (kept == results.grades.size())
        return out;
    // Some grades are gone: find which.
    QSet<ActivityStudentKey> now;
    now.reserve(qsizetype(grades.size()));
    for (const Grade& grade : grades)
        now.insert({grade.activityId, grade.studentId});
    for (auto it = results.grades.cbegin(); it != results.grades.cend(); ++it)
        if (!now.contains(it.key()))
            out.emplace(it.key()); // none: gone
    return out;
}

} // namespace brevalo
