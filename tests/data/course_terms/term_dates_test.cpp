/*
 * Checks how a list of school terms is fitted to the three default terms of a school year, first
 * as pure planning and then against a database. The planner turns terms and a moment into moves
 * and inserts; applying that plan changes the rows and returns an undo record, and undoing takes
 * the record and reports what it had to leave in place. Edits made between applying and undoing
 * decide what can be rolled back. Further checks cover date overlaps and the counting of data that
 * hangs on a term.
 */
#include "data/course_terms/term_dates.h"

#include "data/course_terms/course_terms_fixture.h"
#include "data/repositories/settings_repository.h"

using namespace brevalo;
using namespace brevalo::test;

namespace {

Term termRow(qint64 id, const QString& name, const QString& start, const QString& end,
             std::optional<QString> uid = std::nullopt, qint64 sortOrder = 0) {
    Term t;
    t.id = id;
    t.name = name;
    t.startDay = start;
    t.endDay = end;
    t.uid = uid;
    t.sortOrder = sortOrder;
    return t;
}

QDateTime at(int y, int m, int d) {
    return QDateTime(QDate(y, m, d), QTime(12, 0));
}

// "id:start..end" per move, "name start..end sortOrder uid" per insert.
QStringList describe(const DefaultTermsPlan& plan) {
    QStringList out;
    for (const DefaultTermMove& m : plan.moves)
        out << QStringLiteral("move %1:%2..%3").arg(m.term.id).arg(m.startDay, m.endDay);
    // An insert must carry a name, both days and a sort order, since these are read without a
    // test. The uid is an optional inside an optional, and both an unset one and one set to null
    // print as "-".
    for (const TermsCompanion& i : plan.inserts)
        out << QStringLiteral("insert %1 %2..%3 %4 %5")
                   .arg(*i.name, *i.startDay, *i.endDay)
                   .arg(*i.sortOrder)
                   .arg(i.uid && *i.uid ? **i.uid : QStringLiteral("-"));
    return out;
}

// The default slots of school year 2024-25. The days between them, such as 24 December to 6
// January, belong to no slot.
const QString q1s = "2024-09-01", q1e = "2024-12-23", q2s = "2025-01-07", q2e = "2025-03-31",
              q3s = "2025-04-01", q3e = "2025-06-30";

} // namespace

TEST(TermDatesTest, OverlapsIncludeBothEnds) {
    const QList<Term> terms = {termRow(1, "A", "2024-09-01", "2024-12-23"),
                               termRow(2, "B", "2024-12-24", "2025-03-31"),
                               termRow(3, "C", "2025-03-31", "2025-06-30")};
    auto names = [](const QList<Term>& list) {
        QStringList out;
        for (const Term& t : list)
            out << t.name;
        return out;
    };
    // A single day that is the last of A. B starts one day later and stays out.
    EXPECT_EQ(names(overlappingTerms(terms, "2024-12-23", "2024-12-23")), QStringList{"A"});
    // The range is B's own and id 2 excludes B itself. C is still found, because it starts on 31
    // March, the day the range ends.
    EXPECT_EQ(names(overlappingTerms(terms, "2024-12-24", "2025-03-31", 2)), QStringList{"C"});
    EXPECT_EQ(names(overlappingTerms(terms, "2025-07-01", "2025-08-01")), QStringList{});
    EXPECT_EQ(names(overlappingTerms(terms, "2024-01-01", "2026-01-01", 9)), (QStringList{"A", "B", "C"}));
}

