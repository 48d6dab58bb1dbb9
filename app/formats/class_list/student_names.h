#pragma once

#include <QList>
#include <QSet>
#include <QString>

#include <optional>
#include <utility>

namespace brevalo {

// One student read from a class list or typed in the bulk-add sheet.
struct ParsedStudent {
    QString firstName; // non-empty; at most 80 UTF-16 units when made by normalizeStudent
    QString lastName;  // may be empty; at most 120 UTF-16 units when made by normalizeStudent

    bool operator==(const ParsedStudent&) const = default;
    // "ParsedStudent(first | last)", for logs.
    QString toString() const;
};

// The parsed students that are not in the group yet, and how many were left out.
struct ImportPlan {
    QList<ParsedStudent> newStudents;
    int alreadyInGroup = 0;

    bool operator==(const ImportPlan&) const = default;
};

// Longest first name and last names a parsed student keeps.
inline constexpr int kParsedFirstNameLength = 80;
inline constexpr int kParsedLastNameLength = 120;

// An upper-case text: it has a cased letter and no lower-case one.
bool isAllCaps(const QString& text);
// "GARCÍA D'ANDREU" -> "García d'Andreu"; particles after the first word stay lower case.
QString titleCaseName(const QString& text);
// (first name, last names). A comma always splits "Last, First"; otherwise the first word is the
// first name, or with lastFirst the last word is.
std::pair<QString, QString> splitFullName(const QString& text, bool lastFirst = false);
// The tidied student of a raw pair, or none when it is no name (no letter, a digit, an "@", or a
// word such as "Total").
std::optional<ParsedStudent> normalizeStudent(const QString& firstName, const QString& lastName);
// The folded form that decides when two names are the same person.
QString studentNameKey(const QString& firstName, const QString& lastName);

// The name keys of any student rows (anything with firstName and lastName fields).
template <typename S> QSet<QString> existingStudentKeys(const QList<S>& students) {
    QSet<QString> keys;
    keys.reserve(students.size());
    for (const S& s : students)
        keys.insert(studentNameKey(s.firstName, s.lastName));
    return keys;
}

// Leaves out the parsed students whose key is already in the group; input order is kept.
ImportPlan planImport(const QList<ParsedStudent>& parsed, const QSet<QString>& keys);

namespace class_list_detail {

// Zero-width characters removed, every run of blanks made one space, trimmed.
QString clean(const QString& text);
// A letter, no digit 0-9 and no "@".
bool isNameLike(const QString& text);
// clean, stray punctuation off the edges (a trailing point stays), capitals title-cased.
QString tidy(const QString& text);
// The number of letters (code points) in the text.
int letterCount(const QString& text);
// The first `length` UTF-16 units, one fewer when the cut would split a surrogate pair.
QString leftUnits(const QString& text, qsizetype length);

} // namespace class_list_detail

} // namespace brevalo
