/*
 * Builds a zip in two stages: packZipEntry deflates one entry's bytes and records their CRC and
 * length, and writePackedZip lays the finished entries out without compressing again. The first
 * shares no state between calls, so entries can be packed in parallel. The second checks all sizes
 * before it writes, then puts down the local headers with their data, the central directory and
 * the end record.
 */
#include "formats/backup/packed_zip.h"

#include "base/app_error.h"

#include <zlib.h>

#include <limits>

namespace brevalo {

namespace {

constexpr uint32_t kLocalHeader = 0x04034b50;
constexpr uint32_t kCentralHeader = 0x02014b50;
constexpr uint32_t kEndOfDirectory = 0x06054b50;
constexpr uint16_t kVersionNeeded = 20;            // 2.0: deflate
constexpr uint16_t kVersionMadeBy = (3 << 8) | 20; // Unix, 2.0: the attributes below are Unix modes
constexpr uint32_t kFileMode = 0100644u << 16;     // a regular file, rw-r--r--
constexpr uint16_t kUtf8Names = 1 << 11;
constexpr uint16_t kStored = 0, kDeflated = 8;
// In a zip header this 32-bit value means "see the 64-bit field", so sizes must stay below it,
// hence the >= checks.
constexpr qint64 kMax32 = std::numeric_limits<uint32_t>::max();

[[noreturn]] void failToPack() {
    throw AppError(QStringLiteral("No s'ha pogut crear el zip"));
}

// Writes the low 16 bits, lowest byte first as zip requires, whatever the byte order of the
// machine.
void put16(QByteArray& out, uint32_t v) {
    const char b[2] = {char(v & 0xff), char((v >> 8) & 0xff)};
    out.append(b, 2);
}

void put32(QByteArray& out, uint32_t v) {
    const char b[4] = {char(v & 0xff), char((v >> 8) & 0xff), char((v >> 16) & 0xff), char((v >> 24) & 0xff)};
    out.append(b, 4);
}

// MS-DOS date and time, two-second steps, clamped to the years the format can hold.
std::pair<uint16_t, uint16_t> dosDateTime(const QDateTime& modified) {
    const QDateTime local = modified.toLocalTime();
    QDate date = local.date();
    QTime time = local.time();
    // An invalid `modified` also ends here, as the first moment the format can hold.
    if (!date.isValid() || date.year() < 1980) {
        date = QDate(1980, 1, 1);
        time = QTime(0, 0);
    } else if (date.year() > 2107) {
        date = QDate(2107, 12, 31);
        time = QTime(23, 59, 58);
    }
    // Example: 2025-01-31 17:05:09 gives the date (45 << 9) | (1 << 5) | 31 = 0x5A3F and the time
    // (17 << 11) | (5 << 5) | 4 = 0x88A4, which reads back as second 8.
    const auto dosDate = uint16_t(((date.year() - 1980) << 9) | (date.month() << 5) | date.day());
    const auto dosTime = uint16_t((time.hour() << 11) | (time.minute() << 5) | (time.second() / 2));
    return {dosDate, dosTime};
}

bool isAscii(const QByteArray& name) {
    for (char c : name)
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    return true;
}

// The fields the local and the central header share, from "version needed" to the extra length.
void putCommon(QByteArray& out, const QByteArray& name, const PackedZipEntry& e,
               std::pair<uint16_t, uint16_t> when) {
    // These fields take 26 bytes in a fixed order, with the time before the date. The sizes must
    // be those of the finished data, as no data descriptor follows it.
    put16(out, kVersionNeeded);
    put16(out, isAscii(name) ? 0 : kUtf8Names);
    put16(out, e.deflated ? kDeflated : kStored);
    put16(out, when.second);
    put16(out, when.first);
    put32(out, e.crc);
    put32(out, uint32_t(e.data.size()));
    put32(out, uint32_t(e.size));
    put16(out, uint32_t(name.size()));
    put16(out, 0); // no extra field
}

} // namespace

PackedZipEntry packZipEntry(const QByteArray& bytes, int level) {
    PackedZipEntry out;
    out.size = bytes.size();
    const auto* in = reinterpret_cast<const Bytef*>(bytes.constData());
    // The CRC covers the bytes before compression; readers compare it with what they inflate.
    out.crc = uint32_t(crc32_z(crc32_z(0L, Z_NULL, 0), in, z_size_t(bytes.size())));
    if (bytes.size() >= kMax32)
        failToPack();
    z_stream z{};
    // Window 15 with a negative sign: a raw stream, no zlib header, as zip entries hold it.
    if (deflateInit2(&z, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        failToPack();
    // With room for the worst case, a single deflate call with Z_FINISH can reach the end of the
    // stream, so no output loop is needed.
    out.data.resize(qsizetype(deflateBound(&z, uLong(bytes.size()))));
    z.next_in = const_cast<Bytef*>(in);
    z.avail_in = uInt(bytes.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data.data());
    z.avail_out = uInt(out.data.size());
    const int status = deflate(&z, Z_FINISH);
    const qsizetype written = qsizetype(z.total_out);
    // The stream is released before the status is judged, so a failure does not leak it; total_out
    // has to be read earlier.
    deflateEnd(&z);
    if (status != Z_STREAM_END)
        failToPack();
    out.data.truncate(written);
    return out;
}

QByteArray writePackedZip(const QList<NamedPackedEntry>& entries, const QDateTime& modified) {
    if (entries.size() > 0xFFFF)
        failToPack();
    const auto when = dosDateTime(modified);
    QList<QByteArray> names;
    names.reserve(entries.size());
    // The exact size of the archive: 22 bytes for the end record, then for each entry a 30-byte
    // local header, a 46-byte central one, the name twice and the data. One entry named
    // "notara.json" with 100 packed bytes makes 22 + 30 + 46 + 22 + 100 = 220.
    qint64 total = 22;
    for (const NamedPackedEntry& e : entries) {
        names.append(e.name.toUtf8());
        if (names.last().size() > 0xFFFF || e.entry.size >= kMax32 || e.entry.data.size() >= kMax32)
            failToPack();
        total += 30 + 46 + 2 * names.last().size() + e.entry.data.size();
    }
    // Keeps every offset and size cast to uint32_t below within range.
    if (total >= kMax32)
        failToPack();

    QByteArray out;
    out.reserve(qsizetype(total));
    QList<uint32_t> offsets;
    offsets.reserve(entries.size());
    for (qsizetype i = 0; i < entries.size(); ++i) {
        // Taken before the local header is written, as the central directory must point at its
        // signature.
        offsets.append(uint32_t(out.size()));
        put32(out, kLocalHeader);
        putCommon(out, names[i], entries[i].entry, when);
        out.append(names[i]);
        out.append(entries[i].entry.data);
    }
    const auto directoryStart = uint32_t(out.size());
    for (qsizetype i = 0; i < entries.size(); ++i) {
        put32(out, kCentralHeader);
        put16(out, kVersionMadeBy);
        putCommon(out, names[i], entries[i].entry, when);
        put16(out, 0); // comment length
        put16(out, 0); // disk number
        put16(out, 0); // internal attributes
        put32(out, kFileMode);
        put32(out, offsets[i]);
        out.append(names[i]);
    }
    // Measured before the end record is appended, which is not part of the directory.
    const auto directorySize = uint32_t(out.size()) - directoryStart;
    put32(out, kEndOfDirectory);
    put16(out, 0);
    put16(out, 0);
    // The count stands twice: entries on this disk and entries in all, the same for a single-disk
    // archive.
    put16(out, uint32_t(entries.size()));
    put16(out, uint32_t(entries.size()));
    put32(out, directorySize);
    put32(out, directoryStart);
    put16(out, 0); // comment length
    return out;
}

} // namespace brevalo
