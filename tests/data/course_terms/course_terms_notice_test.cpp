/*
 * Tests the notice that tells the teacher which terms and blocks were repaired: its JSON form, its
 * storage in the settings, its undo and the stream that announces it. The undo tests plant
 * activities outside the school year of their term, let reviewCourseTerms or checkCourseTerms
 * repair that, sometimes edit rows in between, and then compare the rows after the undo. Undoing
 * also records the signature of each repair in a declined list, which later runs obey. The
 * remaining tests cover doubts found without writing, the records affected by a change of term
 * dates, and when a watcher is told about the notice.
 */
#include "data/course_terms/course_terms_notice.h"

#include "data/course_terms/course_terms_fixture.h"
#include "data/course_terms/course_terms_review.h"
#include "data/documents/settings_document.h"
#include "data/schema/schema.h"
#include "data/settings_keys.h"
#include "support/wait.h"

#include <nlohmann/json.hpp>

using namespace brevalo;
using namespace brevalo::test;

namespace {

// Lies in school year 2025, so a term shifted from 2024 to 2025 becomes a term of the current
// school year.
const QDateTime kNow(QDate(2025, 10, 20), QTime(9, 0));

// The ids agree with each other but need not exist in a database: term 9 is both created and the
// target of the move and the comment. It leaves doubts empty, and the JSON expected below has no
// key for them. Some tests also store it as a notice that came from elsewhere.
CourseTermsChanges sample() {
    CourseTermsChanges c;
    c.shifted = {
        {4, "1r trimestre", "2024-09-01", "2024-12-23", "2025-09-01", "2025-12-23", "shift:t:2024-09-01"}};
    c.moved = {{2, "1r A", 4, 9, 2025, {11, 12}, "move:g:4"}};
    c.comments = {{7, 4, 9, "Bona feina"}};
    c.createdTermIds = {9, 10};
    return c;
}

QString declined(Db& db) {
    return readSettingValue(db, settingKey::courseTermsDeclined).value_or("<none>");
}

using CourseTermsNoticeTest = CourseTermsTest;

} // namespace

TEST(CourseTermsJsonTest, RoundTripsAndRefusesAnythingElse) {
    const CourseTermsChanges c = sample();
    EXPECT_EQ(CourseTermsChanges::fromJson(c.toJson()), c);
    // The text is compared exactly, so the order of the keys is part of the stored form.
    EXPECT_EQ(
        dumpSettingsDocument(c.toJson()),
        R"({"shifted":[{"termId":4,"name":"1r trimestre","fromStart":"2024-09-01","fromEnd":"2024-12-23",)"
        R"("toStart":"2025-09-01","toEnd":"2025-12-23","signature":"shift:t:2024-09-01"}],)"
        R"("moved":[{"groupId":2,"groupName":"1r A","fromTermId":4,"toTermId":9,"toCourse":2025,)"
        R"("categoryIds":[11,12],"signature":"move:g:4"}],)"
        R"("comments":[{"studentId":7,"fromTermId":4,"toTermId":9,"body":"Bona feina"}],)"
        R"("createdTermIds":[9,10]})");

    // Missing or null lists are empty.
    EXPECT_EQ(CourseTermsChanges::fromJson(nlohmann::ordered_json::parse(R"({"shifted":null})")),
              CourseTermsChanges{});
    // Each entry breaks one rule: a field is missing, an id is a string, an id is the
    // floating-point 7.0, a list mixes numbers and strings, an entry is not an object, a list is
    // an object, or the top level is an array. Ids are not converted, even where the value would
    // fit.
    const char* refused[] = {
        R"({"shifted":[{"termId":1}]})",
        R"({"comments":[{"studentId":"7","fromTermId":4,"toTermId":9,"body":""}]})",
        R"({"comments":[{"studentId":7.0,"fromTermId":4,"toTermId":9,"body":""}]})",
        R"({"moved":[{"groupId":2,"groupName":"x","fromTermId":4,"toTermId":9,"toCourse":2025,)"
        R"("categoryIds":[1,"2"],"signature":"s"}]})",
        R"({"moved":[5]})",
        R"({"createdTermIds":{}})",
        R"([1])",
    };
    for (const char* json : refused)
        EXPECT_THROW(CourseTermsChanges::fromJson(nlohmann::ordered_json::parse(json)), FormatFailure)
            << json;
}

