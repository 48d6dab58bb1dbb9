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
    Db& s;
    qint64 group = 0, term = 0, otherGroup = 0, otherActivity = 0, otherStudent = 0;
    qint64 exam = 0, quiz = 0, blank = 0, rubricTask = 0, criterion = 0, level = 0;
    QList<qint64> students;

    explicit Class(Db& db) : s(db) {
        group = test::seed::group(s, QStringLiteral("1r A"));
        term = test::seed::term(s, QStringLiteral("1r trimestre"), QStringLiteral("2030-09-10"),
                                QStringLiteral("2030-12-20"));
        students = test::seed::students(s, group, 4);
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
        l.score = 7;
        level = insertInto(s, l);
        rubricTask = activity(tasks, 10, rubricId);
        for (int i = 0; i < students.size(); ++i) {
            grade(exam, students[i], 4 + i);
            if (i % 2 == 0)
                grade(quiz, students[i], 1 + i);
        }
        otherGroup = test::seed::group(s, QStringLiteral("2n B"));
        otherStudent = test::seed::students(s, otherGroup, 1).first();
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
    void grade(qint64 activity, qint64 student, double score) {
        GradesCompanion g;
        g.activityId = activity;
        g.studentId = student;
        g.score = score;
        insertInto(s, g);
    }
};

struct Change {
    const char* what;
    std::function<void(Db&, const Class&)> write;
    QList<int> students; // indexes of the students whose grades changed
};

// Every kind of write to the grades of one class; each is applied after the ones before it.
QList<Change> gradeWrites() {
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
             GradeActions::apply(s, c.quiz, GradeInput::ofScore(2), c.students[3]);
             GradeActions::apply(s, c.exam, GradeInput::ofScore(10), c.students[1]);
         },
         {1, 3}},
        {"a mark in another group",
         [](Db& s, const Class& c) {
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
        SettingsRepository::setValue(s, QStringLiteral("missingAsZero"),
                                     missingAsZero ? QStringLiteral("true") : QStringLiteral("false"));
        auto input = readTermResultsInput(s, c.group, c.term);
        ASSERT_TRUE(input);
        GroupTermResults results = computeTermResults(*input);
        for (const Change& change : gradeWrites()) {
            SCOPED_TRACE(change.what);
            change.write(s, c);
            ASSERT_TRUE(refreshTermResultsInput(s, *input, {QStringLiteral("grades")}));
            const GradeChanges changes = gradeChanges(results, input->grades);
            QSet<qint64> students;
            for (auto it = changes.cbegin(); it != changes.cend(); ++it)
                students.insert(it.key().second);
            QSet<qint64> expected;
            for (int i : change.students)
                expected.insert(c.students[i]);
            EXPECT_EQ(students, expected);

            const GroupTermResults updated = updateTermResults(*input, results, changes);
            const GroupTermResults fresh = computeTermResults(*input);
            EXPECT_TRUE(updated == fresh);
            EXPECT_TRUE(updated == *TermResultsService::load(s, c.group, c.term));
            results = updated;
        }
    }
}

// The live results follow a series of single marks, each equal to a fresh load, and a rubric
// level or a mark elsewhere leaves them right too.
TEST(TermResultsUpdate, LiveResultsFollowEachSavedMark) {
    test::TempDir dir;
    AppDatabase db{dir.file(QStringLiteral("t.sqlite")), schemaOpener()};
    TermResultsService service{db};
    std::unique_ptr<Class> c;
    test::await(db.transaction([&](Db& s) { c = std::make_unique<Class>(s); }));
    std::optional<GroupTermResults> shown;
    int received = 0;
    auto subscription =
        service.watch(c->group, c->term).listen([&](const std::optional<GroupTermResults>& r) {
            shown = r;
            ++received;
        });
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
    test::drain(db);
    EXPECT_EQ(received, before);
}

} // namespace
