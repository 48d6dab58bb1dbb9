/*
 * Checks the Catalan texts and the ways to obtain them. The first tests call message methods on a
 * catalogue built directly and compare whole sentences, covering plurals, selects, argument
 * placement and final punctuation. They share a table form: each case computes its text when the
 * table is built, and expectAll then compares the results. The last tests go through lookup, the
 * delegate, the shared catalogue and the installed one, which is process-wide state. Languages
 * other than Catalan must be refused with an exception, never answered with a substitute.
 */
#include "l10n/app_localizations.h"
#include "l10n/app_localizations_ca.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

using namespace brevalo;

namespace {

// One message call and its expected text. got is already evaluated when the case is built, so an
// exception from a message method ends the test before anything is compared.
struct Case {
    const char* what;
    QString got;
    std::string want; // UTF-8
};

// Compares as UTF-8 std::string, which GoogleTest prints readably, accents included. EXPECT rather
// than ASSERT lets the remaining cases run after a mismatch, and the label tells which one failed.
void expectAll(const std::vector<Case>& cases) {
    for (const Case& c : cases)
        EXPECT_EQ(c.got.toStdString(), c.want) << c.what;
}

// Names the encoding of the literal, so accents, guillemets and dashes reach the message as the
// characters typed here.
const QString s(const char* utf8) {
    return QString::fromUtf8(utf8);
}

} // namespace

// Plural messages: exact =0 and =1 texts first, then other; a message without =0 uses other for 0.
TEST(AppLocalizationsCaTest, PluralsChooseTheirTextByCount) {
    // Built directly and not through lookup, so a fault in choosing the language cannot disturb
    // the checks on the texts.
    const AppLocalizationsCa l;
    // Messages differ in which exact texts they have, so the cases probe 0, 1 and a larger count
    // separately. studentsCount(0) has a wording of its own, while studentsImportDone(0) falls to
    // the general text and prints the 0. competenciesBulkConfirm has an exact text for 0 but none
    // for 1, so 1 gives "Afegeix-ne 1". In pointsTodayShow the count only picks the ending and is
    // not printed. termsDeleteBody(0) drops the whole parenthesis about groups, and
    // rubricsDeleteCriterionLost must print its count in two places.
    expectAll({
        {"studentsCount 0", l.studentsCount(0), "Cap alumne"},
        {"studentsCount 1", l.studentsCount(1), "1 alumne"},
        {"studentsCount 2", l.studentsCount(2), "2 alumnes"},
        {"studentsCount 1000, no grouping", l.studentsCount(1000), "1000 alumnes"},
        {"studentsImportDone 0 has no =0 text", l.studentsImportDone(0), "S'han importat 0 alumnes"},
        {"studentsImportDone 1", l.studentsImportDone(1), "S'ha importat 1 alumne"},
        {"studentsAddedSnack 0", l.studentsAddedSnack(0), "No s'ha afegit cap alumne"},
        {"studentsAddedSnack 1", l.studentsAddedSnack(1), "S'ha afegit 1 alumne"},
        {"studentsAddedSnack 7", l.studentsAddedSnack(7), "S'han afegit 7 alumnes"},
        {"studentsUndoKept 1", l.studentsUndoKept(1), "1 alumne ja té dades i no s'ha esborrat."},
        {"studentsUndoKept 3", l.studentsUndoKept(3), "3 alumnes ja tenen dades i no s'han esborrat."},
        {"groupsBackupDays 1", l.groupsBackupDays(1), "Fa 1 dia que no fas cap còpia de seguretat"},
        {"groupsBackupDays 0", l.groupsBackupDays(0), "Fa 0 dies que no fas cap còpia de seguretat"},
        {"syncLastMinutes 1", l.syncLastMinutes(1), "Sincronitzat fa 1 minut"},
        {"pointsTodayShow 1", l.pointsTodayShow(1), "Mostra'l"},
        {"pointsTodayShow 3", l.pointsTodayShow(3), "Mostra'ls"},
        {"competenciesBulkConfirm 0", l.competenciesBulkConfirm(0), "Afegeix"},
        {"competenciesBulkConfirm 1 uses other", l.competenciesBulkConfirm(1), "Afegeix-ne 1"},
        {"competenciesBulkMore 1", l.competenciesBulkMore(1), "… i 1 més"},
        {"competenciesBulkMore 12", l.competenciesBulkMore(12), "… i 12 més"},
        {"backupSummaryUnreadablePhotos 0", l.backupSummaryUnreadablePhotos(0),
         "Hi ha 0 fotos malmeses que no es poden recuperar: aquells alumnes es quedaran sense foto."},
        {"rubricsDeleteCriterionLost repeats the count", l.rubricsDeleteCriterionLost(4),
         "Aquest criteri ja s'ha avaluat 4 vegades: si l'esborres, es perdran aquestes 4 avaluacions."},
        {"rubricsMinLevels 3", l.rubricsMinLevels(3), "Calen almenys 3 nivells"},
        {"rubricsMaxLevels 5", l.rubricsMaxLevels(5), "Com a màxim, 5 nivells"},
        {"termsDeleteBody 0", l.termsDeleteBody(0), "També s'esborrarà tot el que hi ha d'aquest trimestre:"},
        {"termsDeleteBody 2", l.termsDeleteBody(2),
         "També s'esborrarà tot el que hi ha d'aquest trimestre (hi ha fórmula en 2 grups):"},
    });
}

