/*
 * Tests how marks of one activity are written, cleared, filled in bulk and undone. The actions
 * that change a mark answer what was there before, and the tests hand that answer back to restore
 * or restoreAll. Starting states are inserted directly by store, past the actions, and results are
 * compared as Mark values, because a grade brought back after a delete may be a new row. A missing
 * row and a row without a score are different states throughout.
 */
#include "data/repositories/grade_actions.h"

#include "base/app_error.h"
#include "data/repositories/gradebook_test_fixture.h"

using namespace brevalo;
using test::integer;

namespace {

using S = GradeStatus;

// Leaves out the row id and the update time, which may differ after an undo. The defaulted
// comparison covers all three fields.
struct Mark {
    std::optional<double> score;
    S status = S::normal;
    QString comment;
    bool operator==(const Mark&) const = default;
};

// GoogleTest prints a Mark through this operator when an expectation fails. It has to live in the
// same namespace as Mark to be found.
std::ostream& operator<<(std::ostream& os, const Mark& m) {
    return os << "{" << (m.score ? std::to_string(*m.score) : "none") << ", "
              << enumName(m.status).toStdString() << ", '" << m.comment.toStdString() << "'}";
}

struct GradeActionsTest : test::GradebookTest {
    qint64 g = addGroup();
    qint64 t = addTerm();
    // Needs g and t, so it must stay declared after them.
    qint64 a = activity(block(g, t));
    qint64 anna = addStudent(g, QStringLiteral("Anna"));
    qint64 biel = addStudent(g, QStringLiteral("Biel"));
    qint64 carla = addStudent(g, QStringLiteral("Carla"));

    // Nothing means that no row exists, whereas a Mark without a score means a row that holds a
    // status or a comment.
    std::optional<Mark> mark(qint64 student) {
        const auto row = GradeActions::currentGrade(s, a, student);
        if (!row)
            return std::nullopt;
        return Mark{row->score, row->status, row->comment};
    }
    void store(qint64 student, const Mark& m) {
        GradesCompanion row;
        row.activityId = a;
        row.studentId = student;
        row.score = m.score;
        row.status = m.status;
        row.comment = m.comment;
        // A fixed, old time, so that any rewrite of the row shows up as a different value.
        row.updatedAt = QDateTime::fromSecsSinceEpoch(1000);
        insertInto(s, row);
    }
};

} // namespace

TEST_F(GradeActionsTest, ApplyWritesTheInputAndAnswersThePreviousGrade) {
    struct Case {
        const char* what;
        std::optional<Mark> before;
        GradeInput input;
        std::optional<Mark> after;
    };
    const std::optional<Mark> none;
    // Covers each way a row can go. A status removes the score but keeps the comment, and a score
    // replaces a status. Clearing trims the comment first: " bé " leaves "bé", so the row stays,
    // while two spaces leave nothing and the row is deleted.
    const QList<Case> cases = {
        {"first score", none, GradeInput::ofScore(7.5), Mark{7.5, S::normal, ""}},
        {"NP keeps the comment", Mark{7, S::normal, "tard"}, GradeInput::ofStatus(S::notSubmitted),
         Mark{{}, S::notSubmitted, "tard"}},
        {"a score over exempt", Mark{{}, S::exempt, ""}, GradeInput::ofScore(4), Mark{4, S::normal, ""}},
        {"clearing keeps a comment", Mark{7, S::normal, " bé "}, GradeInput::emptyInput(),
         Mark{{}, S::normal, "bé"}},
        {"clearing without a comment deletes", Mark{7, S::normal, "  "}, GradeInput::emptyInput(), none},
        {"clearing nothing writes nothing", none, GradeInput::emptyInput(), none},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Otherwise the row left by one case would be taken as the previous grade of the next.
        s.exec("DELETE FROM grades");
        if (c.before)
            store(anna, *c.before);
        const auto previous = GradeActions::apply(s, a, c.input, anna);
        // A previous grade is answered exactly when a row existed, with its comment as stored,
        // before any trimming.
        EXPECT_EQ(previous.has_value(), c.before.has_value());
        if (previous) {
            EXPECT_EQ((Mark{previous->score, previous->status, previous->comment}), *c.before);
        }
        EXPECT_EQ(mark(anna), c.after);
    }
}

