/*
 * Writes and reads zip archives held in memory, through libzip. Apart from both,
 * largestDeclaredZipEntries scans the raw bytes for end records without opening anything. A reader
 * opens its archive at construction; an index from find or a walk over the entries then goes to
 * checkedContent. All reads of one reader add to a shared count, so the total limit has to be set
 * before the first of them.
 */
#include "formats/backup/zip_archive.h"

#include "base/app_error.h"

#include <zip.h>
#include <zlib.h>

#include <algorithm>
#include <memory>

namespace brevalo {

namespace {

constexpr qint64 kChunk = 64 * 1024;

[[noreturn]] void failToWrite() {
    throw AppError(QStringLiteral("No s'ha pogut crear el zip"));
}

struct SourceDeleter {
    // Drops one reference; libzip frees the source when the last one goes.
    void operator()(zip_source_t* s) const { zip_source_free(s); }
};

} // namespace

QByteArray writeZipArchive(const QList<ZipEntryIn>& entries, const QDateTime& modified) {
    zip_error_t error;
    zip_error_init(&error);
    std::unique_ptr<zip_source_t, SourceDeleter> target(zip_source_buffer_create(nullptr, 0, 0, &error));
    zip_error_fini(&error);
    if (!target)
        failToWrite();
    zip_error_init(&error);
    zip_t* za = zip_open_from_source(target.get(), ZIP_TRUNCATE, &error);
    zip_error_fini(&error);
    if (!za)
        failToWrite();
    // The archive owns the target until it is closed; keep it for reading the result back.
    zip_source_keep(target.get());
    const time_t mtime = modified.toSecsSinceEpoch();
    for (const ZipEntryIn& entry : entries) {
        // libzip reads the entry's bytes in place, and not before zip_close, so `entries` must
        // stay unchanged until then.
        zip_source_t* data =
            zip_source_buffer(za, entry.bytes.constData(), zip_uint64_t(entry.bytes.size()), 0);
        const QByteArray name = entry.name.toUtf8();
        // A name that comes twice does not fail: the later bytes replace the earlier entry at its
        // index.
        const zip_int64_t index =
            data ? zip_file_add(za, name.constData(), data, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE) : -1;
        if (index < 0) {
            // The archive takes over the data source only when adding succeeds; until then it is
            // ours to free.
            if (data)
                zip_source_free(data);
            zip_discard(za);
            failToWrite();
        }
        if (zip_set_file_compression(za, zip_uint64_t(index), entry.deflate ? ZIP_CM_DEFLATE : ZIP_CM_STORE,
                                     entry.deflate ? 6 : 0) != 0 ||
            zip_file_set_mtime(za, zip_uint64_t(index), mtime, 0) != 0) {
            zip_discard(za);
            failToWrite();
        }
    }
    // The compressing and writing happen here. A failed close leaves the archive open, so it still
    // has to be discarded.
    if (zip_close(za) != 0) {
        zip_discard(za);
        failToWrite();
    }
    zip_source_t* out = target.get();
    if (zip_source_open(out) != 0)
        failToWrite();
    QByteArray bytes;
    if (zip_source_seek(out, 0, SEEK_END) == 0) {
        const zip_int64_t size = zip_source_tell(out);
        zip_source_seek(out, 0, SEEK_SET);
        if (size > 0) {
            bytes.resize(qsizetype(size));
            // A short read empties the result, so that it ends in the failure below instead of a
            // truncated archive.
            if (zip_source_read(out, bytes.data(), zip_uint64_t(size)) != size)
                bytes.clear();
        }
    }
    zip_source_close(out);
    if (bytes.isEmpty())
        failToWrite();
    return bytes;
}

quint64 largestDeclaredZipEntries(const QByteArray& bytes) {
    constexpr qsizetype kEndRecord = 22;
    constexpr qsizetype kLocator = 20;     // the 64-bit end record's locator, right before the end record
    constexpr qsizetype kEndRecord64 = 56; // the 64-bit end record up to its variable part
    // Where the reader looks for end records: the longest comment, the record and the locator.
    constexpr qsizetype kTail = 0xFFFF + kEndRecord + kLocator;
    const auto* b = reinterpret_cast<const uchar*>(bytes.constData());
    const qsizetype n = bytes.size();
    const auto le = [&](qsizetype at, int size) {
        quint64 v = 0;
        for (int i = size - 1; i >= 0; --i)
            v = (v << 8) | b[at + i];
        return v;
    };
    quint64 largest = 0;
    // Tries every position, since a comment may itself contain the signature; a chance match can
    // only raise the result. In 100 bytes the last position tried is 78, and under 22 bytes the
    // loop does not run.
    for (qsizetype at = std::max<qsizetype>(0, n - kTail); at + kEndRecord <= n; ++at) {
        if (le(at, 4) != 0x06054b50)
            continue;
        largest = std::max({largest, le(at + 8, 2), le(at + 10, 2)});
        if (at < kLocator || le(at - kLocator, 4) != 0x07064b50)
            continue;
        // The locator holds the position of the 64-bit end record. It comes from the file, so it
        // is checked against the length before use; testing n first keeps the unsigned subtraction
        // from wrapping.
        const quint64 record = le(at - kLocator + 8, 8);
        if (n >= kEndRecord64 && record <= quint64(n - kEndRecord64) &&
            le(qsizetype(record), 4) == 0x06064b50)
            largest = std::max({largest, le(qsizetype(record) + 24, 8), le(qsizetype(record) + 32, 8)});
    }
    return largest;
}

ZipArchiveReader::ZipArchiveReader(QByteArray bytes) : m_bytes(std::move(bytes)) {
    zip_error_t error;
    zip_error_init(&error);
    // The source points into m_bytes without copying, so that member must stay untouched as long
    // as m_zip is open.
    zip_source_t* source =
        zip_source_buffer_create(m_bytes.constData(), zip_uint64_t(m_bytes.size()), 0, &error);
    if (source)
        m_zip = zip_open_from_source(source, ZIP_RDONLY, &error);
    // The text belongs to `error` and has to be copied before zip_error_fini.
    const QString reason = QString::fromUtf8(zip_error_strerror(&error));
    zip_error_fini(&error);
    if (!m_zip) {
        // A failed open leaves the source with us, and the destructor does not run after a throw
        // from here.
        if (source)
            zip_source_free(source);
        throw FormatFailure(QStringLiteral("No és un zip: ") + reason);
    }
}

ZipArchiveReader::~ZipArchiveReader() {
    if (m_zip)
        zip_discard(m_zip);
}

qint64 ZipArchiveReader::entryCount() const {
    return zip_get_num_entries(m_zip, 0);
}

QString ZipArchiveReader::nameAt(qint64 index) const {
    const char* name = zip_get_name(m_zip, zip_uint64_t(index), ZIP_FL_ENC_GUESS);
    return name ? QString::fromUtf8(name) : QString();
}

std::optional<qint64> ZipArchiveReader::find(const QString& name) const {
    const zip_int64_t index = zip_name_locate(m_zip, name.toUtf8().constData(), 0);
    if (index < 0)
        return std::nullopt;
    return qint64(index);
}

std::optional<QByteArray> ZipArchiveReader::checkedContent(qint64 index, qint64 maxBytes) {
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(m_zip, zip_uint64_t(index), 0, &st) != 0)
        return std::nullopt;
    // The recorded size may lie; it only decides early when it is already too big.
    if ((st.valid & ZIP_STAT_SIZE) && st.size > zip_uint64_t(maxBytes))
        return std::nullopt;
    zip_file_t* file = zip_fopen_index(m_zip, zip_uint64_t(index), 0);
    if (!file)
        return std::nullopt;
    QByteArray out;
    // The check above has already held this size to maxBytes, so a false one cannot reserve more.
    if (st.valid & ZIP_STAT_SIZE)
        out.reserve(qsizetype(st.size));
    bool ok = true;
    char buffer[kChunk];
    for (;;) {
        const zip_int64_t n = zip_fread(file, buffer, kChunk);
        if (n < 0) {
            ok = false;
            break;
        }
        if (n == 0)
            break;
        // Counts bytes of entries that fail later too, and again when an entry is read twice. With
        // a total limit of 100, a second entry of 60 bytes brings the count to 120 and throws,
        // even if maxBytes is 80. A limit of 0 means none.
        m_inflated += n;
        if (m_totalLimit > 0 && m_inflated > m_totalLimit) {
            zip_fclose(file);
            throw ZipTooLarge();
        }
        // Checked before appending, so `out` does not grow past maxBytes; exactly maxBytes is
        // accepted.
        if (out.size() + n > maxBytes) {
            ok = false;
            break;
        }
        out.append(buffer, qsizetype(n));
    }
    if (zip_fclose(file) != 0)
        ok = false;
    if (!ok)
        return std::nullopt;
    if (st.valid & ZIP_STAT_CRC) {
        const uLong crc =
            crc32(crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(out.constData()), uInt(out.size()));
        if (crc != st.crc)
            return std::nullopt;
    }
    // An empty entry gives an empty array here, which callers must tell apart from nullopt.
    return out;
}

} // namespace brevalo
