#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

#include <cstdint>

namespace brevalo {

// An entry's bytes compressed ahead of writing the archive, so that many entries can be deflated
// on other threads and the archive only lays them out.
struct PackedZipEntry {
    QByteArray data;  // the raw deflate stream, or the bytes themselves when stored
    uint32_t crc = 0; // CRC-32 of the bytes
    qint64 size = 0;  // the bytes' length
    bool deflated = true;
};

// The bytes deflated at `level` (1 to 9) as a zip entry holds them. Pure: safe on any thread.
// Throws AppError "No s'ha pogut crear el zip" when they cannot be compressed.
PackedZipEntry packZipEntry(const QByteArray& bytes, int level = 6);

struct NamedPackedEntry {
    QString name; // written in UTF-8
    PackedZipEntry entry;
};

// A standard zip archive of the entries in order, each dated `modified` (local time). Throws
// AppError "No s'ha pogut crear el zip" when it would need the 64-bit extensions (an entry or the
// archive over 4 GiB, more than 65 535 entries).
QByteArray writePackedZip(const QList<NamedPackedEntry>& entries, const QDateTime& modified);

} // namespace brevalo
