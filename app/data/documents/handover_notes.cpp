/*
 * Stores a group's notes for one school year as a JSON document in a settings row of its own, with
 * the group and year readable from the row key. Saving cleans the given notes and replaces that
 * document without reading the old one. The clean-up functions work the other way round: they list
 * the stored keys, recover the group part of each, then delete whole documents or filter out
 * student lines. They do so inside transactions, since they read before they write.
 */
#include "data/documents/handover_notes.h"

#include "data/documents/settings_document.h"
#include "data/settings_keys.h"
#include "data/tables/row_support.h"

#include <QSet>

#include <nlohmann/json.hpp>

#include <functional>

namespace brevalo {

using Json = nlohmann::ordered_json;

namespace {

const QString keyPrefix = QString::fromLatin1(settingKey::handoverNotesPrefix);

// The group key inside a document key: without the prefix, cut before the last "." (the year).
QString groupPartOf(const QString& documentKey) {
    // Cutting at the last dot works because the year is a plain number, while a uid may contain
    // dots: a rest of "a.b.2024" gives "a.b". Without any dot the whole rest is returned.
    QString rest = documentKey.mid(keyPrefix.size());
    const qsizetype dot = rest.lastIndexOf(u'.');
    if (dot >= 0)
        rest.truncate(dot);
    return rest;
}

// Keeps SQL NULL apart from an empty text, as settingsRowKey falls back to the row id only when
// there is no uid.
std::optional<QString> nullableText(const SQLite::Column& column) {
    if (column.isNull())
        return std::nullopt;
    return fromColumn<QString>(column);
}

// Gathers the keys into a list first, so the select is finished before a caller deletes or
// rewrites settings rows.
QStringList handoverKeys(Db& db) {
    QStringList keys;
    try {
        // LIKE ignores case; the prefix test below does not.
        auto st = db.prepare(QStringLiteral("SELECT key FROM settings WHERE key LIKE '%1%'").arg(keyPrefix));
        while (st.executeStep()) {
            const QString key = fromColumn<QString>(st.getColumn(0));
            if (key.startsWith(keyPrefix))
                keys.append(key);
        }
    } catch (const SQLite::Exception& e) {
        rethrowSqlite(e);
    }
    return keys;
}

// The documents of one group, every school year.
QStringList groupDocumentKeys(Db& db, const QString& groupKey) {
    // The closing dot keeps group "a" from matching group "ab". Group "a.b" still passes this
    // prefix with "a.b.2024", and is turned away by the comparison of the group part below.
    const QString prefix = keyPrefix + groupKey + u'.';
    QStringList keys;
    for (const auto& key : handoverKeys(db)) {
        // The exact group part as well: a uid with a dot must not catch another group's documents.
        if (key.startsWith(prefix) && groupPartOf(key) == groupKey)
            keys.append(key);
    }
    return keys;
}

// Drops the lines whose student key makes the test true. It reads each document and later writes
// it back, so callers run it inside their transaction.
void removeStudentLines(Db& db, const QStringList& keys, const std::function<bool(const QString&)>& test) {
    for (const auto& key : keys) {
        const auto value = readSettingValue(db, key);
        if (!value)
            continue;
        const HandoverNotes stored = HandoverNotes::decode(value);
        HandoverNotes kept{stored.group, {}};
        bool changed = false;
        for (const auto& entry : stored.students) {
            if (test(entry.first))
                changed = true;
            else
                kept.students.append(entry);
        }
        // Documents that lose no line are left exactly as stored, even if they are blank or partly
        // unreadable.
        if (!changed)
            continue;
        if (kept.isEmpty())
            deleteSettingKeys(db, {key});
        else
            upsertSettingValue(db, key, kept.encode());
    }
}

// Carries just what is needed to build a row's settings key; groupId stays 0 when the query
// selects no second column.
struct RowRef {
    qint64 id;
    std::optional<QString> uid;
    qint64 groupId = 0;
};

// The statement must take the id as its one bound value and select uid first; a second column, if
// there is one, is read as the group id. No matching row gives none.
std::optional<RowRef> readRow(Db& db, const QString& sql, qint64 id) {
    try {
        auto st = db.prepare(sql);
        st.bind(1, static_cast<int64_t>(id));
        if (!st.executeStep())
            return std::nullopt;
        RowRef row{id, nullableText(st.getColumn(0))};
        if (st.getColumnCount() > 1)
            row.groupId = st.getColumn(1).getInt64();
        return row;
    } catch (const SQLite::Exception& e) {
        rethrowSqlite(e);
    }
}

} // namespace

QString HandoverNotes::encode() const {
    Json json = Json::object();
    json["group"] = jsonOf(group);
    Json notes = Json::object();
    // Assignment by key relies on the student keys being unique: a repeated one would overwrite
    // the earlier text.
    for (const auto& [key, text] : students)
        notes[key.toStdString()] = jsonOf(text);
    json["students"] = std::move(notes);
    return dumpSettingsDocument(json);
}

HandoverNotes HandoverNotes::decode(const std::optional<QString>& text) {
    HandoverNotes notes;
    const auto json = parseSettingsDocument(text);
    if (!json || !json->is_object())
        return notes;
    // The two members are read independently, so a bad group note does not discard the student
    // notes, nor the reverse.
    if (const auto group = json->find("group"); group != json->end() && group->is_string())
        notes.group = jsonString(*group);
    if (const auto students = json->find("students"); students != json->end() && students->is_object()) {
        for (auto it = students->begin(); it != students->end(); ++it) {
            if (it.value().is_string())
                notes.students.append({QString::fromStdString(it.key()), jsonString(it.value())});
        }
    }
    return notes;
}

bool HandoverNotes::isEmpty() const {
    if (!group.trimmed().isEmpty())
        return false;
    for (const auto& entry : students) {
        if (!entry.second.trimmed().isEmpty())
            return false;
    }
    return true;
}

QString HandoverNotes::of(const QString& studentKey) const {
    for (const auto& [key, text] : students) {
        if (key == studentKey)
            return text;
    }
    return {};
}

HandoverNotes HandoverNotes::withStudentNote(const QString& studentKey, const QString& note) const {
    HandoverNotes copy = *this;
    for (auto& entry : copy.students) {
        if (entry.first == studentKey) {
            entry.second = note;
            return copy;
        }
    }
    copy.students.append({studentKey, note});
    return copy;
}

QString handoverNotesKey(const ClassGroup& group, int schoolYear) {
    // The year has to stay last and free of dots, because groupPartOf finds the group by cutting
    // there.
    return keyPrefix + settingsRowKey(group) + u'.' + QString::number(schoolYear);
}

HandoverNotes readHandoverNotes(Db& db, const ClassGroup& group, int schoolYear) {
    return HandoverNotes::decode(readSettingValue(db, handoverNotesKey(group, schoolYear)));
}

void writeHandoverNotes(Db& db, const ClassGroup& group, int schoolYear, const HandoverNotes& notes,
                        const QList<Student>& students) {
    QSet<QString> current;
    for (const auto& student : students)
        current.insert(handoverStudentKey(student));
    HandoverNotes cleaned{notes.group.trimmed(), {}};
    for (const auto& [key, text] : notes.students) {
        const QString trimmed = text.trimmed();
        if (trimmed.isEmpty() || !current.contains(key))
            continue;
        // Going through withStudentNote instead of appending keeps keys unique: if the input
        // repeats a student, the later note that is not blank replaces the earlier one in place.
        cleaned = cleaned.withStudentNote(key, trimmed);
    }
    const QString key = handoverNotesKey(group, schoolYear);
    if (cleaned.isEmpty())
        deleteSettingKeys(db, {key});
    else
        upsertSettingValue(db, key, cleaned.encode());
}

void pruneHandoverNotes(Db& db) {
    // One transaction: reading and rewriting the documents must not straddle a save of a note.
    db.transaction([&] {
        const QStringList keys = handoverKeys(db);
        if (keys.isEmpty())
            return;
        const QSet<QString> groups = allGroupKeys(db);
        QStringList stale;
        QStringList remaining;
        // Sorts each document by whether its group still exists: stale ones are deleted whole, and
        // only the remaining ones are searched for student lines.
        for (const auto& key : keys)
            (groups.contains(groupPartOf(key)) ? remaining : stale).append(key);
        deleteSettingKeys(db, stale);
        const QSet<QString> students = allStudentKeys(db);
        // The test is against the students of all groups, so a student who moved to another group
        // keeps the lines in the old group's documents.
        removeStudentLines(db, remaining, [&](const QString& key) { return !students.contains(key); });
    });
}

void deleteStudentHandoverNotes(Db& db, qint64 studentId) {
    db.transaction([&] {
        // The key is built from the stored uid and the documents are found through the group id,
        // so both rows must still exist; otherwise the function returns without deleting anything.
        const auto student =
            readRow(db, QStringLiteral("SELECT uid, group_id FROM students WHERE id = ?"), studentId);
        if (!student)
            return;
        const auto group =
            readRow(db, QStringLiteral("SELECT uid FROM groups WHERE id = ?"), student->groupId);
        if (!group)
            return;
        const QString studentKey = settingsRowKey(student->uid, student->id);
        // Covers every school year of the student's present group only. Lines in another group's
        // documents stay until pruneHandoverNotes finds the student gone.
        removeStudentLines(db, groupDocumentKeys(db, settingsRowKey(group->uid, group->id)),
                           [&](const QString& key) { return key == studentKey; });
    });
}

void deleteGroupHandoverNotes(Db& db, qint64 groupId) {
    db.transaction([&] {
        const auto group = readRow(db, QStringLiteral("SELECT uid FROM groups WHERE id = ?"), groupId);
        if (!group)
            return;
        deleteSettingKeys(db, groupDocumentKeys(db, settingsRowKey(group->uid, group->id)));
    });
}

} // namespace brevalo
