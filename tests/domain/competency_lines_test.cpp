/*
 * Checks how pasted text becomes competency drafts and how criterion codes and labels are built.
 * The parser takes the text and the codes already in use, and returns the drafts, the rejected
 * duplicates and the numbers of the lines whose code is too long, so one bad line doesn't cost the
 * rest. The table of pasted lists compares all three results for each text. Lengths are counted in
 * UTF-16 units, as QString does.
 */
#include "domain/competency_lines.h"

#include "support/qstring_printer.h"

#include <gtest/gtest.h>

using namespace brevalo;

namespace brevalo {
// GoogleTest finds this overload through the namespace of its argument, so it has to stay in
// brevalo. With it, a failed comparison prints readable drafts.
inline void PrintTo(const CompetencyDraft& d, std::ostream* os) {
    *os << d.toString().toStdString();
}
} // namespace brevalo

namespace {

using Drafts = QList<CompetencyDraft>;

} // namespace

// Lists as teachers paste them from documents, web pages and spreadsheets.
TEST(CompetencyLinesTest, ReadsPastedLists) {
    // An empty drafts, duplicates or tooLong list is an expectation too: that kind of result must
    // not appear.
    struct Case {
        const char* what;
        QString text;
        QStringList existing;
        Drafts drafts;
        QStringList duplicates;
        QList<int> tooLong;
    };
    // One code at the limit of 20 units and one just past it.
    const QString twenty(20, QLatin1Char('A'));
    const QString twentyOne(21, QLatin1Char('B'));
    const QList<Case> cases{
        {"space, dash and colon separators",
         QStringLiteral(
             "CE1 Comprendre textos orals\nCE2 - Produir textos escrits\nCE3: Interactuar oralment"),
         {},
         {{"CE1", "Comprendre textos orals"},
          {"CE2", "Produir textos escrits"},
          {"CE3", "Interactuar oralment"}},
         {},
         {}},
        {"bullets with a space go, a dash against the code stays",
         QStringLiteral("- CE4 Llegir\n• CE5 Escriure\n–\tCE6 Parlar\n-CE7 Escoltar\n* CE8\n· CE9 — Debatre"),
         {},
         {{"CE4", "Llegir"},
          {"CE5", "Escriure"},
          {"CE6", "Parlar"},
          {"-CE7", "Escoltar"},
          {"CE8", ""},
          {"CE9", "Debatre"}},
         {},
         {}},
        {"trailing punctuation of the code, inner full stops kept",
         QStringLiteral("CE1. Comprendre\nCE2; Produir\n1.1 Identificar idees\nCE3.- Interactuar"),
         {},
         {{"CE1", "Comprendre"}, {"CE2", "Produir"}, {"1.1", "Identificar idees"}, {"CE3", "Interactuar"}},
         {},
         {}},
        {"lines without letters or digits, colon first, blank lines skipped silently",
         QStringLiteral("....\n\n   \n: sense codi\nCE1 Ok"),
         {},
         {{"CE1", "Ok"}},
         {},
         {}},
        {"codes over 20 units counted by line number, blank lines included",
         QStringLiteral("\r\n") + twenty + QStringLiteral(" vint\r\n\r\n") + twentyOne +
             QStringLiteral(": massa"),
         {},
         {{twenty, "vint"}},
         {},
         {4}},
        {"a code of 20 units with a surrogate pair is still 20 units",
         QStringLiteral("CE😀") + QString(16, QLatin1Char('x')) + QStringLiteral(" emoji"),
         {},
         {{QStringLiteral("CE😀") + QString(16, QLatin1Char('x')), "emoji"}},
         {},
         {}},
        {"duplicates folded by case and accents, against existing and earlier lines",
         QStringLiteral("ce1 Repetida\nCÈ2 Nova\nCE2 Altra\nce2 Tercera\r\nCE3 Bona"),
         {QStringLiteral("CE1")},
         {{"CÈ2", "Nova"}, {"CE3", "Bona"}},
         {QStringLiteral("ce1"), QStringLiteral("CE2"), QStringLiteral("ce2")},
         {}},
        {"old Mac line ends and Unicode letters in codes",
         QStringLiteral("Àmbit1 Català\rÇ2 Ciències"),
         {},
         {{QStringLiteral("Àmbit1"), QStringLiteral("Català")},
          {QStringLiteral("Ç2"), QStringLiteral("Ciències")}},
         {},
         {}},
    };
    for (const Case& c : cases) {
        const CompetencyParseResult r = parseCompetencyLines(c.text, c.existing);
        EXPECT_EQ(r.drafts, c.drafts) << c.what;
        EXPECT_EQ(r.duplicates, c.duplicates) << c.what;
        EXPECT_EQ(r.tooLongLines, c.tooLong) << c.what;
    }
}

