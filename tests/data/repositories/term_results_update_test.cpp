/*
 * Checks that term results brought up to date from a few changed grades equal results computed
 * from scratch. One list of grade writes drives three of the tests: the first refreshes the
 * input's whole grades table, the second rereads only the rows that commits announce, and the
 * third goes through the live results. The writes build on each other, so they run in list order,
 * and the results of one step are the starting point of the next. The other tests look at the live
 * layer: what a watcher is told after a commit, and which mark is left when two writes to one cell
 * follow closely.
 */
#include "data/repositories/term_results_update.h"

#include "data/live_query.h"
#include "data/repositories/grade_actions.h"
#include "data/repositories/term_results_rows.h"
#include "data/repositories/term_results_service.h"
#include "data/schema/schema.h"
#include "data/schema_test_support.h"
#include "data/tables/table_ops.h"
#include "support/seed.h"
#include "support/temp_dir.h"
#include "support/wait.h"

#include <gtest/gtest.h>

using namespace brevalo;
using schema_test::SchemaDb;

namespace {

// A group of four students in a term: two numeric activities with marks, one without any, and a
// rubric activity; another group with a mark of its own.
struct Class {
    // The helpers below write through this reference after construction too, so the database must
    // outlive this object.
    Db& s;
    qint64 group = 0, term = 0, otherGroup = 0, otherActivity = 0, otherStudent = 0;
    qint64 exam = 0, quiz = 0, blank = 0, rubricTask = 0, criterion = 0, level = 0;
    QList<qint64> students;