// The plural is chosen by the total, while the assessed count is placed in the text.
TEST(AppLocalizationsCaTest, PluralOnTotalPlacesTheOtherCount) {
    const AppLocalizationsCa l;
    // The first argument is the assessed count and the second the total. The pair 0 and 1 tells
    // the two apart: the total of 1 gives "0/1 criteri", whereas a choice made on the 0 would give
    // the plural. In reportsRubricProgress the words before the total change as well, from "d'1
    // criteri" to "dels 6 criteris", so the number cannot simply be put into one fixed sentence.
    expectAll({
        {"gradebookEntryCriteria 0/1", l.gradebookEntryCriteria(0, 1), "0/1 criteri"},
        {"gradebookEntryCriteria 2/5", l.gradebookEntryCriteria(2, 5), "2/5 criteris"},
        {"rubricsAssessedCount 1/1", l.rubricsAssessedCount(1, 1), "1/1 criteri"},
        {"rubricsAssessedCount 0/4", l.rubricsAssessedCount(0, 4), "0/4 criteris"},
        {"reportsRubricProgress 1/1", l.reportsRubricProgress(1, 1), "Rúbrica: 1 d'1 criteri"},
        {"reportsRubricProgress 2/6", l.reportsRubricProgress(2, 6), "Rúbrica: 2 dels 6 criteris"},
    });
}

