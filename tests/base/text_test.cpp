/*
 * Pins down how text is folded, composed, compared and cut down to names and initials, mostly by
 * setting inputs against their expected outputs. Folding lowers case and strips accents and outer
 * spaces, and the search and sorting tests expect the same equivalences, so a change to the
 * folding rules can show up there too. Composing goes another way: it joins a base letter and a
 * combining mark into one character and leaves alone what has no joined form.
 */
#include "base/text.h"

#include "base/accents.h"
#include "support/qstring_printer.h"

#include <gtest/gtest.h>

#include <QSet>

#include <algorithm>
#include <vector>

using namespace brevalo;

// One letter may fold to two (ß to ss, Þ to th) and a dot to nothing (Col·legi, co‧op), so
// positions in the folded text need not fit the input. Accents go whether they are part of the
// letter (Ǘ) or follow it as separate marks.
TEST(FoldTextTest, FoldsCaseSpacesAndAccents) {
    const char* cases[][2] = {
        {"  Àlex  ", "alex"},
        {"Col·legi", "collegi"},
        {"Núria", "nuria"},
        {"N\u0303", "n"},
        {"ĿLUÏSA", "lluisa"},
        {"Æsop", "aesop"},
        {"straße", "strasse"},
        {"Œuvre", "oeuvre"},
        {"Søren", "soren"},
        {"Łukasz", "lukasz"},
        {"Þór", "thor"},
        {"ǿ", "o"},
        {"ẛ", "s"},
        {"ÇÀÑ", "can"},
        {"plain ascii", "plain ascii"},
        {"Ǘ", "u"},
        {"u\u0308\u0301", "u"},
        {"a\u0338", "a"},
        {"Дмитрий", "дмитрий"},
        {"日本", "日本"},
        {"😀x", "😀x"},
        {"co‧op", "coop"},
        {"İ", "i"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(foldText(QString::fromUtf8(c[0])), QString::fromUtf8(c[1])) << c[0];
}

// U+D800 is the first half of a surrogate pair, here with no second half. It is appended as a
// QChar because UTF-8 text cannot carry it.
TEST(FoldTextTest, LoneSurrogatesPassThrough) {
    QString text = QStringLiteral("é");
    text.append(QChar(0xD800));
    EXPECT_EQ(foldText(text), QStringLiteral("e") + QChar(0xD800));
}

TEST(AccentTablesTest, HoldTheExpectedEntries) {
    const auto& folds = foldingTable();
    EXPECT_EQ(folds.size(), 265);
    EXPECT_EQ(folds.value(U'à'), QStringLiteral("a"));
    EXPECT_EQ(folds.value(0x1E9B), QStringLiteral("s"));
    // Asked with contains() because value() returns an empty string for a missing key too.
    EXPECT_TRUE(folds.contains(0x2027));
    EXPECT_FALSE(folds.contains(U'À')); // upper case is lowered before the lookup

    const auto& composed = compositionTable();
    EXPECT_EQ(composed.size(), 572);
    QSet<quint64> marks;
    // A key is the base times 65536 plus the mark, so the remainder gives the mark back: e (0x65)
    // with U+0301 is 0x650301, and its remainder is 0x0301.
    for (auto it = composed.cbegin(); it != composed.cend(); ++it)
        marks.insert(it.key() % 65536);
    EXPECT_EQ(marks.size(), 25);
    EXPECT_FALSE(marks.contains(0x0338));
    EXPECT_EQ(composed.value(quint64(U'e') * 65536 + 0x0301), U'é');
    EXPECT_EQ(composed.value(quint64(U'ü') * 65536 + 0x0301), U'ǘ');
    EXPECT_FALSE(composed.contains(quint64(0x0308) * 65536 + 0x0301)); // U+0344 does not compose
}

TEST(ComposeAccentsTest, ComposesMarksOntoTheirBase) {
    const char* cases[][2] = {
        {"e\u0301", "é"},
        {"u\u0308\u0301", "ǘ"}, // one after another onto the same base
        {"Cafe\u0301 i pa", "Café i pa"},
        {"\u0301a", "\u0301a"}, // nothing to compose onto
        {"q\u0301", "q\u0301"}, // cannot compose: stays
        {"a\u0338", "a\u0338"},
        {"😀\u0301", "😀\u0301"},
        {"already é", "already é"},
        {"\u0435\u0308", "\u0451"}, // Cyrillic ё
    };
    for (const auto& c : cases)
        EXPECT_EQ(composeAccents(QString::fromUtf8(c[0])), QString::fromUtf8(c[1])) << c[0];
}

// An empty or blank query matches, and a decomposed one still finds a composed name: "mun" plus
// U+0303 folds to "mun", which is in "munoz".
TEST(MatchesQueryTest, FoldsBothSides) {
    EXPECT_TRUE(matchesQuery(QStringLiteral("Núria Puig"), QStringLiteral("nuri")));
    EXPECT_TRUE(matchesQuery(QStringLiteral("Col·legi"), QStringLiteral("COLLE")));
    EXPECT_TRUE(matchesQuery(QStringLiteral("Anna"), QString()));
    EXPECT_TRUE(matchesQuery(QStringLiteral("Anna"), QStringLiteral("   ")));
    EXPECT_TRUE(matchesQuery(QStringLiteral("Muñoz"), QStringLiteral("mun\u0303")));
    EXPECT_FALSE(matchesQuery(QStringLiteral("Anna"), QStringLiteral("joan")));
}

namespace {
struct Row {
    qint64 id;
    QString firstName;
    QString lastName;
};
} // namespace

TEST(CompareStudentsTest, FoldedLastNameThenFirstNameThenId) {
    std::vector<Row> rows = {
        {5, QStringLiteral("Pere"), QStringLiteral("Avila")},
        {4, QStringLiteral("Pau"), QStringLiteral("Àvila")},
        {3, QStringLiteral("Joan"), QStringLiteral("Bosch")},
        {2, QStringLiteral("Joan"), QStringLiteral("Bosch")},
        {1, QStringLiteral("Zoe"), QStringLiteral("ávila")},
        {6, QStringLiteral("Àlex"), QStringLiteral("")},
    };
    // std::sort does not keep equal elements in their order, so the two rows for Joan Bosch have a
    // fixed place only because the id breaks the tie.
    std::sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return compareStudents(a, b) < 0; });
    std::vector<qint64> ids;
    for (const auto& r : rows)
        ids.push_back(r.id);
    // The empty last name sorts first (6). The three spellings of Avila fold alike, so the first
    // names decide: Pau, Pere, Zoe (4, 5, 1).
    EXPECT_EQ(ids, (std::vector<qint64>{6, 4, 5, 1, 2, 3}));
    EXPECT_EQ(compareStudents(rows[0], rows[0]), 0);
    EXPECT_GT(compareStudents(rows[2], rows[1]), 0);
}

