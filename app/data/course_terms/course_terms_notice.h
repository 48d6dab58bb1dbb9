#pragma once

#include "base/stream.h"
#include "data/app_database.h"
#include "data/course_terms/course_terms_changes.h"
#include "data/db.h"

#include <QList>
#include <QString>

#include <optional>

namespace brevalo {

// Records of one group that a change of a term's dates would move into or out of the term.
struct GroupDateImpact {
    QString groupName;
    int pointEvents = 0;
    int attendanceRecords = 0;
    int activities = 0;
    bool operator==(const GroupDateImpact&) const = default;
};

struct DateChangeImpact {
    QList<GroupDateImpact> groups; // by group name
    bool isEmpty() const { return groups.isEmpty(); }
    bool operator==(const DateChangeImpact&) const = default;
};

// The pending notice, live; none when there is none (or it cannot be read).
Stream<std::optional<CourseTermsChanges>> watchCourseTermsNotice(AppDatabase& database);

void clearCourseTermsNotice(Db& db);

// Reverts the changes where the data is still as the review left it, last change first. One
// transaction.
void undoCourseTermsChanges(Db& db, const CourseTermsChanges& changes);

// Reverts the changes, remembers their shifts and moves as declined so that no review makes them
// again, and clears the notice. One transaction.
void undoCourseTermsNotice(Db& db, const CourseTermsChanges& changes);

// The doubts a review would raise now; writes nothing.
QList<CourseTermsDoubt> findCourseTermsDoubts(Db& db);

// Per group: the point events and attendance records whose day would enter or leave the term, and
// the activities of the term's blocks dated outside the new days. Empty for a missing term.
DateChangeImpact countDateChangeImpact(Db& db, qint64 termId, const QString& newStart, const QString& newEnd);

} // namespace brevalo
