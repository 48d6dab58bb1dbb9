/*
 * Turns rows of the settings and terms tables into typed values and writes them back. Settings
 * travel as one key-to-text map from readValues into AppSettings::fromMap, where a missing or
 * unreadable text falls back to a default instead of failing. Writes store plain text, so the
 * spellings setBool writes and fromMap compares have to stay the same. The watches are given the
 * same static reads as the direct calls, so both build their values alike.
 */
#include "data/repositories/settings_repository.h"

#include "data/settings_keys.h"
#include "data/tables/table_ops.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

namespace brevalo {

namespace {

const QString kSettings = QStringLiteral("settings");
const QString kTerms = QStringLiteral("terms");

// An absent key and a text that does not parse both end as none, so a caller cannot tell them
// apart.
std::optional<QDateTime> dateTimeAt(const QHash<QString, QString>& values, const QString& key) {
    const auto it = values.constFind(key);
    if (it == values.constEnd())
        return std::nullopt;
    return tryParseIsoDateTime(*it);
}

// The fallback covers two cases: the key has no row, or its text is not a name of E.
template <class E> E enumAt(const QHash<QString, QString>& values, const QString& key, E fallback) {
    const auto it = values.constFind(key);
    if (it == values.constEnd())
        return fallback;
    return tryEnumFromName<E>(*it).value_or(fallback);
}

} // namespace

AppSettings AppSettings::fromMap(const QHash<QString, QString>& values) {
    AppSettings s;
    s.teacherName = values.value(settingKey::teacherName.name());
    s.schoolName = values.value(settingKey::schoolName.name());
    s.gradeScale = enumAt(values, settingKey::gradeScale.name(), GradeScale::catalan);
    // Only the exact text "true" turns this on; an absent key reads as an empty string and so as
    // false.
    s.missingAsZero = values.value(settingKey::missingAsZero.name()) == QLatin1String("true");
    s.onboardingDone = values.value(settingKey::onboardingDone.name()) == QLatin1String("true");
    s.lastBackupAt = dateTimeAt(values, settingKey::lastBackupAt.name());
    s.autoBackupAt = dateTimeAt(values, settingKey::autoBackupAt.name());
    // Compared with "false", unlike the flags above, so that an absent key leaves it on, in line
    // with the member's default.
    s.localBackupEnabled = values.value(settingKey::localBackupEnabled.name()) != QLatin1String("false");
    // An empty text counts as no directory, so the optional never holds an empty string when it
    // comes from here.
    const QString dir = values.value(settingKey::localBackupDir.name());
    if (!dir.isEmpty())
        s.localBackupDir = dir;
    s.localBackupAt = dateTimeAt(values, settingKey::localBackupAt.name());
    // Either sign is enough: a non-empty account, or a last-sync row, whatever its text.
    s.syncConfigured = !values.value(settingKey::syncAccount.name()).isEmpty() ||
                       values.contains(settingKey::syncLastAt.name());
    s.themePreference = enumAt(values, settingKey::themePreference.name(), ThemePreference::system);
    return s;
}

// Has to agree with operator==: equal settings must give equal hashes, so nothing may be mixed in
// here that the comparison ignores.
size_t qHash(const AppSettings& s, size_t seed) {
    // The added 1 keeps a time that hashes to 0 apart from no time at all.
    auto hashTime = [](const std::optional<QDateTime>& t) { return t ? ::qHash(*t) + 1 : size_t(0); };
    return qHashMulti(seed, s.teacherName, s.schoolName, int(s.gradeScale), s.missingAsZero, s.onboardingDone,
                      hashTime(s.lastBackupAt), hashTime(s.autoBackupAt), s.localBackupEnabled,
                      s.localBackupDir.value_or(QString()), s.localBackupDir.has_value(),
                      hashTime(s.localBackupAt), s.syncConfigured, int(s.themePreference));
}

// The pattern checks only the shape; QDate and QTime then refuse impossible values such as month
// 13 or hour 24. Groups 1 to 3 are the date, 4 to 7 the time with its fraction, 8 the whole zone,
// and 9 to 11 the sign, hours and minutes of an offset.
std::optional<QDateTime> tryParseIsoDateTime(const QString& text) {
    static const QRegularExpression pattern(
        QStringLiteral("^([+-]?[0-9]{4,6})-?([0-9]{2})-?([0-9]{2})"
                       "(?:[ T]([0-9]{2})(?::?([0-9]{2})(?::?([0-9]{2})(?:[.,]([0-9]+))?)?)?"
                       "( ?[zZ]| ?([-+])([0-9]{2})(?::?([0-9]{2}))?)?)?$"));
    const auto m = pattern.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    if (!date.isValid())
        return std::nullopt;
    // Digits beyond the millisecond are dropped, as the writer's microseconds are.
    const QString fraction = (m.captured(7) + QStringLiteral("000")).left(3);
    // Groups that took no part in the match are empty and toInt gives 0 for them, so a date alone
    // means midnight. The fraction was padded to three digits first: "5" becomes "500", that is
    // 500 ms and not 5.
    const QTime time(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt(), fraction.toInt());
    if (!time.isValid())
        return std::nullopt;
    if (m.captured(8).isEmpty()) {
        const QDateTime local(date, time);
        if (!local.isValid())
            return std::nullopt;
        return local;
    }
    QDateTime utc(date, time, Qt::UTC);
    if (!m.captured(9).isEmpty()) {
        // An offset ahead of UTC is subtracted: 10:30+02:00 gives 7200 seconds and becomes 08:30
        // UTC. A "Z" leaves group 9 empty, so the time stays as read.
        const int offset = m.captured(10).toInt() * 3600 + m.captured(11).toInt() * 60;
        utc = utc.addSecs(m.captured(9) == QLatin1String("-") ? offset : -offset);
    }
    if (!utc.isValid())
        return std::nullopt;
    return utc;
}

// Days are compared as texts, which follows the calendar only while they share the yyyy-MM-dd
// form. With terms 2024-09-09 to 2024-12-20 and 2025-01-08 to 2025-03-28, the day 2024-12-30 falls
// to the first, and so does 2024-08-01, before both.
std::optional<Term> termForDay(const QList<Term>& terms, const QString& day) {
    if (terms.isEmpty())
        return std::nullopt;
    for (const Term& t : terms) {
        if (t.startDay <= day && day <= t.endDay)
            return t;
    }
    const Term* ended = nullptr;
    for (const Term& t : terms) {
        // The strict comparison keeps the first in the list when two terms end on the same day.
        if (t.endDay < day && (!ended || t.endDay > ended->endDay))
            ended = &t;
    }
    if (ended)
        return *ended;
    const Term* earliest = &terms.first();
    for (const Term& t : terms) {
        if (t.startDay < earliest->startDay)
            earliest = &t;
    }
    return *earliest;
}

QHash<QString, QString> SettingsRepository::readValues(Db& db) {
    QHash<QString, QString> values;
    for (const SettingEntry& e : selectRows<SettingEntry>(db))
        values.insert(e.key, e.value);
    return values;
}

AppSettings SettingsRepository::getSettings(Db& db) {
    return AppSettings::fromMap(readValues(db));
}

Stream<AppSettings> SettingsRepository::watchSettings() const {
    return m_database->watch<AppSettings>(TableSet::of<SettingEntry>(),
                                          [](Db& db) { return getSettings(db); });
}

// The upsert and the lookup of its row share one transaction, so no other write can come between
// them.
qint64 SettingsRepository::setValue(Db& db, const QString& key, const QString& value) {
    return db.transaction([&] {
        SettingsCompanion row;
        row.key = key;
        row.value = value;
        // In SQLite, "excluded" names the row that could not be inserted, so on a key conflict the
        // stored value takes the new text.
        upsertInto(db, row, {QStringLiteral("key")},
                   SettingsCompanion::custom(
                       {{QStringLiteral("value"), SqlTerm{QStringLiteral("excluded.value"), {}}}}));
        // The insert's row id is not reported when the upsert updated instead.
        auto st = db.prepare(QStringLiteral("SELECT rowid FROM settings WHERE key = ?"));
        bindAll(st, {key});
        try {
            return st.executeStep() ? qint64(st.getColumn(0).getInt64()) : qint64(0);
        } catch (const SQLite::Exception& e) {
            rethrowSqlite(e);
        }
    });
}

qint64 SettingsRepository::setBool(Db& db, const QString& key, bool value) {
    return setValue(db, key, value ? QStringLiteral("true") : QStringLiteral("false"));
}

// The keys travel as a JSON array, for example ["a","b"], which json_each turns back into one row
// per key. The statement therefore stays the same for any count and does not meet SQLite's limit
// on parameters.
int SettingsRepository::removeValues(Db& db, const QStringList& keys) {
    if (keys.isEmpty())
        return 0;
    // One parameter holding every key, whatever their number.
    const QString list =
        QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(keys)).toJson(QJsonDocument::Compact));
    return executeSql(
        db, QStringLiteral("DELETE FROM settings WHERE key IN (SELECT value FROM json_each(?))"), {list});
}

