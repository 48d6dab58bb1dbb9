/*
 * Checks how a student's mark for an activity and a student's comment for a term are written,
 * cleared and read back. The table-driven tests plant a row with store(), make one repository call
 * and compare mark() with the expected state. Planted rows are dated 1000 seconds after the epoch,
 * so a later updated_at reveals a write and an unchanged one its absence. The last test follows a
 * comment through a watch on a separate database file.
 */
#include "data/repositories/gradebook_test_fixture.h"

#include "base/app_error.h"
#include "data/repositories/gradebook_repository.h"
#include "data/schema/schema.h"
#include "support/wait.h"

using namespace brevalo;
using test::integer;
using Repo = GradebookRepository;

namespace {

// A stored grade row, as far as these operations care; none when there is no row.
struct Mark {
    // Empty means no score, which is not the same as 0.
    std::optional<double> score;
    GradeStatus status = GradeStatus::normal;
    QString comment;
    bool operator==(const Mark&) const = default;
};

// gtest uses this to print a mark when a comparison fails. It has to stay in the namespace of Mark
// to be found.
std::ostream& operator<<(std::ostream& os, const Mark& m) {
    return os << "{" << (m.score ? std::to_string(*m.score) : "none") << ", "
              << enumName(m.status).toStdString() << ", '" << m.comment.toStdString() << "'}";
}

struct GradebookGradesTest : test::GradebookTest {
    qint64 g = addGroup();
    qint64 t = addTerm();
    qint64 a = activity(block(g, t));
    qint64 st = addStudent(g);

    std::optional<Mark> mark() {
        const auto rows = selectRows<Grade>(s, "WHERE activity_id = ? AND student_id = ?", {a, st});
        if (rows.isEmpty())
            return std::nullopt;
        // An empty result means no row at all, while a Mark without score or comment is a row that
        // exists. Several cases turn on that difference.
        return Mark{rows.first().score, rows.first().status, rows.first().comment};
    }
    // Puts a row in place as it would be stored, dated long ago.
    void store(const std::optional<Mark>& m) {
        // Clearing the whole table leaves at most one row, which updatedAt() relies on as it
        // selects without a condition.
        s.exec("DELETE FROM grades");
        if (!m)
            return;
        GradesCompanion row;
        row.activityId = a;
        row.studentId = st;
        row.score = m->score;
        row.status = m->status;
        row.comment = m->comment;
        row.updatedAt = QDateTime::fromSecsSinceEpoch(1000);
        insertInto(s, row);
    }
    qint64 updatedAt() { return integer(s, "SELECT updated_at FROM grades"); }
};

} // namespace

// A status other than normal drops the score. A comment that is not passed leaves the stored one
// alone, and one that is passed replaces it after trimming. With no score, normal status and no
// comment, the call acts as a clear.
TEST_F(GradebookGradesTest, SetGradeWritesTheMarkByTheRules) {
    using S = GradeStatus;
    using OS = std::optional<double>;
    using OC = std::optional<QString>;
    struct Case {
        const char* what;
        std::optional<Mark> before;
        OS score;
        S status;
        // Not passed and passed as empty are different: the first keeps the old comment, the
        // second overwrites it.
        OC comment;
        std::optional<Mark> after;
    };
    const std::optional<Mark> none;
    // With neither score nor comment passed, a 9 without a comment loses its row, but a row with
    // "x" survives as a normal mark without score. Passing "" is no clear, so it creates an empty
    // row where none was. Passing just a comment over a 9 erases the score.
    const QList<Case> cases = {
        {"first score", none, 7.5, S::normal, {}, Mark{7.5, S::normal, ""}},
        {"special status drops the score", none, 8, S::notSubmitted, {}, Mark{{}, S::notSubmitted, ""}},
        {"exempt over a score", Mark{6, S::normal, "bé"}, {}, S::exempt, {}, Mark{{}, S::exempt, "bé"}},
        {"score keeps the comment",
         Mark{4, S::normal, "repetir"},
         6,
         S::normal,
         {},
         Mark{6, S::normal, "repetir"}},
        {"comment only erases the score",
         Mark{9, S::normal, ""},
         {},
         S::normal,
         QString(" ha millorat "),
         Mark{{}, S::normal, "ha millorat"}},
        {"nothing but the ids clears", Mark{9, S::normal, ""}, {}, S::normal, {}, none},
        {"nothing but the ids keeps a comment",
         Mark{9, S::exempt, "x"},
         {},
         S::normal,
         {},
         Mark{{}, S::normal, "x"}},
        {"empty comment is no clear", none, {}, S::normal, QString(""), Mark{{}, S::normal, ""}},
        {"comment of spaces replaces", Mark{5, S::normal, "vell"}, 5, S::normal, QString("   "),
         Mark{5, S::normal, ""}},
        {"trimmed comment stored", none, 3, S::normal, QString("  tard "), Mark{3, S::normal, "tard"}},
    };
    for (const auto& c : cases) {
        store(c.before);
        Repo::setGrade(s, a, st, c.score, c.status, c.comment);
        EXPECT_EQ(mark(), c.after) << c.what;
    }
}

