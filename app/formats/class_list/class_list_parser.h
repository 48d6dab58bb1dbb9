#pragma once

#include "formats/class_list/import_result.h"

#include <QList>
#include <QSet>
#include <QStringList>

#include <optional>
#include <utility>

namespace brevalo {

namespace class_list_detail {

// What a header cell says its column holds.
enum class HeaderRole {
    first,         // first names
    last,          // all last names
    last1,         // first surname
    last2,         // second surname
    full,          // full names, first name first
    fullLastFirst, // full names, last names first
};

struct HeaderMatch {
    HeaderRole role;
    bool exact; // found in the vocabulary rather than guessed from its words
    bool operator==(const HeaderMatch&) const = default;
};

// Lower case, no accents, only a-z and 0-9 words, filler words ("a", "s", "os"...) dropped.
QString headerKey(const QString& cell);
std::optional<HeaderMatch> headerMatch(const QString& cell);
std::optional<HeaderRole> headerRole(const QString& cell);

// Turns rows of cell texts into students; pure and callable from any thread.
ImportResult parseRows(const QList<QStringList>& rows, ImportSource source,
                       const std::optional<QString>& delimiter = std::nullopt,
                       const std::optional<QString>& sheetName = std::nullopt);

// The columns that hold names, left to right (see the .cpp for the 60 % rule).
QList<int> nameColumns(const QList<QStringList>& rows, const QSet<int>& exclude = {});

} // namespace class_list_detail

} // namespace brevalo
