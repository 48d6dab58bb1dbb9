#pragma once

#include "formats/backup/packed_zip.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>

namespace brevalo {

// One workbook of the grades archive, named before its file-name cleaning and de-duplication.
struct ArchiveWorkbook {
    QString baseName; // "Notes - <group> - <term> <school year>"
    QByteArray bytes;
};

// The base passed through safeFileName, then " (2)", " (3)"… until its lower-case form is not in
// `used`; the lower-case result is added to `used`.
QString uniqueEntryName(const QString& baseName, QSet<QString>& used);

// A workbook already deflated for the archive, so that each is compressed where it was made.
struct PackedWorkbook {
    QString baseName;
    PackedZipEntry entry;
};

// A workbook's bytes deflated as the archive holds them. A workbook is a zip already: the fastest
// level gives about the same size as any other.
PackedZipEntry packWorkbookEntry(const QByteArray& workbook);

// A zip of the workbooks in order, every entry at the top level as "<unique name>.xlsx",
// deflated. Throws AppError "No s'ha pogut crear el zip" when the zip cannot be encoded.
QByteArray encodeGradesArchive(const QList<ArchiveWorkbook>& workbooks, const QDateTime& modified);
QByteArray encodeGradesArchive(const QList<PackedWorkbook>& workbooks, const QDateTime& modified);

} // namespace brevalo
