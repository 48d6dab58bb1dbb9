#include "features/reports/widgets/report_comment_field.h"

#include "data/app_database.h"
#include "data/reports/report_fixture.h"
#include "data/repositories/gradebook_repository.h"
#include "data/repositories/settings_repository.h"
#include "features/reports/report_values.h"
#include "support/app_scope_fixture.h"
#include "support/qstring_printer.h"
#include "support/task_wait.h"
#include "support/wait.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace brevalo;

namespace {

// The pending-save timer, fired by the test instead of by the clock.
struct ManualTimer final : ReportCommentField::SaveTimer {
    struct State {
        std::function<void()> fire;
        int ms = 0;
        int starts = 0;
    };
    explicit ManualTimer(std::shared_ptr<State> state) : state(std::move(state)) {}
    void start(int ms, std::function<void()> fire) override {
        state->fire = std::move(fire);
        state->ms = ms;
        ++state->starts;
    }
    void cancel() override { state->fire = nullptr; }
    std::shared_ptr<State> state;
};

class CommentField : public ::testing::Test {
protected:
    void SetUp() override {
        t = test::await(f.db().transaction([](Db& db) { return test::ReportTerm::build(db); }));
        otherTerm = test::await(f.db().transaction([](Db& db) {
            return SettingsRepository::addTerm(db, QStringLiteral("2n trimestre"),
                                               QStringLiteral("2025-01-07"), QStringLiteral("2025-03-31"));
        }));
        window.setLayout(new QVBoxLayout);
        other = new QLineEdit(&window);
        window.layout()->addWidget(other);
    }

    // A field whose writes are counted and, while `failWrites` is set, fail.
    ReportCommentField* makeField(qint64 student, qint64 term) {
        ReportCommentField::Options options;
        options.timer = std::make_unique<ManualTimer>(timer);
        AppDatabase* database = &f.db();
        options.write = [this, database](qint64 s, qint64 tm, const QString& text) -> QFuture<void> {
            ++writes;
            if (failWrites)
                return QtFuture::makeExceptionalFuture(
                    std::make_exception_ptr(std::runtime_error("disc ple")));
            return database->transaction(
                [s, tm, text](Db& db) { GradebookRepository::setComment(db, s, tm, text); });
        };
        auto* field = new ReportCommentField(*f.scope, student, term, &window, std::move(options));
        window.layout()->addWidget(field);
        window.show();
        // Focus moves only inside the active window: without it the field loses focus at random.
        QApplication::setActiveWindow(&window);
        EXPECT_TRUE(test::pumpUntil([&] { return window.isActiveWindow(); }));
        return field;
    }
    QPlainTextEdit* editOf(ReportCommentField* field) {
        return field->findChild<QPlainTextEdit*>(QStringLiteral("report-comment"));
    }
    QString stored(qint64 student, qint64 term) {
        return test::await(f.db().run(
            [student, term](Db& db) { return GradebookRepository::getComment(db, student, term); }));
    }
    void storeElsewhere(qint64 student, qint64 term, const QString& text) {
        test::await(
            f.db().transaction([=](Db& db) { GradebookRepository::setComment(db, student, term, text); }));
    }
    // Waits until the field's own live comment has delivered `text`.
    void storeElsewhereAndWait(qint64 student, qint64 term, const QString& text) {
        auto live = f.scope->watch<ReportCommentValue>({student, term});
        storeElsewhere(student, term, text);
        ASSERT_TRUE(test::pumpUntil([&] { return live->value() == text; }));
        QCoreApplication::processEvents();
    }
    void type(ReportCommentField* field, const QString& text) {
        editOf(field)->setFocus();
        QTest::keyClicks(editOf(field), text);
    }
    void fireTimer() {
        ASSERT_TRUE(timer->fire) << "no save pending";
        auto fire = timer->fire;
        fire();
    }

    test::ScopeFixture f;
    test::ReportTerm t;
    qint64 otherTerm = 0;
    QWidget window;
    QLineEdit* other = nullptr;
    std::shared_ptr<ManualTimer::State> timer = std::make_shared<ManualTimer::State>();
    int writes = 0;
    bool failWrites = false;
};

} // namespace

TEST_F(CommentField, SavesOnceAfterThePauseAndTrimmedOnLeaving) {
    auto* field = makeField(t.abad, t.term);
    type(field, QStringLiteral("  Bon tri"));
    const int startsAfterFirst = timer->starts;
    type(field, QStringLiteral("mestre  "));
    // Every keystroke restarts the one pending wait; nothing is written before it ends.
    EXPECT_GT(timer->starts, startsAfterFirst);
    EXPECT_EQ(timer->ms, ReportCommentField::kSaveDelayMs);
    EXPECT_EQ(writes, 0);
    fireTimer();
    ASSERT_TRUE(test::pumpUntil([&] { return stored(t.abad, t.term) == QStringLiteral("Bon trimestre"); }));
    EXPECT_EQ(writes, 1);
    // While the teacher stays in the field the text under the cursor stays as typed.
    EXPECT_EQ(field->text(), QStringLiteral("  Bon trimestre  "));
    // Leaving the field with nothing pending writes nothing more, and shows the stored text.
    other->setFocus();
    storeElsewhere(t.abad, t.term, QStringLiteral("Bon trimestre"));
    ASSERT_TRUE(test::pumpUntil([&] { return field->text() == QStringLiteral("Bon trimestre"); }));
    EXPECT_EQ(writes, 1);

    // Emptying the field stores an empty comment, on focus loss at once.
    editOf(field)->setFocus();
    editOf(field)->selectAll();
    QTest::keyClick(editOf(field), Qt::Key_Delete);
    other->setFocus();
    ASSERT_TRUE(test::pumpUntil([&] { return writes == 2; }));
    EXPECT_EQ(stored(t.abad, t.term), QString());
}

