// The merge's fast helpers give what the plain forms they stand in for give: keys built as bytes,
// device ids compared as bytes, the winner compared with the local row without copying it.
#include "data/sync/sync_merge_run.h"

#include <gtest/gtest.h>

using namespace brevalo;

namespace {

// The plain forms, as the merge first had them.
std::optional<QString> plainKeyOf(const SyncTableDef& def, const SyncJson& row) {
    // Here the uid itself is the key. A row with no uid, a uid that isn't a string (such as 5) or
    // an empty one has no key, so it gives nullopt instead of an empty text.
    if (def.keyedByUid()) {
        const auto it = row.find("uid");
        if (it == row.end() || !it->is_string() || it->get_ref<const std::string&>().empty())
            return std::nullopt;
        return qstr(it->get_ref<const std::string&>());
    }
    QString key;
    bool first = true;
    // The order of the fields comes from the table definition, not from the row, so a row that
    // lists student before activity still gets the same key.
    for (const auto& field : def.key) {
        const auto it = row.find(field.toStdString());
        // A missing or null field leaves the row without a key, whatever the other fields hold. An
        // empty text passes this test and becomes an empty part.
        if (it == row.end() || it->is_null())
            return std::nullopt;
        // The flag is needed because testing whether key is empty would fail on an empty first
        // part: activity "" and student "" must give "|", not "".
        if (!first)
            key += QLatin1Char('|');
        key += jsonText(*it);
        first = false;
    }
    return key;
}

// A missing device or one that isn't a string gives a null QString, which compares equal to an
// empty one, so such a row matches a local row whose device is "".
QString plainDevice(const SyncJson& row) {
    const auto it = row.find("device");
    return it != row.end() && it->is_string() ? qstr(it->get_ref<const std::string&>()) : QString();
}

bool plainSameAsLocal(const SyncTableLayout& layout, const SyncJson& winner, const SyncColumnValues& values,
                      const SyncLocalRow& local) {
    // A missing updatedAt reads as 0. A winner stamped 51 against a local 50 ends here, before any
    // content is compared.
    if (jsonInt(winner, "updatedAt").value_or(0) != local.updatedAt())
        return false;
    if (plainDevice(winner) != local.device())
        return false;
    // The links without a parent are set to null in a copy, as the winner itself must stay as it
    // came.
    SyncJson copy = winner;
    // An empty value in a parent's column means the link would be stored as null, so the field is
    // compared as null too. With activity_id empty, a winner naming "a1" is compared as activity
    // null. The assignment also adds the field when the winner lacks it.
    for (const auto& p : layout.def->parents)
        for (const auto& [c, v] : values)
            if (c == p.column && std::holds_alternative<std::monostate>(v))
                copy[p.field.toStdString()] = nullptr;
    return SyncEngine::sameContent(copy, local.data);
}

// Comparisons promise a sign but no particular size, so results are reduced to -1, 0 or 1 before
// they are matched: 7 gives 1 - 0 = 1.
int sign(int v) {
    return (v > 0) - (v < 0);
}

} // namespace

TEST(SyncFastPaths, KeysEqualThePlainJoin) {
    const std::vector<std::pair<const char*, SyncJson>> cases = {
        {"grades", {{"activity", "a1"}, {"student", "s1"}}},
        {"grades", {{"student", "s1"}, {"activity", "a1"}, {"score", 5}}},
        {"grades", {{"activity", "àlex"}, {"student", "s1"}}},
        {"grades", {{"activity", "a\xf0\x9f\x98\x80"}, {"student", "ü"}}},
        {"grades", {{"activity", 12}, {"student", 2.5}}},
        {"grades", {{"activity", {{"x", "é"}}}, {"student", {1, "ñ"}}}},
        {"grades", {{"activity", true}, {"student", "s"}}},
        {"grades", {{"activity", ""}, {"student", ""}}},
        {"grades", {{"activity", "a|b"}, {"student", "c"}}},
        {"grades", {{"activity", nullptr}, {"student", "s1"}}},
        {"grades", {{"student", "s1"}}},
        {"attendance_records", {{"student", "s"}, {"day", "2025-01-02"}, {"session", 1}}},
        {"attendance_records", {{"student", "s"}, {"day", "2025-01-02"}}},
        {"settings", {{"key", "teacherName"}}},
        {"settings", {{"key", "nom amb accents: Pérez"}}},
        {"groups", {{"uid", "g1"}}},
        {"groups", {{"uid", "grup-ç"}}},
        {"groups", {{"uid", ""}}},
        {"groups", {{"uid", 5}}},
        {"groups", SyncJson::object()},
    };
    // Both entry points, the one taking a layout and the one taking a definition, are held to the
    // same plain key, including the rows where that is nullopt.
    for (const auto& [table, row] : cases) {
        const SyncTableDef& def = *syncTableByName(table);
        EXPECT_EQ(syncKeyOf(syncLayout(def), row), plainKeyOf(def, row)) << table << " " << row.dump();
        EXPECT_EQ(SyncEngine::keyOf(def, row), plainKeyOf(def, row)) << table << " " << row.dump();
    }
}

