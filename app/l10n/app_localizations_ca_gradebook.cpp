/*
 * Builds the Catalan texts for entering grades, assessing with the PI, and editing, copying or
 * deleting rubrics. As pure formatting, the methods touch no shared state and turn counts, names
 * and ready-formatted values into one finished string. Where a count matters, whole sentences are
 * chosen for one or for several, with a zero form in a few places. Nothing is validated or
 * computed here, so limits, totals and affected grades must be worked out before the call.
 */
#include "l10n/app_localizations_ca.h"

namespace brevalo {

// Gradebook

QString AppLocalizationsCa::gradebookCellSemantics(const QString& student, const QString& column,
                                                   const QString& value) const {
    // Puts the whole cell into one phrase, so it makes sense without seeing the row or column
    // headers: "Anna, Examen: 7".
    return student + QStringLiteral(", ") + column + QStringLiteral(": ") + value;
}

QString AppLocalizationsCa::gradebookSaveFailed() const {
    return QStringLiteral("No s'ha pogut desar la nota");
}

QString AppLocalizationsCa::gradebookEntryCleared(const QString& student) const {
    // Keeping the name after a colon avoids a preposition that would have to change before a vowel
    // ("de" or "d'").
    return QStringLiteral("Nota esborrada: ") + student;
}

QString AppLocalizationsCa::gradebookEntryCriteria(int assessed, int total) const {
    // The noun follows the total, not the number assessed: 1 of 4 gives "1/4 criteris", while a
    // total of 1 gives "0/1 criteri" or "1/1 criteri". A total of 0 takes the plural.
    if (total == 1)
        return QString::number(assessed) + QStringLiteral("/1 criteri");
    return QString::number(assessed) + QStringLiteral("/") + QString::number(total) +
           QStringLiteral(" criteris");
}

QString AppLocalizationsCa::gradebookEntryEquivalent(const QString& score) const {
    return QStringLiteral("Equival a un ") + score;
}

QString AppLocalizationsCa::gradebookEntryFillBlanksDone(int count) const {
    // Reports the result after the fill, while gradebookEntryFillBlanksMessage announces it
    // beforehand. The count here should be the grades actually written.
    if (count == 1)
        return QStringLiteral("S'ha posat 1 nota");
    return QStringLiteral("S'han posat ") + QString::number(count) + QStringLiteral(" notes");
}

QString AppLocalizationsCa::gradebookEntryFillBlanksMessage(int count) const {
    // The singular says "l'únic alumne", so 1 must mean that a single student is left without a
    // grade, not that one was picked from several.
    if (count == 1)
        return QStringLiteral("Aquesta nota es posarà a l'únic alumne que encara no en té.");
    return QStringLiteral("Aquesta nota es posarà als ") + QString::number(count) +
           QStringLiteral(" alumnes que encara no en tenen.");
}

QString AppLocalizationsCa::gradebookEntryGraded(int count, const QString& ofTotal) const {
    // The second argument is a finished phrase, not a bare number: 12 with "de 25" gives "Amb
    // nota: 12 de 25".
    return QStringLiteral("Amb nota: ") + QString::number(count) + QStringLiteral(" ") + ofTotal;
}

QString AppLocalizationsCa::gradebookEntryLevelCount(const QString& level, int count) const {
    return level + QStringLiteral(" ") + QString::number(count);
}

QString AppLocalizationsCa::gradebookEntryMarkedExempt(const QString& student) const {
    return QStringLiteral("Exempt: ") + student;
}

QString AppLocalizationsCa::gradebookEntryMarkedNotSubmitted(const QString& student) const {
    return QStringLiteral("No presentat: ") + student;
}

QString AppLocalizationsCa::gradebookEntryRubricCleared(const QString& student) const {
    // Speaks of a cleared assessment rather than a cleared grade, which sets it apart from
    // gradebookEntryCleared.
    return QStringLiteral("Avaluació esborrada: ") + student;
}

QString AppLocalizationsCa::gradebookOutOfLong(const QString& max) const {
    return QStringLiteral("sobre ") + max;
}

QString AppLocalizationsCa::gradebookOutOfRange(const QString& max) const {
    // The lower end is fixed at 0, so unlike the maximum score of an activity, a grade of 0 is
    // acceptable under this wording.
    return QStringLiteral("Ha de ser entre 0 i ") + max;
}

QString AppLocalizationsCa::gradebookOutOfShort(const QString& max) const {
    // Short counterpart of gradebookOutOfLong, with no space before the slash so that it can sit
    // right after a score: "7" followed by "/10".
    return QStringLiteral("/") + max;
}

QString AppLocalizationsCa::gradebookPastCourseTitle(const QString& course) const {
    return QStringLiteral("Aquest grup és del curs ") + course;
}

QString AppLocalizationsCa::gradebookPiCheckboxLabel(const QString& student) const {
    return QStringLiteral("Avaluació amb el PI: ") + student;
}

QString AppLocalizationsCa::gradebookPiChooseTitle(const QString& student) const {
    return QStringLiteral("Amb què avalues ") + student + QStringLiteral("?");
}

QString AppLocalizationsCa::gradebookPiEvaluatedWith(const QString& competencies) const {
    return QStringLiteral("S'avalua amb: ") + competencies;
}

QString AppLocalizationsCa::gradebookPiNoneTitle(const QString& student) const {
    return student + QStringLiteral(" encara no té competències pròpies");
}

QString AppLocalizationsCa::gradebookPointsCell(const QString& student, const QString& score,
                                                int points) const {
    // Only exactly 1 takes the singular. Zero and negative totals use the plural branch, and
    // QString::number keeps the minus sign, so -2 shows as "-2 punts".
    const QString phrase =
        points == 1 ? QStringLiteral("1 punt") : QString::number(points) + QStringLiteral(" punts");
    return student + QStringLiteral(": ") + score + QStringLiteral(", ") + phrase;
}

QString AppLocalizationsCa::gradebookQuickCurrent(const QString& value) const {
    return QStringLiteral("Nota actual: ") + value;
}

QString AppLocalizationsCa::gradebookQuickPosition(int position, const QString& ofTotal) const {
    // The position is printed without adding one, so it must already count from 1. As in
    // gradebookEntryGraded, the total is a finished phrase: 3 with "de 25" gives "3 de 25".
    return QString::number(position) + QStringLiteral(" ") + ofTotal;
}

QString AppLocalizationsCa::gradebookQuickSaved(const QString& student, const QString& value) const {
    return QStringLiteral("Desat: ") + student + QStringLiteral(" · ") + value;
}

QString AppLocalizationsCa::gradebookWeightWarning(const QString& total) const {
    // The total is shown as passed, so the percent sign has to be part of the argument.
    return QStringLiteral("La fórmula suma ") + total;
}

// Rubrics

QString AppLocalizationsCa::rubricsAddCriterionTitle(const QString& criterion) const {
    return QStringLiteral("Vols afegir el criteri «") + criterion + QStringLiteral("»?");
}

QString AppLocalizationsCa::rubricsAssessedCount(int assessed, int total) const {
    // Gives the same text as gradebookEntryCriteria for the same numbers, but is written
    // separately, so a change of wording in one must be repeated in the other.
    if (total == 1)
        return QString::number(assessed) + QStringLiteral("/") + QString::number(total) +
               QStringLiteral(" criteri");
    return QString::number(assessed) + QStringLiteral("/") + QString::number(total) +
           QStringLiteral(" criteris");
}

QString AppLocalizationsCa::rubricsBlank() const {
    return QStringLiteral("En blanc");
}

QString AppLocalizationsCa::rubricsBlankSubtitle() const {
    return QStringLiteral("Comença de zero amb els teus criteris");
}

QString AppLocalizationsCa::rubricsChangeGrades(int count) const {
    // The count is the number of existing grades whose value would change, not all the grades that
    // use the rubric.
    if (count == 1)
        return QStringLiteral("Aquest canvi modificarà 1 nota ja posada.");
    return QStringLiteral("Aquest canvi modificarà ") + QString::number(count) +
           QStringLiteral(" notes ja posades.");
}

QString AppLocalizationsCa::rubricsChangeLevelTitle(const QString& level) const {
    return QStringLiteral("Vols canviar la nota del nivell «") + level + QStringLiteral("»?");
}

QString AppLocalizationsCa::rubricsChangeWeightTitle(const QString& criterion) const {
    return QStringLiteral("Vols canviar el pes del criteri «") + criterion + QStringLiteral("»?");
}

QString AppLocalizationsCa::rubricsClearAssessmentBody(const QString& student) const {
    // The scope is one student in one activity: all the levels chosen there go, while other
    // students and activities are not mentioned.
    return QStringLiteral("S'esborraran tots els nivells triats per a ") + student +
           QStringLiteral(" en aquesta activitat.");
}

QString AppLocalizationsCa::rubricsCopyCreated(const QString& name) const {
    // Confirms the outcome that rubricsCopyHelp describes beforehand: the edit lives in the copy
    // and existing grades stay put.
    return QStringLiteral("S'ha creat «") + name +
           QStringLiteral("» amb el canvi. Les notes ja posades no han canviat.");
}

QString AppLocalizationsCa::rubricsCopyHelp(const QString& change) const {
    // The key tells what the edit removes, so that the text can say what the copy will lack.
    // Matching is exact, and any other value gets the general sentence below, which fits edits
    // that change something without removing it.
    if (change == u"level")
        return QStringLiteral("Si en fas una còpia, aquesta rúbrica i les seves notes es queden com estan, i "
                              "la còpia, sense aquest nivell, la pots triar a les activitats noves.");
    if (change == u"criterion")
        return QStringLiteral("Si en fas una còpia, aquesta rúbrica i les seves notes es queden com estan, i "
                              "la còpia, sense aquest criteri, la pots triar a les activitats noves.");
    return QStringLiteral("Si en fas una còpia, aquesta rúbrica i les seves notes es queden com estan, i la "
                          "còpia, amb el canvi, la pots triar a les activitats noves.");
}

QString AppLocalizationsCa::rubricsCopyName(const QString& name) const {
    // Does not check whether the name is taken. rubricsNumberedName can tell repeated copies
    // apart: "Oral (còpia)" with 2 becomes "Oral (còpia) (2)".
    return name + QStringLiteral(" (còpia)");
}

QString AppLocalizationsCa::rubricsCriteriaCount(int count) const {
    if (count == 0)
        return QStringLiteral("Cap criteri");
    if (count == 1)
        return QStringLiteral("1 criteri");
    return QString::number(count) + QStringLiteral(" criteris");
}

QString AppLocalizationsCa::rubricsCriterionWeightSays(const QString& level, const QString& weight) const {
    // Uses the same level keys as activityWeightSays. A new key needs a branch in both methods, or
    // it falls through to the generic sentence.
    if (level == u"normal")
        return QStringLiteral("Compta com un criteri normal (pes 1).");
    if (level == u"twice")
        return QStringLiteral("Compta el doble que un criteri normal (pes 2).");
    if (level == u"thrice")
        return QStringLiteral("Compta el triple que un criteri normal (pes 3).");
    if (level == u"half")
        return QStringLiteral("Compta la meitat que un criteri normal.");
    // Fallback for any other key, showing the weight as formatted by the caller: "1,5" gives
    // "Compta com 1,5 criteris normals."
    return QStringLiteral("Compta com ") + weight + QStringLiteral(" criteris normals.");
}

QString AppLocalizationsCa::rubricsDeleteBlocked(int count) const {
    // Both forms end in a colon because the blocking activities are meant to be listed right
    // after. There is no zero form, since a rubric nobody uses has nothing to list.
    if (count == 1)
        return QStringLiteral("La fa servir aquesta activitat:");
    return QStringLiteral("La fan servir aquestes ") + QString::number(count) +
           QStringLiteral(" activitats:");
}

QString AppLocalizationsCa::rubricsDeleteCriterionLost(int count) const {
    // Counts assessments made with this criterion, so the plural repeats the number: once for how
    // often it was assessed and once for how many are lost.
    if (count == 1)
        return QStringLiteral(
            "Aquest criteri ja s'ha avaluat 1 vegada: si l'esborres, es perdrà aquesta avaluació.");
    return QStringLiteral("Aquest criteri ja s'ha avaluat ") + QString::number(count) +
           QStringLiteral(" vegades: si l'esborres, es perdran aquestes ") + QString::number(count) +
           QStringLiteral(" avaluacions.");
}

QString AppLocalizationsCa::rubricsDeleteCriterionTitle(const QString& criterion) const {
    return QStringLiteral("Vols esborrar el criteri «") + criterion + QStringLiteral("»?");
}

QString AppLocalizationsCa::rubricsDeleteLevelLost(int count) const {
    // Losing a level leaves the affected criteria unassessed; they do not move to a neighbouring
    // level, and both sentences spell that out.
    if (count == 1)
        return QStringLiteral("Aquest nivell està triat en 1 avaluació ja feta: si l'esborres, es perdrà i "
                              "aquell criteri quedarà sense avaluar.");
    return QStringLiteral("Aquest nivell està triat en ") + QString::number(count) +
           QStringLiteral(
               " avaluacions ja fetes: si l'esborres, es perdran i aquells criteris quedaran sense avaluar.");
}

QString AppLocalizationsCa::rubricsDeleteLevelTitle(const QString& level) const {
    return QStringLiteral("Vols esborrar el nivell «") + level + QStringLiteral("»?");
}

QString AppLocalizationsCa::rubricsDeleteTitle(const QString& name) const {
    return QStringLiteral("Vols esborrar la rúbrica «") + name + QStringLiteral("»?");
}

QString AppLocalizationsCa::rubricsInUseBanner(int count) const {
    // Tells the user that a question will come before saving any edit that alters existing grades.
    // The text depends on that check being made in the saving flow.
    if (count == 1)
        return QStringLiteral("La fa servir 1 activitat. Abans de desar un canvi que modifiqui notes ja "
                              "posades, se't preguntarà què vols fer.");
    return QStringLiteral("La fan servir ") + QString::number(count) +
           QStringLiteral(" activitats. Abans de desar un canvi que modifiqui notes ja posades, se't "
                          "preguntarà què vols fer.");
}

QString AppLocalizationsCa::rubricsLevelsCount(int count) const {
    // Zero reads "Cap nivell", with a singular noun, which is why it cannot share the plural
    // branch.
    if (count == 0)
        return QStringLiteral("Cap nivell");
    if (count == 1)
        return QStringLiteral("1 nivell");
    return QString::number(count) + QStringLiteral(" nivells");
}

QString AppLocalizationsCa::rubricsMaxLevels(int max) const {
    if (max == 1)
        return QStringLiteral("Com a màxim, 1 nivell");
    return QStringLiteral("Com a màxim, ") + QString::number(max) + QStringLiteral(" nivells");
}

QString AppLocalizationsCa::rubricsMinLevels(int min) const {
    // The verb agrees with the number too, "Cal" for one and "Calen" for more, so the two
    // sentences share no common start.
    if (min == 1)
        return QStringLiteral("Cal almenys 1 nivell");
    return QStringLiteral("Calen almenys ") + QString::number(min) + QStringLiteral(" nivells");
}

QString AppLocalizationsCa::rubricsNumberedName(const QString& name, int number) const {
    return name + QStringLiteral(" (") + QString::number(number) + QStringLiteral(")");
}

QString AppLocalizationsCa::rubricsScoreAbove(const QString& limit) const {
    // The limit itself is excluded: with "5", a score of 5 does not satisfy the text. The same
    // strict reading applies to rubricsScoreBelow and rubricsScoreBetween, which keeps
    // neighbouring levels from sharing a score.
    return QStringLiteral("Ha de ser més alta que ") + limit;
}

QString AppLocalizationsCa::rubricsScoreBelow(const QString& limit) const {
    return QStringLiteral("Ha de ser més baixa que ") + limit;
}

QString AppLocalizationsCa::rubricsScoreBetween(const QString& low, const QString& high) const {
    // For a score bounded on both sides. With "5" and "7", a 6 fits the text but 5 and 7 do not.
    return QStringLiteral("Ha de ser més alta que ") + low + QStringLiteral(" i més baixa que ") + high;
}

QString AppLocalizationsCa::rubricsTemplatesHeader() const {
    return QStringLiteral("Plantilles");
}

QString AppLocalizationsCa::rubricsUseChanged(int count) const {
    // Counts grades that an edit would change, while rubricsUseGraded counts students who have a
    // grade at all, so the first can be smaller than the second.
    if (count == 1)
        return QStringLiteral("Hi canvia 1 nota");
    return QStringLiteral("Hi canvien ") + QString::number(count) + QStringLiteral(" notes");
}

QString AppLocalizationsCa::rubricsUseGraded(int count) const {
    if (count == 0)
        return QStringLiteral("Encara sense notes");
    if (count == 1)
        return QStringLiteral("1 alumne amb nota");
    return QString::number(count) + QStringLiteral(" alumnes amb nota");
}

QString AppLocalizationsCa::rubricsUsesCount(int count) const {
    // The rubric is the object ("la"), so the verb follows the activities: "fa servir" for none or
    // one, "fan servir" for more.
    if (count == 0)
        return QStringLiteral("Encara no la fa servir cap activitat");
    if (count == 1)
        return QStringLiteral("La fa servir 1 activitat");
    return QStringLiteral("La fan servir ") + QString::number(count) + QStringLiteral(" activitats");
}

QString AppLocalizationsCa::rubricsWeightTooHigh(const QString& max) const {
    // Names the limit as the highest weight allowed, so a weight equal to it is still valid under
    // this wording.
    return QStringLiteral("El pes màxim és ") + max;
}

} // namespace brevalo