// Plural phrases joined with fixed text and arguments, in the order the message gives.
TEST(AppLocalizationsCaTest, PluralPhrasesJoinWithTheirArguments) {
    // Long expected texts are split into adjacent literals that the compiler joins with nothing
    // between them. A space at the end of a piece is therefore part of the sentence and must stay
    // when the lines are wrapped again.
    const AppLocalizationsCa l;
    // The plural phrase can cover more than the noun: with 1 the demo text says "alumne inventat",
    // with 24 "alumnes inventats". Numbers that need formatting, such as "7,5" or "12 %", arrive
    // as finished text and are only placed. Quotation marks may belong to either side:
    // demoConfirmBody adds guillemets around the group name, while studentsWarnTitleRemoved
    // receives a list that already has them. The doubled backslash in the folder is C++ escaping,
    // so a single one is expected in the result.
    expectAll({
        {"demoConfirmBody 24", l.demoConfirmBody(s("2n ESO B · Demo"), 24),
         "Es crearà el grup «2n ESO B · Demo» amb 24 alumnes inventats, notes, assistència i punts. El pots "
         "esborrar quan vulguis."},
        {"demoConfirmBody 1", l.demoConfirmBody(s("G"), 1),
         "Es crearà el grup «G» amb 1 alumne inventat, notes, assistència i punts. El pots esborrar quan "
         "vulguis."},
        {"studentsSupportPlanOffBody 1", l.studentsSupportPlanOffBody(1),
         "Té la casella del PI marcada en 1 activitat: es desmarcarà i tornarà a comptar per a les "
         "competències "
         "del grup. Les seves competències pròpies es queden, amagades, per si el tornes a marcar."},
        {"competenciesBulkDuplicates 2", l.competenciesBulkDuplicates(2, s("CE1, CE2")),
         "2 codis ja hi són o estan repetits i no s'afegiran: CE1, CE2"},
        {"gradebookPointsCell 1", l.gradebookPointsCell(s("Anna Puig"), s("7,5"), 1),
         "Anna Puig: 7,5, 1 punt"},
        {"gradebookPointsCell 0", l.gradebookPointsCell(s("Anna Puig"), s("5"), 0), "Anna Puig: 5, 0 punts"},
        {"handoverPdfLevelCount", l.handoverPdfLevelCount(3, s("12 %")), "3 alumnes · 12 %"},
        {"groupsImportSummary", l.groupsImportSummary(5, s("1r A")), "S'hi afegiran 5 alumnes de 1r A"},
        {"settingsWipeAlsoLocalHint", l.settingsWipeAlsoLocalHint(1, s("C:\\Còpies")),
         "1 còpia automàtica a la carpeta C:\\Còpies"},
        {"studentsWarnTitleRemoved 2", l.studentsWarnTitleRemoved(2, s("«Llista», «1r A»")),
         "S'han deixat fora les 2 primeres files («Llista», «1r A») perquè semblaven el títol de la llista. "
         "Si "
         "alguna és un alumne, afegeix-lo a mà."},
    });
}

// Select messages: the named case, else other (an unknown key and the empty text included).
TEST(AppLocalizationsCaTest, SelectsFallBackToOther) {
    // The key is plain text, so the compiler cannot catch a misspelt one; it quietly gets the
    // general wording. A caller that adds a key must add its case to the message too.
    const AppLocalizationsCa l;
    // The key chooses the sentence, and the second argument is printed only where that sentence
    // has a place for it. With "half" the "0,5" does not appear at all, with "thrice" it follows
    // in brackets as "(pes 3)", and with "other" it is the number in the sentence. The unknown key
    // "quadruple" with "4" shows the fallback still using its argument. attendanceJustified
    // changes only the gender of the word: "late" gives the masculine, while "absent" and an empty
    // key give the feminine.
    expectAll({
        {"attendanceJustified late", l.attendanceJustified(s("late")), "Justificat"},
        {"attendanceJustified absent", l.attendanceJustified(s("absent")), "Justificada"},
        {"attendanceJustified empty", l.attendanceJustified(QString()), "Justificada"},
        {"activityWeightSays half", l.activityWeightSays(s("half"), s("0,5")),
         "Compta la meitat que una activitat normal del bloc."},
        {"activityWeightSays other", l.activityWeightSays(s("other"), s("1,5")),
         "Compta com 1,5 activitats normals del bloc."},
        {"activityWeightSays unknown key", l.activityWeightSays(s("quadruple"), s("4")),
         "Compta com 4 activitats normals del bloc."},
        {"activityWeightSays thrice", l.activityWeightSays(s("thrice"), s("3")),
         "Compta el triple que una activitat normal del bloc (pes 3)."},
        {"rubricsCriterionWeightSays normal", l.rubricsCriterionWeightSays(s("normal"), s("1")),
         "Compta com un criteri normal (pes 1)."},
        {"rubricsCriterionWeightSays twice", l.rubricsCriterionWeightSays(s("twice"), s("2")),
         "Compta el doble que un criteri normal (pes 2)."},
        {"rubricsCriterionWeightSays other", l.rubricsCriterionWeightSays(s("other"), s("2,5")),
         "Compta com 2,5 criteris normals."},
        {"rubricsCopyHelp level", l.rubricsCopyHelp(s("level")),
         "Si en fas una còpia, aquesta rúbrica i les seves notes es queden com estan, i la còpia, sense "
         "aquest "
         "nivell, la pots triar a les activitats noves."},
        {"rubricsCopyHelp criterion", l.rubricsCopyHelp(s("criterion")),
         "Si en fas una còpia, aquesta rúbrica i les seves notes es queden com estan, i la còpia, sense "
         "aquest "
         "criteri, la pots triar a les activitats noves."},
        {"rubricsCopyHelp weight", l.rubricsCopyHelp(s("weight")),
         "Si en fas una còpia, aquesta rúbrica i les seves notes es queden com estan, i la còpia, amb el "
         "canvi, "
         "la pots triar a les activitats noves."},
    });
}

