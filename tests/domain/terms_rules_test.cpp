/*
 * Checks term validation, which reports at most one problem, and the school year label for a given
 * moment.
 */
#include "domain/terms_rules.h"

#include <gtest/gtest.h>

using namespace brevalo;

TEST(TermsRulesTest, ValidateTermReportsOnlyTheFirstProblem) {
    using E = TermValidationError;
    const QString forty(40, QLatin1Char('a'));
    struct Case {
        QString name;
        const char* start;
        const char* end;
        std::optional<E> expected;
    };
    // The name is checked before the dates: the blank name and the 41-letter name both come with
    // an end before the start, yet only the name error is reported. The limit of 40 applies after
    // trimming, and a term of a single day is valid.
    const QList<Case> cases = {
        {QStringLiteral("   "), "2024-09-01", "2024-08-01", E::emptyName},
        {QString(), "2024-09-01", "2024-12-23", E::emptyName},
        {forty + QLatin1Char('b'), "2024-09-01", "2024-08-01", E::nameTooLong},
        {forty, "2024-09-01", "2024-12-23", std::nullopt},
        {QStringLiteral("  ") + forty + QStringLiteral("  "), "2024-09-01", "2024-12-23", std::nullopt},
        {QStringLiteral("1r"), "2024-09-01", "2024-09-01", std::nullopt},
        {QStringLiteral("1r"), "2024-09-01", "2024-08-31", E::endBeforeStart},
    };
    for (const Case& c : cases)
        EXPECT_EQ(validateTerm(c.name, c.start, c.end), c.expected) << c.name.toStdString() << " " << c.end;
}

TEST(TermsRulesTest, SchoolYearLabelTurnsOnTheFirstOfJuly) {
    // One minute separates the two moments: 23:59 on 30 June still belongs to the year that began
    // in 2024.
    EXPECT_EQ(schoolYearLabel(QDateTime(QDate(2025, 6, 30), QTime(23, 59))), QStringLiteral("2024-2025"));
    EXPECT_EQ(schoolYearLabel(QDateTime(QDate(2025, 7, 1), QTime(0, 0))), QStringLiteral("2025-2026"));
}