    explicit Class(Db& db) : s(db) {
        group = test::seed::group(s, QStringLiteral("1r A"));
        term = test::seed::term(s, QStringLiteral("1r trimestre"), QStringLiteral("2030-09-10"),
                                QStringLiteral("2030-12-20"));
        students = test::seed::students(s, group, 4);
        // Exam and quiz share the block weighing 60; the unmarked activity and the rubric task
        // share the one weighing 40.
        const qint64 exams = block(group, 60), tasks = block(group, 40);
        exam = activity(exams, 10);
        quiz = activity(exams, 5);
        blank = activity(tasks, 10);
        RubricsCompanion rubric;
        rubric.name = QStringLiteral("Rúbrica");
        const qint64 rubricId = insertInto(s, rubric);
        RubricCriteriaCompanion c;
        c.rubricId = rubricId;
        c.name = QStringLiteral("Criteri");
        criterion = insertInto(s, c);
        RubricLevelsCompanion l;
        l.rubricId = rubricId;
        l.name = QStringLiteral("Bé");
        // With a single criterion and a maximum of 10 for the task, choosing this level must give
        // a score of 7, which the last live test checks.
        l.score = 7;
        level = insertInto(s, l);
        rubricTask = activity(tasks, 10, rubricId);
        // Exam marks are 4, 5, 6 and 7 in student order. Only students 0 and 2 get a quiz mark, 1
        // and 3, so the other two start with a blank there and the missingAsZero setting has
        // something to act on.
        for (int i = 0; i < students.size(); ++i) {
            grade(exam, students[i], 4 + i);
            if (i % 2 == 0)
                grade(quiz, students[i], 1 + i);
        }
        otherGroup = test::seed::group(s, QStringLiteral("2n B"));
        otherStudent = test::seed::students(s, otherGroup, 1).first();
        // The block lies in the same term, so the group alone sets this activity apart from those
        // under test.
        otherActivity = activity(block(otherGroup, 100), 10);
    }
    qint64 block(qint64 g, double weight) {
        CategoriesCompanion c;
        c.groupId = g;
        c.termId = term;
        c.name = QStringLiteral("Bloc");
        c.weight = weight;
        return insertInto(s, c);
    }
    qint64 activity(qint64 block, double maxScore, std::optional<qint64> rubric = std::nullopt) {
        return test::insertActivity(s, block, maxScore, rubric);
    }
    // Inserts the row directly instead of going through GradeActions. The live query test relies
    // on this: such a commit names the table but no row. Callers pick a cell that has no row yet.
    void grade(qint64 activity, qint64 student, double score) {
        GradesCompanion g;
        g.activityId = activity;
        g.studentId = student;
        g.score = score;
        insertInto(s, g);
    }
};

// One step of the scenario, with the students whose grades must differ from the results held
// before it. An empty list means that the write must not be reported for this class at all.
struct Change {
    const char* what;
    std::function<void(Db&, const Class&)> write;
    QList<int> students; // indexes of the students whose grades changed
};

// Every kind of write to the grades of one class; each is applied after the ones before it.
QList<Change> gradeWrites() {
    // Takes a member pointer and an index rather than ids, because the list is built without a
    // Class at hand. The ids are looked up when the write runs, so the same list serves each
    // database.
    auto apply = [](qint64 Class::*activity, int student, GradeInput input) {
        return
            [=](Db& s, const Class& c) { GradeActions::apply(s, c.*activity, input, c.students[student]); };
    };
    return {
        {"a score set", apply(&Class::quiz, 1, GradeInput::ofScore(4.5)), {1}},
        {"a score changed", apply(&Class::exam, 2, GradeInput::ofScore(9)), {2}},
        {"NP", apply(&Class::exam, 3, GradeInput::ofStatus(GradeStatus::notSubmitted)), {3}},
        {"Ex", apply(&Class::quiz, 0, GradeInput::ofStatus(GradeStatus::exempt)), {0}},
        {"cleared", [](Db& s, const Class& c) { GradeActions::clear(s, c.exam, c.students[0]); }, {0}},
        {"a comment alone",
         [](Db& s, const Class& c) {
             // The score stays at 5, yet the student is expected among the changes: a comment
             // counts as part of the grade.
             GradeActions::setComment(s, c.exam, QStringLiteral("Revisar"), c.students[1]);
         },
         {1}},
        {"the first mark of an activity", apply(&Class::blank, 2, GradeInput::ofScore(6)), {2}},
        {"its only mark gone",
         [](Db& s, const Class& c) { GradeActions::clear(s, c.blank, c.students[2]); },
         {2}},
        {"a status on a rubric activity",
         apply(&Class::rubricTask, 1, GradeInput::ofStatus(GradeStatus::notSubmitted)),
         {1}},
        {"two students at once",
         [](Db& s, const Class& c) {
             // One step touches two activities and two students: student 3 gets a first quiz mark,
             // and student 1's exam goes from 5 to 10. Both must be reported together.
             GradeActions::apply(s, c.quiz, GradeInput::ofScore(2), c.students[3]);
             GradeActions::apply(s, c.exam, GradeInput::ofScore(10), c.students[1]);
         },
         {1, 3}},
        {"a mark in another group",
         [](Db& s, const Class& c) {
             // The grades table is written, but outside this group, so no student is expected.
             GradeActions::apply(s, c.otherActivity, GradeInput::ofScore(3), c.otherStudent);
         },
         {}},
    };
}

// Each write to the grades, with blanks counting as zero or not: the results updated from the
// changed grades equal the results computed afresh, and only the changed grades are reported.
TEST(TermResultsUpdate, GradeWritesGiveTheResultsOfAFullComputation) {
    for (const bool missingAsZero : {false, true}) {
        SCOPED_TRACE(missingAsZero ? "blanks count as zero" : "blanks do not count");
        SchemaDb file;
        Db& s = *file;
        const Class c(s);
        // Set before the input is first read, because the refreshes in the loop name only the
        // grades table.
        SettingsRepository::setValue(s, QStringLiteral("missingAsZero"),
                                     missingAsZero ? QStringLiteral("true") : QStringLiteral("false"));
        auto input = readTermResultsInput(s, c.group, c.term);
        ASSERT_TRUE(input);
        GroupTermResults results = computeTermResults(*input);
        for (const Change& change : gradeWrites()) {
            SCOPED_TRACE(change.what);
            change.write(s, c);
            ASSERT_TRUE(refreshTermResultsInput(s, *input, {QStringLiteral("grades")}));
            // Compares the new grades in the input with the results of the previous step, so
            // results must not be replaced before this.
            const GradeChanges changes = gradeChanges(results, input->grades);
            // Change keys are pairs of activity and student. Only the student half is collected,
            // so two changed activities of one student would count once.
            QSet<qint64> students;
            for (auto it = changes.cbegin(); it != changes.cend(); ++it)
                students.insert(it.key().second);
            QSet<qint64> expected;
            for (int i : change.students)
                expected.insert(c.students[i]);
            EXPECT_EQ(students, expected);

            // Comparing with a computation from the same input shows a mistake in the update.
            // Comparing with a load from the database also shows an input that was refreshed
            // wrongly, which the first comparison would miss.
            const GroupTermResults updated = updateTermResults(*input, results, changes);
            const GroupTermResults fresh = computeTermResults(*input);
            EXPECT_TRUE(updated == fresh);
            EXPECT_TRUE(updated == *TermResultsService::load(s, c.group, c.term));
            // Carrying the updated results forward, not the fresh ones, lets a small deviation in
            // one step surface in a later one.
            results = updated;
        }
    }
}

// The grade rows in key order, for comparing inputs read in different orders.
QList<Grade> byKey(const std::deque<Grade>& grades) {
    QList<Grade> out(grades.cbegin(), grades.cend());
    // Activity decides first and student second: (1, 9) comes before (2, 3).
    std::sort(out.begin(), out.end(), [](const Grade& a, const Grade& b) {
        return std::pair(a.activityId, a.studentId) < std::pair(b.activityId, b.studentId);
    });
    return out;
}

// Each write to the grades announces its rows; reading those rows again gives the input, the
// changes and the results of a full read.
TEST(TermResultsUpdate, AnnouncedGradeRowsReadAgainGiveWhatAFullReadGives) {
    SchemaDb file;
    Db& s = *file;
    const Class c(s);
    WrittenKeys announced;
    // Registered after the class is filled, so the setup rows are not collected. Keys are united
    // per table, so several commits in one step would add up instead of replacing each other.
    s.setCommitListener([&](const QSet<QString>&, const WrittenKeys& keys) {
        for (auto it = keys.cbegin(); it != keys.cend(); ++it)
            announced[it.key()].unite(it.value());
    });
    auto input = readTermResultsInput(s, c.group, c.term);
    ASSERT_TRUE(input);
    GroupTermResults results = computeTermResults(*input);
    for (const Change& change : gradeWrites()) {
        SCOPED_TRACE(change.what);
        announced.clear();
        // The listener must have run by the time this returns, since the next line already looks
        // for its keys.
        s.transaction([&] { change.write(s, c); });
        ASSERT_TRUE(announced.contains(QStringLiteral("grades")));
        // Brings the input's grades up to date in place as well as returning the changes; both are
        // compared with the full read below.
        const GradeChanges changes =
            rereadGrades(s, *input, results, announced.value(QStringLiteral("grades")));
        const auto full = readTermResultsInput(s, c.group, c.term);
        ASSERT_TRUE(full);
        EXPECT_EQ(byKey(input->grades), byKey(full->grades));
        // Both sides are measured against the previous step, so this has to come before results is
        // replaced.
        EXPECT_EQ(changes, gradeChanges(results, full->grades));
        results = updateTermResults(*input, results, changes);
        EXPECT_TRUE(results == computeTermResults(*full));
    }
}

// A class in a database file of its own, for the live results.
class LiveTermResults : public ::testing::Test {
protected:
    // Waits for the rows to be written, because the test bodies use the ids in c straight away.
    LiveTermResults() {
        test::await(db.transaction([&](Db& s) { c = std::make_unique<Class>(s); }));
    }

