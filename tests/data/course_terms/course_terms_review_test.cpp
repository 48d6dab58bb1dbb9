/*
 * Tests the check that compares the dates of terms with the days of the data hanging on them and
 * repairs what sits in the wrong school year. When the data points to one other year and the new
 * dates fit there, the term is shifted; otherwise the group's blocks move to a term of that year,
 * which is created if needed, and their comments follow. Unclear cases come back as doubts and
 * stay untouched. checkCourseTerms makes the repairs except those whose signatures are declined,
 * reviewCourseTerms also stores the notice, and runCourseTermsCheck can report without writing.
 */
#include "data/course_terms/course_terms_review.h"

#include "data/course_terms/course_terms_fixture.h"
#include "data/documents/settings_document.h"
#include "data/settings_keys.h"

using namespace brevalo;
using namespace brevalo::test;

namespace {

// Makes 2025 the current school year for reviewCourseTerms.
const QDateTime kNow(QDate(2025, 10, 20), QTime(9, 0));

// The name comes from the id and plays no part in the choice; the test compares ids.
Term termRow(qint64 id, const QString& start, const QString& end) {
    Term t;
    t.id = id;
    t.name = QStringLiteral("T%1").arg(id);
    t.startDay = start;
    t.endDay = end;
    return t;
}

using CourseTermsReviewTest = CourseTermsTest;

} // namespace

// In the second case two of three days lie in April, so term 3 wins. With one day each in terms 1
// and 2, term 1 wins although the index points at term 3: the position counts only when no day
// falls inside a term. It is then clamped, so 7 gives the last term and -1 the first.
TEST(CourseTermsTargetTest, PrefersATermHoldingAllDaysThenMostThenThePosition) {
    const QList<Term> targets = {termRow(1, "2025-09-01", "2025-12-23"),
                                 termRow(2, "2026-01-07", "2026-03-31"),
                                 termRow(3, "2026-04-01", "2026-06-30")};
    struct Case {
        const char* what;
        QList<QString> days;
        int index;
        std::optional<qint64> expected;
    };
    const QList<Case> cases = {
        {"all days in one term", {"2026-01-10", "2026-02-01"}, 0, 2},
        {"most days, each day counted", {"2026-04-02", "2026-01-10", "2026-04-03"}, 0, 3},
        {"equal counts: the first", {"2025-10-01", "2026-02-01"}, 2, 1},
        {"no day inside: same position", {"2027-01-01"}, 1, 2},
        {"position past the end is clamped", {"2027-01-01"}, 7, 3},
        {"a missing position gives the first", {"2027-01-01"}, -1, 1},
    };
    for (const Case& c : cases) {
        const auto target = chooseTargetTerm(targets, c.days, c.index);
        // ASSERT rather than EXPECT, because the next line reads through the optional.
        ASSERT_TRUE(target.has_value()) << c.what;
        EXPECT_EQ(target->id, *c.expected) << c.what;
    }
    // Without terms to choose from there is no target, whatever the days and position are.
    EXPECT_FALSE(chooseTargetTerm({}, {"2025-10-01"}, 0).has_value());
}

