#pragma once

// The backup file as a container: a zip whose first entry "notara.json" holds the data document
// and whose "photos/<studentId>.jpg" entries hold the student photos. Everything here knows the
// container and the document's header; the rows inside "tables" belong to the data floor.

#include "formats/backup/backup_error.h"
#include "formats/backup/zip_archive.h"
#include "formats/bounded_json.h"

#include <QDateTime>
#include <QMap>
#include <QSet>

#include <nlohmann/json.hpp>

#include <memory>
#include <optional>

namespace brevalo {

inline constexpr const char* kBackupFormat = "notara-tavik-backup";
inline constexpr int kBackupFormatVersion = 1;
inline constexpr int kBackupSchemaVersion = 5;
inline const QString kBackupDocumentEntry = QStringLiteral("notara.json");
inline const QString kBackupExtension = QStringLiteral(".brevalo");

// The largest backup file, whichever way it comes: made, uploaded, downloaded, picked or restored.
inline constexpr qint64 kMaxBackupFileBytes = 268'435'456; // 256 MiB

// The largest "notara.json", made or read.
inline constexpr qint64 kMaxBackupDocumentBytes = 209'715'200; // 200 MiB

// How big a backup may be: the file itself, and what its entries may inflate to.
struct BackupLimits {
    qint64 maxFileBytes = kMaxBackupFileBytes;
    qint64 maxDocumentBytes = kMaxBackupDocumentBytes;
    qint64 maxPhotoBytes = 16'777'216;  // each photo
    qint64 maxTotalBytes = 536'870'912; // everything read from one archive
    // Entries: "notara.json" and a photo a student; as many as an archive holds without 64-bit
    // fields.
    quint64 maxEntries = 65'535;
    // "notara.json" as values, keys counted: rows stand four deep, so eight levels leave room. A
    // value of ours takes more than six bytes of text (a row holds several named columns), so every
    // document the program writes within its bytes reads; a text of bare tiny values stops at a
    // sixth of them.
    JsonBounds document{8, kMaxBackupDocumentBytes / 6};
    // The longest key: the keys of ours are names of tables and fields, and ids.
    std::size_t maxKeyBytes = 1024;
    // What the rows read may take in memory, as the reader counts it: well above what the rows of
    // a document at its byte cap take, far below what bare tiny rows of that size would.
    qint64 maxKeptBytes = 512 * 1024 * 1024;
};

// "2025-01-31T17:05:09.123Z": the time in UTC with milliseconds.
QString backupIsoTime(const QDateTime& time);
// ISO-8601 text as a date-time; a text without a zone is local time. Invalid when unreadable.
QDateTime parseBackupIsoTime(const QString& text);

// "brevalo-copia-<local day key>.brevalo".
QString backupFileName(const QDateTime& date);

// "photos/<id>.jpg"; the id of such a name, none for any other name.
QString photoEntryName(qint64 studentId);
std::optional<qint64> photoEntryStudentId(const QString& name);

// A photo's metadata in "photoMeta".
struct PhotoMeta {
    std::optional<QString> syncDevice;
    std::optional<qint64> syncUpdatedAt;
    std::optional<qint64> updatedAt; // whole seconds since the epoch
    bool operator==(const PhotoMeta&) const = default;
};

// Where the rows of "tables" go as the document is read, one at a time: the data floor turns each
// into its row value at once. The document's header is judged only once all of it is read, so a
// sink keeps what it finds wrong for later instead of throwing.
class BackupRowSink {
public:
    virtual ~BackupRowSink() = default;
    // "tables" again: what the earlier one held is dropped.
    virtual void restart() = 0;
    // A table by its name (called again when the name comes again); below zero: read past.
    virtual int table(const std::string& name) = 0;
    virtual bool keepsField(int table, const std::string& field) = 0;
    virtual void row(int table, nlohmann::json&& row) = 0;
    virtual void notAList(int table) = 0;
    virtual void notARow(int table) = 0;
};

// A backup opened and its header checked; the rows went to the sink as the document was read.
struct OpenedBackup {
    std::unique_ptr<ZipArchiveReader> zip;
    int schemaVersion = 0;
    QDateTime exportedAt;
    // "photoMeta" of the photo entries the archive holds.
    QMap<qint64, PhotoMeta> photoMeta;
};

// The reading steps up to the tables: the zip, "notara.json" with its CRC, the JSON, "format",
// the versions, "exportedAt" and the "tables" object, whose rows go to `rows` (none: read past).
// Throws BackupException of the kind each check gives.
OpenedBackup openBackup(const QByteArray& bytes, const BackupLimits& limits = {},
                        BackupRowSink* rows = nullptr);

struct BackupPhotos {
    QMap<qint64, QByteArray> photos;
    QMap<qint64, PhotoMeta> meta; // only for the ids in `photos`
    int unreadable = 0;
};

// The photo entries of the given students (others are skipped unread) and their metadata. A
// damaged photo is counted, never a failure; inflating beyond the archive's limit throws
// BackupException(corrupt).
BackupPhotos readBackupPhotos(OpenedBackup& backup, const QSet<qint64>& studentIds,
                              const BackupLimits& limits = {});

// Writes the archive: the document first, then the photos stored as they are.
QByteArray writeBackupArchive(const QByteArray& documentJson, const QList<QPair<qint64, QByteArray>>& photos,
                              const QDateTime& modified);

} // namespace brevalo
