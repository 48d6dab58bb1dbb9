/*
 * Reads and writes the backup zip, which holds one JSON document and a photo entry per student.
 * openBackup checks the sizes, the directory, the document's content and its header, and passes
 * the table rows to the caller's sink on the way. readBackupPhotos then takes the images from the
 * same archive, so the OpenedBackup must still own its zip. The refusals made here are thrown as
 * BackupException, whose kind tells a file that is no backup from a damaged one and from one of a
 * newer version.
 */
#include "formats/backup/backup_archive.h"

#include <QRegularExpression>

#include <limits>
#include <map>

namespace brevalo {

namespace {

[[noreturn]] void fail(BackupError kind, std::exception_ptr cause = nullptr) {
    throw BackupException(kind, std::move(cause));
}

// Wraps the message as the cause, so a failure found here has the same shape as one caught from
// the zip or JSON reader.
[[noreturn]] void failWith(BackupError kind, const QString& message) {
    fail(kind, std::make_exception_ptr(FormatFailure(message)));
}

} // namespace

QString backupIsoTime(const QDateTime& time) {
    return time.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) + QLatin1Char('Z');
}

// Returns an invalid time for empty or unreadable text instead of throwing; openBackup turns that
// into a corrupt backup. A time without an offset is read as local time.
QDateTime parseBackupIsoTime(const QString& text) {
    const QString t = text.trimmed();
    if (t.isEmpty())
        return {};
    QDateTime d = QDateTime::fromString(t, Qt::ISODateWithMs);
    if (!d.isValid())
        d = QDateTime::fromString(t, Qt::ISODate);
    return d;
}

// Uses the local date, unlike backupIsoTime: at 23:30 UTC on 1 May, a device two hours ahead names
// the file after 2 May.
QString backupFileName(const QDateTime& date) {
    return QStringLiteral("brevalo-copia-") +
           date.toLocalTime().date().toString(QStringLiteral("yyyy-MM-dd")) + kBackupExtension;
}

QString photoEntryName(qint64 studentId) {
    return QStringLiteral("photos/") + QString::number(studentId) + QStringLiteral(".jpg");
}

std::optional<qint64> photoEntryStudentId(const QString& name) {
    static const QRegularExpression pattern(QStringLiteral("^photos/([0-9]+)\\.jpg$"));
    const auto m = pattern.match(name);
    if (!m.hasMatch())
        return std::nullopt;
    bool ok = false;
    const qint64 id = m.captured(1).toLongLong(&ok);
    // The pattern allows any number of digits, so an id beyond the range of qint64 gets this far
    // and is no photo entry.
    if (!ok)
        return std::nullopt;
    return id;
}

namespace {

// The data document read as events: the header's values kept, the rows handed to the row sink,
// the photo metadata of the archive's photos kept, everything else read past.
class BackupDocumentReader final : public JsonDocumentSink<nlohmann::json> {
public:
    // `rows` may be null, when the caller wants no rows; table() then answers -1 for every table,
    // as it does for metadata of no use.
    BackupDocumentReader(BackupRowSink* rows, QSet<qint64> photoIds)
        : m_rows(rows), m_photoIds(std::move(photoIds)) {}

    bool notObject = false;
    bool tablesObject = false;
    std::map<std::string, nlohmann::json> header;
    QMap<qint64, PhotoMeta> meta;