// Terms are matched to slots in steps: by current uid, then by the older uid form, then in list
// order for those left over. A term already on its slot's dates gives no move, and a slot without
// a term gives an insert.
TEST(TermDatesTest, PlanDefaultTermDates) {
    const QString cur0 = "term-default-2024-25-0", cur1 = "term-default-2024-25-1",
                  cur2 = "term-default-2024-25-2";
    struct Case {
        const char* what;
        QList<Term> terms;
        // Picks the school year, which turns over on 1 July: 30 June 2025 still belongs to
        // 2024-25.
        QDateTime now;
        QStringList expected;
    };
    // Where uids win, Y holds the uid ending in 0 and X the one ending in 2, so they take the
    // first and third slots and Z gets the second; the moves come out in slot order, ids 2, 3, 1.
    // New sort orders go on from the highest in the whole list: 4, 5 and 3 give 6, and the row
    // with the malformed day still pushes the first insert to 1. A uid held by a term of another
    // year is left out of the insert.
    const QList<Case> cases = {
        {"no terms on 15 October 2024",
         {},
         at(2024, 10, 15),
         {"insert 1r trimestre 2024-09-01..2024-12-23 0 " + cur0,
          "insert 2n trimestre 2025-01-07..2025-03-31 1 " + cur1,
          "insert 3r trimestre 2025-04-01..2025-06-30 2 " + cur2}},
        {"30 June 2025 still plans 2024",
         {termRow(1, "A", q1s, q1e), termRow(2, "B", q2s, q2e), termRow(3, "C", q3s, q3e)},
         at(2025, 6, 30),
         {}},
        {"1 July 2025 plans 2025 and leaves 2024 alone",
         {termRow(1, "A", q1s, q1e, std::nullopt, 0), termRow(2, "B", q2s, q2e, std::nullopt, 1),
          termRow(3, "C", q3s, q3e, std::nullopt, 5)},
         at(2025, 7, 1),
         {"insert 1r trimestre 2025-09-01..2025-12-23 6 term-default-2025-26-0",
          "insert 2n trimestre 2026-01-07..2026-03-31 7 term-default-2025-26-1",
          "insert 3r trimestre 2026-04-01..2026-06-30 8 term-default-2025-26-2"}},
        {"on their uids' dates, in any order",
         {termRow(3, "C", q3s, q3e, cur2), termRow(1, "A", q1s, q1e, cur0), termRow(2, "B", q2s, q2e, cur1)},
         at(2024, 10, 15),
         {}},
        {"leftovers fill the slots in list order and trade dates",
         {termRow(3, "C", q3s, q3e), termRow(1, "A", q1s, q1e), termRow(2, "B", q2s, q2e)},
         at(2024, 10, 15),
         {"move 3:2024-09-01..2024-12-23", "move 1:2025-01-07..2025-03-31", "move 2:2025-04-01..2025-06-30"}},
        {"uids win their slots over list order",
         {termRow(1, "X", "2024-09-02", "2024-12-20", cur2),
          termRow(2, "Y", "2024-09-03", "2024-12-21", cur0), termRow(3, "Z", "2024-09-04", "2024-12-22")},
         at(2024, 10, 15),
         {"move 2:2024-09-01..2024-12-23", "move 3:2025-01-07..2025-03-31", "move 1:2025-04-01..2025-06-30"}},
        {"a fourth term is left alone",
         {termRow(1, "A", "2024-09-02", q1e), termRow(2, "B", q2s, q2e), termRow(3, "C", q3s, q3e),
          termRow(4, "D", "2025-05-01", "2025-05-30")},
         at(2024, 10, 15),
         {"move 1:2024-09-01..2024-12-23"}},
        {"the older uid yields to the current one and becomes a leftover",
         {termRow(1, "Old", "2024-09-02", "2024-12-20", QStringLiteral("term-default-1")),
          termRow(2, "New", q2s, q2e, cur1)},
         at(2024, 10, 15),
         {"move 1:2024-09-01..2024-12-23", "insert 3r trimestre 2025-04-01..2025-06-30 1 " + cur2}},
        {"the older uid takes its slot when it is free",
         {termRow(1, "Old", "2024-09-02", "2024-12-20", QStringLiteral("term-default-2"))},
         at(2024, 10, 15),
         {"move 1:2025-04-01..2025-06-30", "insert 1r trimestre 2024-09-01..2024-12-23 1 " + cur0,
          "insert 2n trimestre 2025-01-07..2025-03-31 2 " + cur1}},
        {"sort order after all school years; a taken uid is not reused",
         {termRow(1, "A", q1s, q1e, std::nullopt, 4), termRow(2, "B", q2s, q2e, std::nullopt, 5),
          termRow(9, "Elsewhere", "2023-09-01", "2023-12-22", cur2, 3)},
         at(2024, 10, 15),
         {"insert 3r trimestre 2025-04-01..2025-06-30 6 -"}},
        {"a malformed start day is never placed",
         {termRow(1, "Bad", "2024-13-01", "2024-12-20")},
         at(2024, 10, 15),
         {"insert 1r trimestre 2024-09-01..2024-12-23 1 " + cur0,
          "insert 2n trimestre 2025-01-07..2025-03-31 2 " + cur1,
          "insert 3r trimestre 2025-04-01..2025-06-30 3 " + cur2}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(describe(planDefaultTermDates(c.terms, c.now)), c.expected) << c.what;
}

using TermDatesDbTest = CourseTermsTest;

TEST_F(TermDatesDbTest, ApplyThenUndoRestoresEverything) {
    const qint64 a = term("A", "2024-09-10", "2024-12-20");
    const qint64 b = term("B", "2025-01-10", "2025-03-20", std::nullopt, 1);
    const QDateTime now = at(2024, 10, 15);
    // The two terms lie inside the first two slots but not on their exact days, so both are moved,
    // and the third slot is filled by an insert.
    const DefaultTermsPlan plan = planDefaultTermDates(SettingsRepository::getTerms(s), now);
    ASSERT_EQ(plan.moves.size(), 2);
    ASSERT_EQ(plan.inserts.size(), 1);
    const DefaultTermsUndo undo = applyDefaultTermsPlan(s, plan);
    EXPECT_EQ(datesOf(a), "2024-09-01..2024-12-23");
    // Planning again on the applied rows finds nothing to do, so repeating the defaults does not
    // add terms twice.
    EXPECT_TRUE(planDefaultTermDates(SettingsRepository::getTerms(s), now).isEmpty());
    EXPECT_EQ(undoDefaultTermsPlan(s, undo), DefaultTermsUndoKept{});
    EXPECT_EQ(datesOf(a), "2024-09-10..2024-12-20");
    EXPECT_EQ(datesOf(b), "2025-01-10..2025-03-20");
    EXPECT_EQ(datesOf(undo.insertedIds.first()), "");
}

TEST_F(TermDatesDbTest, UndoKeepsWhatChangedSinceAndTermsHoldingData) {
    const qint64 a = term("A", "2024-09-10", "2024-12-20");
    const qint64 b = term("B", "2025-01-10", "2025-03-20", std::nullopt, 1);
    const DefaultTermsUndo undo =
        applyDefaultTermsPlan(s, planDefaultTermDates(SettingsRepository::getTerms(s), at(2024, 10, 15)));
    ASSERT_EQ(undo.insertedIds.size(), 1);
    const qint64 inserted = undo.insertedIds.first();
    // The teacher re-dates one moved term and starts a formula in the new one.
    SettingsRepository::updateTerm(s, b, TermChanges{.endDay = QStringLiteral("2025-04-02")});
    const qint64 g = group();
    const qint64 blockId = block(g, inserted);
    activity(blockId, "2025-05-05");

    // One moved term and one inserted term are kept, and the undo still restores the other moved
    // term.
    EXPECT_EQ(undoDefaultTermsPlan(s, undo), (DefaultTermsUndoKept{1, 1}));
    EXPECT_EQ(datesOf(a), "2024-09-10..2024-12-20");
    // The edited row is left whole: its start stays on the planned 7 January instead of going back
    // to 10 January beside the new end day.
    EXPECT_EQ(datesOf(b), "2025-01-07..2025-04-02");
    EXPECT_EQ(datesOf(inserted), "2025-04-01..2025-06-30");
    // Deleting the inserted term could have taken the activity with it, so the row count shows
    // that the data survived.
    EXPECT_EQ(integer(s, "SELECT COUNT(*) FROM activities"), 1);
}

TEST_F(TermDatesDbTest, UndoOfTermsDeletedMeanwhileKeepsNothing) {
    term("A", "2024-09-10", "2024-12-20");
    // One term gives one move and two inserts. The moved term and the first insert are deleted
    // below, while the second insert is left for the undo to remove. Rows that are already gone
    // are not reported as kept.
    const DefaultTermsUndo undo =
        applyDefaultTermsPlan(s, planDefaultTermDates(SettingsRepository::getTerms(s), at(2024, 10, 15)));
    for (const Term& t : undo.previousTerms)
        SettingsRepository::deleteTerm(s, t.id);
    SettingsRepository::deleteTerm(s, undo.insertedIds.first());
    EXPECT_EQ(undoDefaultTermsPlan(s, undo), DefaultTermsUndoKept{});
}

TEST_F(TermDatesDbTest, UsageCountsEachMarkedPairOnce) {
    const qint64 t = term("A", "2024-09-01", "2024-12-23");
    const qint64 other = term("B", "2025-01-07", "2025-03-31");
    const qint64 g1 = group("1r A"), g2 = group("1r B"), g3 = group("1r C");
    const qint64 b1 = block(g1, t), b2 = block(g2, t);
    block(g3, t);
    block(g1, other);
    const qint64 act = activity(b1, "2024-10-01");
    activity(b2, "2024-10-02");
    const qint64 anna = student(g1, "Anna"), biel = student(g1, "Biel"), cesc = student(g1, "Cesc");
    comment(anna, t, "Bé");
    comment(anna, other, "Fora");
    // A report comment typed and erased again leaves a blank row, which is no comment.
    comment(biel, t, " ");
    // The literal ids 1 and 2 used here and in the assessments below rely on these being the first
    // rows in their tables.
    s.exec(QStringLiteral("INSERT INTO rubrics (name) VALUES ('R');"
                          "INSERT INTO rubric_criteria (rubric_id, name) VALUES (1, 'C1'), (1, 'C2');"
                          "INSERT INTO rubric_levels (rubric_id, name, score) VALUES (1, 'L', 1);"));
    GradesCompanion grade;
    grade.activityId = act;
    grade.studentId = anna;
    grade.score = std::optional<double>(5);
    insertInto(s, grade);
    // Anna has a grade and an assessment; Biel two criteria without a grade; Cesc nothing.
    s.exec(QStringLiteral("INSERT INTO rubric_assessments (activity_id, student_id, criterion_id, level_id)"
                          " VALUES (%1, %2, 1, 1), (%1, %3, 1, 1), (%1, %3, 2, 1)")
               .arg(act)
               .arg(anna)
               .arg(biel));
    (void)cesc;
    // Term t has three blocks in three groups, one of them without activities, then two
    // activities, two marked pairs of activity and student, and one comment. Adding up the one
    // grade and three assessments would give 4 instead of 2 pairs.
    EXPECT_EQ(countTermUsage(s, t), (TermUsage{3, 3, 2, 2, 1}));
    EXPECT_EQ(countTermUsage(s, 999), TermUsage{});
}