QList<Term> SettingsRepository::getTerms(Db& db) {
    return selectRows<Term>(db, QStringLiteral("ORDER BY sort_order ASC, start_day ASC"));
}

Stream<QList<Term>> SettingsRepository::watchTerms() const {
    return m_database->watch<QList<Term>>(TableSet::of<Term>(), [](Db& db) { return getTerms(db); });
}

qint64 SettingsRepository::addTerm(Db& db, const QString& name, const QString& startDay,
                                   const QString& endDay) {
    return db.transaction([&] {
        auto st = db.prepare(QStringLiteral("SELECT MAX(sort_order) FROM terms"));
        // MAX over an empty table still gives one row, holding NULL, so this stays -1 and the
        // first term gets 0. Gaps do not matter: orders 0, 1 and 4 lead to 5.
        qint64 highest = -1;
        try {
            if (st.executeStep() && !st.getColumn(0).isNull())
                highest = st.getColumn(0).getInt64();
        } catch (const SQLite::Exception& e) {
            rethrowSqlite(e);
        }
        TermsCompanion term;
        term.name = name.trimmed();
        term.startDay = startDay;
        term.endDay = endDay;
        term.sortOrder = highest + 1;
        return insertInto(db, term);
    });
}

// A field not given stays unset in the companion. The name is trimmed as in addTerm, so both ways
// of writing it store the same text.
int SettingsRepository::updateTerm(Db& db, qint64 id, const TermChanges& changes) {
    TermsCompanion term;
    if (changes.name)
        term.name = changes.name->trimmed();
    if (changes.startDay)
        term.startDay = *changes.startDay;
    if (changes.endDay)
        term.endDay = *changes.endDay;
    return updateWhere(db, term, QStringLiteral("id = ?"), {id});
}

int SettingsRepository::deleteTerm(Db& db, qint64 id) {
    return executeSql(db, QStringLiteral("DELETE FROM terms WHERE id = ?"), {id});
}

} // namespace brevalo