// Decoding gives no notice where fromJson would throw, so an unreadable setting cannot stop the
// caller. Comments and created terms alone do not count either, as neither a shift nor a move is
// left to announce.
TEST(CourseTermsJsonTest, OnlyAReadableNoticeWithShiftsOrMovesCounts) {
    EXPECT_FALSE(decodeCourseTermsNotice(std::nullopt));
    EXPECT_FALSE(decodeCourseTermsNotice(QString()));
    EXPECT_FALSE(decodeCourseTermsNotice(QStringLiteral("{oops")));
    EXPECT_FALSE(decodeCourseTermsNotice(QStringLiteral("[]")));
    EXPECT_FALSE(decodeCourseTermsNotice(QStringLiteral(R"({"shifted":[{"termId":1}]})")));
    EXPECT_FALSE(decodeCourseTermsNotice(QStringLiteral(R"({"comments":[],"createdTermIds":[3]})")));
    EXPECT_EQ(decodeCourseTermsNotice(dumpSettingsDocument(sample().toJson())), sample());
}

// Lists are joined in order, giving 9, 10 and then 20. Doubts describe the state at one moment, so
// the later ones replace the earlier ones instead of adding to them.
TEST(CourseTermsJsonTest, FollowedByAppendsAndKeepsTheLaterDoubts) {
    CourseTermsChanges first = sample();
    first.doubts = {{"A", "T", 2024}};
    CourseTermsChanges later;
    later.createdTermIds = {20};
    later.doubts = {{"B", "U", 2025}};
    const CourseTermsChanges both = first.followedBy(later);
    EXPECT_EQ(both.shifted, first.shifted);
    EXPECT_EQ(both.createdTermIds, (QList<qint64>{9, 10, 20}));
    EXPECT_EQ(both.doubts, later.doubts);
}

TEST_F(CourseTermsNoticeTest, UndoRestoresTheShiftAndTheSameRepairIsNeverMadeAgain) {
    const qint64 t1 = term("1r trimestre", "2024-09-01", "2024-12-23", QStringLiteral("t1"));
    // The only activity falls in school year 2025 while the term is dated 2024, so the whole term
    // is shifted by one year.
    activity(block(group(), t1), "2025-10-01");
    reviewCourseTerms(s, kNow);
    EXPECT_EQ(datesOf(t1), "2025-09-01..2025-12-23");
    const auto notice = pendingCourseTermsNotice(s);
    ASSERT_TRUE(notice.has_value());

    undoCourseTermsNotice(s, *notice);
    EXPECT_EQ(datesOf(t1), "2024-09-01..2024-12-23");
    // The signature holds the term's uid and its start day before the shift, so it still matches
    // once the undo has put that day back.
    EXPECT_EQ(declined(s), R"(["shift:t1:2024-09-01"])");
    EXPECT_FALSE(readSettingValue(s, settingKey::courseTermsNotice).has_value());

    // The activity still lies in 2025 and the term is back in 2024, the same mismatch as before.
    // Only the declined signature stops a second shift.
    EXPECT_TRUE(reviewCourseTerms(s, kNow).shifted.isEmpty());
    EXPECT_EQ(datesOf(t1), "2024-09-01..2024-12-23");
    EXPECT_FALSE(readSettingValue(s, settingKey::courseTermsNotice).has_value());
}

