/*
 * Keeps the sync's memory as text rows in the settings table, with getKey, setKey and deleteKey
 * underneath the typed functions. An absent row carries meaning of its own, such as no known
 * remote revision or no pending photos, so values are removed and not stored as empty text. Maps
 * and sets are saved as JSON, which the two decoders read back without throwing on malformed text.
 * SyncService reads everything through readSyncLocalState at the start of a run and writes it back
 * piece by piece.
 */
#include "data/sync/sync_settings.h"
#include "data/settings_keys.h"

#include <QRandomGenerator>

#include <nlohmann/json.hpp>

#include <algorithm>

namespace brevalo {

namespace {

// Returns nullopt for a missing row and the text, possibly empty, for a present one;
// decodeErasuresSeen depends on that difference.
std::optional<QString> getKey(Db& db, const QString& key) {
    auto st = db.prepare(QStringLiteral("SELECT value FROM settings WHERE key = ?"));
    st.bind(1, key.toStdString());
    if (!st.executeStep())
        return std::nullopt;
    return QString::fromStdString(st.getColumn(0).getString());
}

void setKey(Db& db, const QString& key, const QString& value) {
    auto st = db.prepare(QStringLiteral("INSERT INTO settings (key, value) VALUES (?, ?) ON CONFLICT (key) "
                                        "DO UPDATE SET value = excluded.value"));
    st.bind(1, key.toStdString());
    st.bind(2, value.toStdString());
    try {
        st.exec();
    } catch (const SQLite::Exception& e) {
        rethrowSqlite(e);
    }
    db.declareWritten({QStringLiteral("settings")});
}

void deleteKey(Db& db, const QString& key) {
    auto st = db.prepare(QStringLiteral("DELETE FROM settings WHERE key = ?"));
    st.bind(1, key.toStdString());
    try {
        st.exec();
    } catch (const SQLite::Exception& e) {
        rethrowSqlite(e);
    }
    db.declareWritten({QStringLiteral("settings")});
}

} // namespace

QString newDeviceId() {
    quint32 words[4];
    // Four 32-bit words give 16 bytes, and each byte becomes two hex characters.
    QRandomGenerator::system()->fillRange(words);
    const QByteArray bytes(reinterpret_cast<const char*>(words), sizeof words);
    return QString::fromLatin1(bytes.toHex());
}

QString ensureDeviceId(Db& db) {
    const auto stored = getKey(db, settingKey::deviceId);
    if (stored && !stored->isEmpty())
        return *stored;
    const QString id = newDeviceId();
    // Stored before it is returned, so later calls give the same id.
    setKey(db, settingKey::deviceId, id);
    return id;
}

// Entries whose value is not an integer are dropped, so {"a":5,"b":"x"} gives just a with 5.
// Losing an entry costs little: collectGarbage treats the file as newly seen and its wait starts
// over.
QMap<QString, qint64> decodePhotoGarbage(const std::optional<QString>& text) {
    QMap<QString, qint64> out;
    if (!text || text->isEmpty())
        return out;
    const auto j = nlohmann::json::parse(text->toStdString(), nullptr, false);
    if (j.is_discarded() || !j.is_object())
        return out;
    for (auto it = j.begin(); it != j.end(); ++it)
        if (it.value().is_number_integer())
            out.insert(QString::fromStdString(it.key()), it.value().get<qint64>());
    return out;
}

// Absent and unreadable differ here. Absent gives nullopt, which lets unseenErasure choose a
// starting set, while unreadable text gives an empty set, against which any listed marker counts
// as unseen.
std::optional<QSet<QString>> decodeErasuresSeen(const std::optional<QString>& text) {
    if (!text)
        return std::nullopt;
    QSet<QString> out;
    const auto j = nlohmann::json::parse(text->toStdString(), nullptr, false);
    if (j.is_discarded() || !j.is_array())
        return out;
    // An element that is not a string is kept as its JSON text, so 5 becomes "5".
    for (const auto& e : j)
        out.insert(QString::fromStdString(e.is_string() ? e.get<std::string>() : e.dump()));
    return out;
}

// Not a pure read: the device id is created and stored if there is none yet.
SyncLocalState readSyncLocalState(Db& db) {
    ensureDeviceId(db);
    SyncLocalState s;
    if (const auto last = getKey(db, settingKey::syncLastAt)) {
        bool ok = false;
        const qint64 ms = last->toLongLong(&ok);
        // Text that is not a number leaves lastAt unset, as if no sync had been recorded.
        if (ok)
            s.lastAt = QDateTime::fromMSecsSinceEpoch(ms);
    }
    s.remoteRevision = getKey(db, settingKey::syncRemoteRevision);
    s.account = getKey(db, settingKey::syncAccount);
    s.fingerprint = getKey(db, settingKey::syncFingerprint);
    s.pendingPhotos = getKey(db, settingKey::syncPendingPhotos) == QStringLiteral("true");
    s.photoGarbage = decodePhotoGarbage(getKey(db, settingKey::syncPhotoGarbage));
    s.erasuresSeen = decodeErasuresSeen(getKey(db, settingKey::syncErasuresSeen));
    return s;
}

// The values are written in one transaction because run judges them together: a new revision
// beside an old fingerprint, or the reverse, would give it a wrong picture of what has changed.
void saveSyncSuccess(Db& db, const QDateTime& time, const QString& fingerprint,
                     const std::optional<QString>& revision, bool pendingPhotos) {
    db.transaction([&] {
        setKey(db, settingKey::syncLastAt, QString::number(time.toMSecsSinceEpoch()));
        // Without a revision the row is deleted, and run then treats this device as not synced
        // with any remote state.
        if (revision)
            setKey(db, settingKey::syncRemoteRevision, *revision);
        else
            deleteKey(db, settingKey::syncRemoteRevision);
        setKey(db, settingKey::syncFingerprint, fingerprint);
        if (pendingPhotos)
            setKey(db, settingKey::syncPendingPhotos, QStringLiteral("true"));
        else
            deleteKey(db, settingKey::syncPendingPhotos);
    });
}

void saveSyncErasuresSeen(Db& db, const QSet<QString>& names) {
    QStringList sorted(names.begin(), names.end());
    // A QSet has no fixed order, so sorting makes equal sets give equal text.
    std::sort(sorted.begin(), sorted.end());
    nlohmann::json j = nlohmann::json::array();
    for (const auto& n : sorted)
        j.push_back(n.toStdString());
    setKey(db, settingKey::syncErasuresSeen, QString::fromStdString(j.dump()));
}

void saveSyncPhotoGarbage(Db& db, const QMap<QString, qint64>& garbage) {
    if (garbage.isEmpty()) {
        deleteKey(db, settingKey::syncPhotoGarbage);
        return;
    }
    nlohmann::ordered_json j = nlohmann::ordered_json::object();
    for (auto it = garbage.begin(); it != garbage.end(); ++it)
        j[it.key().toStdString()] = it.value();
    setKey(db, settingKey::syncPhotoGarbage, QString::fromStdString(j.dump()));
}

// Removes the listed rows in a single statement, so they go together or not at all. The device id
// is not listed and survives. With both the revision and the seen erasures gone, the next
// unseenErasure accepts the existing markers as already seen.
void forgetSyncState(Db& db) {
    const QStringList keys = {settingKey::syncLastAt,        settingKey::syncRemoteRevision,
                              settingKey::syncAccount,       settingKey::syncFingerprint,
                              settingKey::syncPendingPhotos, settingKey::syncPhotoGarbage,
                              settingKey::syncErasuresSeen,  settingKey::autoBackupAt};
    // The number of placeholders must match the eight keys above; a key added to the list needs
    // another one here.
    auto st = db.prepare(QStringLiteral("DELETE FROM settings WHERE key IN (?, ?, ?, ?, ?, ?, ?, ?)"));
    for (int i = 0; i < keys.size(); ++i)
        st.bind(i + 1, keys[i].toStdString());
    try {
        st.exec();
    } catch (const SQLite::Exception& e) {
        rethrowSqlite(e);
    }
    db.declareWritten({QStringLiteral("settings")});
}

std::optional<QString> readSyncAccount(Db& db) {
    return getKey(db, settingKey::syncAccount);
}

void saveSyncAccount(Db& db, const QString& email) {
    setKey(db, settingKey::syncAccount, email);
}

} // namespace brevalo
