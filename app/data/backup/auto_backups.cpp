/*
 * Keeps a series of full backups in a file store and decides when the next one is due. maybeBackup
 * first consults the time remembered in the settings table, then the times carried by the file
 * names, and exports, uploads and prunes only when neither is recent. The remembered time is a
 * shortcut that spares listing the store; without it the listing decides. A tagged series tells
 * its files from those of other devices by the device tag in the name.
 */
#include "data/backup/auto_backups.h"

#include "data/backup/backup_codec.h"
#include "data/repositories/settings_repository.h"
#include "data/sync/sync_settings.h"
#include "data/tables/table_ops.h"

#include <qcoro/qcorofuture.h>

#include <algorithm>

namespace brevalo {

void sortNewestFirst(QList<AutoBackupEntry>& entries) {
    std::stable_sort(entries.begin(), entries.end(),
                     [](const AutoBackupEntry& a, const AutoBackupEntry& b) { return a.time > b.time; });
}

AutoBackups::AutoBackups(AppDatabase& database, QString settingsKey, bool tagged, Clock clock)
    : m_database(&database), m_key(std::move(settingsKey)), m_tagged(tagged), m_clock(std::move(clock)) {
    if (!m_clock)
        m_clock = [] { return QDateTime::currentDateTimeUtc(); };
}

// The pointer turns null when the database is destroyed, which can happen while a coroutine is
// suspended, so it is checked on each call.
AppDatabase& AutoBackups::database() {
    if (!m_database)
        throw AppError(QStringLiteral("La base de dades ja no hi és"));
    return *m_database;
}

QCoro::Task<std::optional<QString>> AutoBackups::ownTag() {
    if (!m_tagged)
        co_return std::nullopt;
    auto reading = database().run([](Db& db) { return ensureDeviceId(db); });
    const QString id = co_await reading;
    co_return deviceTagOf(id);
}

// No row gives no time, and maybeBackup then goes on to list the store.
QCoro::Task<std::optional<QDateTime>> AutoBackups::known() {
    auto reading = database().run([key = m_key](Db& db) -> std::optional<QString> {
        auto st = db.prepare(QStringLiteral("SELECT value FROM settings WHERE key = ?"));
        bindAll(st, {key});
        if (st.executeStep())
            return QString::fromUtf8(st.getColumn(0).getText());
        return std::nullopt;
    });
    const std::optional<QString> value = co_await reading;
    if (!value)
        co_return std::nullopt;
    co_return tryParseIsoDateTime(*value);
}

QCoro::Task<void> AutoBackups::remember(QDateTime time) {
    auto writing = database().run([key = m_key, text = backupIsoTime(time)](Db& db) {
        executeSql(
            db,
            QStringLiteral("INSERT INTO settings (key, value) VALUES (?, ?) ON CONFLICT (key) DO UPDATE "
                           "SET value = excluded.value"),
            {key, text});
    });
    co_await writing;
}

QCoro::Task<QList<AutoBackupEntry>> AutoBackups::list(StorePtr store) {
    const QStringList names = co_await store->listFiles(kAutoBackupPrefix);
    QList<AutoBackupEntry> entries;
    // Names that do not parse are skipped, so other files under the prefix are never pruned or
    // deleted.
    for (const QString& name : names)
        if (auto entry = parseAutoBackupName(name))
            entries << *entry;
    sortNewestFirst(entries);
    co_return entries;
}

QCoro::Task<QList<AutoBackupEntry>> AutoBackups::listOwn(StorePtr store) {
    QList<AutoBackupEntry> entries = co_await list(store);
    if (!m_tagged)
        co_return entries;
    const std::optional<QString> tag = co_await ownTag();
    QList<AutoBackupEntry> own;
    // Files without a tag count as own here, while an untagged series takes the whole list.
    for (const AutoBackupEntry& e : entries)
        if (!e.deviceTag || e.deviceTag == tag)
            own << e;
    co_return own;
}

QCoro::Task<BackupData> AutoBackups::download(StorePtr store, AutoBackupEntry entry) {
    const std::optional<QByteArray> bytes = co_await store->downloadFile(entry.name);
    if (!bytes)
        throw BackupException(BackupError::notABackup);
    co_return decodeBackup(*bytes);
}

QCoro::Task<bool> AutoBackups::maybeBackup(StorePtr store) {
    const QDateTime now = m_clock().toUTC();
    const std::optional<QDateTime> remembered = co_await known();
    // A remembered time later than now, as after the clock was set back, is not relied on. At
    // exactly 7 days the difference equals kInterval and a backup is due.
    if (remembered && *remembered <= now && remembered->secsTo(now) < kInterval)
        co_return false;
    const std::optional<QString> tag = co_await ownTag();
    const QList<AutoBackupEntry> entries = co_await list(store);
    const QDateTime horizon = now.addSecs(kHorizon);
    // Stricter than listOwn: in a tagged series a file without a tag does not hold off a new
    // backup.
    const auto counts = [&](const AutoBackupEntry& e) { return !m_tagged || e.deviceTag == tag; };
    for (const AutoBackupEntry& e : entries) {
        if (e.time > horizon || !counts(e))
            continue;
        // The newest own backup decides.
        if (e.time.secsTo(now) < kInterval) {
            // Clamped to now, since a later time would fail the check above and cause a listing on
            // each call.
            co_await remember(e.time > now ? now : e.time);
            co_return false;
        }
        break;
    }
    QPointer<AppDatabase> database = m_database;
    if (!database)
        throw AppError(QStringLiteral("La base de dades ja no hi és"));
    // Exported by a worker of its own, so the app's statements never wait behind the zipping.
    auto exporting = database->runOnWorker([now](AppDatabase& worker) { return exportBackup(worker, now); });
    const QByteArray bytes = co_await exporting;
    const QString name = autoBackupName(now, tag);
    co_await store->uploadFile(name, bytes);
    // Only after the upload: if that throws, the old time stays and the next call tries again.
    co_await remember(now);

    QList<AutoBackupEntry> own{{name, now, tag}};
    for (const AutoBackupEntry& e : entries)
        if (e.name != name && (!m_tagged || !e.deviceTag || e.deviceTag == tag))
            own << e;
    sortNewestFirst(own);
    // Files dated past the horizon sort first and would push real backups out of the kept ones, so
    // each group keeps its own kKeep. With 10 regular and 2 ahead, only regular indexes 8 and 9
    // are deleted.
    QList<AutoBackupEntry> regular, ahead;
    for (const AutoBackupEntry& e : own)
        (e.time > horizon ? ahead : regular) << e;
    try {
        for (const QList<AutoBackupEntry>* group : {&regular, &ahead})
            for (qsizetype i = kKeep; i < group->size(); ++i)
                co_await store->deleteFile(group->at(i).name);
    } catch (...) {
        // The extra files go with a later backup.
    }
    co_return true;
}

QCoro::Task<void> AutoBackups::deleteOwn(StorePtr store) {
    const QList<AutoBackupEntry> own = co_await listOwn(store);
    for (const AutoBackupEntry& e : own)
        co_await store->deleteFile(e.name);
    // Runs last, so a failed deletion leaves the remembered time in place.
    auto forgetting = database().run([key = m_key](Db& db) {
        executeSql(db, QStringLiteral("DELETE FROM settings WHERE key = ?"), {key});
    });
    co_await forgetting;
}

} // namespace brevalo