TEST_F(CommentField, StoredTextNeverReplacesUnsavedTypingNorTheTextUnderTheCursor) {
    storeElsewhere(t.abad, t.term, QStringLiteral("Primer"));
    auto* field = makeField(t.abad, t.term);
    ASSERT_TRUE(test::pumpUntil([&] { return field->text() == QStringLiteral("Primer"); }));

    // Focused, nothing typed: a change made elsewhere does not move the text under the cursor…
    editOf(field)->setFocus();
    storeElsewhereAndWait(t.abad, t.term, QStringLiteral("Restaurat"));
    EXPECT_EQ(field->text(), QStringLiteral("Primer"));
    // …and a later one that arrives while unfocused does.
    other->setFocus();
    storeElsewhere(t.abad, t.term, QStringLiteral("Sincronitzat"));
    ASSERT_TRUE(test::pumpUntil([&] { return field->text() == QStringLiteral("Sincronitzat"); }));

    // Unsaved typing wins over a stored change, and the next save overwrites it.
    type(field, QStringLiteral(" i mes"));
    other->clearFocus();
    storeElsewhereAndWait(t.abad, t.term, QStringLiteral("D'un altre aparell"));
    EXPECT_EQ(field->text(), QStringLiteral("Sincronitzat i mes"));
    fireTimer();
    ASSERT_TRUE(
        test::pumpUntil([&] { return stored(t.abad, t.term) == QStringLiteral("Sincronitzat i mes"); }));
}

TEST_F(CommentField, ChangingTermOrClosingStoresWhatWasTyped) {
    storeElsewhere(t.abad, otherTerm, QStringLiteral("Segon trimestre"));
    auto* field = makeField(t.abad, t.term);
    type(field, QStringLiteral("Del primer"));
    field->setPair(t.abad, otherTerm);
    ASSERT_TRUE(test::pumpUntil([&] { return field->text() == QStringLiteral("Segon trimestre"); }));
    ASSERT_TRUE(test::pumpUntil([&] { return stored(t.abad, t.term) == QStringLiteral("Del primer"); }));
    EXPECT_EQ(stored(t.abad, otherTerm), QStringLiteral("Segon trimestre"));

    // Closed before the pause ends: the text is still stored.
    type(field, QStringLiteral(" i prou"));
    delete field;
    ASSERT_TRUE(test::pumpUntil(
        [&] { return stored(t.abad, otherTerm) == QStringLiteral("Segon trimestre i prou"); }));
}

// A retry that opens the database again replaces it under the open page: the field's own writer
// writes into the new one.
TEST_F(CommentField, WritesIntoTheDatabaseThatReplacedItsOwn) {
    ReportCommentField::Options options;
    options.timer = std::make_unique<ManualTimer>(timer);
    auto* field = new ReportCommentField(*f.scope, t.abad, t.term, &window, std::move(options));
    window.layout()->addWidget(field);
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(test::pumpUntil([&] { return window.isActiveWindow(); }));
    QPointer<AppDatabase> first = &f.db();
    test::await(f.scope->closeDatabase()); // as a failed database is: the new one opens on a free file
    f.scope->invalidateDatabase();
    ASSERT_TRUE(test::pumpUntil([&] {
        test::deliverPosted();
        return first.isNull();
    }));
    type(field, QStringLiteral("Despres de tornar-hi"));
    fireTimer();
    EXPECT_TRUE(
        test::pumpUntil([&] { return stored(t.abad, t.term) == QStringLiteral("Despres de tornar-hi"); }));
}

TEST_F(CommentField, AFailedSaveKeepsTheTextAndTriesAgain) {
    auto* field = makeField(t.abad, t.term);
    auto* error = field->findChild<QLabel*>(QStringLiteral("report-comment-error"));
    failWrites = true;
    type(field, QStringLiteral("Molt be"));
    fireTimer();
    ASSERT_TRUE(test::pumpUntil([&] { return field->saveFailed(); }));
    EXPECT_TRUE(error->isVisible());
    EXPECT_EQ(field->text(), QStringLiteral("Molt be"));
    EXPECT_EQ(stored(t.abad, t.term), QString());

    // The text is still pending: the next trigger (here the PDF's flush) tries again.
    failWrites = false;
    EXPECT_TRUE(test::waitTask(field->flush()));
    EXPECT_FALSE(field->saveFailed());
    EXPECT_FALSE(error->isVisible());
    EXPECT_EQ(stored(t.abad, t.term), QStringLiteral("Molt be"));
}
