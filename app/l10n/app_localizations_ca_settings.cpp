/*
 * Builds the Catalan texts for settings, backups, school terms, onboarding, start-up and
 * synchronisation. Callers pass in dates, names and error details as ready text and counts as int;
 * the methods put them into fixed sentences and keep no state. Many results are whole sentences,
 * while the backup summary and the termsDelete counts are fragments meant to be combined with
 * other text. Apart from startupReason, which tidies the end of its detail, text arguments are
 * inserted unchanged, so their punctuation has to fit the sentence around them.
 */
#include "l10n/app_localizations_ca.h"

namespace brevalo {

// Settings, backups, terms, onboarding and start-up

QString AppLocalizationsCa::backupExportFailed(const QString& detail) const {
    // The detail comes last and no full stop follows it, so a lower-case phrase without a stop
    // reads well here.
    return QStringLiteral("No s'ha pogut fer la còpia: ") + detail;
}

QString AppLocalizationsCa::backupReadFailed(const QString& detail) const {
    return QStringLiteral("No s'ha pogut llegir el fitxer: ") + detail;
}

QString AppLocalizationsCa::backupSummaryDate(const QString& date, const QString& time) const {
    // Date and time are formatted separately by the caller; only the comma between them comes from
    // here.
    return QStringLiteral("Data de la còpia: ") + date + QStringLiteral(", ") + time;
}

QString AppLocalizationsCa::backupSummaryGrades(int count) const {
    // The summary counts start in lower case and have no full stop, so they can be listed one
    // after another: "cap nota", "1 nota", "25 notes".
    if (count == 0)
        return QStringLiteral("cap nota");
    if (count == 1)
        return QStringLiteral("1 nota");
    return QString::number(count) + QStringLiteral(" notes");
}

QString AppLocalizationsCa::backupSummaryGroups(int count) const {
    if (count == 0)
        return QStringLiteral("cap grup");
    if (count == 1)
        return QStringLiteral("1 grup");
    return QString::number(count) + QStringLiteral(" grups");
}

QString AppLocalizationsCa::backupSummaryStudents(int count) const {
    if (count == 0)
        return QStringLiteral("cap alumne");
    if (count == 1)
        return QStringLiteral("1 alumne");
    return QString::number(count) + QStringLiteral(" alumnes");
}

QString AppLocalizationsCa::backupSummaryUnreadablePhotos(int count) const {
    // Singular and plural differ in the noun, its adjective and both verbs, so the sentence is
    // written out twice. There is no wording for zero: 0 would announce "0 fotos malmeses", so the
    // text only makes sense when there is at least one.
    if (count == 1)
        return QStringLiteral(
            "Hi ha 1 foto malmesa que no es pot recuperar: aquell alumne es quedarà sense foto.");
    return QStringLiteral("Hi ha ") + QString::number(count) +
           QStringLiteral(
               " fotos malmeses que no es poden recuperar: aquells alumnes es quedaran sense foto.");
}

QString AppLocalizationsCa::demoConfirmBody(const QString& group, int count) const {
    // The number phrase is built first because it falls in the middle of the sentence: 1 gives
    // "amb 1 alumne inventat, notes..." and 20 gives "amb 20 alumnes inventats, notes...".
    const QString phrase = count == 1 ? QStringLiteral("1 alumne inventat")
                                      : QString::number(count) + QStringLiteral(" alumnes inventats");
    return QStringLiteral("Es crearà el grup «") + group + QStringLiteral("» amb ") + phrase +
           QStringLiteral(", notes, assistència i punts. El pots esborrar quan vulguis.");
}

QString AppLocalizationsCa::localBackupFolder(const QString& folder) const {
    return QStringLiteral("Es desen a: ") + folder;
}

QString AppLocalizationsCa::localBackupFolderDefault(const QString& folder) const {
    // Differs from localBackupFolder only in saying that the folder is the app's own; the caller
    // picks which of the two applies.
    return QStringLiteral("Es desen a la carpeta de l'app: ") + folder;
}

QString AppLocalizationsCa::onboardingPageLabel(int page, int pages) const {
    // The page is printed as given, so a zero-based index needs one added first: index 0 of 3
    // pages must arrive as 1 to read "Pàgina 1 de 3".
    return QStringLiteral("Pàgina ") + QString::number(page) + QStringLiteral(" de ") +
           QString::number(pages);
}

QString AppLocalizationsCa::settingsActionFailed(const QString& detail) const {
    return QStringLiteral("No s'ha pogut fer: ") + detail;
}

QString AppLocalizationsCa::settingsLastBackup(const QString& date) const {
    return QStringLiteral("Última còpia: ") + date;
}

QString AppLocalizationsCa::settingsWipeAlsoDriveHint(const QString& account) const {
    // The literal after the account opens with the full stop, so the account must not bring one.
    return QStringLiteral("Les dades de la sincronia, les fotos i les còpies automàtiques del Drive de ") +
           account +
           QStringLiteral(
               ". Els altres aparells connectats deixaran de sincronitzar-se (les dades que tenen es "
               "queden). Si n'hi ha cap amb una versió anterior de Brevalo, actualitza'l abans.");
}

QString AppLocalizationsCa::settingsWipeAlsoLocalHint(int count, const QString& folder) const {
    // Only the noun and adjective change with the count, and the folder ends both forms. Zero
    // would read "0 còpies automàtiques".
    if (count == 1)
        return QStringLiteral("1 còpia automàtica a la carpeta ") + folder;
    return QString::number(count) + QStringLiteral(" còpies automàtiques a la carpeta ") + folder;
}

QString AppLocalizationsCa::settingsWipeLocalFailed(const QString& folder) const {
    // Reports a partial result: the data is gone but the copies in the folder remain, so the
    // folder has to be named for the user to finish by hand.
    return QStringLiteral(
               "S'han esborrat totes les dades, però no s'han pogut esborrar les còpies de la carpeta ") +
           folder + QStringLiteral(". Esborra-les a mà.");
}

QString AppLocalizationsCa::startupReason(const QString& detail) const {
    // The detail is a sentence of its own, often with its full stop already: it gets no second one.
    const QString trimmed = detail.trimmed();
    // The test runs on the trimmed text, so trailing blanks or a line break can't hide the closing
    // mark. "Disc ple. " gives "Motiu: Disc ple." and "Disc ple" gets its stop added, with the
    // same result.
    const bool closed = trimmed.endsWith(QLatin1Char('.')) || trimmed.endsWith(QLatin1Char('!')) ||
                        trimmed.endsWith(QLatin1Char('?')) || trimmed.endsWith(QChar(u'…'));
    return QStringLiteral("Motiu: ") + trimmed + (closed ? QString() : QStringLiteral("."));
}

QString AppLocalizationsCa::startupRestoreFailed(const QString& detail) const {
    // The full stop after the detail comes from here, with no check like the one in startupReason,
    // so the detail is expected as a phrase without a closing mark.
    return QStringLiteral("No s'ha pogut restaurar la còpia: ") + detail +
           QStringLiteral(". Les dades d'abans tornen a ser on eren.");
}

QString AppLocalizationsCa::termsCourseSection(const QString& course) const {
    return QStringLiteral("Curs ") + course;
}

QString AppLocalizationsCa::termsDefaultsDone(const QString& course) const {
    return QStringLiteral("S'han posat les dates del curs ") + course;
}

QString AppLocalizationsCa::termsDefaultsHint(const QString& course) const {
    // The promise that other courses are left alone is only text; the code that sets the dates has
    // to keep it true.
    return QStringLiteral("Posa les dates habituals del curs ") + course +
           QStringLiteral(" als seus trimestres. Els dels altres cursos no es toquen.");
}

QString AppLocalizationsCa::termsDeleteActivities(int count) const {
    if (count == 1)
        return QStringLiteral("1 activitat");
    return QString::number(count) + QStringLiteral(" activitats");
}

QString AppLocalizationsCa::termsDeleteBody(int count) const {
    // The count is the number of groups with a formula in this term, not the number of things
    // deleted. With 0 the bracket is left out altogether. Each form ends in a colon, so a list has
    // to follow.
    if (count == 0)
        return QStringLiteral("També s'esborrarà tot el que hi ha d'aquest trimestre:");
    if (count == 1)
        return QStringLiteral(
            "També s'esborrarà tot el que hi ha d'aquest trimestre (hi ha fórmula en 1 grup):");
    return QStringLiteral("També s'esborrarà tot el que hi ha d'aquest trimestre (hi ha fórmula en ") +
           QString::number(count) + QStringLiteral(" grups):");
}

QString AppLocalizationsCa::termsDeleteCategories(int count) const {
    // As in the other termsDelete counts there is no "cap" form: 0 gives "0 blocs de la fórmula",
    // so a caller that wants no line for zero must leave it out itself.
    if (count == 1)
        return QStringLiteral("1 bloc de la fórmula");
    return QString::number(count) + QStringLiteral(" blocs de la fórmula");
}

QString AppLocalizationsCa::termsDeleteComments(int count) const {
    if (count == 1)
        return QStringLiteral("1 comentari d'informe");
    return QString::number(count) + QStringLiteral(" comentaris d'informe");
}

QString AppLocalizationsCa::termsDeleteGrades(int count) const {
    if (count == 1)
        return QStringLiteral("1 nota");
    return QString::number(count) + QStringLiteral(" notes");
}

QString AppLocalizationsCa::termsDoubts(const QString& groups) const {
    // The groups arrive as one joined string and sit between a colon and a full stop, so the list
    // needs neither.
    return QStringLiteral("Algunes fórmules tenen dades d'un curs que no és el del seu trimestre i no s'han "
                          "mogut soles, perquè no és clar on van: ") +
           groups +
           QStringLiteral(". Les notes no s'han tocat. Revisa les dates de les activitats d'aquests grups.");
}

QString AppLocalizationsCa::termsImpactFinishedCourse(const QString& course) const {
    // The course is followed directly by a comma and the warning, so it must be a bare label such
    // as the one termsCourseSection takes.
    return QStringLiteral("Aquest trimestre és del curs ") + course +
           QStringLiteral(", que ja s'ha acabat: si en canvies les dates, poden canviar les notes i els "
                          "informes d'aquell curs.");
}

QString AppLocalizationsCa::termsOverlapsWith(const QString& terms) const {
    return QStringLiteral("Es solapa amb: ") + terms;
}

QString AppLocalizationsCa::termsOverlapWarning(const QString& terms) const {
    // The full, cautionary form of termsOverlapsWith: the same list of terms, but in mid-sentence
    // and followed by the rule that a day belongs to one term.
    return QStringLiteral("Atenció: aquestes dates es solapen amb ") + terms +
           QStringLiteral(". Cada dia només hauria de ser d'un trimestre.");
}

QString AppLocalizationsCa::termsRange(const QString& start, const QString& end) const {
    // Joins with a spaced en dash and doesn't compare the two ends; the order is the caller's.
    return start + QStringLiteral(" – ") + end;
}

// Synchronisation

QString AppLocalizationsCa::syncConnectedAs(const QString& account) const {
    return QStringLiteral("Connectat com a ") + account;
}

QString AppLocalizationsCa::syncIssueDetail(const QString& detail) const {
    return QStringLiteral("Detall: ") + detail;
}

QString AppLocalizationsCa::syncLastAt(const QString& time) const {
    return QStringLiteral("Última sincronia: ") + time;
}

QString AppLocalizationsCa::syncLastMinutes(int minutes) const {
    // Whole minutes only, with no change to hours: 90 gives "Sincronitzat fa 90 minuts", and 0
    // takes the plural.
    if (minutes == 1)
        return QStringLiteral("Sincronitzat fa 1 minut");
    return QStringLiteral("Sincronitzat fa ") + QString::number(minutes) + QStringLiteral(" minuts");
}

QString AppLocalizationsCa::syncNoticePhotosPending(int count) const {
    // The verb agrees too ("Queda", "Queden"), so the two sentences are kept whole. Their endings
    // are the same and should change together.
    if (count == 1)
        return QStringLiteral("Queda 1 foto d'alumne per baixar d'un altre aparell. Es tornarà a provar a la "
                              "propera sincronia.");
    return QStringLiteral("Queden ") + QString::number(count) +
           QStringLiteral(
               " fotos d'alumnes per baixar d'un altre aparell. Es tornarà a provar a la propera sincronia.");
}

} // namespace brevalo