TEST_F(GradebookGradesTest, SetGradeWritesNothingWhenTheMarkIsUnchanged) {
    using S = GradeStatus;
    struct Case {
        const char* what;
        Mark stored;
        std::optional<double> score;
        S status;
        std::optional<QString> comment;
    };
    // The new mark is brought to its stored form before it is compared. A 4 with exempt becomes
    // exempt without score, and " bé " becomes "bé", so both equal what is there.
    const QList<Case> cases = {
        {"same score, no comment passed", {7.5, S::normal, "bé"}, 7.5, S::normal, {}},
        {"same score and trimmed comment", {7.5, S::normal, "bé"}, 7.5, S::normal, QString(" bé ")},
        {"same status, score dropped", {{}, S::exempt, ""}, 4, S::exempt, {}},
        {"same comment only", {{}, S::normal, "nota"}, {}, S::normal, QString("nota")},
    };
    for (const auto& c : cases) {
        store(c.stored);
        // Taken after store(), whose own writes must not count.
        const qint64 before = totalChanges();
        Repo::setGrade(s, a, st, c.score, c.status, c.comment);
        EXPECT_EQ(totalChanges(), before) << c.what;
        EXPECT_EQ(updatedAt(), 1000) << c.what;
        EXPECT_EQ(mark(), c.stored) << c.what;
    }
}

TEST_F(GradebookGradesTest, AChangedMarkUpdatesTheSameRowAndItsTime) {
    Repo::setGrade(s, a, st, 5);
    const qint64 id = integer(s, "SELECT id FROM grades");
    // Dating the row back makes the new time differ even when both calls fall within the same
    // second.
    s.exec("UPDATE grades SET updated_at = 1000");
    Repo::setGrade(s, a, st, 6);
    // The same id shows that the row was updated in place, not deleted and inserted again.
    EXPECT_EQ(integer(s, "SELECT id FROM grades"), id);
    EXPECT_EQ(integer(s, "SELECT COUNT(*) FROM grades"), 1);
    EXPECT_GT(updatedAt(), 1000);
}

TEST_F(GradebookGradesTest, ClearGradeKeepsOnlyANonBlankComment) {
    using S = GradeStatus;
    struct Case {
        const char* what;
        std::optional<Mark> before;
        std::optional<Mark> after;
        bool writes;
    };
    const std::optional<Mark> none;
    const QList<Case> cases = {
        {"exempt with blank comment", Mark{{}, S::exempt, "   "}, none, true},
        {"score and comment", Mark{8, S::normal, "molt bé"}, Mark{{}, S::normal, "molt bé"}, true},
        {"not submitted and comment", Mark{{}, S::notSubmitted, "x"}, Mark{{}, S::normal, "x"}, true},
        {"only a comment", Mark{{}, S::normal, "x"}, Mark{{}, S::normal, "x"}, false},
        {"no row", none, none, false},
    };
    for (const auto& c : cases) {
        store(c.before);
        const qint64 before = totalChanges();
        Repo::clearGrade(s, a, st);
        EXPECT_EQ(mark(), c.after) << c.what;
        EXPECT_EQ(totalChanges() != before, c.writes) << c.what;
        // The time can be checked just when a row is left and was changed; a deleted row has none.
        if (c.after && c.writes) {
            EXPECT_GT(updatedAt(), 1000) << c.what;
        }
    }
}

