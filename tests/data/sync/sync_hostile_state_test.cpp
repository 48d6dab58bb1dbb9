// Remote states no device of ours writes: stamps beyond any clock, values no form could store, and
// files made to cost the stack or the memory of the merge.
#include "data/sync/change_tracking.h"
#include "formats/sync_state/sync_gzip.h"
#include "support/memory_bound.h"
#include "support/sync_devices.h"

#include <gtest/gtest.h>

#include <limits>

using namespace brevalo;
using brevalo::test::SyncDevice;

namespace {

const QDateTime kNow = QDateTime::fromMSecsSinceEpoch(1750000000000);

SyncJson groupRow(const std::string& uid, qint64 at, const std::string& name, qint64 color = 1) {
    return {{"uid", uid},     {"updatedAt", at}, {"device", "remote"}, {"name", name},  {"subject", ""},
            {"color", color}, {"archived", 0},   {"sortOrder", 0},     {"createdAt", 1}};
}

SyncJson studentRow(const std::string& uid, qint64 at, const std::string& notes) {
    return {{"uid", uid},          {"updatedAt", at},     {"device", "remote"}, {"group", "g1"},
            {"firstName", "Anna"}, {"lastName", ""},      {"notes", notes},     {"sortOrder", 0},
            {"createdAt", 1},      {"supportPlan", false}};
}

// Two devices that both hold the group "1r A" through `store`.
void shareOneGroup(test::MemorySyncTransport& store, SyncDevice& a, SyncDevice& b) {
    a.exec("INSERT INTO \"groups\" (name) VALUES ('1r A')");
    a.sync(store);
    b.sync(store);
}

// The state in the store with one of its rows changed, as a hostile writer would leave it.
void tamper(test::MemorySyncTransport& store, const QString& table,
            const std::function<void(SyncJson&)>& edit) {
    SyncState state = SyncState::decode(store.downloadNow()->bytes);
    for (auto& [name, rows] : state.tables)
        if (name == table)
            for (SyncJson& row : rows)
                edit(row);
    store.uploadNow(state.encode(), store.revisionNow());
}

} // namespace

TEST(SyncHostileState, AStampBeyondAnyClockNeitherSplitsDevicesNorStopsEdits) {
    test::MemorySyncTransport store;
    SyncDevice a;
    SyncDevice b;
    shareOneGroup(store, a, b);
    ASSERT_EQ(b.text("SELECT name FROM \"groups\""), "1r A");

    tamper(store, "groups", [](SyncJson& row) {
        row["updatedAt"] = std::numeric_limits<qint64>::max();
        row["name"] = "Pirata";
    });
    const SyncMergeResult seen = a.sync(store);
    EXPECT_FALSE(seen.noticesOf(SyncNotice::dataSkipped).isEmpty());
    a.exec("UPDATE \"groups\" SET name = '1r B'");
    for (int round = 0; round < 2; ++round) {
        b.sync(store);
        a.sync(store);
    }
    b.exec("UPDATE \"groups\" SET name = '1r C'");
    for (int round = 0; round < 2; ++round) {
        b.sync(store);
        a.sync(store);
    }
    for (SyncDevice* d : {&a, &b}) {
        EXPECT_EQ(d->text("SELECT name FROM \"groups\""), "1r C");
        EXPECT_EQ(d->text("SELECT typeof(sync_updated_at) FROM \"groups\""), "integer");
        EXPECT_LE(d->integer("SELECT sync_updated_at FROM \"groups\""), kLatestStamp);
    }
}

// A row a few steps below the last stamp: taken in, its edits would pass the stamp every device
// reads, and the devices would part. Both leave it, and edits on either side keep moving on.
TEST(SyncHostileState, AStampAFewStepsBelowTheLastOneNeitherSplitsDevicesNorStopsEdits) {
    test::MemorySyncTransport store;
    SyncDevice a;
    SyncDevice b;
    shareOneGroup(store, a, b);
    tamper(store, "groups", [](SyncJson& row) {
        row["updatedAt"] = kLatestStamp - 3;
        row["name"] = "Pirata";
    });
    EXPECT_FALSE(a.sync(store).noticesOf(SyncNotice::dataSkipped).isEmpty());
    for (int edit = 1; edit <= 6; ++edit) {
        SyncDevice& editor = edit % 3 == 0 ? b : a;
        editor.exec(QStringLiteral("UPDATE \"groups\" SET name = 'Edició %1'").arg(edit));
        for (int round = 0; round < 2; ++round) {
            editor.sync(store);
            (&editor == &a ? b : a).sync(store);
        }
        for (SyncDevice* d : {&a, &b}) {
            EXPECT_EQ(d->text("SELECT name FROM \"groups\""), QStringLiteral("Edició %1").arg(edit));
            EXPECT_EQ(d->text("SELECT typeof(sync_updated_at) FROM \"groups\""), "integer");
            EXPECT_LT(d->integer("SELECT sync_updated_at FROM \"groups\""), kLatestStamp - 3);
        }
    }
}

