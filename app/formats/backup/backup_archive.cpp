#include "formats/backup/backup_archive.h"

#include <QRegularExpression>

namespace brevalo {

namespace {

[[noreturn]] void fail(BackupError kind, std::exception_ptr cause = nullptr) {
    throw BackupException(kind, std::move(cause));
}

[[noreturn]] void failWith(BackupError kind, const QString& message) {
    fail(kind, std::make_exception_ptr(FormatFailure(message)));
}

} // namespace

QString backupIsoTime(const QDateTime& time) {
    return time.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) + QLatin1Char('Z');
}

QDateTime parseBackupIsoTime(const QString& text) {
    const QString t = text.trimmed();
    if (t.isEmpty())
        return {};
    QDateTime d = QDateTime::fromString(t, Qt::ISODateWithMs);
    if (!d.isValid())
        d = QDateTime::fromString(t, Qt::ISODate);
    return d;
}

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
    if (!ok)
        return std::nullopt;
    return id;
}

OpenedBackup openBackup(const QByteArray& bytes, const BackupLimits& limits) {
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
    out.zip->setTotalLimit(limits.maxTotalBytes);
    const std::optional<qint64> entry = out.zip->find(kBackupDocumentEntry);
    if (!entry)
        fail(BackupError::notABackup);
    std::optional<QByteArray> json;
    try {
        json = out.zip->checkedContent(*entry, limits.maxDocumentBytes);
    } catch (const ZipTooLarge&) {
        json.reset();
    }
    if (!json)
        failWith(BackupError::corrupt, QStringLiteral("El JSON no coincideix amb el CRC del zip"));
    try {
        out.document = parseBoundedJson<nlohmann::json>(json->constData(), json->constData() + json->size(),
                                                        limits.document);
    } catch (...) {
        fail(BackupError::corrupt, std::current_exception());
    }
    json.reset();
    if (!out.document.is_object())
        failWith(BackupError::corrupt, QStringLiteral("El JSON no és un objecte"));
    const nlohmann::json& doc = out.document;
    const auto format = doc.find("format");
    if (format == doc.end() || !format->is_string() || format->get<std::string>() != kBackupFormat)
        fail(BackupError::notABackup);
    const auto formatVersion = doc.find("formatVersion");
    const auto schemaVersion = doc.find("schemaVersion");
    if (formatVersion == doc.end() || schemaVersion == doc.end() || !formatVersion->is_number_integer() ||
        !schemaVersion->is_number_integer())
        failWith(BackupError::corrupt, QStringLiteral("Versió no vàlida"));
    // Compared as signed values: an unsigned number too big for int64 counts as newer.
    const bool formatNewer = formatVersion->is_number_unsigned()
                                 ? formatVersion->get<quint64>() > quint64(kBackupFormatVersion)
                                 : formatVersion->get<qint64>() > kBackupFormatVersion;
    const bool schemaNewer = schemaVersion->is_number_unsigned()
                                 ? schemaVersion->get<quint64>() > quint64(kBackupSchemaVersion)
                                 : schemaVersion->get<qint64>() > kBackupSchemaVersion;
    if (formatNewer || schemaNewer)
        fail(BackupError::newerVersion);
    if (formatVersion->get<qint64>() <= 0 || schemaVersion->get<qint64>() <= 0)
        failWith(BackupError::corrupt, QStringLiteral("Versió no vàlida"));
    out.schemaVersion = int(schemaVersion->get<qint64>());
    const auto exportedAt = doc.find("exportedAt");
    if (exportedAt == doc.end())
        failWith(BackupError::corrupt, QStringLiteral("Falta exportedAt"));
    const QString exportedText = exportedAt->is_string()
                                     ? QString::fromStdString(exportedAt->get<std::string>())
                                     : QString::fromStdString(exportedAt->dump());
    out.exportedAt = parseBackupIsoTime(exportedText);
    if (!out.exportedAt.isValid())
        failWith(BackupError::corrupt, QStringLiteral("Data d'exportació no vàlida"));
    const auto tables = doc.find("tables");
    if (tables == doc.end() || !tables->is_object())
        failWith(BackupError::corrupt, QStringLiteral("Les taules no són un objecte"));
    return out;
}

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
    const auto meta = backup.document.find("photoMeta");
    if (meta != backup.document.end() && meta->is_object()) {
        for (auto it = meta->begin(); it != meta->end(); ++it) {
            bool ok = false;
            const qint64 id = QString::fromStdString(it.key()).toLongLong(&ok);
            if (!ok || !out.photos.contains(id) || !it.value().is_object())
                continue;
            const nlohmann::json& v = it.value();
            PhotoMeta m;
            if (const auto u = v.find("updatedAt"); u != v.end() && u->is_number_integer())
                m.updatedAt = u->get<qint64>();
            if (const auto s = v.find("syncUpdatedAt"); s != v.end() && s->is_number_integer())
                m.syncUpdatedAt = s->get<qint64>();
            if (const auto d = v.find("syncDevice"); d != v.end() && d->is_string())
                m.syncDevice = QString::fromStdString(d->get<std::string>());
            out.meta.insert(id, m);
        }
    }
    return out;
}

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
