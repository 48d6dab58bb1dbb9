#pragma once

#include "data/db.h"
#include "data/tables/tables.h"

#include <QList>
#include <QSet>
#include <QString>

#include <nlohmann/json_fwd.hpp>

#include <optional>

namespace brevalo {

// A term whose dates were moved by whole years into the school year of its data.
struct ShiftedTerm {
    qint64 termId = 0;
    QString name;
    QString fromStart;
    QString fromEnd;
    QString toStart;
    QString toEnd;
    QString signature;
    bool operator==(const ShiftedTerm&) const = default;
};

// One group's blocks of one term, moved to a term of the school year of their data.
struct MovedBlocks {
    qint64 groupId = 0;
    QString groupName;
    qint64 fromTermId = 0;
    qint64 toTermId = 0;
    qint64 toCourse = 0;
    QList<qint64> categoryIds;
    QString signature;
    bool operator==(const MovedBlocks&) const = default;
};

// A report comment that went with its group's blocks.
struct MovedComment {
    qint64 studentId = 0;
    qint64 fromTermId = 0;
    qint64 toTermId = 0;
    QString body;
    bool operator==(const MovedComment&) const = default;
};

// A group's blocks in a term that the review could not place; the term is the one holding them.
struct CourseTermsDoubt {
    QString groupName;
    QString termName;
    int course = 0;
    bool operator==(const CourseTermsDoubt&) const = default;
};

// What a course-terms review changed, and what it left undecided (doubts are never stored).
struct CourseTermsChanges {
    QList<ShiftedTerm> shifted;
    QList<MovedBlocks> moved;
    QList<MovedComment> comments;
    QList<qint64> createdTermIds;
    QList<CourseTermsDoubt> doubts;

    bool operator==(const CourseTermsChanges&) const = default;

    // Only shifts and moves make a notice worth showing.
    bool isEmpty() const { return shifted.isEmpty() && moved.isEmpty(); }
    // This value's changes, then the later one's; the later one's doubts.
    CourseTermsChanges followedBy(const CourseTermsChanges& later) const;

    nlohmann::ordered_json toJson() const;
    // Throws FormatFailure for anything but the form toJson writes.
    static CourseTermsChanges fromJson(const nlohmann::ordered_json& json);
};

// "shift:" + the term's uid (or id) + ":" + its start day before the shift.
QString shiftSignature(const Term& term);
// "move:" + the group's uid (or id) + ":" + the uid (or id) of the term that held the blocks.
QString moveSignature(const ClassGroup& group, const Term& term);

// The stored notice; none when absent, malformed or empty.
std::optional<CourseTermsChanges> decodeCourseTermsNotice(const std::optional<QString>& text);
std::optional<CourseTermsChanges> pendingCourseTermsNotice(Db& db);

// The signatures of undone repairs; a missing or malformed list reads as empty.
QSet<QString> readCourseTermsDeclined(Db& db);

} // namespace brevalo
