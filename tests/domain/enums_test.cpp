/*
 * Pins the text names that enum members are stored under, in both directions. A shared helper
 * takes the values of an enumeration in order and checks enumName and enumFromName against a
 * literal list, so a renamed, added or reordered member fails here. The other tests cover refused
 * names and the qualified text form.
 */
#include "domain/enums.h"

#include <gtest/gtest.h>

using namespace brevalo;

namespace {

template <typename E> void expectRoundTrip(std::initializer_list<const char*> names) {
    const auto values = enumValues<E>();
    // A size mismatch leaves this helper at once, which keeps values[i] in range below; the
    // calling test still goes on to its next enumeration.
    ASSERT_EQ(values.size(), names.size());
    std::size_t i = 0;
    for (const char* name : names) {
        const QString text = QString::fromUtf8(name);
        EXPECT_EQ(enumName(values[i]), text);
        EXPECT_EQ(enumFromName<E>(text), values[i]);
        ++i;
    }
}

} // namespace

TEST(EnumsTest, MembersReadBackFromTheirStoredNamesInOrder) {
    expectRoundTrip<GradeScale>({"catalan", "numeric"});
    expectRoundTrip<GradeStatus>({"normal", "notSubmitted", "exempt"});
    expectRoundTrip<ActivityType>({"numeric", "rubric"});
    expectRoundTrip<CategoryKind>({"standard", "dailyPoints"});
    expectRoundTrip<AttendanceStatus>({"present", "absent", "late"});
    expectRoundTrip<ThemePreference>({"system", "light", "dark"});
}

TEST(EnumsTest, UnknownOrMiscasedNamesAreRefused) {
    // Matching is exact: a wrong case, a leading blank or a null string gives nullopt and is not
    // repaired.
    EXPECT_EQ(tryEnumFromName<GradeStatus>(QStringLiteral("notsubmitted")), std::nullopt);
    EXPECT_EQ(tryEnumFromName<CategoryKind>(QStringLiteral("DailyPoints")), std::nullopt);
    EXPECT_EQ(tryEnumFromName<AttendanceStatus>(QStringLiteral(" present")), std::nullopt);
    EXPECT_EQ(tryEnumFromName<GradeScale>(QString()), std::nullopt);
    try {
        // The throwing lookup must carry both the enumeration's name and the refused text, so that
        // a bad stored value can be traced.
        enumFromName<GradeStatus>(QStringLiteral("exempted"));
        FAIL() << "an unknown name was accepted";
    } catch (const UnknownEnumName& e) {
        EXPECT_EQ(e.enumName(), QStringLiteral("GradeStatus"));
        EXPECT_EQ(e.storedName(), QStringLiteral("exempted"));
        EXPECT_TRUE(e.message().contains(QStringLiteral("exempted")));
    }
}

TEST(EnumsTest, TextFormNamesTheEnumeration) {
    EXPECT_EQ(enumTextForm(GradeStatus::notSubmitted), QStringLiteral("GradeStatus.notSubmitted"));
    EXPECT_EQ(enumTextForm(CategoryKind::dailyPoints), QStringLiteral("CategoryKind.dailyPoints"));
}
