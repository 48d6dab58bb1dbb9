/*
 * Checks that the failure types keep the SQLite codes and the cause they were built with.
 */
#include "base/app_error.h"

#include <gtest/gtest.h>

using namespace brevalo;

TEST(AppErrorTest, SqliteFailureSplitsPrimaryCode) {
    SqliteFailure f(2067, QStringLiteral("UNIQUE constraint failed"));
    // The primary code is the low byte of the extended one: 2067 is 8 * 256 + 19.
    EXPECT_EQ(f.primaryCode(), 19);
    EXPECT_EQ(f.extendedCode(), 2067);
    EXPECT_STREQ(f.what(), "UNIQUE constraint failed");
}

TEST(AppErrorTest, WrapperKeepsItsCause) {
    auto cause = std::make_exception_ptr(AppError(QStringLiteral("No s'ha trobat l'alumne")));
    RemoteFailure outer(cause);
    try {
        std::rethrow_exception(outer.cause());
    } catch (const AppError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("No s'ha trobat l'alumne"));
    }
}