    void notAnObject() override { notObject = true; }
    // Sorts the top-level keys. If one is repeated the last wins: the sink is restarted, the
    // metadata cleared and a header value overwritten.
    JsonSection section(const std::string& key) override {
        if (key == "format" || key == "formatVersion" || key == "schemaVersion" || key == "exportedAt")
            return JsonSection::value;
        if (key == "tables") {
            tablesObject = true;
            if (m_rows)
                m_rows->restart();
            return JsonSection::tables;
        }
        if (key == "photoMeta") {
            meta.clear();
            return JsonSection::entries;
        }
        return JsonSection::skip;
    }
    void value(const std::string& key, nlohmann::json&& v) override { header[key] = std::move(v); }
    // section() marks the tables as an object on seeing the key; this takes it back when the value
    // proves to be something else, and openBackup then reports the file as corrupt.
    void wrongKind(const std::string& key) override {
        if (key == "tables")
            tablesObject = false;
    }
    int table(const std::string& section, const std::string& name) override {
        if (section == "tables")
            return m_rows ? m_rows->table(name) : -1;
        // A later entry of the same id stands in for an earlier one, whatever it holds.
        bool ok = false;
        const qint64 id = QString::fromStdString(name).toLongLong(&ok);
        if (!ok || !m_photoIds.contains(id))
            return -1;
        meta.remove(id);
        // All photos share the handle kMeta, so row() needs the id remembered here to know whose
        // metadata it gets.
        m_metaId = id;
        return kMeta;
    }
    void notAList(int handle) override {
        if (handle != kMeta && m_rows)
            m_rows->notAList(handle);
    }
    bool keepsField(int handle, const std::string& field) override {
        if (handle == kMeta)
            return field == "updatedAt" || field == "syncUpdatedAt" || field == "syncDevice";
        return m_rows->keepsField(handle, field);
    }
    // A row's columns are plain values; a photo's metadata may hold a small odd value, left unread.
    qint64 nestedValues(int handle) override { return handle == kMeta ? 64 : 0; }
    // Table rows go on to the sink. For a photo, a field that is missing or of the wrong type is
    // passed over and keeps the value PhotoMeta starts with.
    void row(int handle, nlohmann::json&& v) override {
        if (handle != kMeta) {
            m_rows->row(handle, std::move(v));
            return;
        }
        PhotoMeta m;
        if (const auto u = v.find("updatedAt"); u != v.end() && u->is_number_integer())
            m.updatedAt = u->get<qint64>();
        if (const auto s = v.find("syncUpdatedAt"); s != v.end() && s->is_number_integer())
            m.syncUpdatedAt = s->get<qint64>();
        if (const auto d = v.find("syncDevice"); d != v.end() && d->is_string())
            m.syncDevice = QString::fromStdString(d->get<std::string>());
        meta.insert(m_metaId, m);
    }
    void notARow(int handle) override {
        // A photo's metadata holding a list or an object is no metadata: the photo keeps none.
        if (handle != kMeta)
            m_rows->notARow(handle);
    }

private:
    // The largest int, to stay apart from the handles that the row sink gives out for its tables.
    static constexpr int kMeta = std::numeric_limits<int>::max();
    BackupRowSink* m_rows;
    QSet<qint64> m_photoIds;
    qint64 m_metaId = 0;
};

} // namespace

