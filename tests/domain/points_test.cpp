/*
 * Checks the rules for the points given to students with plain values: which values are allowed,
 * how reason labels are measured, how lists are reordered, which default reasons to restore, and
 * how names, terms, totals and texts come out. Most tests walk a table of inputs and expected
 * results and print something that identifies the failing row, so a new rule usually means a new
 * row. The small row structs carry just the fields that the functions under test read. The tests
 * share no state, so their order does not matter.
 */
#include "domain/points.h"

#include "support/qstring_printer.h"

#include <gtest/gtest.h>

using namespace brevalo;

namespace {

// termContaining is called with this local type, so it has to work on any row that has startDay
// and endDay. The days are ISO text, which sorts in date order when compared as strings.
struct TermRow {
    qint64 id;
    QString startDay;
    QString endDay;
};

// pointTotalsByStudent works from these two fields; several rows may carry the same studentId.
struct EventRow {
    qint64 studentId;
    long long value;
};

// dailyPointsCategories hands back rows that still have their id, which is how the test recognises
// them.
struct CategoryRow {
    qint64 id;
    CategoryKind kind;
};

} // namespace

TEST(PointValues, OnlyTheSixNonZeroValues) {
    for (const long long v : {-3, -2, -1, 1, 2, 3})
        EXPECT_TRUE(isValidPointValue(v)) << v;
    for (const long long v : {0, -4, 4, 100, -100})
        EXPECT_FALSE(isValidPointValue(v)) << v;
    // Values outside the range go to the nearest end, so -5 becomes -3 and 4 becomes 3. Zero is
    // equally far from -1 and 1 and resolves to 1.
    const struct {
        long long stored;
        int shown;
    } nearest[] = {{0, 1}, {-5, -3}, {5, 3}, {4, 3}, {-2, -2}, {3, 3}};
    for (const auto& c : nearest)
        EXPECT_EQ(nearestPointValue(c.stored), c.shown) << c.stored;
}

