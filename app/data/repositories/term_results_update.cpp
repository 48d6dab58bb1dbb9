/*
 * Works out which grades differ from those that a set of results was computed from. `gradeChanges`
 * compares a whole list of grades with the results, while `rereadGrades` fetches the rows named by
 * key and also patches them into the input. Both compare against the grades in the results, so
 * they must be called before those results are replaced.
 */
#include "data/repositories/term_results_update.h"

#include "data/repositories/term_results_read_support.h"

#include <QSet>

#include <algorithm>

namespace brevalo {

GradeChanges rereadGrades(Db& db, TermResultsInput& input, const GroupTermResults& results,
                          const QSet<RowKey>& keys) {
    QSet<qint64> ours;
    for (const Activity& activity : input.activities)
        ours.insert(activity.id);
    QSet<RowKey> wanted;
    QList<qint64> activities, students;
    for (const RowKey& key : keys) {
        if (!ours.contains(key.first))
            continue;
        wanted.insert(key);
        if (!activities.contains(key.first))
            activities.append(key.first);
        if (!students.contains(key.second))
            students.append(key.second);
    }
    // Nothing of this input was written: its grades stay as they are, and no query is made with
    // empty lists.
    if (wanted.isEmpty())
        return {};
    // One indexed read of the rows asked for (and the few others the two lists pair up).
    QList<SqlValue> binds;
    for (const qint64 id : activities)
        binds.append(SqlValue(id));
    for (const qint64 id : students)
        binds.append(SqlValue(id));
    QHash<RowKey, Grade> now;
    term_reads::Times times;
    term_reads::forEachRow<Grade>(
        db, times,
        QStringLiteral("WHERE activity_id IN (%1) AND student_id IN (%2)")
            .arg(sqlPlaceholders(activities.size()), sqlPlaceholders(students.size())),
        binds, [&](Grade&& grade) {
            // The two IN lists match all combinations: keys (1, 10) and (2, 20) can also bring
            // back (1, 20) and (2, 10), which `wanted` drops. The key is built before the grade is
            // moved from.
            const RowKey key{grade.activityId, grade.studentId};
            if (wanted.contains(key))
                now.insert(key, std::move(grade));
        });

    GradeChanges out;
    for (const RowKey& key : std::as_const(wanted)) {
        const auto is = now.constFind(key);
        const auto was = results.grades.constFind(key);
        const bool has = is != now.cend(), had = was != results.grades.cend();
        // A key absent on both sides, such as a grade added and removed since the last run, gives
        // no change.
        if (has != had || (has && !(*is == *was)))
            out.insert(key, has ? std::optional<Grade>(*is) : std::nullopt);
    }
    // The input's rows of those keys become the ones read: replaced, dropped or added.
    std::deque<Grade>& grades = input.grades;
    QSet<RowKey> placed;
    // Erasing from a deque invalidates its iterators, so the loop goes on from what erase returns
    // and asks for end() again on every turn.
    for (auto it = grades.begin(); it != grades.end();) {
        const RowKey key{it->activityId, it->studentId};
        if (!wanted.contains(key)) {
            ++it;
            continue;
        }
        placed.insert(key);
        if (const auto is = now.constFind(key); is != now.cend()) {
            *it = *is;
            ++it;
        } else {
            it = grades.erase(it);
        }
    }
    for (auto it = now.cbegin(); it != now.cend(); ++it)
        if (!placed.contains(it.key()))
            grades.push_back(it.value());
    return out;
}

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
    // Equal counts mean that no old grade is gone, provided no key occurs twice in `grades`. The
    // sizes alone would not tell: with 3 old grades, one removed and one added, there are still 3,
    // but `kept` is 2.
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
