#pragma once

#include "formats/class_list/import_result.h"
#include "formats/class_list/parse_guard.h"

#include <QChar>
#include <QList>
#include <QStringList>

#include <optional>

namespace brevalo {

// Pasted or typed text to students; never fails. The comma is not a delimiter candidate here
// unless the first line is a header made only of header words.
ImportResult parseStudentText(const QString& text);

// ";", TAB or (files only) ","; none when the text is one cell per line.
std::optional<QChar> detectDelimiter(const QString& text, bool fromFile);

// Rows of cells, honouring double quotes; cells are not trimmed; a final line break adds no row.
// With `limits`, throws class_list_detail::ListTooLarge as soon as the text passes one.
QList<QStringList> splitDelimited(const QString& text, std::optional<QChar> delimiter,
                                  const class_list_detail::ListLimits* limits = nullptr);

namespace class_list_detail {

// The text route shared by pasted text and decoded files: a leading "sep=" line, else detection.
ImportResult parseText(const QString& text, bool fromFile, ImportSource source,
                       const ListLimits* limits = nullptr);

// A comma file that is really one column of "Cognoms, Nom" entries.
bool looksLikeLastFirstList(const QString& sample);

} // namespace class_list_detail

} // namespace brevalo