// The undo works from the copy that was shown, not from the stored setting. It must revert the
// shown changes and still leave alone a stored notice that differs from them.
TEST_F(CourseTermsNoticeTest, ALateUndoKeepsANewerNotice) {
    const qint64 t1 = term("1r trimestre", "2024-09-01", "2024-12-23", QStringLiteral("t1"));
    activity(block(group(), t1), "2025-10-01");
    reviewCourseTerms(s, kNow);
    const auto shown = pendingCourseTermsNotice(s);
    ASSERT_TRUE(shown.has_value());
    // The home screen announced it and cleared it; a later review stored another one.
    clearCourseTermsNotice(s);
    upsertSettingValue(s, settingKey::courseTermsNotice, dumpSettingsDocument(sample().toJson()));

    undoCourseTermsNotice(s, *shown);
    EXPECT_EQ(datesOf(t1), "2024-09-01..2024-12-23");
    EXPECT_EQ(pendingCourseTermsNotice(s), sample());
}

TEST_F(CourseTermsNoticeTest, UndoLeavesWhatTheTeacherChangedSince) {
    const qint64 t1 = term("A", "2024-09-01", "2024-12-23", QStringLiteral("t1"));
    // This activity holds the term in 2024, so it cannot be shifted, and the blocks of "Es mou"
    // have to move instead.
    activity(block(group("Queda"), t1), "2024-10-01");
    const qint64 g = group("Es mou", QDate(2020, 9, 1), QStringLiteral("gm"));
    const qint64 moved = block(g, t1);
    activity(moved, "2025-10-01");
    const qint64 anna = student(g, "Anna");
    const qint64 pau = student(g, "Pau");
    comment(anna, t1, "Bona");
    comment(pau, t1, "Regular");
    // A separate shift in the same run: the term is in school year 2021 and its activity in 2022,
    // so it becomes 2023-01-07..2023-03-31.
    const qint64 t2 = term("B", "2022-01-07", "2022-03-31", QStringLiteral("t2"));
    activity(block(group("Vell"), t2), "2023-02-01");

    const CourseTermsChanges changes = reviewCourseTerms(s, kNow);
    ASSERT_EQ(changes.shifted.size(), 1);
    ASSERT_EQ(changes.moved.size(), 1);
    ASSERT_EQ(changes.comments.size(), 2);
    // School year 2025 had no term, so one was copied from "A" to receive the block.
    ASSERT_EQ(changes.createdTermIds.size(), 1);
    const qint64 created = changes.createdTermIds.first();
    EXPECT_EQ(termOfBlock(moved), created);

    // Two edits after the repair: Pau's comment no longer has the text that was moved, and term
    // "B" no longer has the start day the shift gave it. The undo compares both with the notice
    // and skips them.
    s.exec(QStringLiteral("UPDATE student_comments SET body = 'Editat' WHERE student_id = %1").arg(pau));
    s.exec(QStringLiteral("UPDATE terms SET start_day = '2023-01-09' WHERE id = %1").arg(t2));
    undoCourseTermsNotice(s, *pendingCourseTermsNotice(s));

    EXPECT_EQ(termOfBlock(moved), t1);
    // Sorted by id, Anna's comment comes last although it was written first, because a moved
    // comment ends up with a higher id.
    EXPECT_EQ(comments(), (QStringList{QStringLiteral("%1:%2:Editat").arg(pau).arg(created),
                                       QStringLiteral("%1:%2:Bona").arg(anna).arg(t1)}));
    EXPECT_EQ(datesOf(t2), "2023-01-09..2023-03-31");
    // Pau's comment keeps the created term.
    EXPECT_NE(datesOf(created), "");
    // The shift of "B" is declined too, even though its dates were not put back.
    EXPECT_EQ(declined(s), R"(["move:gm:t1","shift:t2:2022-01-07"])");

    // Undoing the same changes again adds nothing to the declined list.
    undoCourseTermsNotice(s, changes);
    EXPECT_EQ(declined(s), R"(["move:gm:t1","shift:t2:2022-01-07"])");
}

