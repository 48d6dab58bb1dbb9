/*
 * Checks that the grid model takes new results in place: it signals the rows that differ, does not
 * reset, and still ends up equal to a model built from nothing. The first test drives the model by
 * hand, in rounds of write, reload, setData and comparison. The second puts a whole GradebookTab
 * on screen and lets the database writes reach the model by themselves. Both watch the model's
 * signals through spies that are attached after the first data is in, so that the initial fill is
 * not counted.
 */
#include "data/repositories/term_results_service.h"
#include "data/tables/table_ops.h"
#include "features/grades/gradebook_tab.h"
#include "features/grades/grades_test_support.h"
#include "features/grades/grid_model.h"
#include "features/grades/grid_view.h"

#include <QSignalSpy>

#include <functional>

using namespace brevalo;
using namespace brevalo::test;
using namespace brevalo::test::grades;

namespace {

struct GridModelTest : ::testing::Test {
    ScopeFixture fixture;
    // Refers into fixture, so it has to stay declared after it: members are initialised in the
    // order of declaration.
    AppDatabase& db = fixture.db();

    GroupTermResults load(qint64 group, qint64 term) {
        // Waits for the read to finish. A write whose transaction was awaited before this call is
        // therefore part of the results.
        return *await(db.run([=](Db& s) { return TermResultsService::load(s, group, term); }));
    }
    static QList<GradebookColumn> columnsOf(const GroupTermResults& r) {
        // The flag adds the block columns, so the comparison below also covers what a write
        // changes outside the activity's own cell.
        return buildColumns(r.activities, r.categories, true);
    }
};

// The rows and texts of two models, cell by cell.
void expectSameGrid(const GradebookGridModel& model, const GradebookGridModel& fresh) {
    // The equal sizes guard the loops below, which use one model's indexes on both. A failed
    // ASSERT leaves only this function, and the calling test goes on.
    ASSERT_EQ(model.rowCount(), fresh.rowCount());
    ASSERT_EQ(model.columnCount(), fresh.columnCount());
    // Student rows come first and the averages row follows at index studentCount(), so it is
    // compared separately.
    for (int row = 0; row < model.studentCount(); ++row)
        EXPECT_TRUE(model.rowData(row) == fresh.rowData(row)) << "row " << row;
    EXPECT_TRUE(model.averageRow() == fresh.averageRow());
    // This loop includes the averages row. Comparing the texts as well as the row data covers what
    // the grid shows and what a screen reader is told.
    for (int row = 0; row < model.rowCount(); ++row)
        for (int column = 0; column < model.columnCount(); ++column) {
            EXPECT_EQ(model.cellText(row, column), fresh.cellText(row, column)) << row << "," << column;
            EXPECT_EQ(model.accessibleText(row, column), fresh.accessibleText(row, column));
        }
}

TEST_F(GridModelTest, OneWriteRepaintsOnlyItsRowAndTheAveragesAndEqualsAFullRebuild) {
    const Class c = makeClass(db, 4, 3);
    // Ids that the writes further down need. They are made up front so that the grid's columns
    // stay the same through the whole list of changes.
    struct Others {
        qint64 rubricActivity, criterion, level, otherGroupActivity, otherGroupStudent, otherTermActivity;
    };
    // Capturing by reference works because await keeps this function, and so its locals, in place
    // until the transaction is done.
    const Others o = await(db.transaction([&](Db& s) {
        Others o{};
        RubricsCompanion rubric;
        rubric.name = QStringLiteral("Rúbrica");
        const qint64 rubricId = insertInto(s, rubric);
        RubricCriteriaCompanion criterion;
        criterion.rubricId = rubricId;
        criterion.name = QStringLiteral("Criteri");
        o.criterion = insertInto(s, criterion);
        RubricLevelsCompanion level;
        level.rubricId = rubricId;
        level.name = QStringLiteral("Bé");
        level.score = 7;
        o.level = insertInto(s, level);
        // Goes into the same block as the class's other activities, so it is a column of the grid
        // from the start; its assessment comes later, as one of the changes.
        o.rubricActivity = GradebookRepository::addActivity(s, c.work, QStringLiteral("Exposició"),
                                                            QStringLiteral("2026-10-20"), 10, 1,
                                                            ActivityType::rubric, rubricId, QString());
        // Another group in the same term and another term of the same group.
        const qint64 group = seed::group(s, QStringLiteral("2n B"));
        const qint64 block = GradebookRepository::addCategory(s, group, c.term, QStringLiteral("Exàmens"),
                                                              100, CategoryKind::standard);
        o.otherGroupStudent = seed::students(s, group, 1).first();
        o.otherGroupActivity =
            GradebookRepository::addActivity(s, block, QStringLiteral("Prova"), QStringLiteral("2026-10-10"),
                                             10, 1, ActivityType::numeric, std::nullopt, QString());
        const qint64 term = seed::term(s, QStringLiteral("2n trimestre"), QStringLiteral("2027-01-08"),
                                       QStringLiteral("2027-03-26"));
        const qint64 laterBlock = GradebookRepository::addCategory(
            s, c.group, term, QStringLiteral("Exàmens"), 100, CategoryKind::standard);
        o.otherTermActivity = GradebookRepository::addActivity(
            s, laterBlock, QStringLiteral("Prova"), QStringLiteral("2027-02-10"), 10, 1,
            ActivityType::numeric, std::nullopt, QString());
        // Gives the four students 5, 6, 7 and 8 in the first activity. The changes then work on
        // the second activity, which starts blank, in rows that already hold a mark.
        for (int i = 0; i < c.students.size(); ++i)
            GradebookRepository::setGrade(s, c.activities[0], c.students[i], 5 + i);
        return o;
    }));

    const qint64 a = c.activities[1];
    const qint64 s1 = c.students[1];
    struct Change {
        const char* what;
        std::function<void(Db&)> write;
        // -2 stands for the change that touches two student rows, 1 and 3.
        int row; // the student row that changes, or -1 for none
    };
    // The order matters, since each write starts from the database the previous one left. Student
    // 1 goes from 8 through 3.5 and a personal mark to NP and Ex. "cleared" finds student 3 still
    // blank in this activity and so changes nothing; the next entry gives that student a 9 and
    // removes the Ex of student 1, which alters both rows at once.
    const QList<Change> changes{
        {"a score set", [&](Db& s) { GradeActions::apply(s, a, GradeInput::ofScore(8), s1); }, 1},
        {"the score changed", [&](Db& s) { GradeActions::apply(s, a, GradeInput::ofScore(3.5), s1); }, 1},
        // A mark of a personal competency takes the score out of the activity's average, and the
        // cell shows the same.
        {"a personal mark",
         [&](Db& s) {
             s.exec(QStringLiteral("UPDATE students SET support_plan = 1 WHERE id = %1").arg(s1));
             CompetenciesCompanion personal;
             personal.groupId = c.group;
             personal.code = QStringLiteral("P1");
             personal.studentId = s1;
             ActivityStudentCompetenciesCompanion mark;
             mark.activityId = a;
             mark.studentId = s1;
             // The personal competency has to be inserted first, because the mark stores the id
             // that insertInto returns.
             mark.competencyId = insertInto(s, personal);
             insertInto(s, mark);
         },
         1},
        {"only a comment", [&](Db& s) { GradeActions::setComment(s, a, QStringLiteral("Revisar"), s1); }, 1},
        {"NP", [&](Db& s) { GradeActions::apply(s, a, GradeInput::ofStatus(GradeStatus::notSubmitted), s1); },
         1},
        {"Ex", [&](Db& s) { GradeActions::apply(s, a, GradeInput::ofStatus(GradeStatus::exempt), s1); }, 1},
        {"cleared", [&](Db& s) { GradeActions::clear(s, a, c.students[3]); }, -1},
        {"cleared after a score",
         [&](Db& s) {
             // Both writes share one transaction and are followed by one setData, so the model has
             // to find two changed rows in a single update.
             GradeActions::apply(s, a, GradeInput::ofScore(9), c.students[3]);
             GradeActions::clear(s, a, s1);
         },
         -2},
        {"a rubric assessed",
         [&](Db& s) {
             // A rubric cell changes through an assessment row; no grade is written. The assessed
             // student is the one at index 2, hence the expected row.
             RubricAssessmentsCompanion assessment;
             assessment.activityId = o.rubricActivity;
             assessment.studentId = c.students[2];
             assessment.criterionId = o.criterion;
             assessment.levelId = o.level;
             insertInto(s, assessment);
         },
         2},
        {"a grade of another group",
         [&](Db& s) {
             GradeActions::apply(s, o.otherGroupActivity, GradeInput::ofScore(4), o.otherGroupStudent);
         },
         -1},
        {"a grade of another term",
         [&](Db& s) { GradeActions::apply(s, o.otherTermActivity, GradeInput::ofScore(4), c.students[0]); },
         -1},
    };

    GroupTermResults before = load(c.group, c.term);
    GradebookGridModel model;
    // The first fill happens before any spy exists. From here on, the same model object takes
    // every update.
    model.setData(before, columnsOf(before));
    for (const Change& change : changes) {
        SCOPED_TRACE(change.what);
        await(db.transaction([&](Db& s) { change.write(s); }));
        const GroupTermResults after = load(c.group, c.term);
        // New spies in each round, created after the reload, so the counts belong to the one
        // setData below.
        QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        model.setData(after, columnsOf(after));

        // The reference: built from the same results without any earlier state. A cell that the
        // incremental update missed shows up as a difference.
        GradebookGridModel fresh;
        fresh.setData(after, columnsOf(after));
        expectSameGrid(model, fresh);
        // Without these two checks, a model that rebuilt itself completely on each update would
        // also pass the comparison above.
        EXPECT_EQ(resets.count(), 0);
        EXPECT_FALSE(model.lastWasReset());
        // A set, because several signals may name the same row.
        QSet<int> rows;
        for (const QList<QVariant>& signal : changed) {
            const auto top = signal[0].value<QModelIndex>(), bottom = signal[1].value<QModelIndex>();
            EXPECT_EQ(top.row(), bottom.row()); // one row at a time
            rows.insert(top.row());
        }
        // The index just past the last student, 4 in this class.
        const int averages = model.studentCount();
        if (change.row == -1) {
            // Nothing the grid shows changed (a cleared blank, another group or term).
            EXPECT_EQ(model.lastChangedRows(), 0);
            EXPECT_TRUE(rows.isEmpty());
        } else if (change.row == -2) {
            // lastChangedRows() counts student rows alone: it is 2 here, although three rows are
            // signalled with the averages.
            EXPECT_EQ(model.lastChangedRows(), 2);
            EXPECT_EQ(rows, (QSet<int>{1, 3, averages}));
        } else {
            EXPECT_EQ(model.lastChangedRows(), 1);
            EXPECT_TRUE(rows.contains(change.row));
            // Not each change moves an average, so the averages row may be signalled or left out,
            // but no other row may join.
            EXPECT_TRUE(rows.size() == 1 || (rows.size() == 2 && rows.contains(averages)));
        }
        before = after;
    }
}

using GridInTabTest = ScreenTest;

TEST_F(GridInTabTest, AWriteElsewhereLeavesTheGridAndOneMarkRepaintsOneRow) {
    const Class c = makeClass(db, 4, 2);
    // Lives in the same database but is not the group shown, so its marks are writes the tab must
    // ignore.
    const Class other = makeClass(db, 2, 1);
    auto* tab = new GradebookTab(scope, c.group);
    host.put(tab);
    // The table appears once the tab has loaded its data, so neither it nor its model can be used
    // before this wait.
    ASSERT_TRUE(
        pumpUntil([&] { return tab->table() != nullptr && tab->table()->model()->studentCount() == 4; }));
    GradebookGridModel* model = tab->table()->model();
    QSignalSpy resets(model, &QAbstractItemModel::modelReset);
    QSignalSpy changed(model, &QAbstractItemModel::dataChanged);

    // Another group's mark, and a refresh of the tab for a new day: the grid stays as painted.
    setScore(db, other.activities[0], other.students[0], 6);
    // Zero signals prove something only after the write and the new day have been dealt with,
    // hence the draining and the event processing before the counts.
    drain(db);
    Q_EMIT scope.today().changed(QStringLiteral("2026-11-16"));
    QCoreApplication::processEvents();
    EXPECT_EQ(resets.count(), 0);
    EXPECT_EQ(changed.count(), 0);

    setScore(db, c.activities[1], c.students[2], 7);
    // Looked up by id, because block columns stand among the activity columns and an activity's
    // position is not its column.
    const int row = model->rowOf(c.students[2]);
    const int column = model->columnOf(c.activities[1]);
    ASSERT_TRUE(pumpUntil([&] { return model->cellText(row, column) == QStringLiteral("7"); }));
    EXPECT_EQ(resets.count(), 0);
    QSet<int> rows;
    for (const QList<QVariant>& signal : changed)
        rows.insert(signal[0].value<QModelIndex>().row());
    // The spy was not cleared, but it was checked to be empty before this mark, so these rows come
    // from the mark alone: the student's row and the averages.
    EXPECT_EQ(rows, (QSet<int>{row, model->studentCount()}));
}

} // namespace
