/*
 * Writes the rows of a table as a JSON array of objects, straight from SQLite's result columns
 * into the caller's string, without row objects in between. The column descriptions choose the
 * field names and the form of each value, and names and text pass through the same quoting, which
 * repairs bad UTF-8 first. Text is appended as the rows arrive, so a failure midway leaves an
 * unfinished array in the string and the caller has to drop it.
 */
#include "data/backup/row_json_writer.h"

#include "data/tables/row_support.h"

#include <QSet>

#include <sqlite3.h>

#include <nlohmann/json.hpp>

#include <cmath>
#include <memory>

namespace brevalo {

namespace {

// Strict check: besides broken sequences it refuses code points written longer than needed,
// surrogates and values above 0x10FFFF. C3 A9 gives (3 << 6) | 0x29 = 0xE9, which is at least 0x80
// and passes; C0 AF gives 0x2F, below that minimum, and fails.
bool isUtf8(const unsigned char* s, qsizetype n) {
    qsizetype i = 0;
    while (i < n) {
        const unsigned char c = s[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        int extra = 0;
        unsigned min = 0;
        unsigned code = 0;
        if ((c & 0xE0) == 0xC0) {
            extra = 1;
            min = 0x80;
            code = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2;
            min = 0x800;
            code = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            extra = 3;
            min = 0x10000;
            code = c & 0x07;
        } else {
            return false;
        }
        for (int k = 1; k <= extra; ++k) {
            // The length is tested first, so a sequence cut off at the end is refused without
            // reading past it.
            if (i + k >= n || (s[i + k] & 0xC0) != 0x80)
                return false;
            code = (code << 6) | (s[i + k] & 0x3F);
        }
        if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return false;
        i += extra + 1;
    }
    return true;
}

void appendEscaped(std::string& out, const char* s, qsizetype n) {
    static const char hex[] = "0123456789abcdef";
    for (qsizetype i = 0; i < n; ++i) {
        // Unsigned, because as a negative char the bytes of a multi-byte character would count as
        // below 0x20 and be escaped; they have to pass unchanged.
        const unsigned char c = static_cast<unsigned char>(s[i]);
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (c < 0x20) {
                out += "\\u00";
                out += hex[c >> 4];
                out += hex[c & 0xF];
            } else {
                out += char(c);
            }
        }
    }
}

void appendDouble(std::string& out, double value) {
    // JSON has no number for infinity or NaN.
    if (!std::isfinite(value)) {
        out += "null";
        return;
    }
    // The JSON library's own number form, so that 10.0 keeps its fraction exactly as rowToJson does.
    out += nlohmann::json(value).dump();
}

} // namespace

void appendJsonString(std::string& out, const QByteArray& utf8) {
    out += '"';
    if (isUtf8(reinterpret_cast<const unsigned char*>(utf8.constData()), utf8.size())) {
        appendEscaped(out, utf8.constData(), utf8.size());
    } else {
        // The way through QString puts the replacement character U+FFFD where bytes are invalid,
        // so the output is valid UTF-8. Valid text skips this conversion.
        const QByteArray fixed = QString::fromUtf8(utf8).toUtf8();
        appendEscaped(out, fixed.constData(), fixed.size());
    }
    out += '"';
}

void appendTableRows(Db& db, const TableInfo& table, std::string& out, const QStringList* leaveOutKeys) {
    QStringList columns;
    std::vector<std::string> keys;
    for (const ColumnInfo& c : table.columns) {
        columns << quoted(c.sqlName);
        std::string key;
        // Names are quoted and escaped once here, colon included, and not again for each row.
        appendJsonString(key, c.fieldName.toUtf8());
        keys.push_back(key + ':');
    }
    QSet<QByteArray> leaveOut;
    if (leaveOutKeys)
        for (const QString& k : *leaveOutKeys)
            leaveOut.insert(k.toUtf8());
    // Stays -1 without a list, which turns the filter in the loop off.
    const int keyColumn = leaveOutKeys ? table.columnIndex(QStringLiteral("key")) : -1;
    const QByteArray sql = QStringLiteral("SELECT %1 FROM %2")
                               .arg(columns.join(QStringLiteral(", ")), quoted(table.sqlName))
                               .toUtf8();
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(db.handle(), sql.constData(), int(sql.size()), &raw, nullptr) != SQLITE_OK)
        throw SqliteFailure(sqlite3_extended_errcode(db.handle()),
                            QString::fromUtf8(sqlite3_errmsg(db.handle())));
    // Finalizes the statement on every way out, also when a row throws. A failed prepare leaves no
    // statement, so the throw above has nothing to release.
    const std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> statement(raw, sqlite3_finalize);
    out += '[';
    bool first = true;
    for (;;) {
        const int step = sqlite3_step(raw);
        if (step == SQLITE_DONE)
            break;
        if (step != SQLITE_ROW)
            throw SqliteFailure(sqlite3_extended_errcode(db.handle()),
                                QString::fromUtf8(sqlite3_errmsg(db.handle())));
        {
            // Skipped before anything is written for the row. Both sides are compared as UTF-8
            // bytes, and a row with a NULL key is not skipped.
            if (keyColumn >= 0) {
                const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(raw, keyColumn));
                if (text && leaveOut.contains(QByteArray(text, sqlite3_column_bytes(raw, keyColumn))))
                    continue;
            }
            // A flag and not a row number, since skipped rows must not leave a comma behind.
            if (!first)
                out += ',';
            first = false;
            out += '{';
            for (int i = 0; i < int(table.columns.size()); ++i) {
                const ColumnInfo& c = table.columns[i];
                if (i > 0)
                    out += ',';
                out += keys[size_t(i)];
                // NULL is settled before the type is looked at, because SQLite would read it as 0
                // or as a null pointer. In a column that does not allow it, it ends the export
                // with an exception.
                if (sqlite3_column_type(raw, i) == SQLITE_NULL) {
                    if (!c.nullable)
                        throwNullColumn(c.sqlName);
                    out += "null";
                    continue;
                }
                switch (c.type) {
                case ColumnType::Integer:
                    out += std::to_string(sqlite3_column_int64(raw, i));
                    break;
                case ColumnType::Real:
                    appendDouble(out, sqlite3_column_double(raw, i));
                    break;
                case ColumnType::Bool:
                    out += sqlite3_column_int64(raw, i) != 0 ? "true" : "false";
                    break;
                case ColumnType::DateTime:
                    // Stored in whole seconds, written in milliseconds.
                    out += std::to_string(sqlite3_column_int64(raw, i) * 1000);
                    break;
                case ColumnType::Text:
                case ColumnType::Enumeration: {
                    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(raw, i));
                    // The bytes are not copied: SQLite's buffer holds only until the next step,
                    // and the text is appended before that.
                    appendJsonString(out, QByteArray::fromRawData(text, sqlite3_column_bytes(raw, i)));
                    break;
                }
                // A blob becomes an array of numbers: the bytes 00 FF give [0,255]. For an empty
                // blob SQLite returns a null pointer with length 0, so the loop does not run and
                // [] is written.
                case ColumnType::Bytes: {
                    out += '[';
                    const auto* blob = static_cast<const unsigned char*>(sqlite3_column_blob(raw, i));
                    const int n = sqlite3_column_bytes(raw, i);
                    for (int b = 0; b < n; ++b) {
                        if (b > 0)
                            out += ',';
                        out += std::to_string(blob[b]);
                    }
                    out += ']';
                    break;
                }
                }
            }
            out += '}';
        }
    }
    out += ']';
}

} // namespace brevalo
