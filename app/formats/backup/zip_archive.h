#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

typedef struct zip zip_t;

namespace brevalo {

// One entry to write: UTF-8 name, bytes, and whether to deflate them (already compressed data
// such as JPEG photos is stored as it is).
struct ZipEntryIn {
    QString name;
    QByteArray bytes;
    bool deflate = true;
};

// A standard zip archive in memory: entries in the given order, each with its CRC-32, deflated at
// level 6 or stored. Throws AppError "No s'ha pogut crear el zip" when the writer yields nothing.
QByteArray writeZipArchive(const QList<ZipEntryIn>& entries, const QDateTime& modified);

// The largest number of entries any end record in the archive's last 64 KiB declares (its 64-bit
// form included), 0 without one. Opening the archive builds a directory of that many entries for
// each such record it tries, so this bounds what opening it costs before it is opened.
quint64 largestDeclaredZipEntries(const QByteArray& bytes);

// Limits on what reading an archive may inflate, so that a small file that inflates to gigabytes
// is refused instead of filling the memory.
struct ZipReadLimits {
    qint64 maxEntryBytes = 0; // per entry read
    qint64 maxTotalBytes = 0; // all entries read from one archive
};

// Reads the entries of an archive held in memory. Opening throws FormatFailure (with libzip's
// text) when the bytes are not a readable archive.
class ZipArchiveReader {
public:
    explicit ZipArchiveReader(QByteArray bytes);
    ~ZipArchiveReader();
    ZipArchiveReader(const ZipArchiveReader&) = delete;
    ZipArchiveReader& operator=(const ZipArchiveReader&) = delete;

    qint64 entryCount() const;
    QString nameAt(qint64 index) const;
    // The index of the entry of that exact name.
    std::optional<qint64> find(const QString& name) const;

    // The entry's inflated bytes when they read completely, stay within `maxBytes` and match the
    // recorded CRC-32 (when one is recorded); none otherwise. Every byte read counts against the
    // archive's total, and going over it throws ZipTooLarge.
    std::optional<QByteArray> checkedContent(qint64 index, qint64 maxBytes);

    void setTotalLimit(qint64 maxTotalBytes) { m_totalLimit = maxTotalBytes; }
    qint64 bytesInflated() const { return m_inflated; }

private:
    QByteArray m_bytes;
    zip_t* m_zip = nullptr;
    qint64 m_totalLimit = 0;
    qint64 m_inflated = 0;
};

// The archive's inflated bytes went over the reader's total limit.
class ZipTooLarge : public std::exception {
public:
    const char* what() const noexcept override { return "zip archive inflates beyond its limit"; }
};

} // namespace brevalo
