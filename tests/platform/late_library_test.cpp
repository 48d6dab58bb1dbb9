/*
 * Opens a shared library by name while the program runs, looks up functions in it, and checks what
 * a failed open reports.
 */
#include "platform/late_library.h"

#include <gtest/gtest.h>

using namespace brevalo;

#ifndef Q_OS_WIN
TEST(LateLibrary, OpensALibraryByItsLoaderNameAndSaysWhyAnotherCannotBe) {
    QString error;
    void* zlib = openLateLibrary("libz.so.1", &error);
    ASSERT_NE(zlib, nullptr) << error.toStdString();
    EXPECT_NE(lateLibrarySymbol(zlib, "inflate"), nullptr);
    EXPECT_EQ(lateLibrarySymbol(zlib, "brevalo_no_such_function"), nullptr);

    // This name was not asked for before, so it can only come from this failure.
    EXPECT_EQ(openLateLibrary("libbrevalo-no-such-library.so.0", &error), nullptr);
    EXPECT_TRUE(error.contains(QStringLiteral("libbrevalo-no-such-library.so.0"))) << error.toStdString();
}
#endif