    // The order of these members matters: the database opens a file inside dir, and destruction in
    // reverse order lets go of c first, then the database, then the folder.
    test::TempDir dir;
    AppDatabase db{dir.file(QStringLiteral("t.sqlite")), schemaOpener()};
    std::unique_ptr<Class> c;
};

// What a live query that reads only what changed is told after each kind of commit.
TEST_F(LiveTermResults, LiveQueriesAreToldTheAnnouncedRowsOrToReadTheTableAgain) {
    QList<LiveQueryChanges> told;
    int runs = 0;
    // Each run returns a new number, so its result always differs from the last one. The list and
    // the counter grow together, which lets a run count serve as an index into the list further
    // down.
    auto live = db.watch<int>(TableSet::of<Grade, Student>(), [&](Db&, const LiveQueryChanges& changes) {
        told.append(changes);
        return ++runs;
    });
    int shown = 0;
    auto subscription = live.listen([&](int run) { shown = run; });
    ASSERT_TRUE(test::pumpUntil([&] { return shown == 1; }));
    const QString grades = QStringLiteral("grades");
    using Keys = QSet<RowKey>;
    // A table listed in tables but absent from keys stands for a commit that did not say which
    // rows it wrote, so a reader has to read that table again.
    struct Case {
        const char* what;
        std::function<void(Db&)> write;
        QSet<QString> tables;
        WrittenKeys keys;
    };
    const QList<Case> cases = {
        {"a saved mark",
         [&](Db& s) { GradeActions::apply(s, c->exam, GradeInput::ofScore(3), c->students[0]); },
         {grades},
         {{grades, Keys{{c->exam, c->students[0]}}}}},
        {"marks filled in at once",
         [&](Db& s) {
             // Nobody has a mark in this activity yet, so both students get a row and both keys
             // are expected.
             GradeActions::fillBlanks(s, c->blank, GradeInput::ofScore(5), {c->students[1], c->students[2]});
         },
         {grades},
         {{grades, Keys{{c->blank, c->students[1]}, {c->blank, c->students[2]}}}}},
        {"a grade row written without announcing it",
         [&](Db&) { c->grade(c->quiz, c->students[3], 2); },
         {grades},
         {}},
        {"a mark and a student in one commit",
         [&](Db& s) {
             // The mark still arrives with its row although the student added in the same commit
             // has no key.
             GradeActions::apply(s, c->exam, GradeInput::ofScore(4), c->students[0]);
             test::seed::students(s, c->group, 1);
         },
         {grades, QStringLiteral("students")},
         {{grades, Keys{{c->exam, c->students[0]}}}}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        const int before = runs;
        test::await(db.transaction([&](Db& s) { k.write(s); }));
        // A number above the count taken before the write can only come from a later run, so the
        // last entry is not left over from the case before.
        ASSERT_TRUE(test::pumpUntil([&] { return shown > before; }));
        ASSERT_FALSE(told.last().everything);
        EXPECT_EQ(told.last().tables, k.tables);
        EXPECT_EQ(told.last().keys, k.keys);
    }

    // Two writes in a row: whether the second commits before or during the first's run, the runs
    // are told the rows of both.
    const int before = runs;
    // Not awaited, so the second write is asked for while this one may still be under way.
    auto first = db.transaction(
        [&](Db& s) { GradeActions::apply(s, c->exam, GradeInput::ofScore(6), c->students[1]); });
    auto second = db.transaction(
        [&](Db& s) { GradeActions::apply(s, c->quiz, GradeInput::ofScore(7), c->students[2]); });
    test::await(second);
    test::drain(db);
    ASSERT_GT(runs, before);
    Keys seen;
    // Starts at the first run after the count was taken, leaving out the rows of earlier cases.
    // One run with both keys and two runs with one each give the same union.
    for (int i = before; i < told.size(); ++i) {
        EXPECT_FALSE(told[i].everything);
        ASSERT_TRUE(told[i].keys.contains(grades));
        seen.unite(told[i].keys.value(grades));
    }
    EXPECT_EQ(seen, (Keys{{c->exam, c->students[1]}, {c->quiz, c->students[2]}}));
}

// Two marks asked for one after the other on the same cell end in the second, without waiting
// between them; and a mark written by another database object on the connection shows too.
TEST_F(LiveTermResults, QuickWritesToOneCellEndInTheLastMark) {
    TermResultsService service{db};
    std::optional<GroupTermResults> shown;
    auto subscription =
        service.watch(c->group, c->term).listen([&](const std::optional<GroupTermResults>& r) { shown = r; });
    ASSERT_TRUE(test::pumpUntil([&] { return shown.has_value(); }));
    // No results yet, no grade and a grade without a score all give an empty value, so the waits
    // below simply stay false in those cases.
    const auto scoreOf = [&](qint64 activity, qint64 student) -> std::optional<double> {
        if (!shown)
            return std::nullopt;
        const auto grade = shown->grade(activity, student);
        return grade ? grade->score : std::nullopt;
    };
    GradeActions actions(db);
    // Round 0 writes 1 then 2, and round 1 writes 2 then 3. From round 1 on, the first write
    // repeats the mark already there and only the second changes the cell.
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE(round);
        auto a = actions.apply(c->quiz, GradeInput::ofScore(1 + round), c->students[1]);
        auto b = actions.apply(c->quiz, GradeInput::ofScore(2 + round), c->students[1]);
        test::await(b);
        ASSERT_TRUE(test::pumpUntil([&] { return scoreOf(c->quiz, c->students[1]) == 2.0 + round; }));
        test::drain(db);
        // Checked again once the pending work is done: a late result of the first write would put
        // the older mark back after the wait had succeeded.
        EXPECT_EQ(scoreOf(c->quiz, c->students[1]), 2.0 + round);
        EXPECT_TRUE(shown == test::await(service.load(c->group, c->term)));
    }

    test::await(db.runOnWorker([&](AppDatabase& other) -> QCoro::Task<void> {
        GradeActions theirs(other);
        // Student 3's exam mark starts at 7, so a shown 1 can only come from this write, made
        // through the other database object.
        auto saving = theirs.apply(c->exam, GradeInput::ofScore(1), c->students[3]);
        co_await saving;
    }));
    ASSERT_TRUE(test::pumpUntil([&] { return scoreOf(c->exam, c->students[3]) == 1.0; }));
    EXPECT_TRUE(shown == test::await(service.load(c->group, c->term)));
}

// The live results follow a series of single marks, each equal to a fresh load, and a rubric
// level or a mark elsewhere leaves them right too.
TEST_F(LiveTermResults, LiveResultsFollowEachSavedMark) {
    TermResultsService service{db};
    std::optional<GroupTermResults> shown;
    int received = 0;
    auto subscription =
        service.watch(c->group, c->term).listen([&](const std::optional<GroupTermResults>& r) {
            shown = r;
            ++received;
        });
    // Call this only after the write has been awaited. Otherwise the load could return the old
    // results, which the live ones already equal, and the wait would end at once.
    auto settled = [&] {
        const auto expected = test::await(service.load(c->group, c->term));
        return test::pumpUntil([&] { return shown == expected; });
    };
    ASSERT_TRUE(settled());
    for (const Change& change : gradeWrites()) {
        SCOPED_TRACE(change.what);
        test::await(db.transaction([&](Db& s) { change.write(s, *c); }));
        ASSERT_TRUE(settled());
    }
    // This write goes to the assessments table and leaves grades alone, so the live results have
    // to follow that table too. Student 0 has no status on the rubric task; the earlier one went
    // to student 1.
    test::await(db.transaction([&](Db& s) {
        RubricAssessmentsCompanion a;
        a.activityId = c->rubricTask;
        a.studentId = c->students[0];
        a.criterionId = c->criterion;
        a.levelId = c->level;
        insertInto(s, a);
    }));
    ASSERT_TRUE(settled());
    ASSERT_TRUE(shown && shown->byStudent.at(c->students[0]).score(c->rubricTask) == 7.0);

    // A mark elsewhere hands over nothing new.
    const int before = received;
    test::await(db.transaction(
        [&](Db& s) { GradeActions::apply(s, c->otherActivity, GradeInput::ofScore(8), c->otherStudent); }));
    // There is no arrival to wait for when nothing is expected, so the pending work is run to its
    // end before the counts are compared.
    test::drain(db);
    EXPECT_EQ(received, before);
}

} // namespace
