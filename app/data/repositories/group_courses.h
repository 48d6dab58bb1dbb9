#pragma once

#include "data/db.h"
#include "data/tables/table_set.h"
#include "data/tables/tables.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

namespace brevalo {

class AppDatabase;

// The school years in which a group has recorded data, and the one it belongs to.
struct GroupCourses {
    QSet<int> courses;
    int course = 0;

    bool operator==(const GroupCourses&) const = default;
};

size_t qHash(const GroupCourses& value, size_t seed = 0);

// The school year of a term: that of its start day; for a malformed start day, the number before
// its first "-", else 0.
int courseOfTerm(const Term& term);
// The terms of one school year, in the order given.
QList<Term> termsOfCourse(const QList<Term>& terms, int schoolYear);
// The distinct school years of the terms, newest first.
QList<int> coursesOf(const QList<Term>& terms);

// The tables whose writes can change what loadGroupCourses answers.
TableSet groupCoursesTables();

// One entry per group. Reads marks, rubric assessments and non-blank report comments by the start
// day of their term, attendance and points by their own day; malformed days are skipped.
QHash<qint64, GroupCourses> loadGroupCourses(Db& db, int currentSchoolYear);

// The school years with data, kept between loads: each kind of data (marks, comments, points,
// attendance, the groups themselves) is read again only after a write to one of the tables it comes
// from, so a mark leaves the points and the attendance of every group alone. Answers what
// loadGroupCourses answers. One refresh at a time.
class GroupCoursesCache {
public:
    // `changed`: the tables written since the previous refresh began; none reads everything (also
    // what the first refresh and the one after a failure do).
    QHash<qint64, GroupCourses> refresh(Db& db, int currentSchoolYear,
                                        const std::optional<QSet<QString>>& changed);

private:
    using ByGroup = QHash<qint64, QSet<int>>;
    QHash<qint64, int> m_created; // group id to the school year of its creation
    ByGroup m_marks;
    ByGroup m_comments;
    ByGroup m_points;
    ByGroup m_attendance;
    bool m_loaded = false;
};

// The ids of the terms that hold formula blocks of the group.
QSet<qint64> blockTermIdsOfGroup(Db& db, qint64 groupId);

// Among the terms holding the group's blocks, the one starting last (the first of equal starts).
std::optional<Term> lastTermWithBlocks(const QList<Term>& terms, const QSet<qint64>& blockTermIds);

// The school year a group's pages show. `dataCourse` is the group's GroupCourses::course, passed
// only when the group has no block at all.
int groupTermCourse(const QList<Term>& terms, const QSet<qint64>& blockTermIds, int currentSchoolYear,
                    std::optional<int> dataCourse);

// The term a group's pages open on: the teacher's choice for the group, else the one remembered
// for the school year shown, else one picked from the group's blocks or today. None without terms.
// `now` dates today when `todayKey` is malformed (the current time when not given).
std::optional<Term> groupTermFor(const QSet<qint64>& blockTermIds, std::optional<int> dataCourse,
                                 std::optional<qint64> chosenTermId,
                                 const QHash<int, qint64>& rememberedTermIds, const QList<Term>& terms,
                                 const QString& todayKey, const std::optional<QDateTime>& now = std::nullopt);

} // namespace brevalo