TEST(SyncFastPaths, DevicesCompareAsTheirTexts) {
    // QString orders by UTF-16 units, where the emoji's first unit D83D sorts before FFFD, while
    // in UTF-8 bytes EF sorts before F0. A bare byte comparison would therefore get the surrogate
    // pairs the wrong way round.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", ""},
        {"a", "a"},
        {"a", "b"},
        {"b", "a"},
        {"ffff", "0000"},
        {"", "x"},
        {"é", "z"},
        {"z", "é"},
        {"\xef\xbf\xbd", "\xf0\x9f\x98\x80"}, // U+FFFD against a surrogate pair
        {"\xf0\x9f\x98\x80", "\xef\xbf\xbd"},
        {"abc", "abcd"},
    };
    for (const auto& [a, b] : cases)
        EXPECT_EQ(sign(compareDevices(a, b)), sign(QString::compare(qstr(a), qstr(b)))) << a << " / " << b;
    const SyncJson rows[] = {{{"device", "d"}}, {{"device", 5}}, {{"device", nullptr}}, SyncJson::object()};
    for (const auto& r : rows)
        EXPECT_EQ(qstr(std::string(jsonDevice(r))), plainDevice(r)) << r.dump();
}

TEST(SyncFastPaths, SameAsLocalEqualsTheComparisonOfACopy) {
    const SyncTableLayout& layout = syncLayout(QStringLiteral("grades"));
    const SyncJson base = {{"activity", "a1"}, {"student", "s1"},    {"updatedAt", 50}, {"device", "d"},
                           {"score", 5},       {"status", "normal"}, {"comment", "Bé"}};
    // Changes are applied before removals, so a name given in both ends up absent.
    const auto with = [&](std::initializer_list<std::pair<const char*, SyncJson>> changes,
                          std::initializer_list<const char*> removed = {}) {
        SyncJson r = base;
        for (const auto& [k, v] : changes)
            r[k] = v;
        for (const char* k : removed)
            r.erase(k);
        return r;
    };
    // The ids 1 and 2 matter just for not being null. The column names must match those of the
    // table's parents, or the plain form finds no link to clear.
    const SyncColumnValues linked = {{"activity_id", qint64(1)}, {"student_id", qint64(2)}};
    const SyncColumnValues firstUnlinked = {{"activity_id", SqlValue{}}, {"student_id", qint64(2)}};
    const SyncColumnValues bothUnlinked = {{"activity_id", SqlValue{}}, {"student_id", SqlValue{}}};
    struct Case {
        SyncJson winner;
        SyncColumnValues values;
        SyncJson local;
    };
    // No expected answer is written beside a case: the plain form supplies it, so a new case needs
    // just its three inputs.
    const std::vector<Case> cases = {
        {base, linked, base},
        {with({{"updatedAt", 51}}), linked, base},
        {with({{"device", "e"}}), linked, base},
        {with({{"device", "é"}}), linked, with({{"device", "é"}})},
        {with({}, {"device"}), linked, with({{"device", ""}})},
        {with({{"score", 6}}), linked, base},
        {with({{"score", 5.0}}), linked, base},
        {with({{"fieldTimes", {{"score", 3}}}}), linked, base},
        {base, linked, with({{"extra", 1}})},
        {with({{"extra", 1}}), linked, base},
        {base, firstUnlinked, base},
        {base, firstUnlinked, with({{"activity", nullptr}})},
        {with({}, {"activity"}), firstUnlinked, with({{"activity", nullptr}})},
        {with({}, {"activity"}), firstUnlinked, with({}, {"activity"})},
        {with({{"activity", nullptr}}), firstUnlinked, with({{"activity", nullptr}})},
        {base, bothUnlinked, with({{"activity", nullptr}, {"student", nullptr}})},
        {with({}, {"student"}), bothUnlinked, with({{"activity", nullptr}, {"student", nullptr}})},
        {with({}, {"student"}), bothUnlinked, with({{"activity", nullptr}})},
        {base, bothUnlinked, with({{"activity", nullptr}})},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        const auto& c = cases[i];
        // The 7 and the key stay the same even where the local activity is null, as the plain
        // comparison reads just the local stamp, device and data.
        const SyncLocalRow local{7, QStringLiteral("a1|s1"), c.local};
        EXPECT_EQ(sameAsLocalRow(layout, c.winner, c.values, local),
                  plainSameAsLocal(layout, c.winner, c.values, local))
            << "case " << i << ": " << c.winner.dump() << " / " << c.local.dump();
    }
}