// A database where an earlier build took in a stamp far past any clock: the row counts as edited
// at the next sync, reaches the other device, and edits on either side move on again.
TEST(SyncHostileState, AStampTakenInFarAheadByAnEarlierBuildMovesOnAsAnEditOfNow) {
    test::MemorySyncTransport store;
    SyncDevice a;
    SyncDevice b;
    a.exec("INSERT INTO \"groups\" (name) VALUES ('1r A')");
    a.exec("INSERT INTO students (group_id, first_name) SELECT id, 'Anna' FROM \"groups\"");
    a.sync(store);
    b.sync(store);
    test::quiet(
        a, QStringLiteral("UPDATE \"groups\" SET name = 'Lluny', sync_updated_at = %1").arg(kLatestStamp));
    a.exec("DELETE FROM students");
    test::quiet(a, QStringLiteral("UPDATE sync_tombstones SET deleted_at = %1 WHERE table_name = 'students'")
                       .arg(kLatestStamp));
    const auto agree = [&](const char* name) {
        for (int round = 0; round < 2; ++round) {
            a.sync(store);
            b.sync(store);
        }
        for (SyncDevice* d : {&a, &b}) {
            EXPECT_EQ(d->text("SELECT name FROM \"groups\""), name);
            EXPECT_EQ(d->integer("SELECT count(*) FROM students"), 0);
            EXPECT_LT(d->integer("SELECT max(sync_updated_at) FROM \"groups\""), kLatestStamp / 2);
            EXPECT_LT(d->integer("SELECT coalesce(max(deleted_at), 0) FROM sync_tombstones"),
                      kLatestStamp / 2);
        }
    };
    agree("Lluny");
    b.exec("UPDATE \"groups\" SET name = 'De B'");
    agree("De B");
    a.exec("UPDATE \"groups\" SET name = 'De A'");
    agree("De A");
}

TEST(SyncHostileState, StampsFarAheadOfTheClockAreSkippedAndNoneIsWrittenPastTheLast) {
    const qint64 latest = kNow.toMSecsSinceEpoch() + 1000LL * 366 * 24 * 3600 * 1000;
    SyncDevice d;
    d.merge(test::remoteState({{"groups",
                                {groupRow("g1", latest, "Al límit"), groupRow("g2", latest + 1, "Massa tard"),
                                 groupRow("g3", kLatestStamp, "Al final")}}}),
            kNow);
    EXPECT_EQ(d.text("SELECT group_concat(name) FROM \"groups\""), "Al límit");
    // The one at the bound still moves on when edited.
    d.exec("UPDATE \"groups\" SET name = 'Editat'");
    EXPECT_EQ(d.integer("SELECT sync_updated_at FROM \"groups\""), latest + 1);

    // A row that reached the last stamp (from a backup) stays there, an integer, when edited, and
    // its tombstone too.
    test::quiet(d, QStringLiteral("UPDATE \"groups\" SET sync_updated_at = %1").arg(kLatestStamp - 1));
    for (int edit = 0; edit < 3; ++edit) {
        d.exec(QStringLiteral("UPDATE \"groups\" SET name = 'Editat %1'").arg(edit));
        EXPECT_EQ(d.integer("SELECT sync_updated_at FROM \"groups\""), kLatestStamp);
        EXPECT_EQ(d.text("SELECT typeof(sync_updated_at) FROM \"groups\""), "integer");
    }
    d.exec("DELETE FROM \"groups\"");
    EXPECT_EQ(d.integer("SELECT deleted_at FROM sync_tombstones WHERE table_name = 'groups'"), kLatestStamp);

    SyncDevice e;
    e.exec("INSERT INTO \"groups\" (name, uid) VALUES ('G', 'g3')");
    for (const qint64 at : {kLatestStamp - 1, std::numeric_limits<qint64>::max()}) {
        const auto r = e.merge(test::remoteState({}, {{"groups", "g3", at}}), kNow);
        EXPECT_EQ(e.integer("SELECT count(*) FROM \"groups\""), 1);
        EXPECT_EQ(e.integer("SELECT count(*) FROM sync_tombstones"), 0);
        EXPECT_FALSE(r.noticesOf(SyncNotice::dataSkipped).isEmpty());
    }
}

