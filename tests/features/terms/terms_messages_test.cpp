/*
 * Pins the exact Catalan texts built from counts and dates when terms are deleted, moved or reset
 * to defaults. The functions are called directly with hand-made values, with no database or
 * window, so a change of wording, plural or line break shows up here.
 */
#include "features/terms/terms_messages.h"

#include "l10n/app_localizations.h"

#include <gtest/gtest.h>

using namespace brevalo;

TEST(TermsMessagesTest, DeleteBodyListsWhatGoes) {
    struct Case {
        TermUsage usage;
        QString expected;
    };
    const QString closing = QStringLiteral("Aquesta acció no es pot desfer.");
    // The five counts are groups with a formula, formula blocks, activities, marks and report
    // comments. A zero count gets no bullet, and a zero first count drops the brackets about
    // groups: {1, 2, 1, 3, 0} gives "1 grup" and three bullets, {0, 0, 0, 0, 4} one bullet and no
    // brackets.
    const QList<Case> cases = {
        {{0, 0, 0, 0, 0},
         QStringLiteral("Aquest trimestre encara no té fórmula, activitats ni notes.\n\n") + closing},
        {{1, 2, 1, 3, 0},
         QStringLiteral("També s'esborrarà tot el que hi ha d'aquest trimestre (hi ha fórmula en 1 grup):\n"
                        "• 2 blocs de la fórmula\n• 1 activitat\n• 3 notes\n\n") +
             closing},
        {{0, 0, 0, 0, 4},
         QStringLiteral(
             "També s'esborrarà tot el que hi ha d'aquest trimestre:\n• 4 comentaris d'informe\n\n") +
             closing},
        {{3, 3, 0, 0, 1},
         QStringLiteral("També s'esborrarà tot el que hi ha d'aquest trimestre (hi ha fórmula en 3 grups):\n"
                        "• 3 blocs de la fórmula\n• 1 comentari d'informe\n\n") +
             closing},
    };
    for (const Case& c : cases)
        EXPECT_EQ(termDeleteMessage(catalan(), c.usage), c.expected);
}

TEST(TermsMessagesTest, DateChangeBodyNamesEachGroupsParts) {
    // After the group's name come points, attendance marks and activities left outside the dates;
    // "3r C" with 0, 2, 1 skips the points.
    const DateChangeImpact impact{{{QStringLiteral("1r A"), 3, 1, 2},
                                   {QStringLiteral("2n B"), 1, 0, 0},
                                   {QStringLiteral("3r C"), 0, 2, 1}}};
    EXPECT_EQ(
        termDateChangeMessage(catalan(), impact, std::nullopt),
        QStringLiteral("Amb les dates noves, aquestes dades canvien de trimestre, i també les notes i els "
                       "informes que en depenen:\n"
                       "• 1r A: 3 punts, 1 marca d'assistència i 2 activitats queden fora de les dates\n"
                       "• 2n B: 1 punt\n"
                       "• 3r C: 2 marques d'assistència i 1 activitat queda fora de les dates"));
    // With no impact only the warning about the ended school year is left.
    EXPECT_EQ(
        termDateChangeMessage(catalan(), DateChangeImpact{}, 2024),
        QStringLiteral("Aquest trimestre és del curs 2024-25, que ja s'ha acabat: si en canvies les dates, "
                       "poden canviar les notes i els informes d'aquell curs."));
}

TEST(TermsMessagesTest, DoubtsDropDuplicatesAndUndoSaysWhatItKept) {
    // The third entry repeats the first in name, term and year, so it is listed once.
    EXPECT_EQ(termsDoubtsList(
                  {{"1r A", "1r trimestre", 2024}, {"2n B", "2n", 2025}, {"1r A", "1r trimestre", 2024}}),
              QStringLiteral("1r A, 1r trimestre (2024-25), 2n B, 2n (2025-26)"));
    EXPECT_EQ(termsDefaultsUndoKept({}), std::nullopt);
    // The first number counts terms changed again, the second new terms that already hold data; a
    // zero leaves its clause out.
    EXPECT_EQ(
        termsDefaultsUndoKept({1, 0}),
        QStringLiteral("S'han tornat a posar les dates d'abans, però 1 trimestre que has tornat a canviar es "
                       "queda com l'has deixat."));
    EXPECT_EQ(termsDefaultsUndoKept({2, 1}),
              QStringLiteral(
                  "S'han tornat a posar les dates d'abans, però 2 trimestres que has tornat a canviar es "
                  "queden com els has deixat i 1 trimestre nou es queda perquè ja té dades."));
}