// Arguments land where the message puts them, verbatim, however often they appear.
TEST(AppLocalizationsCaTest, ArgumentsArePlacedVerbatim) {
    // The arguments here are mostly strings the caller has already formatted, so the decimal
    // comma, the sign in "+1" and the shortened dates are expected back exactly as passed.
    const AppLocalizationsCa l;
    // The case to keep in mind when changing how arguments are inserted is
    // attendanceOldCourseStrip. Its first argument is "%1 {count}" and its second "%2", and both
    // must come out unchanged. Chained QString::arg calls would look for markers in text already
    // inserted and could replace the first argument's own "%1". activityMaxScoreChanged checks a
    // value used twice: 8 appears before both "sobre 10" and "sobre 20". errorUnexpected begins in
    // lower case so that it can follow other words, as the reason does inside errorUncaught. Line
    // breaks and the no-break space before the last percent sign are part of the texts.
    expectAll({
        {"errorUnexpected starts lower-case", l.errorUnexpected(s("SqliteFailure-19")),
         "alguna cosa no ha anat bé (codi SqliteFailure-19)"},
        {"errorUncaught", l.errorUncaught(s("el disc és ple")),
         "No s'ha pogut fer: el disc és ple. Si torna a passar, a Ajustos pots copiar el detall per al "
         "suport i "
         "enviar-nos-el."},
        {"repeated placeholder", l.activityMaxScoreChanged(s("8"), s("10"), s("20")),
         "Les notes ja posades no es tornen a calcular: un 8 sobre 10 passarà a ser un 8 sobre 20."},
        {"argument text with placeholders is not expanded",
         l.attendanceOldCourseStrip(s("%1 {count}"), s("%2")),
         "Aquest grup és del curs %1 {count}. Les marques d'avui són del curs %2: no surten als seus "
         "informes."},
        {"onboardingPageLabel", l.onboardingPageLabel(2, 3), "Pàgina 2 de 3"},
        {"handoverPdfFooter", l.handoverPdfFooter(s("Brevalo"), 1, 12),
         "Document intern del centre · Fet amb Brevalo · Pàgina 1 de 12"},
        {"reportsPdfFooter", l.reportsPdfFooter(3, 4),
         "Document confidencial · Generat amb Brevalo · pàgina 3/4"},
        {"termLabelWithCourse", l.termLabelWithCourse(s("1r trimestre"), s("2025-26")),
         "1r trimestre (2025-26)"},
        {"rubricsNumberedName", l.rubricsNumberedName(s("Exposició oral"), 2), "Exposició oral (2)"},
        {"rubricsCopyName", l.rubricsCopyName(s("Exposició oral")), "Exposició oral (còpia)"},
        {"gradebookOutOfShort", l.gradebookOutOfShort(s("7,5")), "/7,5"},
        {"gradebookQuickPosition", l.gradebookQuickPosition(4, s("de 25")), "4 de 25"},
        {"gradebookCellSemantics", l.gradebookCellSemantics(s("Pau"), s("Examen"), s("6")), "Pau, Examen: 6"},
        {"attendanceCopySession", l.attendanceCopySession(s("Matí"), s("Faltes: Pau")), "Matí — Faltes: Pau"},
        {"attendanceShortCount", l.attendanceShortCount(s("F"), 3), "F 3"},
        {"attendanceSummaryItem", l.attendanceSummaryItem(s("Faltes"), 0), "Faltes: 0"},
        {"pointsGivenSnack", l.pointsGivenSnack(s("+1"), s("Participa"), s("Pau")), "+1 Participa · Pau"},
        {"pointsOutsideTerm", l.pointsOutsideTerm(s("1r"), s("2n")),
         "Estàs veient «1r», però els punts que donis avui aniran a «2n»."},
        {"termsRange en dash", l.termsRange(s("1 set."), s("20 des.")), "1 set. – 20 des."},
        {"reportsExcelTitle", l.reportsExcelTitle(s("1r A"), s("Notes"), s("2n")), "1r A · Notes · 2n"},
        {"reportsShowAll", l.reportsShowAll(31), "Mostra-ho tot (31)"},
        {"handoverPdfFailing line break", l.handoverPdfFailing(4), "4 amb la nota final\nper sota de 5"},
        {"handoverPdfPointsSub", l.handoverPdfPointsSub(s("+3")), "Positius / negatius\nBalanç: +3"},
        {"formulaTotalMissing keeps the no-break space", l.formulaTotalMissing(s("90 %"), s("10 %")),
         "Total: 90 % · 10 % per arribar al 100\u00a0%"},
    });
}