TEST_F(GradebookGradesTest, DeleteGradeRemovesWhateverTheRowHolds) {
    // clearGrade would keep this row for its comment, which is what sets deleteGrade apart.
    store(Mark{{}, GradeStatus::normal, "comentari"});
    EXPECT_EQ(Repo::deleteGrade(s, a, st), 1);
    EXPECT_FALSE(mark());
    EXPECT_EQ(Repo::deleteGrade(s, a, st), 0);
}

TEST_F(GradebookGradesTest, GradesForMissingRowsFailAndLeaveNothing) {
    // One missing reference at a time: the activity, the student, then the term of a comment.
    EXPECT_THROW(Repo::setGrade(s, 9999, st, 5), SqliteFailure);
    EXPECT_THROW(Repo::setGrade(s, a, 9999, 5), SqliteFailure);
    EXPECT_THROW(Repo::setComment(s, st, 9999, "x"), SqliteFailure);
    EXPECT_EQ(integer(s, "SELECT COUNT(*) FROM grades"), 0);
    EXPECT_EQ(integer(s, "SELECT COUNT(*) FROM student_comments"), 0);
}

TEST_F(GradebookGradesTest, SetGradeJoinsTheCallersTransaction) {
    // The throw comes after setGrade has finished, so the mark can vanish only if it was written
    // as part of the outer transaction.
    EXPECT_THROW(s.transaction([&] {
        Repo::setGrade(s, a, st, 5);
        throw AppError("no");
    }),
                 AppError);
    EXPECT_FALSE(mark());
}

// ---- comments -----------------------------------------------------------------------------------

TEST_F(GradebookGradesTest, SetCommentTrimsAndReplacesTheBodyOfOneRow) {
    // A comment without a row reads as an empty string, the same as a stored empty body.
    EXPECT_EQ(Repo::getComment(s, st, t), "");
    Repo::setComment(s, st, t, "  Treballa bé.\n");
    EXPECT_EQ(Repo::getComment(s, st, t), "Treballa bé.");
    const qint64 id = integer(s, "SELECT id FROM student_comments");
    Repo::setComment(s, st, t, "Ha millorat");
    Repo::setComment(s, st, addTerm("T2"), "Un altre trimestre");
    EXPECT_EQ(Repo::getComment(s, st, t), "Ha millorat");
    // The first row still has its id, so the body was replaced in place, and the comment for the
    // other term got a row of its own.
    EXPECT_EQ(integer(s, QStringLiteral("SELECT COUNT(*) FROM student_comments WHERE id = %1").arg(id)), 1);
    Repo::setComment(s, st, t, "   ");
    EXPECT_EQ(Repo::getComment(s, st, t), "");
    EXPECT_EQ(integer(s, "SELECT COUNT(*) FROM student_comments"), 2) << "an empty body keeps the row";
}

TEST(GradebookCommentWatchTest, EmitsEmptyThenTheCommittedBody) {
    test::TempDir dir;
    AppDatabase database(dir.file("c.sqlite"), schemaOpener());
    GradebookRepository repo(database);
    const auto [student, term] = test::await(database.transaction([](Db& d) {
        const qint64 student = test::seed::student(d, test::seed::group(d, "A"), "Pau");
        return std::pair<qint64, qint64>(student, test::seed::term(d, "T", "2030-09-01", "2030-12-23"));
    }));
    QStringList seen;
    auto sub = repo.watchComment(student, term).listen([&](const QString& v) { seen.append(v); });
    // Waiting for the initial empty value keeps it apart from the one sent after the write.
    ASSERT_TRUE(test::pumpUntil([&] { return seen.size() == 1; }));
    EXPECT_EQ(seen.first(), "");
    test::await(database.transaction([&](Db& d) { Repo::setComment(d, student, term, " Bé "); }));
    ASSERT_TRUE(test::pumpUntil([&] { return seen.size() == 2; }));
    // The listener gets the trimmed body as stored, not the text that was passed in.
    EXPECT_EQ(seen.last(), "Bé");
}
