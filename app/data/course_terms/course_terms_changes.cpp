/*
 * Converts the record of changes made to school-year terms to and from JSON, and reads the stored
 * notice and the declined list from the settings. The field readers are strict and throw
 * `FormatFailure` at the first wrong value, which `decodeCourseTermsNotice` turns into "no
 * notice", so a damaged setting is never shown in part. The signature functions build text keys
 * that prefer uids to local ids.
 */
#include "data/course_terms/course_terms_changes.h"

#include "base/app_error.h"
#include "data/documents/settings_document.h"
#include "data/settings_keys.h"

#include <nlohmann/json.hpp>

namespace brevalo {

using Json = nlohmann::ordered_json;

namespace {

// Must not return: `field` dereferences its iterator right after the check that calls this.
[[noreturn]] void malformed(const char* key) {
    throw FormatFailure(QStringLiteral("Malformed course-terms notice at \"%1\"").arg(QLatin1String(key)));
}

// The reference points into `object` and lasts no longer than it. A key holding null counts as
// found; the type checks of the callers refuse it.
const Json& field(const Json& object, const char* key) {
    const auto it = object.find(key);
    if (it == object.end())
        malformed(key);
    return *it;
}

qint64 integerField(const Json& object, const char* key) {
    const Json& value = field(object, key);
    // A whole number written as 3 passes; 3.0 and "3" are malformed.
    if (!value.is_number_integer())
        malformed(key);
    return value.get<qint64>();
}

QString textField(const Json& object, const char* key) {
    const Json& value = field(object, key);
    if (!value.is_string())
        malformed(key);
    return jsonString(value);
}

// Null is refused here, and one wrong item rejects the whole list.
QList<qint64> integerList(const Json& value, const char* key) {
    if (!value.is_array())
        malformed(key);
    QList<qint64> out;
    for (const Json& item : value) {
        if (!item.is_number_integer())
            malformed(key);
        out.append(item.get<qint64>());
    }
    return out;
}

// A missing key or null is an empty list; every element must be an object.
template <class T, class F> QList<T> objectList(const Json& json, const char* key, F&& read) {
    QList<T> out;
    const auto it = json.find(key);
    if (it == json.end() || it->is_null())
        return out;
    if (!it->is_array())
        malformed(key);
    for (const Json& item : *it) {
        if (!item.is_object())
            malformed(key);
        // A failure inside `read` is not caught here, so one bad element gives up the whole
        // document instead of being skipped.
        out.append(read(item));
    }
    return out;
}

Json idArray(const QList<qint64>& ids) {
    // Made an array explicitly: a default JSON value is null, and an empty list would then be
    // written as null instead of [].
    Json out = Json::array();
    for (qint64 id : ids)
        out.push_back(id);
    return out;
}

// The local id stands in only when there is no uid, so such a key has meaning in this database
// alone: id 7 gives "7".
QString keyOf(const std::optional<QString>& uid, qint64 id) {
    return uid ? *uid : QString::number(id);
}

} // namespace

// Lists are joined with the earlier changes first and nothing is merged: a term shifted in both
// records appears twice.
CourseTermsChanges CourseTermsChanges::followedBy(const CourseTermsChanges& later) const {
    CourseTermsChanges out = *this;
    out.shifted += later.shifted;
    out.moved += later.moved;
    out.comments += later.comments;
    out.createdTermIds += later.createdTermIds;
    // Doubts are replaced, not joined: only those of the later record remain.
    out.doubts = later.doubts;
    return out;
}

// `doubts` is not written, so a record read back by `fromJson` has none of those it was saved
// with. Keys come out in the order they are set here, as the JSON type keeps insertion order.
Json CourseTermsChanges::toJson() const {
    Json shiftedJson = Json::array();
    for (const ShiftedTerm& s : shifted) {
        Json o = Json::object();
        o["termId"] = s.termId;
        o["name"] = jsonOf(s.name);
        o["fromStart"] = jsonOf(s.fromStart);
        o["fromEnd"] = jsonOf(s.fromEnd);
        o["toStart"] = jsonOf(s.toStart);
        o["toEnd"] = jsonOf(s.toEnd);
        o["signature"] = jsonOf(s.signature);
        shiftedJson.push_back(std::move(o));
    }
    Json movedJson = Json::array();
    for (const MovedBlocks& m : moved) {
        Json o = Json::object();
        o["groupId"] = m.groupId;
        o["groupName"] = jsonOf(m.groupName);
        o["fromTermId"] = m.fromTermId;
        o["toTermId"] = m.toTermId;
        o["toCourse"] = m.toCourse;
        o["categoryIds"] = idArray(m.categoryIds);
        o["signature"] = jsonOf(m.signature);
        movedJson.push_back(std::move(o));
    }
    Json commentsJson = Json::array();
    for (const MovedComment& c : comments) {
        Json o = Json::object();
        o["studentId"] = c.studentId;
        o["fromTermId"] = c.fromTermId;
        o["toTermId"] = c.toTermId;
        o["body"] = jsonOf(c.body);
        commentsJson.push_back(std::move(o));
    }
    Json out = Json::object();
    out["shifted"] = std::move(shiftedJson);
    out["moved"] = std::move(movedJson);
    out["comments"] = std::move(commentsJson);
    out["createdTermIds"] = idArray(createdTermIds);
    return out;
}

// The four top-level lists may be missing or null and are then empty, but within an element every
// field read here is required. Unknown keys are ignored.
CourseTermsChanges CourseTermsChanges::fromJson(const Json& json) {
    if (!json.is_object())
        throw FormatFailure(QStringLiteral("The course-terms notice is not an object"));
    CourseTermsChanges out;
    out.shifted = objectList<ShiftedTerm>(json, "shifted", [](const Json& o) {
        return ShiftedTerm{integerField(o, "termId"), textField(o, "name"),    textField(o, "fromStart"),
                           textField(o, "fromEnd"),   textField(o, "toStart"), textField(o, "toEnd"),
                           textField(o, "signature")};
    });
    // Unlike the top-level lists, `categoryIds` has to be present in each element, though it may
    // be empty.
    out.moved = objectList<MovedBlocks>(json, "moved", [](const Json& o) {
        return MovedBlocks{integerField(o, "groupId"),    textField(o, "groupName"),
                           integerField(o, "fromTermId"), integerField(o, "toTermId"),
                           integerField(o, "toCourse"),   integerList(field(o, "categoryIds"), "categoryIds"),
                           textField(o, "signature")};
    });
    out.comments = objectList<MovedComment>(json, "comments", [](const Json& o) {
        return MovedComment{integerField(o, "studentId"), integerField(o, "fromTermId"),
                            integerField(o, "toTermId"), textField(o, "body")};
    });
    const auto created = json.find("createdTermIds");
    if (created != json.end() && !created->is_null())
        out.createdTermIds = integerList(*created, "createdTermIds");
    return out;
}

// The start day is part of the key, so a term whose start changes gets a new signature: uid "t1"
// starting 2025-09-12 gives "shift:t1:2025-09-12".
QString shiftSignature(const Term& term) {
    return QStringLiteral("shift:") + keyOf(term.uid, term.id) + QLatin1Char(':') + term.startDay;
}

// No day goes in, so the key of a group and term stays the same when the term's dates change: "g1"
// and "t2" give "move:g1:t2".
QString moveSignature(const ClassGroup& group, const Term& term) {
    return QStringLiteral("move:") + keyOf(group.uid, group.id) + QLatin1Char(':') + keyOf(term.uid, term.id);
}

std::optional<CourseTermsChanges> decodeCourseTermsNotice(const std::optional<QString>& text) {
    const auto json = parseSettingsDocument(text);
    if (!json || !json->is_object())
        return std::nullopt;
    try {
        CourseTermsChanges changes = CourseTermsChanges::fromJson(*json);
        // A well-formed record without changes also answers none, so a caller that gets a value
        // has something to show.
        if (changes.isEmpty())
            return std::nullopt;
        return changes;
    } catch (const FormatFailure&) {
        return std::nullopt;
    }
}

std::optional<CourseTermsChanges> pendingCourseTermsNotice(Db& db) {
    return decodeCourseTermsNotice(readSettingValue(db, settingKey::courseTermsNotice));
}

// A missing setting, unreadable text or anything but an array gives an empty set.
QSet<QString> readCourseTermsDeclined(Db& db) {
    const auto json = parseSettingsDocument(readSettingValue(db, settingKey::courseTermsDeclined));
    QSet<QString> out;
    if (!json || !json->is_array())
        return out;
    for (const Json& item : *json) {
        // One item that is not text discards the whole set, including the items already read.
        if (!item.is_string())
            return {};
        out.insert(jsonString(item));
    }
    return out;
}

} // namespace brevalo