TEST_F(CourseTermsReviewTest, TermWithAnotherYearsDatesIsShiftedAndAnnounced) {
    const qint64 t1 = term("1r trimestre", "2024-09-01", "2024-12-23", QStringLiteral("t1"));
    const qint64 g = group();
    const qint64 b = block(g, t1);
    // Both activities fall in school year 2025 and no other data holds the term in 2024, so its
    // dates move by one year and its block stays attached.
    activity(b, "2025-10-01");
    activity(b, "2025-11-15");

    const CourseTermsChanges changes = reviewCourseTerms(s, kNow);
    ASSERT_EQ(changes.shifted.size(), 1);
    EXPECT_EQ(changes.shifted[0], (ShiftedTerm{t1, "1r trimestre", "2024-09-01", "2024-12-23", "2025-09-01",
                                               "2025-12-23", "shift:t1:2024-09-01"}));
    EXPECT_TRUE(changes.moved.isEmpty());
    EXPECT_EQ(datesOf(t1), "2025-09-01..2025-12-23");
    EXPECT_EQ(termOfBlock(b), t1);
    // The stored text is compared whole, with the empty lists written out. The signature keeps the
    // start day from before the shift.
    EXPECT_EQ(readSettingValue(s, settingKey::courseTermsNotice),
              QString(R"({"shifted":[{"termId":%1,"name":"1r trimestre","fromStart":"2024-09-01",)"
                      R"("fromEnd":"2024-12-23","toStart":"2025-09-01","toEnd":"2025-12-23",)"
                      R"("signature":"shift:t1:2024-09-01"}],"moved":[],"comments":[],"createdTermIds":[]})")
                  .arg(t1));
    // The current school year has a term now, so no new one was made.
    EXPECT_EQ(integer(s, "SELECT COUNT(*) FROM terms"), 1);
}

TEST_F(CourseTermsReviewTest, BlocksMoveWhenTheShiftWouldOverlapAndTheirCommentsGoWithThem) {
    const qint64 t1 = term("1r trimestre", "2024-09-01", "2024-12-23", QStringLiteral("t1"));
    // Shifting the first term would give 2025-09-01..2025-12-23, which overlaps this term and the
    // next, so its blocks have to move instead.
    const qint64 early = term("Setembre", "2025-09-01", "2025-09-30");
    const qint64 autumn = term("Tardor", "2025-10-01", "2025-12-20");
    const qint64 g = group("1r A", QDate(2020, 9, 1), QStringLiteral("g1"));
    const qint64 b1 = block(g, t1);
    const qint64 b2 = block(g, t1, "Deures");
    activity(b1, "2025-09-20");
    activity(b1, "2025-10-05");
    // The days of both blocks are counted together: 2025-09-20 lies in "Setembre", 2025-10-05 and
    // 2025-10-20 in "Tardor". The blocks stay together and go where two of the three days are.
    activity(b2, "2025-10-20");
    const qint64 anna = student(g, "Anna");
    const qint64 pau = student(g, "Pau");
    comment(anna, t1, "Bona feina");
    comment(pau, t1, "Ha millorat");
    // Pau already has a comment in the target term. Moving the other one there would put two
    // comments on the same student and term, so it stays behind and is reported as a doubt.
    comment(pau, autumn, "Ja escrit");

    const CourseTermsChanges changes = reviewCourseTerms(s, kNow);
    EXPECT_TRUE(changes.shifted.isEmpty());
    ASSERT_EQ(changes.moved.size(), 1);
    // Most of the days lie in autumn.
    EXPECT_EQ(changes.moved[0],
              (MovedBlocks{g, "1r A", t1, autumn, 2025, {b1, b2}, QStringLiteral("move:g1:t1")}));
    EXPECT_EQ(termOfBlock(b1), autumn);
    EXPECT_EQ(termOfBlock(b2), autumn);
    EXPECT_EQ(datesOf(t1), "2024-09-01..2024-12-23");
    EXPECT_EQ(changes.comments, (QList<MovedComment>{{anna, t1, autumn, "Bona feina"}}));
    // Pau keeps both comments where they were, and the teacher is told.
    EXPECT_EQ(comments(), (QStringList{QStringLiteral("%1:%2:Ha millorat").arg(pau).arg(t1),
                                       QStringLiteral("%1:%2:Ja escrit").arg(pau).arg(autumn),
                                       QStringLiteral("%1:%2:Bona feina").arg(anna).arg(autumn)}));
    EXPECT_EQ(changes.doubts, (QList<CourseTermsDoubt>{{"1r A", "1r trimestre", 2024}}));
    EXPECT_TRUE(changes.createdTermIds.isEmpty());
    // The id is not needed; the term exists to compete for the blocks.
    Q_UNUSED(early);
}