TEST_F(CourseTermsNoticeTest, UndoDeletesCreatedTermsThatStayedEmpty) {
    const qint64 t1 = term("A", "2024-09-01", "2024-12-23");
    activity(block(group("Queda"), t1), "2024-10-01");
    const qint64 b = block(group("Es mou"), t1);
    activity(b, "2025-10-01");
    // "Queda" keeps the term in 2024, so the block of "Es mou" goes to a newly created term of
    // 2025.
    const CourseTermsChanges changes = checkCourseTerms(s, {});
    ASSERT_EQ(changes.createdTermIds.size(), 1);
    undoCourseTermsChanges(s, changes);
    EXPECT_EQ(termOfBlock(b), t1);
    // Once the block is back, nothing refers to the created term and the undo deletes it.
    EXPECT_EQ(datesOf(changes.createdTermIds.first()), "");
    EXPECT_EQ(integer(s, "SELECT COUNT(*) FROM terms"), 1);
}

TEST_F(CourseTermsNoticeTest, UndoSkipsRowsWhoseFormerTermIsGone) {
    const qint64 t1 = term("A", "2024-09-01", "2024-12-23");
    // With a term already in 2025, the block and the comment move here and no term is created.
    const qint64 autumn = term("Tardor", "2025-09-01", "2025-12-20");
    activity(block(group("Queda"), t1), "2024-10-01");
    const qint64 g = group("Es mou");
    const qint64 b = block(g, t1);
    activity(b, "2025-10-01");
    comment(student(g), t1, "Bona");
    const CourseTermsChanges changes = checkCourseTerms(s, {});
    ASSERT_EQ(changes.moved.size(), 1);
    s.exec(QStringLiteral("DELETE FROM terms WHERE id = %1").arg(t1));

    undoCourseTermsNotice(s, changes);
    // The term to go back to no longer exists, so block and comment stay where the repair put them
    // instead of pointing at a missing row.
    EXPECT_EQ(termOfBlock(b), autumn);
    EXPECT_EQ(integer(s, "SELECT COUNT(*) FROM student_comments"), 1);
}

// The number 5 makes the whole list unreadable, so "old" is not rescued either. It reads as empty,
// and the next undo writes a new list with just its own signatures.
TEST_F(CourseTermsNoticeTest, MalformedDeclinedListIsRewrittenWhole) {
    upsertSettingValue(s, settingKey::courseTermsDeclined, R"(["old", 5])");
    EXPECT_TRUE(readCourseTermsDeclined(s).isEmpty());
    CourseTermsChanges changes;
    // No term has id 999 and the move names no blocks, so there is nothing to put back, yet both
    // signatures are still recorded.
    changes.shifted = {
        {999, "X", "2024-09-01", "2024-12-23", "2025-09-01", "2025-12-23", "shift:z:2024-09-01"}};
    changes.moved = {{1, "G", 2, 3, 2025, {}, "move:a:b"}};
    undoCourseTermsNotice(s, changes);
    EXPECT_EQ(declined(s), R"(["move:a:b","shift:z:2024-09-01"])");
}

TEST_F(CourseTermsNoticeTest, DoubtsComeFromADryRun) {
    const qint64 t1 = term("1r trimestre", "2024-09-01", "2024-12-23");
    const qint64 b = block(group("2n B"), t1);
    activity(b, "2024-10-01");
    // Activities in both 2024 and 2025 leave no single school year for this block, which makes it
    // a doubt. "Es mou" has one clear year and would be repaired, so it is not listed.
    activity(b, "2025-10-01");
    activity(block(group("Es mou"), t1), "2025-11-01");
    upsertSettingValue(s, settingKey::courseTermsNotice, dumpSettingsDocument(sample().toJson()));
    // total_changes() counts the rows this connection has inserted, updated or deleted, so an
    // equal count later means that nothing was written.
    const qint64 before = integer(s, "SELECT total_changes()");

    EXPECT_EQ(findCourseTermsDoubts(s), (QList<CourseTermsDoubt>{{"2n B", "1r trimestre", 2024}}));
    EXPECT_EQ(integer(s, "SELECT total_changes()"), before);
    EXPECT_EQ(pendingCourseTermsNotice(s), sample());
}

