// The local rows kept as cells answer what their row maps answer: the map itself, the key, the
// stamps, the field times, and the content and field comparisons with remote rows.
#include "data/sync/change_tracking.h"
#include "data/sync/sync_merge_run.h"
#include "support/sync_devices.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

using namespace brevalo;
using brevalo::test::quiet;
using brevalo::test::SyncDevice;

namespace {

SyncJson plainColumn(const SQLite::Column& c) {
    switch (c.getType()) {
    case SQLITE_INTEGER:
        return SyncJson(qint64(c.getInt64()));
    case SQLITE_FLOAT:
        return SyncJson(c.getDouble());
    case SQLITE_TEXT:
        return SyncJson(std::string(c.getText(), size_t(c.getBytes())));
    default:
        return SyncJson(nullptr);
    }
}

// The select the engine first read with: each link's uid by a sub-select per row.
QString plainSql(const SyncTableLayout& layout) {
    const SyncTableDef& def = *layout.def;
    QStringList select{QStringLiteral("t.rowid")};
    if (def.keyedByUid())
        select << QStringLiteral("t.uid");
    select << QStringLiteral("t.sync_updated_at") << QStringLiteral("t.sync_device");
    if (layout.hasFieldTimes())
        select << QStringLiteral("t.sync_field_times");
    for (const auto& p : def.parents)
        select << QStringLiteral("(SELECT uid FROM %1 WHERE id = t.%2)").arg(quoted(p.table), p.column);
    for (const auto& p : def.parents)
        select << QStringLiteral("t.") + p.column;
    for (const auto& c : layout.dataColumns)
        select << QStringLiteral("t.") + quoted(c.sql);
    QString filter;
    if (def.keyFilter) {
        QStringList values;
        for (const auto& v : *def.keyFilter)
            values << sqlText(v);
        filter = QStringLiteral(" WHERE t.%1 IN (%2)").arg(quoted(def.key.first()), values.join(", "));
    }
    return QStringLiteral("SELECT %1 FROM %2 t%3").arg(select.join(", "), quoted(def.name), filter);
}

// The row maps as the engine read them before it kept cells: rowid → map.
std::map<qint64, SyncJson> plainRows(Db& db, const SyncTableLayout& layout) {
    std::map<qint64, SyncJson> out;
    auto st = db.prepare(plainSql(layout));
    while (st.executeStep()) {
        int i = 0;
        const qint64 rowid = st.getColumn(i++).getInt64();
        SyncJson row = SyncJson::object();
        if (layout.def->keyedByUid())
            row["uid"] = plainColumn(st.getColumn(i++));
        const auto t = st.getColumn(i++);
        const qint64 time = t.isNull() ? 0 : t.getInt64();
        row["updatedAt"] = time;
        const auto d = st.getColumn(i++);
        row["device"] = d.isNull() ? std::string() : std::string(d.getText(), size_t(d.getBytes()));
        SyncJson times = SyncJson::object();
        if (layout.hasFieldTimes()) {
            const auto ft = st.getColumn(i++);
            if (!ft.isNull())
                times = SyncEngine::parseFieldTimes(layout, plainColumn(ft), time);
        }
        for (const auto& f : layout.parentFields)
            row[f] = plainColumn(st.getColumn(i++));
        i += int(layout.parentFields.size());
        for (const auto& c : layout.dataColumns)
            row[c.field] = plainColumn(st.getColumn(i++));
        if (!times.empty())
            row["fieldTimes"] = times;
        out.emplace(rowid, row);
    }
    return out;
}

// Remote rows around a local map: the same, restamped, each member changed or dropped, more members.
std::vector<SyncJson> variants(const SyncJson& local) {
    std::vector<SyncJson> out{local};
    SyncJson restamped = local;
    restamped["updatedAt"] = 99;
    restamped["device"] = "zz";
    restamped["fieldTimes"] = {{"score", 3}};
    out.push_back(restamped);
    const std::vector<SyncJson> values = {
        nullptr, "", "Bé", "àèò ç 😀", 0, 1, 7, 7.0, 7.5, -3, true, SyncJson::object(), SyncJson::array()};
    for (const auto& [k, v] : local.items()) {
        for (const auto& value : values) {
            SyncJson changed = local;
            changed[k] = value;
            out.push_back(changed);
        }
        if (v.is_number()) {
            SyncJson asDouble = local;
            asDouble[k] = v.get<double>();
            out.push_back(asDouble);
        }
        SyncJson dropped = local;
        dropped.erase(k);
        out.push_back(dropped);
    }
    SyncJson extra = local;
    extra["unknownField"] = 1;
    out.push_back(extra);
    out.push_back(SyncJson::object());
    return out;
}

} // namespace