TEST(CompetencyLinesTest, CodeTakenIsFoldedAndNeverBlank) {
    const QStringList codes{QStringLiteral("CE1"), QStringLiteral("Àrea2")};
    // Surrounding blanks and case are ignored, and the next check shows that accents are too.
    EXPECT_TRUE(competencyCodeTaken(QStringLiteral(" ce1 "), codes));
    EXPECT_TRUE(competencyCodeTaken(QStringLiteral("AREA2"), codes));
    EXPECT_FALSE(competencyCodeTaken(QStringLiteral("CE2"), codes));
    EXPECT_FALSE(competencyCodeTaken(QStringLiteral("   "), {QStringLiteral("")}));
}

TEST(CompetencyLinesTest, SuggestsTheNextCriterionNumber) {
    struct Case {
        QString competency;
        QStringList criteria;
        QString expected;
    };
    // The first number comes from the competency code, or is 1 if the code has no digits. The
    // second is one above the highest found among the criteria, so 3.1 and 3.4 give 3.5. Codes
    // such as a.7 and 2.b don't count, as both parts must be numbers. In the last row 5.9 raises
    // the second number to 10 although its first number isn't 12.
    const QList<Case> cases{
        {QStringLiteral("CE3"), {QStringLiteral("3.1"), QStringLiteral("3.4")}, QStringLiteral("3.5")},
        {QStringLiteral("Oral"), {}, QStringLiteral("1.1")},
        {QStringLiteral("CE2"), {QStringLiteral("a.7"), QStringLiteral("2.b")}, QStringLiteral("2.1")},
        {QStringLiteral("CE12"), {QStringLiteral(" 5.9 extra")}, QStringLiteral("12.10")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(suggestCriterionCode(c.competency, c.criteria), c.expected) << c.competency.toStdString();
}

TEST(CompetencyLinesTest, CriterionLabelCutsAtSeventyUnits) {
    // The differing last letter shows that the 70th unit itself survives.
    const QString seventy = QString(69, QLatin1Char('a')) + QLatin1Char('b');
    EXPECT_EQ(criterionLabel(QStringLiteral("1.1"), seventy), QStringLiteral("1.1 ") + seventy);
    // One unit more and the text is cut, with an ellipsis added after the 70 units.
    EXPECT_EQ(criterionLabel(QStringLiteral("1.1"), seventy + QLatin1Char('c')),
              QStringLiteral("1.1 ") + seventy + QStringLiteral("…"));
    // Blanks before the cut go.
    const QString spaced =
        QString(65, QLatin1Char('a')) + QString(10, QLatin1Char(' ')) + QStringLiteral("z");
    EXPECT_EQ(criterionLabel(QStringLiteral("1.2"), spaced),
              QStringLiteral("1.2 ") + QString(65, QLatin1Char('a')) + QStringLiteral("…"));
    // An empty description leaves the bare code, without a trailing space.
    EXPECT_EQ(criterionLabel(QStringLiteral("1.3"), QString()), QStringLiteral("1.3"));
    // A pair straddling the 70th unit is left out whole, never split.
    const QString emoji = QString(69, QLatin1Char('a')) + QStringLiteral("😀 més");
    const QString label = criterionLabel(QStringLiteral("1.4"), emoji);
    EXPECT_EQ(label, QStringLiteral("1.4 ") + QString(69, QLatin1Char('a')) + QStringLiteral("…"));
    // The last character is the ellipsis, so size - 2 is the final unit of the kept text.
    EXPECT_FALSE(label.at(label.size() - 2).isHighSurrogate());
}