TEST_F(CourseTermsNoticeTest, DateChangeImpactCountsRecordsEnteringOrLeavingTheTerm) {
    const qint64 t = term("2n trimestre", "2025-01-07", "2025-03-31");
    const qint64 b = group("B grup");
    const qint64 a = group("A grup");
    const qint64 sb = student(b);
    const qint64 sa = student(a);
    pointEvent(b, sb, "2025-03-25");
    pointEvent(b, sb, "2025-03-25");
    pointEvent(b, sb, "2025-03-20");
    pointEvent(b, sb, "2025-04-05");
    attendance(b, sb, "2025-03-30");
    attendance(b, sb, "2025-04-10");
    attendance(a, sa, "2025-03-22");
    const qint64 block1 = block(b, t);
    activity(block1, "2025-03-25");
    activity(block1, "2025-02-01");

    // Ending on 03-21 instead of 03-31 drops the days from 03-22 on. "B grup" loses both points of
    // 03-25, the attendance of 03-30 and the activity of 03-25; the points of 03-20 stay inside
    // and those of 04-05 were outside before. "A grup" loses one attendance. Groups come sorted by
    // name, not by creation.
    EXPECT_EQ(countDateChangeImpact(s, t, "2025-01-07", "2025-03-21").groups,
              (QList<GroupDateImpact>{{"A grup", 0, 1, 0}, {"B grup", 2, 1, 1}}));
    // Extending the end to 04-10 takes in the points of 04-05 and the attendance of 04-10, as the
    // last day counts. Groups without affected records are left out.
    EXPECT_EQ(countDateChangeImpact(s, t, "2025-01-07", "2025-04-10").groups,
              (QList<GroupDateImpact>{{"B grup", 1, 1, 0}}));
    // Unchanged dates affect nothing, and an unknown term gives an empty result rather than an
    // error.
    EXPECT_TRUE(countDateChangeImpact(s, t, "2025-01-07", "2025-03-31").isEmpty());
    EXPECT_TRUE(countDateChangeImpact(s, 9999, "2025-01-07", "2025-03-21").isEmpty());
}

TEST(CourseTermsWatchTest, NoticeIsEmittedWhenItChanges) {
    TempDir dir;
    AppDatabase database(dir.file("w.sqlite"),
                         schemaOpener([] { return QDateTime(QDate(2025, 3, 10), QTime()); }));
    // Declared before the subscription, whose callback writes to it, so it is also destroyed after
    // it.
    QList<std::optional<CourseTermsChanges>> seen;
    auto subscription = watchCourseTermsNotice(database).listen(
        [&](const std::optional<CourseTermsChanges>& notice) { seen.append(notice); });
    // The first value arrives without any change to the database: a new listener gets the current
    // state, here no notice.
    ASSERT_TRUE(pumpUntil([&] { return seen.size() == 1; }));
    EXPECT_EQ(seen[0], std::nullopt);

    await(database.run([](Db& db) {
        upsertSettingValue(db, settingKey::courseTermsNotice, dumpSettingsDocument(sample().toJson()));
    }));
    ASSERT_TRUE(pumpUntil([&] { return seen.size() == 2; }));
    EXPECT_EQ(seen[1], sample());

    // Other settings do not announce the same notice again.
    await(database.run(
        [](Db& db) { upsertSettingValue(db, QStringLiteral("teacherName"), QStringLiteral("Anna")); }));
    // Pending work has to finish before the count is checked, or an unwanted third value could
    // still be on its way and the check would pass too early.
    drain(database);
    EXPECT_EQ(seen.size(), 2);

    await(database.run([](Db& db) { clearCourseTermsNotice(db); }));
    ASSERT_TRUE(pumpUntil([&] { return seen.size() == 3; }));
    // Clearing the notice is a change as well and is announced as an empty value.
    EXPECT_EQ(seen[2], std::nullopt);
}
