/*
 * Supplies the Catalan texts for general errors, groups, and adding, importing or deleting
 * students. The methods depend on nothing but their arguments, so they share no state and need no
 * set-up order among themselves. Those that take a count test for 1, and some also for 0, because
 * Catalan changes verbs, nouns and pronouns together and swapping a single word would not be
 * enough. Group names are quoted with « », while student names are inserted bare. Where no zero
 * branch exists, 0 falls through to the plural sentence.
 */
#include "l10n/app_localizations_ca.h"

namespace brevalo {

// Common texts and errors

QString AppLocalizationsCa::commonErrorDetail(const QString& detail) const {
    return QStringLiteral("Error: ") + detail;
}

QString AppLocalizationsCa::commonUndoFailed(const QString& detail) const {
    return QStringLiteral("No s'ha pogut desfer: ") + detail;
}

QString AppLocalizationsCa::errorUncaught(const QString& detail) const {
    // A full stop follows detail directly, so detail should not end with one of its own.
    return QStringLiteral("No s'ha pogut fer: ") + detail +
           QStringLiteral(
               ". Si torna a passar, a Ajustos pots copiar el detall per al suport i enviar-nos-el.");
}

// Starts in lower case and has no final stop, so it can serve as the detail of another message.
// Passed to errorUncaught with code "X", it reads "No s'ha pogut fer: alguna cosa no ha anat bé
// (codi X). Si torna a passar…".
QString AppLocalizationsCa::errorUnexpected(const QString& code) const {
    return QStringLiteral("alguna cosa no ha anat bé (codi ") + code + QStringLiteral(")");
}

QString AppLocalizationsCa::guideOpenFailed(const QString& address) const {
    return QStringLiteral("No s'ha pogut obrir el navegador. La guia és a ") + address + QStringLiteral(".");
}

QString AppLocalizationsCa::termLabelWithCourse(const QString& name, const QString& course) const {
    return name + QStringLiteral(" (") + course + QStringLiteral(")");
}

// Home and groups

QString AppLocalizationsCa::groupsArchivedSnack(const QString& name) const {
    return QStringLiteral("S'ha arxivat «") + name + QStringLiteral("»");
}

// Counts days without any backup, whereas groupsBackupDaysAway counts days without a copy kept off
// this computer. Both follow the same singular and plural pattern, so 5 here gives "Fa 5 dies que
// no fas cap còpia de seguretat".
QString AppLocalizationsCa::groupsBackupDays(int days) const {
    if (days == 1)
        return QStringLiteral("Fa 1 dia que no fas cap còpia de seguretat");
    return QStringLiteral("Fa ") + QString::number(days) +
           QStringLiteral(" dies que no fas cap còpia de seguretat");
}

QString AppLocalizationsCa::groupsBackupDaysAway(int days) const {
    if (days == 1)
        return QStringLiteral("Fa 1 dia que no fas cap còpia fora d'aquest ordinador");
    return QStringLiteral("Fa ") + QString::number(days) +
           QStringLiteral(" dies que no fas cap còpia fora d'aquest ordinador");
}

QString AppLocalizationsCa::groupsContinuedSnack(const QString& name) const {
    // The opening « and the closing » are in separate literals on either side of name, so editing
    // one means checking the other.
    return QStringLiteral("«") + name +
           QStringLiteral(
               "» ja és d'aquest curs, amb la mateixa fórmula. Les notes de l'any passat no canvien.");
}

QString AppLocalizationsCa::groupsCourseTermsMoved(int count, const QString& courses) const {
    // The singular replaces the number with "d'un grup" and does not print 1. In both forms
    // courses is placed after the singular "al curs", so its text has to fit there.
    if (count == 1)
        return QStringLiteral("La fórmula d'un grup era en un trimestre d'un altre curs: ara és al curs ") +
               courses + QStringLiteral(", el de les seves notes.");
    return QStringLiteral("La fórmula de ") + QString::number(count) +
           QStringLiteral(" grups era en un trimestre d'un altre curs: ara és al curs ") + courses +
           QStringLiteral(", el de les seves notes.");
}

QString AppLocalizationsCa::groupsCourseTermsShifted(int count, const QString& courses) const {
    // The verbs change as well as the noun ("tenia", "torna" against "tenien", "tornen"), which is
    // why the whole sentence is repeated. Neighbouring literals are joined at compile time with
    // nothing between them, so the space ending the first piece is what keeps "les dates" as two
    // words.
    if (count == 1)
        return QStringLiteral("Un trimestre del curs ") + courses +
               QStringLiteral(" tenia les dates d'un altre curs: ja torna a ser del seu curs. Revisa'n les "
                              "dates si les havies canviat.");
    return QString::number(count) + QStringLiteral(" trimestres del curs ") + courses +
           QStringLiteral(" tenien les dates d'un altre curs: ja tornen a ser del seu curs. Revisa'n les "
                          "dates si les havies canviat.");
}

QString AppLocalizationsCa::groupsCreatedWithStudentsSnack(int count) const {
    if (count == 1)
        return QStringLiteral("S'ha creat el grup amb 1 alumne.");
    return QStringLiteral("S'ha creat el grup amb ") + QString::number(count) + QStringLiteral(" alumnes.");
}

QString AppLocalizationsCa::groupsCurriculumWillLoad(int count) const {
    // The future verb agrees with the number: 1 gives "Es carregarà 1 competència", 6 gives "Es
    // carregaran 6 competències". "Els seus criteris" fits both.
    if (count == 1)
        return QStringLiteral("Es carregarà 1 competència amb els seus criteris.");
    return QStringLiteral("Es carregaran ") + QString::number(count) +
           QStringLiteral(" competències amb els seus criteris.");
}

QString AppLocalizationsCa::groupsDeletedSnack(const QString& name) const {
    return QStringLiteral("S'ha esborrat «") + name + QStringLiteral("»");
}

QString AppLocalizationsCa::groupsDeleteTitle(const QString& name) const {
    return QStringLiteral("Vols esborrar «") + name + QStringLiteral("»?");
}

// The comma is added whatever name contains, so callers need a name to show: "Bon dia" and "Anna"
// give "Bon dia, Anna".
QString AppLocalizationsCa::groupsGreetingName(const QString& greeting, const QString& name) const {
    return greeting + QStringLiteral(", ") + name;
}

QString AppLocalizationsCa::groupsImportSummary(int count, const QString& group) const {
    // group follows "de " unchanged in both branches; only the verb and "alumne" or "alumnes"
    // depend on the count.
    if (count == 1)
        return QStringLiteral("S'hi afegirà 1 alumne de ") + group;
    return QStringLiteral("S'hi afegiran ") + QString::number(count) + QStringLiteral(" alumnes de ") + group;
}

QString AppLocalizationsCa::groupsImportThisCourse() const {
    return QStringLiteral("D'aquest curs");
}

QString AppLocalizationsCa::groupsNewCourseTitle(const QString& course) const {
    return QStringLiteral("Ha començat el curs ") + course;
}

QString AppLocalizationsCa::groupsUnarchivedSnack(const QString& name) const {
    return QStringLiteral("S'ha desarxivat «") + name + QStringLiteral("»");
}

// Students and student import

QString AppLocalizationsCa::studentsAddedOneSnack(const QString& name) const {
    return QStringLiteral("S'ha afegit ") + name;
}

// Zero has its own sentence because adding nobody is a result worth stating plainly.
// studentsImportDone has no such branch and would give "S'han importat 0 alumnes".
QString AppLocalizationsCa::studentsAddedSnack(int count) const {
    if (count == 0)
        return QStringLiteral("No s'ha afegit cap alumne");
    if (count == 1)
        return QStringLiteral("S'ha afegit 1 alumne");
    return QStringLiteral("S'han afegit ") + QString::number(count) + QStringLiteral(" alumnes");
}

QString AppLocalizationsCa::studentsAlreadyThereCount(int count) const {
    if (count == 1)
        return QStringLiteral("1 ja hi era");
    return QString::number(count) + QStringLiteral(" ja hi eren");
}

// With nobody to add, the label falls back to the bare verb and shows no number.
// studentsImportButton follows the same three cases, so 0, 1 and 12 give "Importa", "Importa 1
// alumne" and "Importa 12 alumnes" there.
QString AppLocalizationsCa::studentsBulkAdd(int count) const {
    if (count == 0)
        return QStringLiteral("Afegeix");
    if (count == 1)
        return QStringLiteral("Afegeix 1 alumne");
    return QStringLiteral("Afegeix ") + QString::number(count) + QStringLiteral(" alumnes");
}

QString AppLocalizationsCa::studentsBulkRecognized(int count) const {
    // Zero is worded as not having typed a name yet, so it suits an empty input better than a
    // failed one.
    if (count == 0)
        return QStringLiteral("Encara no has escrit cap nom");
    if (count == 1)
        return QStringLiteral("1 alumne a punt per afegir");
    return QString::number(count) + QStringLiteral(" alumnes a punt per afegir");
}

QString AppLocalizationsCa::studentsCount(int count) const {
    if (count == 0)
        return QStringLiteral("Cap alumne");
    if (count == 1)
        return QStringLiteral("1 alumne");
    return QString::number(count) + QStringLiteral(" alumnes");
}

QString AppLocalizationsCa::studentsDeletedSnack(const QString& name) const {
    return QStringLiteral("S'ha esborrat ") + name;
}

QString AppLocalizationsCa::studentsDeleteTitle(const QString& name) const {
    return QStringLiteral("Vols esborrar ") + name + QStringLiteral("?");
}

QString AppLocalizationsCa::studentsFormatXlsx(const QString& sheet) const {
    return QStringLiteral("Excel, full «") + sheet + QStringLiteral("»");
}

QString AppLocalizationsCa::studentsImportButton(int count) const {
    if (count == 0)
        return QStringLiteral("Importa");
    if (count == 1)
        return QStringLiteral("Importa 1 alumne");
    return QStringLiteral("Importa ") + QString::number(count) + QStringLiteral(" alumnes");
}

QString AppLocalizationsCa::studentsImportDetected(const QString& format) const {
    return QStringLiteral("Format detectat: ") + format;
}

QString AppLocalizationsCa::studentsImportDone(int count) const {
    if (count == 1)
        return QStringLiteral("S'ha importat 1 alumne");
    return QStringLiteral("S'han importat ") + QString::number(count) + QStringLiteral(" alumnes");
}

QString AppLocalizationsCa::studentsImportFound(int count) const {
    if (count == 1)
        return QStringLiteral("1 alumne trobat");
    return QString::number(count) + QStringLiteral(" alumnes trobats");
}

QString AppLocalizationsCa::studentsNoMatches(const QString& query) const {
    return QStringLiteral("Cap alumne coincideix amb «") + query + QStringLiteral("»");
}

QString AppLocalizationsCa::studentsResults(int count) const {
    if (count == 0)
        return QStringLiteral("Cap resultat");
    if (count == 1)
        return QStringLiteral("1 resultat");
    return QString::number(count) + QStringLiteral(" resultats");
}

QString AppLocalizationsCa::studentsSupportPlanOffBody(int count) const {
    // Only the first sentence depends on the count, so it is chosen here and the shared ending is
    // added afterwards. For 3 it begins "Té la casella del PI marcada en 3 activitats: es
    // desmarcaran", with the later verb also in the plural.
    const QString phrase =
        count == 1
            ? QStringLiteral("Té la casella del PI marcada en 1 activitat: es desmarcarà i tornarà a comptar "
                             "per a les competències del grup.")
            : QStringLiteral("Té la casella del PI marcada en ") + QString::number(count) +
                  QStringLiteral(
                      " activitats: es desmarcaran i tornaran a comptar per a les competències del grup.");
    // The literal begins with a space because both versions of phrase end in a full stop; without
    // it the two sentences would run together.
    return phrase +
           QStringLiteral(" Les seves competències pròpies es queden, amagades, per si el tornes a marcar.");
}

QString AppLocalizationsCa::studentsSupportPlanOffTitle(const QString& name) const {
    return QStringLiteral("Vols treure el pla de suport de ") + name + QStringLiteral("?");
}

QString AppLocalizationsCa::studentsUndoKept(int count) const {
    // Both verbs follow the number: "ja té" and "no s'ha" for one student, "ja tenen" and "no
    // s'han" for more.
    if (count == 1)
        return QStringLiteral("1 alumne ja té dades i no s'ha esborrat.");
    return QString::number(count) + QStringLiteral(" alumnes ja tenen dades i no s'han esborrat.");
}

QString AppLocalizationsCa::studentsWarnDuplicates(int count) const {
    if (count == 1)
        return QStringLiteral("S'ha tret 1 nom repetit.");
    return QStringLiteral("S'han tret ") + QString::number(count) + QStringLiteral(" noms repetits.");
}

// The closing words agree too: one row "no semblava un nom", several "no semblaven noms". So 4
// gives "S'han saltat 4 files que no semblaven noms."
QString AppLocalizationsCa::studentsWarnSkipped(int count) const {
    if (count == 1)
        return QStringLiteral("S'ha saltat 1 fila que no semblava un nom.");
    return QStringLiteral("S'han saltat ") + QString::number(count) +
           QStringLiteral(" files que no semblaven noms.");
}

QString AppLocalizationsCa::studentsWarnTitleRemoved(int count, const QString& rows) const {
    // rows is set between commas in the singular and in brackets in the plural, because it
    // describes "la primera fila" in one case and "les 2 primeres files" in the other. It arrives
    // ready worded, and count should match the rows it mentions, since nothing here compares them.
    if (count == 1)
        return QStringLiteral("S'ha deixat fora la primera fila, ") + rows +
               QStringLiteral(", perquè semblava el títol de la llista. Si és un alumne, afegeix-lo a mà.");
    return QStringLiteral("S'han deixat fora les ") + QString::number(count) +
           QStringLiteral(" primeres files (") + rows +
           QStringLiteral(
               ") perquè semblaven el títol de la llista. Si alguna és un alumne, afegeix-lo a mà.");
}

} // namespace brevalo
