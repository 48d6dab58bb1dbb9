/*
 * Checks that number, string and subkey lookups in the registry answer nullopt off Windows.
 */
#include "platform/registry.h"

#include <gtest/gtest.h>

using namespace brevalo;

TEST(RegistryTest, PosixRegistryAnswersAbsent) {
    const auto registry = systemRegistry();
    using Root = RegistryReader::Root;
    // Nullopt keeps a missing value apart from a stored 0.
    EXPECT_EQ(registry->readNumber(Root::LocalMachine, "SOFTWARE\\Policies\\Microsoft\\Windows\\System",
                                   "DeleteRoamingCache"),
              std::nullopt);
    EXPECT_EQ(registry->readString(Root::CurrentUser, "Software", "x"), std::nullopt);
    EXPECT_EQ(registry->subkeys(Root::LocalMachine, "SOFTWARE"), std::nullopt);
}
