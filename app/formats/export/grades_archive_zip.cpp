#include "formats/export/grades_archive_zip.h"

#include "formats/backup/zip_archive.h"
#include "formats/export/safe_file_name.h"

namespace brevalo {

QString uniqueEntryName(const QString& baseName, QSet<QString>& used) {
    const QString base = safeFileName(baseName);
    QString name = base;
    for (int counter = 2; used.contains(name.toLower()); ++counter)
        name = QStringLiteral("%1 (%2)").arg(base).arg(counter);
    used.insert(name.toLower());
    return name;
}

QByteArray encodeGradesArchive(const QList<ArchiveWorkbook>& workbooks, const QDateTime& modified) {
    QSet<QString> used;
    QList<ZipEntryIn> entries;
    entries.reserve(workbooks.size());
    for (const ArchiveWorkbook& book : workbooks)
        entries.append({uniqueEntryName(book.baseName, used) + QStringLiteral(".xlsx"), book.bytes, true});
    return writeZipArchive(entries, modified);
}

} // namespace brevalo