// One block has activities in 2024 and in 2025, so neither a shift nor a move would suit both. The
// doubt names the group, the term and the school year the term is in now.
TEST_F(CourseTermsReviewTest, DataOfTwoSchoolYearsIsADoubtAndNothingChanges) {
    const qint64 t1 = term("1r trimestre", "2024-09-01", "2024-12-23");
    const qint64 g = group("2n B");
    const qint64 b = block(g, t1);
    activity(b, "2024-10-01");
    activity(b, "2025-10-01");
    const CourseTermsChanges changes = checkCourseTerms(s, {});
    EXPECT_TRUE(changes.isEmpty());
    EXPECT_EQ(changes.doubts, (QList<CourseTermsDoubt>{{"2n B", "1r trimestre", 2024}}));
    EXPECT_EQ(datesOf(t1), "2024-09-01..2024-12-23");
}

TEST_F(CourseTermsReviewTest, PointsAndAttendanceDecideForBlocksWithoutActivities) {
    // One group's marks keep the term in 2024, so the other group's empty formula moves alone,
    // into a school year whose terms are made first.
    const qint64 t1 = term("1r trimestre", "2024-09-01", "2024-12-23");
    const qint64 stays = group("Queda");
    activity(block(stays, t1), "2024-10-01");
    // Created on 2024-09-01, after the points of 2023-11-01. If those counted, the group's data
    // would span two school years and the block could not be placed.
    const qint64 g = group("Es mou", QDate(2024, 9, 1));
    const qint64 b = block(g, t1);
    const qint64 st = student(g);
    pointEvent(g, st, "2023-11-01"); // before the group existed: ignored
    // The block has no activities, so the group's points and attendance stand in for them and both
    // point to 2025.
    pointEvent(g, st, "2025-10-02");
    attendance(g, st, "2025-10-03");

    const CourseTermsChanges changes = checkCourseTerms(s, {});
    EXPECT_TRUE(changes.shifted.isEmpty());
    ASSERT_EQ(changes.moved.size(), 1);
    // The new school year copies the only earlier term there is.
    EXPECT_EQ(changes.createdTermIds.size(), 1);
    const qint64 target = changes.moved[0].toTermId;
    EXPECT_EQ(termOfBlock(b), target);
    EXPECT_EQ(changes.createdTermIds.first(), target);
    // The created term is the 2024 one moved by a year, and it exists before the block is pointed
    // at it.
    EXPECT_EQ(datesOf(target), "2025-09-01..2025-12-23");
}

TEST_F(CourseTermsReviewTest, PointsOfASchoolYearWhereTheGroupHasBlocksLeaveTheOldFormulaAlone) {
    const qint64 t1 = term("1r trimestre", "2024-09-01", "2024-12-23");
    const qint64 t2 = term("1r trimestre", "2025-09-01", "2025-12-23");
    const qint64 other = group("Altre");
    // Holds the first term in 2024, so a shift is ruled out and only a move could be considered.
    activity(block(other, t1), "2024-10-01");
    const qint64 g = group();
    const qint64 b = block(g, t1);
    // The group already has a block in 2025, so its points of October 2025 belong there and say
    // nothing about the older block. That block is left alone without a doubt.
    block(g, t2);
    pointEvent(g, student(g), "2025-10-02");
    const CourseTermsChanges changes = checkCourseTerms(s, {});
    EXPECT_TRUE(changes.isEmpty());
    EXPECT_TRUE(changes.doubts.isEmpty());
    EXPECT_EQ(termOfBlock(b), t1);
}

