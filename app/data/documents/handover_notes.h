#pragma once

#include "data/db.h"
#include "data/documents/row_key.h"
#include "data/tables/group_tables.h"

#include <QList>
#include <QString>

#include <optional>
#include <utility>

namespace brevalo {

// A group's notes for its next teacher in one school year: one about the group, one per student.
// Kept as JSON in the settings row "handoverNotes.<group key>.<year>".
struct HandoverNotes {
    QString group;
    // Student key -> note, in order; keys are unique.
    QList<std::pair<QString, QString>> students;

    bool operator==(const HandoverNotes&) const = default;

    // {"group":…,"students":{…}}
    QString encode() const;
    // Never fails: bad content reads as the empty value or its well-formed parts.
    static HandoverNotes decode(const std::optional<QString>& text);

    // True when every note is blank.
    bool isEmpty() const;
    // The note of a student key; "" when there is none.
    QString of(const QString& studentKey) const;
    template <typename Row> QString of(const Row& student) const { return of(settingsRowKey(student)); }
    // A copy with the student's note set (replaced in place, or added at the end).
    HandoverNotes withStudentNote(const QString& studentKey, const QString& note) const;
};

template <typename Row> QString handoverStudentKey(const Row& student) {
    return settingsRowKey(student);
}

// "handoverNotes." + group key + "." + school year (the year it starts).
QString handoverNotesKey(const ClassGroup& group, int schoolYear);

HandoverNotes readHandoverNotes(Db& db, const ClassGroup& group, int schoolYear);

// Trims every note, drops blank ones and those of students not among `students`; an empty result
// deletes the document.
void writeHandoverNotes(Db& db, const ClassGroup& group, int schoolYear, const HandoverNotes& notes,
                        const QList<Student>& students);

// Deletes the documents of groups that no longer exist and the lines of students that no longer
// exist; a document left blank goes. Runs as one transaction, so a note saved meanwhile is kept.
void pruneHandoverNotes(Db& db);

// Called inside the deleting transaction, before the row goes.
void deleteStudentHandoverNotes(Db& db, qint64 studentId);
void deleteGroupHandoverNotes(Db& db, qint64 groupId);

} // namespace brevalo
