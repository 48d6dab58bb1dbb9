#pragma once

#include "base/app_error.h"
#include "formats/class_list/import_result.h"

#include <QByteArray>
#include <QFuture>
#include <QString>

namespace brevalo {

// Why a class-list file was refused.
enum class ImportError {
    unreadable, // cannot be read as a class list
    oldExcel,   // a spreadsheet in the old .xls format
    tooLarge,   // more rows, cells or longer cells than any class list has
};

// Largest class-list file read, in bytes.
inline constexpr qint64 kMaxClassListFileBytes = 20 * 1024 * 1024;

// The user's message for each kind.
QString importErrorMessage(ImportError kind);

// A refused class-list file; its message is the sentence the import screen shows.
class ImportParseException : public AppError {
public:
    explicit ImportParseException(ImportError kind);
    ImportError kind() const { return m_kind; }
    // "ImportParseException(oldExcel)"
    QString toString() const;
    QString typeName() const override { return QStringLiteral("ImportParseException"); }

private:
    ImportError m_kind;
};

// A picked file's bytes and its name (no folder) to students; a workbook is known by its content.
// Throws ImportParseException.
ImportResult parseStudentFile(const QByteArray& bytes, const QString& fileName);

// Reads the file (refusing one over the size limit) and parses it; throws ImportParseException.
ImportResult readStudentFile(const QString& path);
// Typed or pasted text to students, refusing (tooLarge) what no class list holds.
ImportResult parsePastedStudents(const QString& text);

// The same on a worker thread; the future carries the failure. Cancelling the future stops the
// parse soon after (the future then carries a failure and no result).
QFuture<ImportResult> readStudentFileAsync(const QString& path);
QFuture<ImportResult> parseStudentFileAsync(const QByteArray& bytes, const QString& fileName);

// By byte-order mark (UTF-8, UTF-16 LE/BE), else UTF-8 when valid, else Windows-1252.
QString decodeTextBytes(const QByteArray& bytes);
QString decodeWindows1252(const QByteArray& bytes);

namespace class_list_detail {

QString decodeUtf16(const QByteArray& bytes, bool littleEndian);
bool isZip(const QByteArray& bytes);
bool isOle2(const QByteArray& bytes);
// The first sheet with a non-blank cell, parsed; throws ImportParseException(unreadable).
ImportResult parseXlsx(const QByteArray& bytes);

} // namespace class_list_detail

} // namespace brevalo
