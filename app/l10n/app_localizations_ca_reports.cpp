/*
 * Builds the Catalan texts for reports, the handover document and the copy to esfer@. Methods join
 * fixed wording with values from the caller and return a new QString; nothing is stored and no
 * method calls another, so they can be called in any order. A number arrives either as an int,
 * turned into plain digits here, or as a QString that is inserted exactly as the caller formatted
 * it. Where a noun must agree with a count there is a branch for one, and a few methods also have
 * a wording for zero.
 */
#include "l10n/app_localizations_ca.h"

namespace brevalo {

// Reports, handover notes and the esfer@ export

QString AppLocalizationsCa::esferaColumnsSaveError(const QString& detail) const {
    // The detail closes the message and nothing is added after it, so its own punctuation, if it
    // has some, ends the sentence.
    return QStringLiteral("No s'han pogut desar les columnes: ") + detail;
}

QString AppLocalizationsCa::esferaColumnSummaryCompetencies(const QString& codes) const {
    // The codes come as one string, already joined: "C1, C2" gives "Mitjana de C1, C2".
    return QStringLiteral("Mitjana de ") + codes;
}

QString AppLocalizationsCa::esferaCopied(int count) const {
    // Catalan shortens "de" before 1, so the singular is "d'1 alumne" while 2 gives "de 2
    // alumnes". That is why the whole sentence is written twice; the instruction after the first
    // full stop must stay the same in both.
    if (count == 1)
        return QStringLiteral(
            "S'han copiat les notes d'1 alumne. Ara enganxa-les al quadre del marcador, a esfer@.");
    return QStringLiteral("S'han copiat les notes de ") + QString::number(count) +
           QStringLiteral(" alumnes. Ara enganxa-les al quadre del marcador, a esfer@.");
}

QString AppLocalizationsCa::handoverFileName(const QString& group, const QString& course) const {
    // The name has no extension, and group and course go in as they come, with no character
    // replaced.
    return QStringLiteral("Informe per al professor nou - ") + group + QStringLiteral(" - ") + course;
}

QString AppLocalizationsCa::handoverPdfAbsences(int count) const {
    // Zero takes the plural branch, as Catalan wants: 0 gives "0 faltes", 1 gives "1 falta".
    if (count == 1)
        return QStringLiteral("1 falta");
    return QString::number(count) + QStringLiteral(" faltes");
}

QString AppLocalizationsCa::handoverPdfAbsencesAndLates(const QString& absences, const QString& lates) const {
    // Both arguments are finished phrases in the form that handoverPdfAbsences and
    // handoverPdfLates return: "2 faltes" and "1 retard" give "2 faltes i 1 retard".
    return absences + QStringLiteral(" i ") + lates;
}

QString AppLocalizationsCa::handoverPdfAbsencesHeader() const {
    // The line break belongs to the text: it puts the lates, in brackets, on a second line of the
    // header.
    return QStringLiteral("Faltes\n(retards)");
}

QString AppLocalizationsCa::handoverPdfByTerm(const QString& scores) const {
    return QStringLiteral("Per trimestres: ") + scores;
}

QString AppLocalizationsCa::handoverPdfCourse(const QString& course) const {
    return QStringLiteral("Curs ") + course;
}

QString AppLocalizationsCa::handoverPdfFailing(int count) const {
    // No singular branch is needed, because the phrase has no noun or verb that agrees with the
    // count. The 5 is only wording: the caller does the counting, so a different threshold there
    // needs a change here too.
    return QString::number(count) + QStringLiteral(" amb la nota final\nper sota de 5");
}

QString AppLocalizationsCa::handoverPdfFinal() const {
    return QStringLiteral("Final");
}

QString AppLocalizationsCa::handoverPdfFooter(const QString& app, int page, int pages) const {
    // Page numbers are printed as given, so the first page has to arrive as 1 to read "Pàgina 1 de
    // 4". The app name is a parameter here, while reportsPdfFooter has it in its literal.
    return QStringLiteral("Document intern del centre · Fet amb ") + app + QStringLiteral(" · Pàgina ") +
           QString::number(page) + QStringLiteral(" de ") + QString::number(pages);
}

QString AppLocalizationsCa::handoverPdfGroupLine(const QString& group, const QString& course) const {
    // The group has no label of its own, unlike the course, so an empty group leaves the line
    // starting with the separator.
    return group + QStringLiteral(" · Curs ") + course;
}

QString AppLocalizationsCa::handoverPdfLates(int count) const {
    if (count == 1)
        return QStringLiteral("1 retard");
    return QString::number(count) + QStringLiteral(" retards");
}

QString AppLocalizationsCa::handoverPdfLegendTerms(const QString& terms) const {
    // The space after the colon is part of the result, so text drawn or appended after it needs
    // none of its own.
    return terms + QStringLiteral(": ");
}

QString AppLocalizationsCa::handoverPdfLevelCount(int count, const QString& percent) const {
    // Only the student count is worked out here. The percentage is text and must bring its own
    // sign: 3 and "12 %" give "3 alumnes · 12 %".
    const QString phrase =
        count == 1 ? QStringLiteral("1 alumne") : QString::number(count) + QStringLiteral(" alumnes");
    return phrase + QStringLiteral(" · ") + percent;
}

QString AppLocalizationsCa::handoverPdfNoteHeader() const {
    return QStringLiteral("Per al professor nou");
}

QString AppLocalizationsCa::handoverPdfPointsHeader() const {
    // The second sign is the typographic minus, not a hyphen, so a search for "+ / -" typed on a
    // keyboard doesn't find it.
    return QStringLiteral("Punts\n+ / −");
}

QString AppLocalizationsCa::handoverPdfPointsSub(const QString& balance) const {
    // The balance is text so that the caller decides on its sign: "+3" gives "Balanç: +3" on the
    // second line.
    return QStringLiteral("Positius / negatius\nBalanç: ") + balance;
}

QString AppLocalizationsCa::handoverPdfStudent() const {
    return QStringLiteral("Alumne");
}

QString AppLocalizationsCa::handoverPdfUngraded(int count) const {
    // The verb changes with the noun ("compta", "compten"), so each branch holds the full
    // sentence.
    if (count == 1)
        return QStringLiteral("1 alumne sense nota final: no compta als percentatges.");
    return QString::number(count) + QStringLiteral(" alumnes sense nota final: no compten als percentatges.");
}

QString AppLocalizationsCa::handoverPdfWeakHeader() const {
    return QStringLiteral("On li ha costat més");
}

QString AppLocalizationsCa::handoverSaveError(const QString& detail) const {
    return QStringLiteral("No s'ha pogut desar el que has escrit: ") + detail;
}

QString AppLocalizationsCa::reportsActivitiesCount(int count) const {
    // Zero has its own wording, with a capital because the text can stand alone: 0 gives "Cap
    // activitat", 1 "1 activitat" and 4 "4 activitats".
    if (count == 0)
        return QStringLiteral("Cap activitat");
    if (count == 1)
        return QStringLiteral("1 activitat");
    return QString::number(count) + QStringLiteral(" activitats");
}

QString AppLocalizationsCa::reportsBlockWeight(const QString& weight) const {
    return QStringLiteral("Pes: ") + weight;
}

QString AppLocalizationsCa::reportsColFinal() const {
    return QStringLiteral("Nota final");
}

QString AppLocalizationsCa::reportsColFirstName() const {
    return QStringLiteral("Nom");
}

QString AppLocalizationsCa::reportsColLastName() const {
    return QStringLiteral("Cognoms");
}

QString AppLocalizationsCa::reportsCommentSaveError(const QString& detail) const {
    return QStringLiteral("No s'ha pogut desar el comentari: ") + detail;
}

QString AppLocalizationsCa::reportsCriteriaEvaluated(int count, const QString& ofTotal) const {
    // Only a space is put between the two values, so ofTotal must carry its linking word: 3 with
    // "de 8" gives "Criteris avaluats: 3 de 8".
    return QStringLiteral("Criteris avaluats: ") + QString::number(count) + QStringLiteral(" ") + ofTotal;
}

QString AppLocalizationsCa::reportsDailyPointsDetail(const QString& points) const {
    return QStringLiteral("Actitud · punts del trimestre: ") + points;
}

QString AppLocalizationsCa::reportsEvolutionSemantics(int count) const {
    // The number is spelled into the sentence so that the text makes sense without seeing the
    // chart. Zero reads "0 activitats" here, not "Cap activitat".
    if (count == 1)
        return QStringLiteral("Gràfic de l'evolució de les notes: 1 activitat");
    return QStringLiteral("Gràfic de l'evolució de les notes: ") + QString::number(count) +
           QStringLiteral(" activitats");
}

QString AppLocalizationsCa::reportsExcelBlockScores() const {
    return QStringLiteral("Nota de cada bloc");
}

QString AppLocalizationsCa::reportsExcelTitle(const QString& group, const QString& sheet,
                                              const QString& term) const {
    return group + QStringLiteral(" · ") + sheet + QStringLiteral(" · ") + term;
}

QString AppLocalizationsCa::reportsExportError(const QString& detail) const {
    return QStringLiteral("No s'ha pogut exportar: ") + detail;
}

QString AppLocalizationsCa::reportsExportFileName(const QString& group, const QString& term) const {
    // Plain hyphens separate the parts, where the titles use a middle dot; no extension is added.
    return QStringLiteral("Notes - ") + group + QStringLiteral(" - ") + term;
}

QString AppLocalizationsCa::reportsJustifiedAbsences(int count) const {
    // These forms are lower case and feminine to agree with "falta", so they read as a
    // continuation of a phrase about absences.
    if (count == 0)
        return QStringLiteral("cap justificada");
    if (count == 1)
        return QStringLiteral("1 justificada");
    return QString::number(count) + QStringLiteral(" justificades");
}

QString AppLocalizationsCa::reportsPdfCompetency() const {
    return QStringLiteral("Competència");
}

QString AppLocalizationsCa::reportsPdfError(const QString& detail) const {
    return QStringLiteral("No s'ha pogut fer el PDF: ") + detail;
}

QString AppLocalizationsCa::reportsPdfFileName(const QString& student, const QString& group) const {
    return QStringLiteral("Informe - ") + student + QStringLiteral(" - ") + group;
}

QString AppLocalizationsCa::reportsPdfFooter(int page, int pages) const {
    return QStringLiteral("Document confidencial · Generat amb Brevalo · pàgina ") + QString::number(page) +
           QStringLiteral("/") + QString::number(pages);
}

QString AppLocalizationsCa::reportsPdfGenerated(const QString& date) const {
    return QStringLiteral("Generat: ") + date;
}

QString AppLocalizationsCa::reportsPdfGroup(const QString& group) const {
    return QStringLiteral("Grup: ") + group;
}

QString AppLocalizationsCa::reportsPdfGroupFileName(const QString& group, const QString& term) const {
    // The plural "Informes" tells the file of a whole group from the "Informe" that
    // reportsPdfFileName gives to one student.
    return QStringLiteral("Informes - ") + group + QStringLiteral(" - ") + term;
}

QString AppLocalizationsCa::reportsPdfLevel() const {
    return QStringLiteral("Nivell");
}

QString AppLocalizationsCa::reportsPdfScore() const {
    return QStringLiteral("Nota");
}

QString AppLocalizationsCa::reportsPdfTeacher(const QString& teacher) const {
    return QStringLiteral("Docent: ") + teacher;
}

QString AppLocalizationsCa::reportsPdfTerm(const QString& term) const {
    return QStringLiteral("Període: ") + term;
}

QString AppLocalizationsCa::reportsPointDeleted(const QString& reason) const {
    // The quotation marks are added here, so the reason must come without its own.
    return QStringLiteral("S'ha esborrat el punt «") + reason + QStringLiteral("»");
}

QString AppLocalizationsCa::reportsRowBlock() const {
    return QStringLiteral("Bloc");
}

QString AppLocalizationsCa::reportsRowWeight() const {
    return QStringLiteral("Pes");
}

QString AppLocalizationsCa::reportsRubricProgress(int assessed, int total) const {
    // The total decides the form, not the assessed number, because "criteri" agrees with the
    // total: 0 of 1 gives "Rúbrica: 0 d'1 criteri" and 1 of 5 gives "Rúbrica: 1 dels 5 criteris".
    if (total == 1)
        return QStringLiteral("Rúbrica: ") + QString::number(assessed) + QStringLiteral(" d'1 criteri");
    return QStringLiteral("Rúbrica: ") + QString::number(assessed) + QStringLiteral(" dels ") +
           QString::number(total) + QStringLiteral(" criteris");
}

QString AppLocalizationsCa::reportsSaveError(const QString& detail) const {
    return QStringLiteral("No s'ha pogut desar el fitxer: ") + detail;
}

QString AppLocalizationsCa::reportsShareSubject(const QString& group, const QString& term) const {
    return QStringLiteral("Notes · ") + group + QStringLiteral(" · ") + term;
}

QString AppLocalizationsCa::reportsShowAll(int count) const {
    // The bracketed number has no noun beside it, so one form serves for every count.
    return QStringLiteral("Mostra-ho tot (") + QString::number(count) + QStringLiteral(")");
}

} // namespace brevalo