// The reason of a failed start is one sentence: a detail that closes itself gets no second stop.
TEST(AppLocalizationsCaTest, TheStartupReasonEndsInOneFullStop) {
    const AppLocalizationsCa l;
    // The stop depends on the last character of the detail. "el disc és ple" ends in a letter and
    // gets one, while a full stop, a question mark, an exclamation mark or the single ellipsis
    // character counts as closed. Blanks at the end are dropped before that test: "què ha passat?
    // " must give "Motiu: què ha passat?", with neither the space nor a stop after it.
    expectAll({
        {"closed", l.startupReason(s("Actualitza el programa per obrir-les.")),
         "Motiu: Actualitza el programa per obrir-les."},
        {"open", l.startupReason(s("el disc és ple")), "Motiu: el disc és ple."},
        {"question, trailing blank", l.startupReason(s("què ha passat? ")), "Motiu: què ha passat?"},
        {"ellipsis", l.startupReason(s("s'ha aturat…")), "Motiu: s'ha aturat…"},
        {"exclamation", l.startupReason(s("no hi ha lloc!")), "Motiu: no hi ha lloc!"},
    });
}

// The plain texts that several places share are getters.
TEST(AppLocalizationsCaTest, SharedPlainTexts) {
    const AppLocalizationsCa l;
    // Two headers have a line break inside the text, so whatever draws them must allow for two
    // lines. The points header uses the real minus sign, not the hyphen from the keyboard, and the
    // two would look almost alike in a failure message.
    expectAll({
        {"handoverPdfAbsencesHeader", l.handoverPdfAbsencesHeader(), "Faltes\n(retards)"},
        {"handoverPdfPointsHeader minus sign", l.handoverPdfPointsHeader(), "Punts\n+ / −"},
        {"reportsColFirstName", l.reportsColFirstName(), "Nom"},
        {"reportsColLastName", l.reportsColLastName(), "Cognoms"},
        {"reportsColFinal", l.reportsColFinal(), "Nota final"},
        {"rubricsTemplatesHeader", l.rubricsTemplatesHeader(), "Plantilles"},
        {"groupsImportThisCourse", l.groupsImportThisCourse(), "D'aquest curs"},
        {"activityNoCompetencies", l.activityNoCompetencies(), "Aquest grup encara no té competències."},
    });
}

