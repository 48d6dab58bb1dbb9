/*
 * Turns row maps from the sync into values for SQL columns and tells whether writing them would
 * change the local row. columnBinds puts the parent links first, in the order of the table's
 * parents, then the data columns present; the stamps are appended after them. dropUnchangedLinks
 * and the last sameAsLocalRow rely on that order to find a link by its position. Bit masks go
 * along with the values: one names the columns written, the other the links that became NULL.
 */
#include "data/sync/sync_merge_run.h"

#include <algorithm>
#include <limits>

namespace brevalo {

namespace {

// Text that isn't stable as UTF-8 is compared in its mended form. `spare` has to live as long as
// `name`, which then points into it.
bool isEnumName(const SyncDataColumn& c, const std::string& bytes) {
    std::string spare;
    std::string_view name = bytes;
    if (!utf8Stable(bytes)) {
        spare = utf8Mended(bytes);
        name = spare;
    }
    return std::find(c.enumNames.begin(), c.enumNames.end(), name) != c.enumNames.end();
}

// A refused value as a notice names it: its start only, a refused text may be very long.
QString shownValue(const SyncJson& v) {
    // Counted in bytes: a text of 80 is shown whole, one of 81 as its first 80 and an ellipsis.
    constexpr size_t kShown = 80;
    if (!v.is_string() || v.get_ref<const std::string&>().size() <= kShown)
        return jsonText(v);
    const std::string& s = v.get_ref<const std::string&>();
    return QString::fromUtf8(s.data(), qsizetype(kShown)) + QStringLiteral("…");
}

// Appends the value as the column stores it; false when the column refuses it.
bool putValue(SyncBinds& out, const SyncDataColumn& column, const SyncJson& v) {
    const ColumnInfo& c = *column.info;
    const QString& name = column.sql;
    // Null is settled before the type, so the cases below only see real values.
    if (v.is_null()) {
        if (!c.nullable)
            return false;
        out.null(name);
        return true;
    }
    switch (c.type) {
    // The unsigned test must come before get<qint64>(): 9223372036854775808 would otherwise turn
    // into a negative number and be judged by integerFits as such.
    case ColumnType::Integer:
    case ColumnType::DateTime:
        // Within what this program's own writes store there (a colour is ARGB).
        if (!v.is_number_integer() ||
            (v.is_number_unsigned() && v.get<quint64>() > quint64(std::numeric_limits<qint64>::max())) ||
            !c.integerFits(v.get<qint64>()))
            return false;
        out.integer(name, v.get<qint64>());
        return true;
    // Whole numbers are taken too: 7 is stored as 7.0.
    case ColumnType::Real:
        // Within what the program's forms take there (a maximum score above 0 and at most 1000...).
        if (!v.is_number() || !c.realFits(v.get<double>()))
            return false;
        out.real(name, v.get<double>());
        return true;
    // true and 1 are both stored as 1, false and 0 as 0. A 1.0 is refused, being no integer in
    // JSON.
    case ColumnType::Bool:
        if (v.is_boolean()) {
            out.integer(name, v.get<bool>() ? 1 : 0);
            return true;
        }
        if (v.is_number_integer() && (v.get<qint64>() == 0 || v.get<qint64>() == 1)) {
            out.integer(name, v.get<qint64>());
            return true;
        }
        return false;
    case ColumnType::Text:
        if (!v.is_string() || !c.textFits(v.get_ref<const std::string&>()))
            return false;
        out.text(name, v.get_ref<const std::string&>());
        return true;
    case ColumnType::Enumeration:
        if (!v.is_string() || !isEnumName(column, v.get_ref<const std::string&>()))
            return false;
        out.text(name, v.get_ref<const std::string&>());
        return true;
    // Binary columns take no value from a row map, so anything but an allowed null is refused.
    case ColumnType::Bytes:
        break;
    }
    return false;
}

} // namespace

const SyncStampColumns& syncStampColumns() {
    static const SyncStampColumns names;
    return names;
}

// Stops at the first value it can't take and answers none, so a row is never written in part. Each
// such exit leaves a notice, except for a missing parent, which makes the row wait in run.pending.
std::optional<SyncBinds> columnBinds(SyncMergeRun& run, const SyncTableLayout& layout, const QString& key,
                                     const SyncJson& data, const SyncUidLookup& uids, SyncRowShape* shape) {
    const SyncTableDef& def = *layout.def;
    SyncBinds values;
    // Room for the stamps and the uid the callers add.
    values.reserve(size_t(def.parents.size()) + layout.dataColumns.size() + 4);
    quint64 nulled = 0;
    for (qsizetype pi = 0; pi < def.parents.size(); ++pi) {
        const SyncParent& p = def.parents[pi];
        const auto it = data.find(layout.parentFields[size_t(pi)]);
        if (it == data.end() || it->is_null()) {
            // An optional link that is absent is written as NULL, unlike an absent data column,
            // which is left out of the statement.
            if (p.optional) {
                values.null(p.column);
                nulled |= quint64(1) << pi;
                continue;
            }
            run.result.notice(SyncNotice::dataSkipped,
                              syncRowLabel(def, key) + QStringLiteral(": falta ") + p.field);
            return std::nullopt;
        }
        if (!it->is_string()) {
            run.result.notice(SyncNotice::dataSkipped,
                              syncRowLabel(def, key) + QStringLiteral(": valor no vàlid a ") + p.field);
            return std::nullopt;
        }
        const std::string& uid = it->get_ref<const std::string&>();
        if (const auto id = uids(p.table).find(uid)) {
            values.integer(p.column, *id);
        } else if (p.onDelete == ParentDelete::setNull) {
            // The parent isn't known here, but the link may be empty, so the row is written
            // without it. The bit lets sameAsLocalRow treat the uid in the map as an empty link.
            values.null(p.column);
            nulled |= quint64(1) << pi;
        } else {
            // Filed under the parent's table and uid, so the row can be found once that parent
            // exists. It keeps its own copy of the map and the message for the case that the
            // parent never comes; pendingCount numbers the rows in order of arrival.
            run.pending[{p.table, qstr(uid)}].append({&def, key, data,
                                                      syncRowLabel(def, key) + QStringLiteral(": el pare ") +
                                                          p.field + QStringLiteral(" no hi és"),
                                                      run.pendingCount++});
            return std::nullopt;
        }
    }
    // Every parent has added a value by now, so all link bits start set. With data columns 0 and 2
    // present, the low bits become 101. Data columns must stay below bit 48, or they would run
    // into the links.
    quint64 bits = kSyncAllLinks;
    for (size_t ci = 0; ci < layout.dataColumns.size(); ++ci) {
        const SyncDataColumn& c = layout.dataColumns[ci];
        const auto it = data.find(c.field);
        // A field the row doesn't mention sets no bit and binds nothing, so an update leaves that
        // column alone.
        if (it == data.end())
            continue;
        if (!putValue(values, c, *it)) {
            run.result.notice(
                SyncNotice::dataSkipped,
                syncRowLabel(def, key) +
                    QStringLiteral(": valor no vàlid a %1 (%2)").arg(qstr(c.field), shownValue(*it)));
            return std::nullopt;
        }
        // The end of a span before its start: two day keys compare as their texts do.
        if (const auto earlier = c.notBefore.empty() ? data.end() : data.find(c.notBefore);
            earlier != data.end() && earlier->is_string() && it->is_string() &&
            it->get_ref<const std::string&>() < earlier->get_ref<const std::string&>()) {
            run.result.notice(SyncNotice::dataSkipped,
                              syncRowLabel(def, key) +
                                  QStringLiteral(": valor no vàlid a %1 (%2, abans de %3)")
                                      .arg(qstr(c.field), shownValue(*it), qstr(c.notBefore)));
            return std::nullopt;
        }
        bits |= quint64(1) << ci;
    }
    // Filled only on success; after a refusal the caller's shape is as it was.
    if (shape)
        *shape = {bits, nulled};
    return values;
}

// The time is the caller's and not the map's "updatedAt", so the two may differ. A device that is
// missing or no string is written as empty text.
void appendWinnerStamps(SyncBinds& values, const SyncTableLayout& layout, const SyncJson& data, qint64 time) {
    static const std::string none;
    const SyncStampColumns& names = syncStampColumns();
    values.integer(names.updatedAt, time);
    const auto d = data.find("device");
    values.text(names.device, d != data.end() && d->is_string() ? d->get_ref<const std::string&>() : none);
    if (layout.hasFieldTimes())
        appendFieldTimes(values, SyncEngine::fieldTimesOf(layout, data));
}

// No times are stored as NULL, never as an empty object.
void appendFieldTimes(SyncBinds& values, const SyncJson& times) {
    if (!times.is_object() || times.empty())
        values.null(syncStampColumns().fieldTimes);
    else
        values.ownText(syncStampColumns().fieldTimes, times.dump());
}

// Takes out of `values` and `shape` together, as both must describe the same statement.
void dropUnchangedLinks(const SyncTableLayout& layout, const SyncLocalRow& local, SyncBinds& values,
                        quint64& shape) {
    // Without the stored parent ids nothing can be compared, so all links are written.
    if (!local.parentIdsKnown)
        return;
    const auto& parents = layout.def->parents;
    // Backwards, because erasing moves later values down: taking out link 1 shifts link 2, which
    // has been dealt with, while link 0 keeps its place.
    for (qsizetype pi = parents.size() - 1; pi >= 0; --pi) {
        if (size_t(pi) >= values.size() || values.column(size_t(pi)) != parents[pi].column)
            continue;
        const auto& stored = local.parentIds[size_t(pi)];
        const bool same = stored ? values.isInteger(size_t(pi), *stored) : values.isNull(size_t(pi));
        if (same) {
            values.erase(size_t(pi));
            // Link 1 clears bit 49, that is 48 + 1.
            shape &= ~(quint64(1) << (kSyncLinkBit + pi));
        }
    }
}

// The cheap tests on time and device come first; the content is compared only when both agree. A
// missing time counts as 0.
bool sameAsLocalRow(const SyncTableLayout& layout, const SyncJson& winner, quint64 nulledParents,
                    const SyncLocalRow& local) {
    if (jsonInt(winner, "updatedAt").value_or(0) != local.updatedAt())
        return false;
    if (compareDevices(jsonDevice(winner), local.deviceBytes()) != 0)
        return false;
    if (nulledParents == 0)
        return local.sameContentAs(winner);
    // The links written as NULL compare as the empty links the local row holds.
    std::vector<const std::string*> nulled;
    for (size_t pi = 0; pi < layout.parentFields.size(); ++pi)
        if (nulledParents & (quint64(1) << pi))
            nulled.push_back(&layout.parentFields[pi]);
    const SyncJson& localData = local.json();
    const auto isNulled = [&](const std::string& k) {
        return std::any_of(nulled.begin(), nulled.end(), [&](const std::string* f) { return *f == k; });
    };
    // Time and device were compared above. Field times are passed over, so a difference in them
    // alone doesn't make the rows differ here.
    const auto stamp = [](const std::string& k) {
        return k == "updatedAt" || k == "device" || k == "fieldTimes";
    };
    static const SyncJson null;
    size_t count = 0;
    for (const auto& [k, v] : winner.items()) {
        if (stamp(k))
            continue;
        ++count;
        const auto it = localData.find(k);
        // For a nulled link the winner's uid is ignored: the local row must hold the field, and
        // hold it as null.
        if (it == localData.end() || !sameJson(isNulled(k) ? null : v, *it))
            return false;
    }
    // A nulled link the winner doesn't mention must still be an empty link in the local row. It is
    // counted too, or the totals below would not agree.
    for (const std::string* f : nulled) {
        if (winner.contains(*f))
            continue;
        ++count;
        const auto it = localData.find(*f);
        if (it == localData.end() || !sameJson(null, *it))
            return false;
    }
    size_t other = 0;
    for (const auto& [k, v] : localData.items())
        if (!stamp(k))
            ++other;
    // Each field counted was found in the local row, so equal totals mean it has no others. With 5
    // counted and 6 held locally, the rows differ.
    return count == other;
}

bool sameAsLocalRow(const SyncTableLayout& layout, const SyncJson& winner, const SyncColumnValues& values,
                    const SyncLocalRow& local) {
    // The parents come first in `values`, one each.
    quint64 nulled = 0;
    const auto& parents = layout.def->parents;
    // With values 12 and NULL for two parents, only bit 1 is set. The column name is checked as
    // well, so a value of another column at that position isn't taken for a link.
    for (qsizetype pi = 0; pi < parents.size() && pi < values.size(); ++pi)
        if (values[pi].first == parents[pi].column &&
            std::holds_alternative<std::monostate>(values[pi].second))
            nulled |= quint64(1) << pi;
    return sameAsLocalRow(layout, winner, nulled, local);
}

} // namespace brevalo