TEST_F(GradeActionsTest, AnUnchangedMarkIsNotWritten) {
    store(anna, {7, S::normal, "x"});
    const qint64 before = totalChanges();
    const auto previous = GradeActions::apply(s, a, GradeInput::ofScore(7), anna);
    ASSERT_TRUE(previous);
    EXPECT_EQ(previous->score, 7.0);
    // Giving the same score again skips the write, so the counter and the old update time both
    // stay, yet the previous grade is still answered.
    EXPECT_EQ(totalChanges(), before);
    EXPECT_EQ(integer(s, "SELECT updated_at FROM grades"), 1000);
}

TEST_F(GradeActionsTest, UndoBringsBackScoreStatusAndComment) {
    store(anna, {7, S::normal, "tard"});
    const auto previous = GradeActions::apply(s, a, GradeInput::ofStatus(S::notSubmitted), anna);
    // All three values are put back, so the status returns to normal along with the score.
    GradeActions::restore(s, a, previous, anna);
    EXPECT_EQ(mark(anna), (Mark{7, S::normal, "tard"}));

    // A row that the clear deleted comes back as a new row; none deletes what is there now.
    s.exec("DELETE FROM grades");
    store(biel, {6, S::normal, ""});
    // Biel's row has no comment to keep it alive, so clearing deletes it and the undo has to
    // insert.
    const auto cleared = GradeActions::clear(s, a, biel);
    EXPECT_EQ(mark(biel), std::nullopt);
    GradeActions::restore(s, a, cleared, biel);
    EXPECT_EQ(mark(biel), (Mark{6, S::normal, ""}));
    // No previous grade means that there was no row before, so undoing deletes the present one.
    GradeActions::restore(s, a, std::nullopt, biel);
    EXPECT_EQ(mark(biel), std::nullopt);
}

TEST_F(GradeActionsTest, InvalidInputsFailBeforeWriting) {
    const qint64 before = totalChanges();
    EXPECT_THROW(GradeActions::apply(s, a, GradeInput::invalid(GradeInputError::outOfRange), anna),
                 ArgumentFailure);
    try {
        // Empty input is a valid way to clear one mark through apply, but a fill needs something
        // to write, so here it is an error.
        GradeActions::fillBlanks(s, a, GradeInput::emptyInput(), {anna});
        FAIL() << "an empty fill was accepted";
    } catch (const ArgumentFailure& e) {
        EXPECT_EQ(e.message(), "Cal una nota o un estat");
        EXPECT_EQ(e.name(), "input");
    }
    // Covers both calls: each fails before its first write.
    EXPECT_EQ(totalChanges(), before);
}

TEST_F(GradeActionsTest, SetCommentKeepsMarksAndDropsEmptyRows) {
    GradeActions::setComment(s, a, QStringLiteral("  molt bé "), anna);
    // A comment alone is enough to create a row, stored trimmed.
    EXPECT_EQ(mark(anna), (Mark{{}, S::normal, "molt bé"}));
    GradeActions::setComment(s, a, QStringLiteral("  "), anna);
    // Blanks trim to nothing, and a row with neither mark nor comment is removed.
    EXPECT_EQ(mark(anna), std::nullopt);

    store(biel, {8, S::normal, "vell"});
    GradeActions::setComment(s, a, QString(), biel);
    // The score keeps this row alive, so just the comment is emptied. A status such as exempt does
    // the same for Carla.
    EXPECT_EQ(mark(biel), (Mark{8, S::normal, ""}));
    store(carla, {{}, S::exempt, ""});
    GradeActions::setComment(s, a, QStringLiteral("malalta"), carla);
    EXPECT_EQ(mark(carla), (Mark{{}, S::exempt, "malalta"}));
}