TEST(StudentNamesTest, FullAndListNames) {
    const Row both{1, QStringLiteral(" Anna "), QStringLiteral(" Puig Soler ")};
    const Row firstOnly{2, QStringLiteral("Anna"), QStringLiteral("   ")};
    EXPECT_EQ(fullName(both), QStringLiteral("Anna Puig Soler"));
    EXPECT_EQ(listName(both), QStringLiteral("Puig Soler, Anna"));
    EXPECT_EQ(fullName(firstOnly), QStringLiteral("Anna"));
    EXPECT_EQ(listName(firstOnly), QStringLiteral("Anna"));
}

TEST(InitialsTest, FirstCodePointOfEachName) {
    EXPECT_EQ(initials(QString(), QString()), QStringLiteral("?"));
    EXPECT_EQ(initials(QStringLiteral("  "), QStringLiteral(" ")), QStringLiteral("?"));
    EXPECT_EQ(initials(QStringLiteral("  joan "), QString()), QStringLiteral("J"));
    EXPECT_EQ(initials(QStringLiteral("anna"), QStringLiteral("puig")), QStringLiteral("AP"));
    // Upper-casing ß gives two letters, so an initial can be longer than one character.
    EXPECT_EQ(initials(QStringLiteral("ßan"), QStringLiteral("òdena")), QStringLiteral("SSÒ"));
    EXPECT_EQ(initials(QString(), QStringLiteral("vila")), QStringLiteral("V"));
    EXPECT_EQ(initials(QStringLiteral("😀x"), QString()), QStringLiteral("😀"));
    EXPECT_EQ(initials(QStringLiteral("e\u0301va"), QString()),
              QStringLiteral("E")); // a code point, not a grapheme
}
