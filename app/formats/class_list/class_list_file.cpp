/*
 * Turns the bytes of a picked file, or pasted text, into an ImportResult, and reports refusals as
 * ImportParseException. readStudentFile loads the bytes and hands them to parseStudentFile, which
 * routes them by leading signature first and file extension second: to parseXlsx, to a refusal, or
 * through decodeTextBytes to parseText. Both the workbook and the text route enforce ListLimits,
 * so an oversized list ends as tooLarge either way. The async variants run the same functions
 * through onWorker, which adds cancellation and moves a thrown exception into the future.
 */
#include "formats/class_list/class_list_file.h"

#include "formats/class_list/class_list_parser.h"
#include "formats/class_list/delimited_text.h"
#include "formats/class_list/parse_guard.h"
#include "formats/class_list/xlsx_workbook.h"

#include <QFile>
#include <QPromise>
#include <QStringDecoder>
#include <QtConcurrent/QtConcurrentRun>

namespace brevalo {

namespace {

// Indexed by byte minus 0x80, so byte 0x80 gives entry 0, the euro sign. The five bytes without a
// character (0x81, 0x8D, 0x8F, 0x90, 0x9D) map to their own value, so decoding has no failure
// case.
constexpr char16_t kWindows1252High[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                           0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                           0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                           0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

bool startsWith(const QByteArray& bytes, std::initializer_list<unsigned char> mark) {
    // The length test comes first because the loop indexes bytes without checking.
    if (bytes.size() < qsizetype(mark.size()))
        return false;
    qsizetype i = 0;
    for (unsigned char b : mark) {
        // Where char is signed, 0xEF would read as a negative number and not equal the mark
        // without this cast.
        if (static_cast<unsigned char>(bytes[i++]) != b)
            return false;
    }
    return true;
}

QString utf8Lenient(QByteArrayView bytes) {
    // A mark after the mark is text, not a second mark.
    QStringDecoder decoder(QStringConverter::Utf8,
                           QStringConverter::Flag::ConvertInitialBom | QStringConverter::Flag::Stateless);
    return decoder.decode(bytes);
}

// Runs fn on the thread pool; the future carries its own failure type (QtConcurrent::run alone
// would hand back a QUnhandledException).
template <class F> QFuture<ImportResult> onWorker(F fn) {
    return QtConcurrent::run([fn = std::move(fn)](QPromise<ImportResult>& promise) {
        try {
            // The scope must outlive the call to fn, because its predicate is how the running
            // parse learns that the future was cancelled.
            const class_list_detail::CancelScope scope([&promise] { return promise.isCanceled(); });
            promise.addResult(fn());
        } catch (...) {
            promise.setException(std::current_exception());
        }
    });
}

} // namespace

QString importErrorMessage(ImportError kind) {
    switch (kind) {
    case ImportError::oldExcel:
        return QStringLiteral("Aquest Excel té un format antic (.xls). Obre'l i desa'l com a .xlsx o .csv.");
    case ImportError::tooLarge:
        // The limits are spelled out as literal text, so changing ListLimits does not change this
        // sentence.
        return QStringLiteral("Aquest fitxer no sembla una llista de classe: té més de 5.000 files, més de "
                              "200.000 cel·les o alguna cel·la de més de 500 caràcters.");
    case ImportError::unreadable:
        break;
    }
    return QStringLiteral("No s'ha pogut llegir el fitxer. Desa'l com a .xlsx o .csv i torna-ho a provar.");
}

ImportParseException::ImportParseException(ImportError kind)
    : AppError(importErrorMessage(kind)), m_kind(kind) {}

QString ImportParseException::toString() const {
    const char* name = m_kind == ImportError::oldExcel   ? "oldExcel"
                       : m_kind == ImportError::tooLarge ? "tooLarge"
                                                         : "unreadable";
    return QStringLiteral("ImportParseException(") + QLatin1StringView(name) + QLatin1Char(')');
}

QString decodeWindows1252(const QByteArray& bytes) {
    // One byte becomes exactly one UTF-16 unit, so the buffer has its final size and the loop
    // fills every position left uninitialized here.
    QString out(bytes.size(), Qt::Uninitialized);
    QChar* data = out.data();
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        data[i] = (b >= 0x80 && b <= 0x9F) ? QChar(kWindows1252High[b - 0x80]) : QChar(char16_t(b));
    }
    return out;
}

QString decodeTextBytes(const QByteArray& bytes) {
    using class_list_detail::decodeUtf16;
    if (startsWith(bytes, {0xEF, 0xBB, 0xBF}))
        return utf8Lenient(QByteArrayView(bytes).sliced(3));
    // Neither UTF-16 mark is valid UTF-8, so these tests must come before the strict decode, which
    // would fail and fall through to Windows-1252.
    if (startsWith(bytes, {0xFF, 0xFE}))
        return decodeUtf16(bytes.sliced(2), true);
    if (startsWith(bytes, {0xFE, 0xFF}))
        return decodeUtf16(bytes.sliced(2), false);
    // Stateless: a sequence cut off at the end is an error too, not a wait for more bytes.
    QStringDecoder strict(QStringConverter::Utf8,
                          QStringConverter::Flag::ConvertInitialBom | QStringConverter::Flag::Stateless);
    const QString text = strict.decode(bytes);
    // A lone accented byte exposes the older encoding: 0xE9 followed by a plain letter is invalid
    // UTF-8, and becomes é in Windows-1252.
    if (!strict.hasError())
        return text;
    return decodeWindows1252(bytes);
}

namespace class_list_detail {

QString decodeUtf16(const QByteArray& bytes, bool littleEndian) {
    // Integer division drops an odd trailing byte: 5 bytes give 2 units.
    const qsizetype units = bytes.size() / 2;
    QString out(units, Qt::Uninitialized);
    QChar* data = out.data();
    for (qsizetype i = 0; i < units; ++i) {
        const auto a = static_cast<unsigned char>(bytes[2 * i]);
        const auto b = static_cast<unsigned char>(bytes[2 * i + 1]);
        // Bytes 0x41 0x00 give 0x0041 in little-endian order and 0x4100 in big-endian order.
        data[i] = QChar(char16_t(littleEndian ? (b << 8 | a) : (a << 8 | b)));
    }
    return out;
}

bool isZip(const QByteArray& bytes) {
    return startsWith(bytes, {0x50, 0x4B, 0x03, 0x04});
}

bool isOle2(const QByteArray& bytes) {
    return startsWith(bytes, {0xD0, 0xCF, 0x11, 0xE0});
}

// Blank rows do not count towards the row limit, but blank cells do count towards the cell limit.
// The comparisons are strict, so a sheet exactly at a limit passes.
static void checkLimits(const QList<QStringList>& rows) {
    const ListLimits limits;
    qsizetype filled = 0;
    qsizetype cells = 0;
    for (const QStringList& row : rows) {
        cells += row.size();
        bool any = false;
        for (const QString& cell : row) {
            if (cell.size() > limits.cellChars)
                throw ImportParseException(ImportError::tooLarge);
            any = any || !cell.trimmed().isEmpty();
        }
        filled += any ? 1 : 0;
        if (filled > limits.rows || cells > limits.cells)
            throw ImportParseException(ImportError::tooLarge);
    }
}

ImportResult parseXlsx(const QByteArray& bytes) {
    QList<WorkbookSheet> sheets;
    try {
        sheets = readWorkbook(bytes);
    } catch (const ParseCanceled&) {
        // Cancellation is passed on unchanged; the handler below would otherwise report it as an
        // unreadable file.
        throw;
    } catch (...) {
        // Whatever the reader throws, the teacher only needs to know the file could not be read.
        throw ImportParseException(ImportError::unreadable);
    }
    for (const WorkbookSheet& sheet : sheets) {
        for (const QStringList& row : sheet.rows) {
            for (const QString& cell : row) {
                if (!cell.trimmed().isEmpty()) {
                    // The first sheet with any text decides the outcome, even if it yields no
                    // students. Limits are checked before parseRows does its heavier work.
                    checkLimits(sheet.rows);
                    ImportResult result = parseRows(sheet.rows, ImportSource::xlsx, std::nullopt, sheet.name);
                    if (result.students.size() > ListLimits().students)
                        throw ImportParseException(ImportError::tooLarge);
                    return result;
                }
            }
        }
    }
    return ImportResult::emptyWorkbook();
}

} // namespace class_list_detail

ImportResult parseStudentFile(const QByteArray& bytes, const QString& fileName) {
    using namespace class_list_detail;
    if (bytes.size() > kMaxClassListFileBytes)
        throw ImportParseException(ImportError::unreadable);
    const QString name = fileName.toLower();
    // Content goes before the name: a zip workbook named list.xls is still parsed here and never
    // reaches the .xls refusal.
    if (isZip(bytes))
        return parseXlsx(bytes);
    if (isOle2(bytes) || name.endsWith(QLatin1String(".xls")))
        throw ImportParseException(ImportError::oldExcel);
    if (name.endsWith(QLatin1String(".xlsx")))
        throw ImportParseException(ImportError::unreadable);
    const QString text = decodeTextBytes(bytes);
    // Marked UTF-16 is already decoded by now, so a null character points to binary data or to
    // UTF-16 without a mark.
    if (text.contains(QChar(u'\0')))
        throw ImportParseException(ImportError::unreadable);
    const ListLimits limits;
    try {
        return parseText(text, true, ImportSource::csv, &limits);
    } catch (const ListTooLarge&) {
        // Callers are promised ImportParseException, so the parser's internal exception is
        // translated.
        throw ImportParseException(ImportError::tooLarge);
    }
}

ImportResult parsePastedStudents(const QString& text) {
    const class_list_detail::ListLimits limits;
    try {
        return class_list_detail::parseText(text, false, ImportSource::text, &limits);
    } catch (const class_list_detail::ListTooLarge&) {
        throw ImportParseException(ImportError::tooLarge);
    }
}

ImportResult readStudentFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw ImportParseException(ImportError::unreadable);
    // The size on disk may change while reading; never read more than the limit plus one byte.
    const QByteArray bytes = file.read(kMaxClassListFileBytes + 1);
    if (file.error() != QFileDevice::NoError)
        throw ImportParseException(ImportError::unreadable);
    // Either separator may occur. With neither, both searches give -1 and mid(0) keeps the whole
    // path as the name.
    const qsizetype slash = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    return parseStudentFile(bytes, path.mid(slash + 1));
}

QFuture<ImportResult> readStudentFileAsync(const QString& path) {
    // The path is captured by value because the caller's string may be gone before the worker
    // runs.
    return onWorker([path] { return readStudentFile(path); });
}

QFuture<ImportResult> parseStudentFileAsync(const QByteArray& bytes, const QString& fileName) {
    return onWorker([bytes, fileName] { return parseStudentFile(bytes, fileName); });
}

} // namespace brevalo