TEST_F(GradeActionsTest, FillBlanksTreatsCommentOnlyRowsAsBlankAndUndoesThem) {
    store(anna, {9, S::normal, ""});
    store(biel, {{}, S::normal, "ho lliurarà dilluns"});
    const auto filled =
        GradeActions::fillBlanks(s, a, GradeInput::ofStatus(S::notSubmitted), {anna, biel, carla});
    // Anna's score keeps her out. Biel, with only a comment, and Carla, with no row, count as
    // blank and are listed in the order given.
    ASSERT_EQ(filled.size(), 2);
    EXPECT_EQ(filled[0].studentId, biel);
    EXPECT_EQ(filled[1].studentId, carla);
    EXPECT_FALSE(filled[1].previous.has_value());
    EXPECT_EQ(mark(anna), (Mark{9, S::normal, ""}));
    EXPECT_EQ(mark(biel), (Mark{{}, S::notSubmitted, "ho lliurarà dilluns"}));
    EXPECT_EQ(mark(carla), (Mark{{}, S::notSubmitted, ""}));

    // Biel had a row, so it goes back to a comment without status; Carla had none, so hers is
    // deleted.
    GradeActions::restoreAll(s, a, filled);
    EXPECT_EQ(mark(biel), (Mark{{}, S::normal, "ho lliurarà dilluns"}));
    EXPECT_EQ(mark(carla), std::nullopt);
    EXPECT_EQ(mark(anna), (Mark{9, S::normal, ""}));
}

TEST_F(GradeActionsTest, UndoingAFillKeepsWhatWasGivenSince) {
    store(biel, {{}, S::normal, "ho lliurarà dilluns"});
    const auto filled =
        GradeActions::fillBlanks(s, a, GradeInput::ofStatus(S::notSubmitted), {anna, biel, carla});
    // Anna has no row in this test, so all three are filled.
    ASSERT_EQ(filled.size(), 3);
    // Before the undo: Anna hands her work in and Biel's comment is rewritten.
    GradeActions::apply(s, a, GradeInput::ofScore(7), anna);
    GradeActions::setComment(s, a, QStringLiteral("lliurat tard"), biel);

    // The undo takes back only what the fill wrote and is still there. Anna's later score stays,
    // Biel loses the status but keeps the rewritten comment, and Carla's untouched row goes.
    GradeActions::restoreAll(s, a, filled);
    EXPECT_EQ(mark(anna), (Mark{7, S::normal, ""}));
    EXPECT_EQ(mark(biel), (Mark{{}, S::normal, "lliurat tard"}));
    EXPECT_EQ(mark(carla), std::nullopt);
}

TEST_F(GradeActionsTest, AFailedFillWritesNoStudent) {
    // The unknown student breaks the foreign key after the first student was written.
    EXPECT_ANY_THROW(GradeActions::fillBlanks(s, a, GradeInput::ofScore(5), {anna, 999999}));
    EXPECT_EQ(mark(anna), std::nullopt);
}

TEST_F(GradeActionsTest, ClearRubricAssessmentRemovesLevelsAndMarkButKeepsTheComment) {
    const qint64 rubric = addRubric();
    const qint64 criterion = addRubricCriterion(rubric);
    RubricLevelsCompanion level;
    level.rubricId = rubric;
    level.name = QStringLiteral("Bé");
    level.score = 7;
    const qint64 levelId = insertInto(s, level);
    RubricAssessmentsCompanion assessment;
    assessment.activityId = a;
    assessment.studentId = anna;
    assessment.criterionId = criterion;
    assessment.levelId = levelId;
    insertInto(s, assessment);
    // The mark is a row apart from the rubric assessment, so clearing has to deal with both
    // tables.
    store(anna, {7, S::normal, "revisar"});

    GradeActions::clearRubricAssessment(s, a, anna);
    EXPECT_EQ(integer(s, "SELECT COUNT(*) FROM rubric_assessments"), 0);
    // The comment saves the row, which is left without a score.
    EXPECT_EQ(mark(anna), (Mark{{}, S::normal, "revisar"}));
}
