/*
 * Bundles workbooks into one zip under names that do not clash. Raw workbooks are deflated first
 * and passed to the overload for packed ones, which does the naming and writing.
 */
#include "formats/export/grades_archive_zip.h"

#include "formats/export/safe_file_name.h"

namespace brevalo {

QString uniqueEntryName(const QString& baseName, QSet<QString>& used) {
    const QString base = safeFileName(baseName);
    QString name = base;
    // Compared in lower case, so "Notes" and "notes" become "Notes" and "notes (2)" and stay apart
    // where file names ignore case.
    for (int counter = 2; used.contains(name.toLower()); ++counter)
        name = QStringLiteral("%1 (%2)").arg(base).arg(counter);
    used.insert(name.toLower());
    return name;
}

PackedZipEntry packWorkbookEntry(const QByteArray& workbook) {
    return packZipEntry(workbook, 1);
}

QByteArray encodeGradesArchive(const QList<ArchiveWorkbook>& workbooks, const QDateTime& modified) {
    QList<PackedWorkbook> packed;
    packed.reserve(workbooks.size());
    for (const ArchiveWorkbook& book : workbooks)
        packed.append({book.baseName, packWorkbookEntry(book.bytes)});
    return encodeGradesArchive(packed, modified);
}

QByteArray encodeGradesArchive(const QList<PackedWorkbook>& workbooks, const QDateTime& modified) {
    // Shared by the whole archive; input order decides who keeps the plain name.
    QSet<QString> used;
    QList<NamedPackedEntry> entries;
    entries.reserve(workbooks.size());
    for (const PackedWorkbook& book : workbooks)
        entries.append({uniqueEntryName(book.baseName, used) + QStringLiteral(".xlsx"), book.entry});
    return writePackedZip(entries, modified);
}

} // namespace brevalo