// Goes from the cheap checks to the costly ones and throws at the first that fails. The returned
// object keeps the zip open for the photos.
OpenedBackup openBackup(const QByteArray& bytes, const BackupLimits& limits, BackupRowSink* rows) {
    // The size check comes first: the picker refuses such files before reading them, and a file
    // from the backups folder or a download must not get further either.
    if (bytes.size() < 4 || bytes.size() > limits.maxFileBytes || !bytes.startsWith("PK\x03\x04"))
        fail(BackupError::notABackup);
    // Opening builds the whole directory at once: its size is bounded before.
    if (largestDeclaredZipEntries(bytes) > limits.maxEntries)
        fail(BackupError::notABackup);
    OpenedBackup out;
    try {
        out.zip = std::make_unique<ZipArchiveReader>(bytes);
    } catch (...) {
        fail(BackupError::notABackup, std::current_exception());
    }
    // Set before any entry is unpacked.
    out.zip->setTotalLimit(limits.maxTotalBytes);
    const std::optional<qint64> entry = out.zip->find(kBackupDocumentEntry);
    if (!entry)
        fail(BackupError::notABackup);
    // Gathered before the document is read, so that metadata without a photo in the archive can be
    // dropped as it comes.
    QSet<qint64> photoIds;
    for (qint64 i = 0, count = out.zip->entryCount(); i < count; ++i)
        if (const std::optional<qint64> id = photoEntryStudentId(out.zip->nameAt(i)))
            photoIds.insert(*id);
    std::optional<QByteArray> json;
    try {
        json = out.zip->checkedContent(*entry, limits.maxDocumentBytes);
    } catch (const ZipTooLarge&) {
        // A document over its limit ends in the same refusal as one whose content fails its check.
        json.reset();
    }
    if (!json)
        failWith(BackupError::corrupt, QStringLiteral("El JSON no coincideix amb el CRC del zip"));
    // Rows reach the sink during this read, before the header is judged. A file refused further
    // down may already have delivered rows, so the caller must not keep them if this function
    // throws.
    BackupDocumentReader doc(rows, std::move(photoIds));
    try {
        readJsonSections<nlohmann::json>(json->constData(), json->constData() + json->size(), doc,
                                         limits.document, limits.maxKeyBytes);
    } catch (...) {
        fail(BackupError::corrupt, std::current_exception());
    }
    // The header values and metadata are copies, so the document's bytes can be released here.
    json.reset();
    if (doc.notObject)
        failWith(BackupError::corrupt, QStringLiteral("El JSON no és un objecte"));
    const auto headerValue = [&](const char* key) -> const nlohmann::json* {
        const auto it = doc.header.find(key);
        return it == doc.header.end() ? nullptr : &it->second;
    };
    const nlohmann::json* format = headerValue("format");
    if (!format || !format->is_string() || format->get<std::string>() != kBackupFormat)
        fail(BackupError::notABackup);
    const nlohmann::json* formatVersion = headerValue("formatVersion");
    const nlohmann::json* schemaVersion = headerValue("schemaVersion");
    if (!formatVersion || !schemaVersion || !formatVersion->is_number_integer() ||
        !schemaVersion->is_number_integer())
        failWith(BackupError::corrupt, QStringLiteral("Versió no vàlida"));
    // Compared as signed values: an unsigned number too big for int64 counts as newer.
    const bool formatNewer = formatVersion->is_number_unsigned()
                                 ? formatVersion->get<quint64>() > quint64(kBackupFormatVersion)
                                 : formatVersion->get<qint64>() > kBackupFormatVersion;
    const bool schemaNewer = schemaVersion->is_number_unsigned()
                                 ? schemaVersion->get<quint64>() > quint64(kBackupSchemaVersion)
                                 : schemaVersion->get<qint64>() > kBackupSchemaVersion;
    // Comes before the check for zero and negative versions, so a file with one version too new
    // and the other invalid is reported as newer.
    if (formatNewer || schemaNewer)
        fail(BackupError::newerVersion);
    // Neither version is above the app's own by now, so both fit in qint64, and past this check
    // the schema version also fits in the int below.
    if (formatVersion->get<qint64>() <= 0 || schemaVersion->get<qint64>() <= 0)
        failWith(BackupError::corrupt, QStringLiteral("Versió no vàlida"));
    out.schemaVersion = int(schemaVersion->get<qint64>());
    const nlohmann::json* exportedAt = headerValue("exportedAt");
    if (!exportedAt)
        failWith(BackupError::corrupt, QStringLiteral("Falta exportedAt"));
    // A value too big to keep is no time either.
    const QString exportedText = exportedAt->is_string()
                                     ? QString::fromStdString(exportedAt->get<std::string>())
                                 : exportedAt->is_discarded() ? QString()
                                                              : QString::fromStdString(exportedAt->dump());
    // Text that is no time, the empty one included, gives an invalid QDateTime and is refused
    // next.
    out.exportedAt = parseBackupIsoTime(exportedText);
    if (!out.exportedAt.isValid())
        failWith(BackupError::corrupt, QStringLiteral("Data d'exportació no vàlida"));
    if (!doc.tablesObject)
        failWith(BackupError::corrupt, QStringLiteral("Les taules no són un objecte"));
    out.photoMeta = std::move(doc.meta);
    return out;
}

// Reads the photos of the given students. One that fails its check is counted and skipped, while
// one over the size limits refuses the whole backup. It can throw halfway, and then returns
// nothing.
BackupPhotos readBackupPhotos(OpenedBackup& backup, const QSet<qint64>& studentIds,
                              const BackupLimits& limits) {
    BackupPhotos out;
    ZipArchiveReader& zip = *backup.zip;
    const qint64 count = zip.entryCount();
    for (qint64 i = 0; i < count; ++i) {
        const QString name = zip.nameAt(i);
        const std::optional<qint64> id = photoEntryStudentId(name);
        if (!id || !studentIds.contains(*id))
            continue;
        std::optional<QByteArray> bytes;
        try {
            bytes = zip.checkedContent(i, limits.maxPhotoBytes);
        } catch (const ZipTooLarge&) {
            failWith(BackupError::corrupt, QStringLiteral("El zip és massa gran"));
        }
        if (!bytes) {
            ++out.unreadable;
            continue;
        }
        out.photos.insert(*id, *bytes);
    }
    // Metadata follows the photos really read, so a skipped or unwanted photo leaves none behind.
    for (auto it = backup.photoMeta.cbegin(); it != backup.photoMeta.cend(); ++it)
        if (out.photos.contains(it.key()))
            out.meta.insert(it.key(), it.value());
    return out;
}

// Puts the document first and then the photos in the order given, under the names that
// photoEntryStudentId reads back.
QByteArray writeBackupArchive(const QByteArray& documentJson, const QList<QPair<qint64, QByteArray>>& photos,
                              const QDateTime& modified) {
    QList<ZipEntryIn> entries;
    entries.reserve(photos.size() + 1);
    entries.append({kBackupDocumentEntry, documentJson, true});
    for (const auto& [id, bytes] : photos)
        entries.append({photoEntryName(id), bytes, false});
    return writeZipArchive(entries, modified);
}

} // namespace brevalo
