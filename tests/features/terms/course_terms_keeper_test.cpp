/*
 * Checks that the terms of a new school year are added to the database once and that a failure
 * ends up in the error log. Each test sets its own clock and database through the fixture; the
 * keeper reviews the terms either when startReview is awaited or in the background, and background
 * results are waited for with pumpUntil. Outcomes are read back from the database, not from the
 * keeper.
 */
#include "base/error_log.h"
#include "data/repositories/settings_repository.h"
#include "features/terms/course_terms_keeper.h"
#include "support/app_scope_fixture.h"
#include "support/wait.h"

#include <gtest/gtest.h>

namespace brevalo {
namespace {

int termsStartingOn(test::ScopeFixture& f, const QString& day) {
    auto reading = f.db().run([](Db& db) { return SettingsRepository::getTerms(db); });
    int n = 0;
    for (const Term& t : test::await(reading))
        n += t.startDay == day ? 1 : 0;
    return n;
}

TEST(CourseTermsKeeperTest, ANewDayStartsItsSchoolYearOnce) {
    test::ScopeFixture f(QDateTime(QDate(2027, 6, 30), QTime(23, 0)));
    CourseTermsKeeper& keeper = courseTermsKeeper(*f.scope);
    test::await(keeper.startReview());
    // The school year turns on 1 July, so on 30 June 2027 the year in force is still 2026 and no
    // term starting in September 2027 is due.
    EXPECT_EQ(termsStartingOn(f, QStringLiteral("2027-09-01")), 0);
    f.scope->today(); // made before the clock moves, as in the running app
    f.setNow(QDateTime(QDate(2027, 7, 1), QTime(0, 0, 1)));
    f.scope->today().refresh();
    ASSERT_TRUE(test::pumpUntil([&] { return termsStartingOn(f, QStringLiteral("2027-09-01")) == 1; }));
    // Another day of the same school year changes nothing.
    f.setNow(QDateTime(QDate(2027, 7, 2), QTime(0, 0, 1)));
    f.scope->today().refresh();
    test::drain(f.db());
    EXPECT_EQ(termsStartingOn(f, QStringLiteral("2027-09-01")), 1);
    EXPECT_TRUE(f.log().recentEntries().isEmpty());
}

TEST(CourseTermsKeeperTest, AFailingReviewGoesToTheErrorLogOnly) {
    test::ScopeFixture f(QDateTime(QDate(2031, 10, 15), QTime(9, 0)));
    auto breaking = f.db().run([](Db& db) {
        db.exec(QStringLiteral(
            "CREATE TRIGGER no_terms BEFORE INSERT ON terms BEGIN SELECT RAISE(ABORT, 'no'); END"));
    });
    test::await(breaking);
    // Getting the keeper is enough to set off a review, so the trigger has to be in place before
    // this line.
    courseTermsKeeper(*f.scope);
    ASSERT_TRUE(test::pumpUntil([&] { return !f.log().recentEntries().isEmpty(); }));
    test::drain(f.db());
    ASSERT_EQ(f.log().recentEntries().size(), 1);
    EXPECT_TRUE(f.log().recentEntries().first().contains(QStringLiteral("On: trimestres en obrir")));
}

TEST(CourseTermsKeeperTest, ANewDatabaseIsReviewedAgain) {
    test::ScopeFixture f(QDateTime(QDate(2031, 10, 15), QTime(9, 0)));
    test::await(courseTermsKeeper(*f.scope).startReview());
    EXPECT_EQ(termsStartingOn(f, QStringLiteral("2031-09-01")), 1);
    // Without this the term counted at the end could be the one left by the first review.
    auto clearing =
        f.db().run([](Db& db) { db.exec(QStringLiteral("DELETE FROM terms WHERE start_day >= '2031'")); });
    test::await(clearing);
    // The old file is let go first, as a reopening after recovery does.
    test::await(f.scope->closeDatabase());
    f.scope->invalidateDatabase();
    test::await(courseTermsKeeper(*f.scope).startReview());
    EXPECT_EQ(termsStartingOn(f, QStringLiteral("2031-09-01")), 1);
}

} // namespace
} // namespace brevalo