TEST(SyncHostileState, RowsPastTheLimitsOfTheirColumnsAreSkipped) {
    SyncDevice d;
    const std::string longNotes(size_t(kLongTextMaxLength) + 1, 'x');
    const std::string longestNotes(size_t(kLongTextMaxLength), 'x');
    const auto r =
        d.merge(test::remoteState({
                    {"groups",
                     {groupRow("g1", 10, "Bo", 0xFFFF'FFFFLL), groupRow("g2", 10, "Color", -5),
                      groupRow("g3", 10, std::string(81, 'n')), groupRow("g4", 10, "Ample", 1LL << 32)}},
                    {"students", {studentRow("s1", 10, longestNotes), studentRow("s2", 10, longNotes)}},
                }),
                kNow);
    EXPECT_EQ(d.text("SELECT group_concat(uid) FROM \"groups\""), "g1");
    EXPECT_EQ(d.text("SELECT group_concat(uid) FROM students"), "s1");
    const QStringList skipped = r.noticesOf(SyncNotice::dataSkipped);
    EXPECT_EQ(skipped.size(), 4) << skipped.join('\n').toStdString();
    // A notice names the start of a refused text, not all of it.
    for (const QString& m : skipped)
        EXPECT_LT(m.size(), 300);
}

// A state of hundreds of thousands of broken rows costs the merge a few tens of megabytes: each is
// skipped, and its notice is told a hundred times at most.
TEST(SyncHostileState, MillionsOfBrokenRowsAndDeepValuesStayWithinTheirMemory) {
    // Under AddressSanitizer no memory bound is set (its shadow needs the address space) and each
    // row costs many times more: a tenth of the rows still goes far past the notices' cap.
#if defined(__SANITIZE_ADDRESS__)
    constexpr int kRows = 60'000;
#else
    constexpr int kRows = 600'000;
#endif
    std::string rows;
    rows.reserve(kRows * 3);
    for (int i = 0; i < kRows; ++i)
        rows += i == 0 ? "{}" : ",{}";
    const QByteArray manyRows = gzipEncode(QByteArray::fromStdString(
        R"({"format":"notara-tavik-sync","formatVersion":1,"schemaVersion":5,"deviceId":"d","createdAt":1,)"
        R"("tables":{"groups":[)" +
        rows + "]}}"));
    const std::string deep = std::string(100'000, '[') + std::string(100'000, ']');
    const QByteArray deepRow = gzipEncode(QByteArray::fromStdString(
        R"({"format":"notara-tavik-sync","formatVersion":1,"schemaVersion":5,"deviceId":"d","createdAt":1,)"
        R"("tables":{"groups":[{"uid":"g","updatedAt":1,"name":)" +
        deep + "}]}}"));
    EXPECT_LT(deepRow.size(), 4096);

    const auto prepared = [](const QByteArray& bytes) {
        return [bytes] {
            SyncDevice d;
            try {
                SyncEngine engine(*d, {});
                const SyncPrepared out = engine.prepare(kNow, bytes);
                const QStringList skipped = out.result.noticesOf(SyncNotice::dataSkipped);
                return skipped.size() == SyncMergeResult::kMaxNoticeTexts + 1 &&
                               skipped.last() == SyncMergeResult::moreNoticesText()
                           ? 1
                           : 3;
            } catch (const SyncStateException& e) {
                return e.error() == SyncStateError::corrupt ? 0 : 2;
            }
        };
    };
    const test::ChildOutcome many = test::runWithinMemory(160LL << 20, prepared(manyRows));
    EXPECT_EQ(many.end, test::ChildEnd::exited) << many.code;
    EXPECT_EQ(many.code, 1);
    const test::ChildOutcome deepOutcome = test::runWithinMemory(64LL << 20, prepared(deepRow));
    EXPECT_EQ(deepOutcome.end, test::ChildEnd::exited) << deepOutcome.code;
    EXPECT_EQ(deepOutcome.code, 0);
}

// Field times may come as a text, which is read as JSON: a text of a few megabytes that opens
// millions of arrays must not build them all. Such a text is no field times of ours and counts as
// none; the row itself is taken.
TEST(SyncHostileState, FieldTimesGivenAsAHugeTextAreReadWithinBounds) {
    const std::string deep(20'000'000, '[');
    SyncJson withDeep = groupRow("g1", 10, "Profund");
    withDeep["fieldTimes"] = deep;
    SyncJson withMany = groupRow("g2", 10, "Llarg");
    std::string many = R"({"name":1)";
    for (int i = 0; i < 2'000'000; ++i)
        many += R"(,"x":1)";
    withMany["fieldTimes"] = many + "}";
    const QByteArray bytes = test::remoteState({{"groups", {withDeep, withMany}}}).encode();

    const test::ChildOutcome outcome = test::runWithinMemory(256LL << 20, [bytes] {
        SyncDevice d;
        SyncEngine engine(*d, {});
        engine.prepare(kNow, bytes);
        return d.text(
                   "SELECT group_concat(uid || ':' || IFNULL(sync_field_times, '-'), ' ') FROM \"groups\"") ==
                       "g1:- g2:-"
                   ? 0
                   : 1;
    });
    EXPECT_EQ(outcome.end, test::ChildEnd::exited) << outcome.code;
    EXPECT_EQ(outcome.code, 0);
}
