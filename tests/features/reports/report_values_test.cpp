/*
 * Watches report values through an AppScope, writes to the database behind them and waits for the
 * watched value to follow. Both tests start from the data that ReportTerm::build writes, read a
 * first value, then commit a transaction. Watched values arrive and change asynchronously, so
 * pumpUntil has to come before a value is read.
 */
#include "features/reports/report_values.h"

#include "data/reports/report_fixture.h"
#include "data/repositories/grade_actions.h"
#include "data/repositories/gradebook_repository.h"
#include "support/app_scope_fixture.h"
#include "support/qstring_printer.h"
#include "support/wait.h"

#include <gtest/gtest.h>

using namespace brevalo;

TEST(ReportValues, FinalsFollowTheTermsAndTheCommentFollowsWrites) {
    test::ScopeFixture f;
    AppScope& scope = *f.scope;
    const auto t = test::await(f.db().transaction([](Db& db) { return test::ReportTerm::build(db); }));

    auto finals = scope.watch<GroupTermFinalsValue>({t.group, 2024});
    ASSERT_TRUE(test::pumpUntil([&] { return finals->hasValue(); }));
    ASSERT_EQ(finals->value()->keys(), (QList<qint64>{t.term}));
    // The exam's 7.25 and the project's 7.5 average 7.375; at 60 % that gives 4.425, the mural
    // adds 2.625 and the points 0.55, so 7.6.
    EXPECT_NEAR(*finals->value()->at(t.term).at(t.abad), 7.6, 1e-9);

    // A new term of that school year is picked up; one of another year is not.
    test::await(f.db().transaction([](Db& db) {
        SettingsRepository::addTerm(db, QStringLiteral("2n trimestre"), QStringLiteral("2025-01-07"),
                                    QStringLiteral("2025-03-31"));
        SettingsRepository::addTerm(db, QStringLiteral("Estiu"), QStringLiteral("2025-07-01"),
                                    QStringLiteral("2025-07-31"));
    }));
    // The fixture's term and the new winter term make two; with the July one counted there would
    // be three.
    ASSERT_TRUE(test::pumpUntil([&] { return finals->value()->size() == 2; }));

    auto comment = scope.watch<ReportCommentValue>({t.abad, t.term});
    ASSERT_TRUE(test::pumpUntil([&] { return comment->hasValue(); }));
    EXPECT_EQ(*comment->value(), QString());
    test::await(f.db().transaction([&](Db& db) {
        GradebookRepository::setComment(db, t.abad, t.term, QStringLiteral("Bon trimestre"));
    }));
    ASSERT_TRUE(test::pumpUntil([&] { return *comment->value() == QStringLiteral("Bon trimestre"); }));

    auto points = scope.watch<StudentPointEventsValue>(t.abad);
    ASSERT_TRUE(test::pumpUntil([&] { return points->hasValue(); }));
    EXPECT_EQ(points->value()->size(), 4);
    // The watch takes just the student, so points of more than one term arrive: this day falls in
    // the term added above.
    EXPECT_EQ(points->value()->first().day, QStringLiteral("2025-01-10")); // newest first
}

// A mark written while the finals are shown (a sync, say) reaches them: the course mark of the
// student's page is made from them.
TEST(ReportValues, FinalsFollowTheMarks) {
    test::ScopeFixture f;
    AppScope& scope = *f.scope;
    const auto t = test::await(f.db().transaction([](Db& db) { return test::ReportTerm::build(db); }));
    auto finals = scope.watch<GroupTermFinalsValue>({t.group, 2024});
    ASSERT_TRUE(test::pumpUntil([&] { return finals->hasValue(); }));
    EXPECT_NEAR(*finals->value()->at(t.term).at(t.abad), 7.6, 1e-9);

    test::await(f.db().transaction(
        [&](Db& db) { GradeActions::apply(db, t.examen, GradeInput::ofScore(9.25), t.abad); }));
    // Proves (9.25 + 7.5) / 2 at 60 %, the mural's 8.75 at 30 % and the points' 5.5 at 10 %.
    EXPECT_TRUE(test::pumpUntil([&] {
        // The mark is an optional: it has to be tested before it is compared.
        const auto abad = finals->value()->at(t.term).at(t.abad);
        return abad && std::abs(*abad - 8.2) < 1e-9;
    }));
}