TEST(ReasonLabel, TrimmedAndCountedInUtf16Units) {
    const QString emoji = QStringLiteral("\U0001F64B"); // two UTF-16 units
    // The limit is 40 units after trimming: 40 letters with two blanks on each side pass, although
    // the raw string has 44 units. An expected nullopt means that the label is valid.
    const struct {
        QString label;
        std::optional<ReasonLabelError> error;
    } cases[] = {
        {QString(), ReasonLabelError::empty},
        {QStringLiteral("   \t "), ReasonLabelError::empty},
        {QStringLiteral("  Participa  "), std::nullopt},
        {QString(40, QLatin1Char('a')), std::nullopt},
        {QStringLiteral("  ") + QString(40, QLatin1Char('a')) + QStringLiteral("  "), std::nullopt},
        {QString(41, QLatin1Char('a')), ReasonLabelError::tooLong},
        // 39 letters and one emoji: 40 characters, 41 units.
        {QString(39, QLatin1Char('a')) + emoji, ReasonLabelError::tooLong},
        {QString(38, QLatin1Char('a')) + emoji, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(validateReasonLabel(c.label), c.error) << c.label.toStdString();
}

TEST(MoveItem, MovesACopyAndClampsTheTarget) {
    const QList<int> items{10, 20, 30, 40};
    // The target is clamped to the list, so 99 acts like 3 and -5 like 0. A source outside the
    // list, here -1 or 4, leaves the order as it was.
    const struct {
        qsizetype from;
        qsizetype to;
        QList<int> expected;
    } cases[] = {
        {0, 3, {20, 30, 40, 10}},  {0, 99, {20, 30, 40, 10}}, {3, 0, {40, 10, 20, 30}},
        {2, -5, {30, 10, 20, 40}}, {1, 1, {10, 20, 30, 40}},  {-1, 0, {10, 20, 30, 40}},
        {4, 0, {10, 20, 30, 40}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(moveItem(items, c.from, c.to), c.expected) << c.from << " -> " << c.to;
    EXPECT_EQ(items, QList<int>({10, 20, 30, 40}));
}

TEST(PlanDefaultReasons, FoldedLabelsDecideWhatComesBack) {
    const QStringList defaults{QStringLiteral("Participa"), QStringLiteral("Feina ben feta"),
                               QStringLiteral("Ajuda un company")};
    // In expected, the first list holds positions in defaults to insert, the second the ids of
    // archived rows to bring back. With 7 archived and 8 active under the same label, Participa
    // needs neither, so only positions 1 and 2 are planned.
    const struct {
        const char* what;
        QList<ReasonState> existing;
        DefaultReasonsIndexPlan expected;
    } cases[] = {
        {"all present and active",
         {{1, "Participa", false}, {2, "Feina ben feta", false}, {3, "Ajuda un company", false}},
         {{}, {}}},
        {"nothing stored", {}, {{0, 1, 2}, {}}},
        {"case, accents and blanks do not count",
         {{1, "  PARTICIPÀ ", false}, {2, "feina BEN feta", false}, {3, "Ajuda un company", false}},
         {{}, {}}},
        {"only the first of two archived ones comes back",
         {{7, "Participa", true},
          {4, "participa", true},
          {2, "Feina ben feta", false},
          {3, "Ajuda un company", false}},
         {{}, {7}}},
        {"one active is enough", {{7, "Participa", true}, {8, "Participa", false}}, {{1, 2}, {}}},
        {"a renamed default counts as missing", {{1, "Participa molt", false}}, {{0, 1, 2}, {}}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(planDefaultReasons(c.existing, defaults), c.expected) << c.what;
    // A default label repeated in the list is planned once.
    EXPECT_EQ(planDefaultReasons({}, {QStringLiteral("A"), QStringLiteral("a ")}).insert, QList<int>({0}));
}

TEST(ShortNames, InitialsOnlyWhereFirstNamesRepeat) {
    const QString emojiName = QStringLiteral("\U0001D4D0lvarez"); // a last name starting outside the BMP
    // Grouping ignores case and accents, yet the output keeps each name as typed, only trimmed.
    // Anna Puig and anna Pons share the initial P, so both get full names, while Anna Roig in the
    // same group still gets R.
    const struct {
        const char* what;
        QList<NamedStudent> students;
        QHash<qint64, QString> expected;
    } cases[] = {
        {"unique first names",
         {{1, "Marc", "Vila"}, {2, "Marc", "Soler"}, {3, " Pau ", "Roca"}},
         {{1, "Marc V."}, {2, "Marc S."}, {3, "Pau"}}},
        {"shared initial gives the full name",
         {{1, "Anna", "Puig"}, {2, "anna", " Pons "}, {3, "Anna", "Roig"}},
         {{1, "Anna Puig"}, {2, "anna Pons"}, {3, "Anna R."}}},
        {"a single student keeps the first name", {{5, " Júlia ", "Ferrer i Pons"}}, {{5, "Júlia"}}},
        {"accents fold when grouping",
         {{1, "Àlex", "Mas"}, {2, "alex", "Gil"}},
         {{1, "Àlex M."}, {2, "alex G."}}},
        {"blank last name", {{1, "Pol", ""}, {2, "Pol", "Serra"}}, {{1, "Pol"}, {2, "Pol S."}}},
        {"lower-case initial is upper-cased",
         {{1, "Ona", "de la Rosa"}, {2, "Ona", "Vidal"}},
         {{1, "Ona D."}, {2, "Ona V."}}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(shortNames(c.students), c.expected) << c.what;
    // The first letter of this last name takes two UTF-16 units. Taking a single QChar as the
    // initial would leave half a surrogate pair.
    const auto names = shortNames(QList<NamedStudent>{{1, "Iu", emojiName}, {2, "Iu", "Bosch"}});
    EXPECT_EQ(names.value(1), QStringLiteral("Iu \U0001D4D0."));
}

TEST(TermContaining, FirstTermInListOrderBothEndsIncluded) {
    // The terms overlap from 1 to 23 December: 2024-12-10 lies in both and must give id 1, the
    // earlier entry in the list.
    const QList<TermRow> terms{{1, "2024-09-01", "2024-12-23"}, {2, "2024-12-01", "2025-03-31"}};
    const struct {
        const char* day;
        std::optional<qint64> id;
    } cases[] = {{"2024-09-01", 1},           {"2024-12-23", 1}, {"2024-12-10", 1},
                 {"2025-01-10", 2},           {"2025-03-31", 2}, {"2025-04-01", std::nullopt},
                 {"2024-08-31", std::nullopt}};
    for (const auto& c : cases) {
        const auto found = termContaining(terms, QString::fromLatin1(c.day));
        // Both sides become optionals, so a day outside every term compares as nullopt and an
        // empty result is not dereferenced.
        EXPECT_EQ(found ? std::optional<qint64>(found->id) : std::nullopt, c.id) << c.day;
    }
}

TEST(PointTotals, SumsPerStudentAndSkipsStudentsWithoutEvents) {
    const QList<EventRow> events{{1, 3}, {2, -1}, {1, -1}, {1, 2}};
    // Student 1 has 3 - 1 + 2 = 4.
    const auto totals = pointTotalsByStudent(events);
    EXPECT_EQ(totals.value(1), 4);
    EXPECT_EQ(totals.value(2), -1);
    // value(3) would give 0 for a missing key too, so only contains tells a student without events
    // from one whose points cancel out.
    EXPECT_FALSE(totals.contains(3));
}

TEST(PointTexts, ReasonTextAndTimeAndDailyBlocks) {
    // The emoji is trimmed and followed by one space; a blank emoji adds no space in front of the
    // label.
    EXPECT_EQ(reasonText(QStringLiteral(" 🙋 "), QStringLiteral("Participa")), QStringLiteral("🙋 Participa"));
    EXPECT_EQ(reasonText(QStringLiteral("  "), QStringLiteral("Xerra")), QStringLiteral("Xerra"));
    // The hour has no leading zero, but the minutes keep theirs.
    EXPECT_EQ(formatPointTime(QDateTime(QDate(2025, 2, 3), QTime(9, 5))), QStringLiteral("9:05"));
    EXPECT_EQ(formatPointTime(QDateTime(QDate(2025, 2, 3), QTime(14, 30))), QStringLiteral("14:30"));
    const QList<CategoryRow> blocks{
        {1, CategoryKind::standard}, {2, CategoryKind::dailyPoints}, {3, CategoryKind::dailyPoints}};
    const auto daily = dailyPointsCategories(blocks);
    // The result keeps list order. The size is asserted first because the indexing below would be
    // invalid on a shorter list.
    ASSERT_EQ(daily.size(), 2);
    EXPECT_EQ(daily[0].id, 2);
    EXPECT_EQ(daily[1].id, 3);
}
