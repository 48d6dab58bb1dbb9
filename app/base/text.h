#pragma once

#include <QString>

namespace brevalo {

// The form used to search and to sort: lower case, trimmed, accents folded ("  Àlex " -> "alex",
// "Col·legi" -> "collegi", "straße" -> "strasse").
QString foldText(const QString& text);

// Whether the folded text contains the folded query; an empty query matches everything.
bool matchesQuery(const QString& text, const QString& query);

// The student order: folded last name, folded first name (code-unit order), then id ascending.
int compareStudentNames(const QString& lastNameA, const QString& firstNameA, qint64 idA,
                        const QString& lastNameB, const QString& firstNameB, qint64 idB);

// "First Last", or the first name alone when the last name is blank; both trimmed.
QString fullName(const QString& firstName, const QString& lastName);
// "Last, First", or the first name alone when the last name is blank; both trimmed.
QString listName(const QString& firstName, const QString& lastName);

// Up to two capital letters for an avatar ("?" when both names are blank).
QString initials(const QString& firstName, const QString& lastName);

// Overloads over a student row: any type with firstName, lastName and id as public fields.
template <typename S>
requires requires(const S& s) {
    s.firstName;
    s.lastName;
    s.id;
}
int compareStudents(const S& a, const S& b) {
    return compareStudentNames(a.lastName, a.firstName, a.id, b.lastName, b.firstName, b.id);
}

template <typename S>
requires requires(const S& s) {
    s.firstName;
    s.lastName;
}
QString fullName(const S& student) {
    return fullName(student.firstName, student.lastName);
}

template <typename S>
requires requires(const S& s) {
    s.firstName;
    s.lastName;
}
QString listName(const S& student) {
    return listName(student.firstName, student.lastName);
}

} // namespace brevalo
