/*
 * Describes which tables take part in the sync and how they hang together. syncTables is built
 * once from the table description and the extra facts given per table, and the lookups,
 * restrictTargetTables and tombstoneOrder all derive from it, so a new table is added in that one
 * list. The functions at the end build and recognise the uids of default terms and reasons, whose
 * formats must stay in step with the patterns that read them.
 */
#include "data/sync/sync_tables.h"
#include "data/settings_keys.h"

#include <QRegularExpression>

namespace brevalo {

QString parentDeleteText(ParentDelete d) {
    switch (d) {
    case ParentDelete::restrict:
        return QStringLiteral("ParentDelete.restrict");
    case ParentDelete::setNull:
        return QStringLiteral("ParentDelete.setNull");
    // Cascade leaves the switch and shares the final return, so the function has a value on every
    // path.
    case ParentDelete::cascade:
        break;
    }
    return QStringLiteral("ParentDelete.cascade");
}

// Turns a column name into a camel-case field name: max_score becomes maxScore. updated_at is the
// exception and becomes rowUpdatedAt. Empty parts from doubled underscores are skipped.
QString syncFieldName(const QString& column) {
    if (column == QLatin1String("updated_at"))
        return QStringLiteral("rowUpdatedAt");
    const QStringList parts = column.split(QLatin1Char('_'));
    QString out = parts.first();
    for (int i = 1; i < parts.size(); ++i)
        if (!parts[i].isEmpty())
            out += parts[i].left(1).toUpper() + parts[i].mid(1);
    return out;
}

// The pointer refers into this definition's own parents list, so it must not outlive the
// definition or a change to that list.
const SyncParent* SyncTableDef::parentByField(const QString& field) const {
    for (const auto& p : parents)
        if (p.field == field)
            return &p;
    return nullptr;
}

namespace {

// The links come from the foreign keys of the table description; the link field drops "_id".
SyncTableDef synced(const char* name, QStringList key = {}, QList<QStringList> fieldUnits = {},
                    std::optional<QStringList> keyFilter = std::nullopt) {
    SyncTableDef s;
    s.name = QString::fromLatin1(name);
    s.key = std::move(key);
    s.fieldUnits = std::move(fieldUnits);
    s.keyFilter = std::move(keyFilter);
    // The name has to be one that tableByName knows, since the columns are read through this
    // pointer.
    const TableInfo* t = tableByName(s.name);
    Q_ASSERT(t);
    for (const auto& c : t->columns) {
        if (!c.isForeignKey())
            continue;
        SyncParent p;
        p.column = c.sqlName;
        // Cuts three characters, so a foreign key column must end in "_id": rubric_criterion_id
        // gives rubricCriterion, the form the key lists below use.
        p.field = syncFieldName(c.sqlName.chopped(3));
        p.table = c.extra.references;
        p.optional = c.nullable;
        // Restrict and SetNull are mapped by name; whatever else the column declares becomes
        // cascade.
        p.onDelete = c.extra.onDelete == OnDelete::Restrict  ? ParentDelete::restrict
                     : c.extra.onDelete == OnDelete::SetNull ? ParentDelete::setNull
                                                             : ParentDelete::cascade;
        s.parents.append(p);
    }
    return s;
}

} // namespace

// The order of the entries matters, because tombstoneOrder walks them backwards. Keys and field
// units use the camel-case field names, not the column names. The settings entry is the one with a
// key filter, and none of the sync's own bookkeeping keys is in it.
const QList<SyncTableDef>& syncTables() {
    static const QList<SyncTableDef> defs = {
        synced("groups"),
        synced("terms", {}, {{"startDay", "endDay"}}),
        synced("rubrics"),
        synced("point_reasons"),
        synced("students"),
        synced("categories"),
        synced("rubric_levels"),
        synced("rubric_criteria"),
        synced("competencies"),
        synced("evaluation_criteria"),
        synced("activities", {}, {{"type", "rubric", "maxScore"}}),
        synced("point_events", {}, {{"reason", "label", "value"}}),
        synced("grades", {"activity", "student"}, {{"score", "status"}}),
        synced("rubric_assessments", {"activity", "student", "criterion"}),
        synced("activity_competencies", {"activity", "competency"}),
        synced("activity_student_competencies", {"activity", "student", "competency"}),
        synced("activity_evaluation_criteria", {"activity", "criterion"}),
        synced("rubric_criterion_links", {"activity", "rubricCriterion"}),
        synced("attendance_records", {"student", "day", "session"}, {{"status", "justified"}}),
        synced("student_comments", {"student", "term"}),
        synced("settings", {"key"}, {},
               QStringList{settingKey::teacherName, settingKey::schoolName, settingKey::gradeScale,
                           settingKey::missingAsZero, settingKey::esferaColumns,
                           settingKey::attendanceSessions}),
        synced("student_photos", {"student"}),
    };
    return defs;
}

// Returns null for a table that is not synced; the pointer stays valid for the life of the
// program, as the list is static.
const SyncTableDef* syncTableByName(const QString& name) {
    for (const auto& s : syncTables())
        if (s.name == name)
            return &s;
    return nullptr;
}

// Collects each table that some link refers to with restrict, once, in the order first met.
const QStringList& restrictTargetTables() {
    static const QStringList targets = [] {
        QStringList out;
        for (const auto& s : syncTables())
            for (const auto& p : s.parents)
                if (p.onDelete == ParentDelete::restrict && !out.contains(p.table))
                    out << p.table;
        return out;
    }();
    return targets;
}

// Takes the list backwards in two passes, first the tables that are no restrict target, then those
// that are. With A, B, C listed and B a target, the order is C, A, B. A row under a restrict link
// cannot be deleted while others refer to it, so those tables come last.
const QList<SyncTableDef>& tombstoneOrder() {
    static const QList<SyncTableDef> order = [] {
        QList<SyncTableDef> out;
        const auto& defs = syncTables();
        for (auto it = defs.rbegin(); it != defs.rend(); ++it)
            if (!restrictTargetTables().contains(it->name))
                out << *it;
        for (auto it = defs.rbegin(); it != defs.rend(); ++it)
            if (restrictTargetTables().contains(it->name))
                out << *it;
        return out;
    }();
    return order;
}

QString courseTermUid(int schoolYear, int index) {
    // The last two digits of the following year, padded to two: 2024 gives term-default-2024-25-1
    // for index 1, and 2099 gives 00. Adding 100 before the second remainder keeps the result from
    // being negative.
    const int next = ((schoolYear + 1) % 100 + 100) % 100;
    return QStringLiteral("term-default-%1-%2-%3")
        .arg(schoolYear)
        .arg(next, 2, 10, QLatin1Char('0'))
        .arg(index);
}

// Reads back the first year of a uid made by courseTermUid: term-default-2024-25-1 gives 2024. The
// shorter term-default-3 does not match and gives nullopt, as does an absent uid.
std::optional<int> courseOfTermUid(const std::optional<QString>& uid) {
    static const QRegularExpression pattern(QStringLiteral("^term-default-([0-9]{4})-[0-9]{2}-[0-9]+$"));
    if (!uid)
        return std::nullopt;
    const auto m = pattern.match(*uid);
    if (!m.hasMatch())
        return std::nullopt;
    return m.captured(1).toInt();
}

QString defaultTermUid(int index) {
    return QStringLiteral("term-default-%1").arg(index);
}

// Matches the form defaultTermUid makes, with a single number at the end. The anchors keep
// term-default-2024-25-1 out, and an absent uid is tested as empty text, which does not match.
bool isOldDefaultTermUid(const std::optional<QString>& uid) {
    static const QRegularExpression pattern(QStringLiteral("^term-default-[0-9]+$"));
    return pattern.match(uid.value_or(QString())).hasMatch();
}

QString defaultReasonUid(int index) {
    return QStringLiteral("reason-default-%1").arg(index);
}

} // namespace brevalo