// Unlike points, an activity belongs to its block, so this one does show that the block is in the
// wrong year. The target already has a block of the group, though, and moving another in would mix
// two sets of blocks, so a doubt is reported instead.
TEST_F(CourseTermsReviewTest, NeverMovesIntoATermWhereTheGroupHasBlocks) {
    const qint64 t1 = term("1r trimestre", "2024-09-01", "2024-12-23");
    const qint64 t2 = term("1r trimestre", "2025-09-01", "2025-12-23");
    const qint64 other = group("Altre");
    activity(block(other, t1), "2024-10-01");
    const qint64 g = group("1r A");
    const qint64 b = block(g, t1);
    activity(b, "2025-10-01");
    block(g, t2, "Ja hi és");
    const CourseTermsChanges changes = checkCourseTerms(s, {});
    EXPECT_TRUE(changes.isEmpty());
    EXPECT_EQ(changes.doubts, (QList<CourseTermsDoubt>{{"1r A", "1r trimestre", 2024}}));
    EXPECT_EQ(termOfBlock(b), t1);
}

TEST_F(CourseTermsReviewTest, DeclinedRepairsAreNotMadeAgain) {
    const qint64 t1 = term("1r trimestre", "2024-09-01", "2024-12-23", QStringLiteral("t1"));
    const qint64 g = group("1r A", QDate(2020, 9, 1), QStringLiteral("g1"));
    const qint64 b = block(g, t1);
    activity(b, "2025-10-01");
    // A declined shift is not replaced by another repair: the blocks are not moved either.
    EXPECT_TRUE(checkCourseTerms(s, {QStringLiteral("shift:t1:2024-09-01")}).isEmpty());
    EXPECT_EQ(datesOf(t1), "2024-09-01..2024-12-23");

    // With a term in 2025 the repair would be a move; a declined move is left alone too.
    term("Tardor", "2025-09-01", "2025-12-20");
    const qint64 other = group("Altre");
    activity(block(other, t1), "2024-10-01");
    // "Tardor" now occupies the dates the shift would need and "Altre" holds the term in 2024, so
    // only the move remains. Its signature is made of the uids of the group and of the term it
    // leaves.
    EXPECT_TRUE(checkCourseTerms(s, {QStringLiteral("move:g1:t1")}).isEmpty());
    EXPECT_EQ(termOfBlock(b), t1);
}

// Only the first term has data, in October 2024, while its dates lie in school year 2023. Shifting
// it alone would split the set, so the other default terms of that year follow, although nothing
// hangs on them.
TEST_F(CourseTermsReviewTest, OlderDefaultTermsOfTheSameYearFollowAShiftedOne) {
    const qint64 t0 = term("1r trimestre", "2023-09-01", "2023-12-22", QStringLiteral("term-default-0"), 0);
    const qint64 t1 = term("2n trimestre", "2024-01-08", "2024-03-28", QStringLiteral("term-default-1"), 1);
    const qint64 t2 = term("3r trimestre", "2024-04-02", "2024-06-21", QStringLiteral("term-default-2"), 2);
    // Has no default uid, so it is taken for the user's own term and does not follow.
    const qint64 mine = term("Estiu", "2024-06-22", "2024-06-30", std::nullopt, 3);
    const qint64 g = group();
    activity(block(g, t0), "2024-10-01");

    // Each following term has its own signature, so one can be declined while the others still
    // shift.
    const CourseTermsChanges changes =
        checkCourseTerms(s, {QStringLiteral("shift:term-default-2:2024-04-02")});
    ASSERT_EQ(changes.shifted.size(), 2);
    EXPECT_EQ(changes.shifted[1].signature, "shift:term-default-1:2024-01-08");
    EXPECT_EQ(datesOf(t0), "2024-09-01..2024-12-22");
    EXPECT_EQ(datesOf(t1), "2025-01-08..2025-03-28");
    EXPECT_EQ(datesOf(t2), "2024-04-02..2024-06-21"); // declined
    EXPECT_EQ(datesOf(mine), "2024-06-22..2024-06-30");
}