// The name may carry a region and a variant, joined by underscore or hyphen, and the catalogue
// still reports plain "ca".
TEST(AppLocalizationsTest, LookupGivesCatalanOnly) {
    for (const char* name : {"ca", "ca_ES", "ca-ES-valencia"}) {
        const auto catalogue = lookupAppLocalizations(QString::fromLatin1(name));
        // Checks the concrete class behind the base pointer. A null result would also fail here,
        // and ASSERT stops the test before the next line uses the pointer.
        ASSERT_NE(dynamic_cast<const AppLocalizationsCa*>(catalogue.get()), nullptr) << name;
        EXPECT_EQ(catalogue->localeName(), QStringLiteral("ca"));
    }
    // The overload that takes a QLocale must reach a catalogue as well.
    EXPECT_NE(lookupAppLocalizations(QLocale(QLocale::Catalan)), nullptr);

    // "cat" begins with the right two letters but is another name, so comparing a prefix would not
    // do. The empty name is refused too and does not mean a default language.
    for (const char* name : {"es", "en_US", "cat", ""}) {
        try {
            lookupAppLocalizations(QString::fromLatin1(name));
            // Reached only when the lookup returned normally. It records the failure without
            // leaving the loop, so the other names are still tried.
            ADD_FAILURE() << "no error for " << name;
        } catch (const std::invalid_argument& e) {
            // The quotes are searched for together with the name. For the empty name this means
            // looking for two quotes in a row; a search for the bare name would succeed in any
            // message.
            EXPECT_NE(std::string(e.what()).find('"' + std::string(name) + '"'), std::string::npos)
                << e.what();
        }
    }
}

TEST(AppLocalizationsTest, DelegateSupportsCatalanAndNeverReloads) {
    const AppLocalizationsDelegate delegate;
    EXPECT_TRUE(delegate.isSupported(QLocale(QLocale::Catalan)));
    // The language alone decides, so Catalan as used in Andorra is supported like any other.
    EXPECT_TRUE(delegate.isSupported(QLocale(QLocale::Catalan, QLocale::Andorra)));
    EXPECT_FALSE(delegate.isSupported(QLocale(QLocale::Spanish)));
    EXPECT_FALSE(delegate.shouldReload());
    // Must be an ASSERT, because front() on an empty list is undefined.
    ASSERT_EQ(AppLocalizationsDelegate::supportedLocales().size(), 1);
    EXPECT_TRUE(delegate.isSupported(AppLocalizationsDelegate::supportedLocales().front()));

    // Each load is a new catalogue; any number may exist at once.
    const auto first = delegate.load(QLocale(QLocale::Catalan));
    const auto second = delegate.load(QLocale(QLocale::Catalan));
    // Both catalogues are still held here, so different addresses prove two separate objects and
    // not one address used again.
    EXPECT_NE(first.get(), second.get());
    EXPECT_EQ(first->studentsCount(2), second->studentsCount(2));
    // load refuses an unsupported language by itself, so a caller that skips isSupported gets an
    // exception and not a Catalan text.
    EXPECT_THROW(delegate.load(QLocale(QLocale::French)), std::invalid_argument);
}

TEST(AppLocalizationsTest, CatalanIsAtHandWithoutAPage) {
    // Comparing addresses shows that one shared object is returned on both calls, unlike load,
    // which makes a new one.
    EXPECT_EQ(&catalan(), &catalan());
    EXPECT_EQ(catalan().localeName(), QStringLiteral("ca"));
    EXPECT_EQ(catalan().errorUnexpected(s("x")).toStdString(), "alguna cosa no ha anat bé (codi x)");

    // Pages get the installed catalogue; the shared Catalan one stands in until then.
    const auto loaded = AppLocalizationsDelegate().load(QLocale(QLocale::Catalan));
    AppLocalizations::install(loaded);
    // No page is passed, and the installed catalogue must still be found, as the very same object.
    EXPECT_EQ(&AppLocalizations::of(nullptr), loaded.get());
    // Null is an error and not a way to uninstall.
    EXPECT_THROW(AppLocalizations::install(nullptr), std::invalid_argument);
}