TEST(SyncLocalCells, AnswerWhatTheRowMapsAnswer) {
    SyncDevice d;
    // A group whose uid is a stray blob: its students name it as null, yet have a parent.
    quiet(d, "INSERT INTO \"groups\" (id, name, subject, uid, sync_updated_at, sync_device) VALUES "
             "(1, '1r A', 'Matemàtiques', 'g-1', 10, 'dev-a'), (2, 'Grup ñ 😀', '', 'g-ç', NULL, NULL), "
             "(3, 'Blob', '', X'0102', 3, 'dev-a')");
    quiet(d, "INSERT INTO students (id, group_id, first_name, last_name, uid, sync_updated_at, sync_device) "
             "VALUES (1, 1, 'Núria', 'Puig i Ràfols', 's-1', 20, 'dev-b'), (2, 2, 'Joan', '', 's-2', 5, ''), "
             "(3, 3, 'Pau', '', 's-3', 6, 'dev-a')");
    quiet(d, "INSERT INTO categories (id, group_id, term_id, name, uid) VALUES (1, 1, 1, 'Exàmens', 'c-1')");
    quiet(d, "INSERT INTO activities (id, category_id, name, day, uid, sync_updated_at, sync_device) VALUES "
             "(1, 1, 'Prova', '2025-01-10', 'a-1', 30, 'dev-a'), (2, 1, 'Pràctica', '2025-01-11', 'a-ü', 31, "
             "'x')");
    // Scores whole, halves and NULL; comments plain, accented, empty and a stray blob; field times
    // none, valid, newer than the row, and broken.
    quiet(
        d,
        "INSERT INTO grades (activity_id, student_id, score, status, comment, sync_updated_at, sync_device, "
        "sync_field_times) VALUES "
        "(1, 1, 7, 'normal', 'Bé', 40, 'dev-a', '{\"score\":35,\"comment\":39}'), "
        "(1, 2, 7.5, 'normal', 'Molt bé, però… ç', 41, 'dev-b', NULL), "
        "(2, 1, NULL, 'normal', '', NULL, NULL, '{\"score\":99}'), "
        "(2, 2, 0, 'normal', X'00FF10', 42, '😀', 'no és JSON')");

    SyncEngine engine(*d);
    int compared = 0;
    for (const auto& def : syncTables()) {
        if (def.name == QLatin1String("student_photos"))
            continue;
        const SyncTableLayout& layout = syncLayout(def);
        const auto plain = plainRows(*d, layout);
        const SyncRowsByKey rows = engine.loadRows(def);
        for (const auto& row : rows) {
            SCOPED_TRACE(def.name.toStdString() + " " + row.key.toStdString());
            ASSERT_TRUE(plain.count(row.rowid));
            const SyncJson& map = plain.at(row.rowid);
            EXPECT_EQ(syncKeyOf(layout, map), row.key);
            EXPECT_EQ(row.updatedAt(), jsonInt(map, "updatedAt").value_or(0));
            EXPECT_EQ(row.deviceBytes(), jsonDevice(map));
            EXPECT_EQ(row.fieldTimes(layout), SyncEngine::fieldTimesOf(layout, map));
            for (const SyncJson& remote : variants(map)) {
                EXPECT_EQ(row.sameContentAs(remote), SyncEngine::sameContent(remote, map)) << remote.dump();
                for (const auto& [k, v] : remote.items()) {
                    // The merge asks about data fields only, never the stamps.
                    if (k == "updatedAt" || k == "device" || k == "fieldTimes")
                        continue;
                    const auto it = map.find(k);
                    const std::optional<bool> expected =
                        it == map.end() ? std::nullopt : std::optional<bool>(sameJson(v, *it));
                    EXPECT_EQ(row.sameField(k, v), expected) << k << " in " << remote.dump();
                }
            }
            // Last, as it keeps the map: the map itself, member for member in its order.
            EXPECT_EQ(row.json().dump(), map.dump());
            EXPECT_EQ(row.sameContentAs(map), true);
            ++compared;
        }
    }
    EXPECT_GE(compared, 10);
}

TEST(SyncLocalCells, OrphanedRowsAndRowsWithoutKeyStayOut) {
    SyncDevice d;
    quiet(d, "INSERT INTO \"groups\" (id, name, uid) VALUES (1, 'A', 'g-1'), (2, 'B', NULL), (3, 'C', '')");
    quiet(d, "INSERT INTO students (id, group_id, first_name, uid) VALUES (1, 1, 'Anna', 's-1'), "
             "(2, 2, 'Berta', 's-2')");
    SyncEngine engine(*d);
    SyncMergeResult result;
    const auto groups = engine.loadRows(*syncTableByName("groups"), &result);
    EXPECT_EQ(groups.keys(), QList<QString>{"g-1"});
    // A student whose group has no uid cannot name it: left out, and said so.
    const auto students = engine.loadRows(*syncTableByName("students"), &result);
    EXPECT_EQ(students.keys(), QList<QString>{"s-1"});
    EXPECT_EQ(result.noticesOf(SyncNotice::dataSkipped).size(), 3);
}

TEST(SyncLocalCells, LinksToNoParentRowAreOrphans) {
    SyncDevice d;
    d.exec("PRAGMA foreign_keys = OFF");
    quiet(d, "INSERT INTO \"groups\" (id, name, uid) VALUES (1, 'A', 'g-1')");
    // A link to a missing row, a text and a fraction where an id belongs: none names a parent.
    quiet(d, "INSERT INTO students (id, group_id, first_name, uid) VALUES (1, 1, 'Anna', 's-1'), "
             "(2, 99, 'Berta', 's-2'), (3, 'g-1', 'Carla', 's-3'), (4, 1.5, 'Dolors', 's-4')");
    SyncEngine engine(*d);
    SyncMergeResult result;
    const auto students = engine.loadRows(*syncTableByName("students"), &result);
    EXPECT_EQ(students.keys(), QList<QString>{"s-1"});
    EXPECT_EQ(result.noticesOf(SyncNotice::dataSkipped).size(), 3);
    const auto plain = plainRows(*d, syncLayout(QStringLiteral("students")));
    EXPECT_EQ(students.value("s-1").json().dump(), plain.at(1).dump());
}