TEST_F(CourseTermsReviewTest, DryRunTellsWhatWouldHappenAndWritesNothing) {
    const qint64 t1 = term("1r trimestre", "2024-09-01", "2024-12-23");
    activity(block(group("Queda"), t1), "2024-10-01");
    const qint64 b = block(group("Es mou"), t1);
    activity(b, "2025-10-01");
    const qint64 changesBefore = integer(s, "SELECT total_changes()");

    // The last argument, false, turns writing off; the result still describes the move that would
    // be made.
    const CourseTermsChanges changes = s.transaction([&] { return runCourseTermsCheck(s, {}, false); });
    ASSERT_EQ(changes.moved.size(), 1);
    // The target term is not in the database yet, so it has no real id and a negative one stands
    // for it.
    EXPECT_EQ(changes.moved[0].toTermId, -1); // the first of 2025's would-be terms
    EXPECT_TRUE(changes.createdTermIds.isEmpty());
    EXPECT_EQ(integer(s, "SELECT total_changes()"), changesBefore);
    EXPECT_EQ(termOfBlock(b), t1);
}

TEST_F(CourseTermsReviewTest, ASecondReviewAddsToThePendingNotice) {
    const qint64 t1 = term("A", "2024-09-01", "2024-12-23");
    activity(block(group("1r A"), t1), "2025-10-01");
    reviewCourseTerms(s, kNow);
    // Nothing to repair: the notice stays as it is.
    EXPECT_TRUE(reviewCourseTerms(s, kNow).isEmpty());
    ASSERT_TRUE(pendingCourseTermsNotice(s).has_value());
    EXPECT_EQ(pendingCourseTermsNotice(s)->shifted.size(), 1);

    const qint64 t2 = term("B", "2020-01-07", "2020-03-31");
    // Term "B" is in school year 2019 and its activity in 2020, so the second run finds one new
    // shift.
    activity(block(group("2n A"), t2), "2021-02-01");
    const CourseTermsChanges second = reviewCourseTerms(s, kNow);
    ASSERT_EQ(second.shifted.size(), 1);
    const auto pending = pendingCourseTermsNotice(s);
    ASSERT_TRUE(pending.has_value());
    // The return value holds just the new shift, while the stored notice holds both, older first.
    // Overwriting it would lose a change the teacher has not seen yet.
    ASSERT_EQ(pending->shifted.size(), 2);
    EXPECT_EQ(pending->shifted[0].termId, t1);
    EXPECT_EQ(pending->shifted[1].termId, t2);
}

// This set-up leads to a shift, a created term and a moved block, all before the notice is
// written. Repairs and notice have to succeed or fail together, or terms would change without the
// teacher being told or able to undo it.
TEST_F(CourseTermsReviewTest, RepairsAreUndoneWhenTheNoticeCannotBeStored) {
    const qint64 t1 = term("1r trimestre", "2024-09-01", "2024-12-23");
    activity(block(group("Queda"), t1), "2024-10-01");
    const qint64 b = block(group("Es mou"), t1);
    activity(b, "2025-10-01");
    const qint64 t2 = term("2n trimestre", "2022-01-07", "2022-03-31");
    activity(block(group("Vell"), t2), "2023-02-01");
    // Refuses only the row that stores the notice, so the failure comes after the repairs have
    // been made.
    s.exec("CREATE TEMP TRIGGER refuse_notice BEFORE INSERT ON main.settings "
           "WHEN NEW.key = 'courseTermsNotice' BEGIN SELECT RAISE(ABORT, 'disk full'); END");
    const QStringList before = terms();

    EXPECT_THROW(reviewCourseTerms(s, kNow), SqliteFailure);
    // An equal list shows both that "2n trimestre" has its old dates and that no created term is
    // left behind.
    EXPECT_EQ(terms(), before);
    EXPECT_EQ(termOfBlock(b), t1);
    EXPECT_FALSE(readSettingValue(s, settingKey::courseTermsNotice).has_value());

    s.exec("DROP TRIGGER refuse_notice");
    // With the trigger gone the same call makes both repairs, so the failed run left nothing that
    // blocks a later one.
    const CourseTermsChanges changes = reviewCourseTerms(s, kNow);
    EXPECT_EQ(changes.shifted.size(), 1);
    EXPECT_EQ(changes.moved.size(), 1);
    EXPECT_TRUE(pendingCourseTermsNotice(s).has_value());
}
