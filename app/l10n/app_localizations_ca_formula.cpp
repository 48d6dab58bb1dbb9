/*
 * Builds the Catalan texts for grading formulas and their activities, and for competencies,
 * evaluation criteria and curriculum imports. The methods read no member state: each returns a new
 * QString made from fixed literals and its own arguments, so they can be called in any order. A
 * count picks between whole singular and plural sentences, and in some methods a separate zero
 * sentence, because verbs, articles and pronouns change along with the noun. Arguments that arrive
 * as QString are inserted untouched, so decimal commas, percent signs and joined lists must be
 * prepared by the caller.
 */
#include "l10n/app_localizations_ca.h"

namespace brevalo {

// Formula and activities

QString AppLocalizationsCa::activityCurriculumHint() const {
    // The two adjacent literals are joined at compile time, so the space before the first closing
    // quote is what separates "aquesta" from "activitat".
    return QStringLiteral("Obre cada competència i marca els criteris d'avaluació que avalua aquesta "
                          "activitat. Si no vols concretar, marca la competència sencera.");
}

QString AppLocalizationsCa::activityDateOutsideTerm(const QString& term) const {
    // The term goes inside the parentheses as given. The wording is a warning and not a refusal,
    // so it suits a date that can still be kept.
    return QStringLiteral("Compte: aquesta data és fora del trimestre (") + term + QStringLiteral(").");
}

QString AppLocalizationsCa::activityDeleteBody(int count) const {
    // With nothing to lose, zero gets a reassuring sentence instead of a loss message. One needs
    // the elided "d'1" and a singular noun; from two on the number leads, so 5 gives "5 alumnes en
    // perdran la nota."
    if (count == 0)
        return QStringLiteral("Encara no té cap nota posada.");
    if (count == 1)
        return QStringLiteral("Es perdrà la nota d'1 alumne.");
    return QString::number(count) + QStringLiteral(" alumnes en perdran la nota.");
}

QString AppLocalizationsCa::activityDeleteBodyComments(int count) const {
    // Covers students who have a comment but no grade, a loss that activityDeleteBody does not
    // mention. There is no zero sentence, so 0 would read "de 0 alumnes"; it makes sense only from
    // 1 up.
    if (count == 1)
        return QStringLiteral("Es perdrà el comentari d'1 alumne sense nota.");
    return QStringLiteral("Es perdran els comentaris de ") + QString::number(count) +
           QStringLiteral(" alumnes sense nota.");
}

QString AppLocalizationsCa::activityDeleteTitle(const QString& name) const {
    return QStringLiteral("Vols esborrar l'activitat «") + name + QStringLiteral("»?");
}

QString AppLocalizationsCa::activityManageCompetencies() const {
    return QStringLiteral("Gestiona les competències");
}

QString AppLocalizationsCa::activityMaxScoreBelowGrades(const QString& highest) const {
    // The text rules out only a maximum below the highest grade. With "9" as highest, a new
    // maximum of 9 still agrees with the message.
    return QStringLiteral("Hi ha notes de fins a ") + highest +
           QStringLiteral(": la nota màxima no pot ser més baixa.");
}

QString AppLocalizationsCa::activityMaxScoreChanged(const QString& score, const QString& oldMax,
                                                    const QString& newMax) const {
    // The score appears twice on purpose: the grade stays as entered and only the scale around it
    // changes. With "8", "10" and "20" the text says that "un 8 sobre 10 passarà a ser un 8 sobre
    // 20", so the caller must pass the same unscaled score for both sides.
    return QStringLiteral("Les notes ja posades no es tornen a calcular: un ") + score +
           QStringLiteral(" sobre ") + oldMax + QStringLiteral(" passarà a ser un ") + score +
           QStringLiteral(" sobre ") + newMax + QStringLiteral(".");
}

QString AppLocalizationsCa::activityMaxScoreInvalid(const QString& limit) const {
    // The wording excludes 0 but includes the limit itself, so the validation that shows it has to
    // use the same open and closed ends.
    return QStringLiteral("Ha de ser més gran que 0 i com a màxim ") + limit;
}

QString AppLocalizationsCa::activityNoCompetencies() const {
    return QStringLiteral("Aquest grup encara no té competències.");
}

QString AppLocalizationsCa::activityRubricLinksHint() const {
    return QStringLiteral("Opcional: tria quin criteri d'avaluació avalua cada criteri de la rúbrica. Així "
                          "el nivell de cada criteri compta al criteri d'avaluació que toca.");
}

QString AppLocalizationsCa::activityRubricLinksNoCriteria() const {
    return QStringLiteral(
        "Si el grup té criteris d'avaluació, aquí podràs triar quin avalua cada criteri de la rúbrica.");
}

QString AppLocalizationsCa::activityWeightSays(const QString& level, const QString& weight) const {
    // The level is a key, not display text, and is compared exactly, including case. The four
    // known keys return fixed sentences and ignore the weight argument, so the 1, 2 and 3 written
    // in them must stay in step with the weights those keys stand for.
    if (level == u"normal")
        return QStringLiteral("Compta com una activitat normal del bloc (pes 1).");
    if (level == u"twice")
        return QStringLiteral("Compta el doble que una activitat normal del bloc (pes 2).");
    if (level == u"thrice")
        return QStringLiteral("Compta el triple que una activitat normal del bloc (pes 3).");
    if (level == u"half")
        return QStringLiteral("Compta la meitat que una activitat normal del bloc.");
    // Any key not matched above ends here, so an unknown level shows its weight instead of
    // failing. With "1,5" the result is "Compta com 1,5 activitats normals del bloc."; the noun is
    // plural whatever the weight.
    return QStringLiteral("Compta com ") + weight + QStringLiteral(" activitats normals del bloc.");
}

QString AppLocalizationsCa::formulaActivitiesCount(int count) const {
    if (count == 0)
        return QStringLiteral("Cap activitat");
    if (count == 1)
        return QStringLiteral("1 activitat");
    return QString::number(count) + QStringLiteral(" activitats");
}

QString AppLocalizationsCa::formulaApplied(int count) const {
    if (count == 1)
        return QStringLiteral("Fórmula aplicada a 1 trimestre");
    return QStringLiteral("Fórmula aplicada a ") + QString::number(count) + QStringLiteral(" trimestres");
}

QString AppLocalizationsCa::formulaApplyConfirmBody(const QString& terms) const {
    // The terms arrive as one ready-made list. The sentence commits the copy to blocks and weights
    // only, and to terms without a formula, so a change in what gets copied has to be reflected
    // here.
    return QStringLiteral("Es copiaran els blocs i els pesos a: ") + terms +
           QStringLiteral(" (els trimestres que encara no tenen fórmula). Les activitats no es copien.");
}

QString AppLocalizationsCa::formulaCopied(int count) const {
    // The auxiliary verb changes as well as the noun, "S'ha copiat" against "S'han copiat", which
    // is why the sentences are not built from a shared start.
    if (count == 1)
        return QStringLiteral("S'ha copiat 1 bloc");
    return QStringLiteral("S'han copiat ") + QString::number(count) + QStringLiteral(" blocs");
}

QString AppLocalizationsCa::formulaDailyPointsDuplicate(const QString& name) const {
    // The name is that of the block already present, not the one being added. The message states
    // the rule behind it: one attitude block with points per group and term.
    return QStringLiteral("Ja hi ha un bloc d'actitud amb punts en aquest trimestre («") + name +
           QStringLiteral("»). Només n'hi pot haver un per grup i trimestre.");
}

QString AppLocalizationsCa::formulaDailyPointsSubtitle(const QString& base, const QString& pointValue) const {
    // Both values are shown exactly as passed, so any sign or decimal comma must already be in
    // them. "7" and "0,25" give "base 7 · cada punt 0,25".
    return QStringLiteral("Actitud amb punts de classe · base ") + base + QStringLiteral(" · cada punt ") +
           pointValue;
}

QString AppLocalizationsCa::formulaDeleteBodyActivities(int count) const {
    if (count == 1)
        return QStringLiteral("També s'esborrarà la seva activitat.");
    return QStringLiteral("També s'esborraran les seves ") + QString::number(count) +
           QStringLiteral(" activitats.");
}

QString AppLocalizationsCa::formulaDeleteBodyComments(int count) const {
    // The number here counts comments, while activityDeleteBodyComments counts students; the two
    // totals are not interchangeable.
    if (count == 1)
        return QStringLiteral("Es perdrà 1 comentari d'un alumne sense nota.");
    return QStringLiteral("Es perdran ") + QString::number(count) +
           QStringLiteral(" comentaris d'alumnes sense nota.");
}

QString AppLocalizationsCa::formulaDeleteBodyGrades(int count) const {
    // Only this part of the block deletion text has a zero sentence; the activity and comment
    // parts start at one, so with 0 they would produce a plural sentence about nothing.
    if (count == 0)
        return QStringLiteral("Encara no hi ha cap nota posada.");
    if (count == 1)
        return QStringLiteral("Es perdrà 1 nota posada.");
    return QStringLiteral("Es perdran ") + QString::number(count) + QStringLiteral(" notes posades.");
}

QString AppLocalizationsCa::formulaDeleteTitle(const QString& name) const {
    return QStringLiteral("Vols esborrar el bloc «") + name + QStringLiteral("»?");
}

QString AppLocalizationsCa::formulaKindChangeWarning(int count) const {
    // The pronouns must agree with the number of activities: "mou-la" and "esborra-la" for one,
    // "mou-les" and "esborra-les" for more. That is why the whole instruction is written out
    // twice.
    if (count == 1)
        return QStringLiteral("Aquest bloc té 1 activitat. Per passar-lo a actitud, primer mou-la a un altre "
                              "bloc o esborra-la.");
    return QStringLiteral("Aquest bloc té ") + QString::number(count) +
           QStringLiteral(
               " activitats. Per passar-lo a actitud, primer mou-les a un altre bloc o esborra-les.");
}

QString AppLocalizationsCa::formulaPointsExample(const QString& score) const {
    // The 3 positive points and 1 negative point are fixed in the text, so the score passed in
    // must be calculated for exactly that case.
    return QStringLiteral("Exemple: un alumne amb 3 punts positius i 1 de negatiu treu un ") + score +
           QStringLiteral(" en aquest bloc.");
}

QString AppLocalizationsCa::formulaTotalComplete(const QString& total) const {
    return QStringLiteral("Total: ") + total;
}

QString AppLocalizationsCa::formulaTotalExcess(const QString& total, const QString& excess) const {
    // The excess is not derived from the total here; both come ready from the caller and must
    // match. "110 %" and "10 %" give "Total: 110 % · 10 % de més".
    return QStringLiteral("Total: ") + total + QStringLiteral(" · ") + excess + QStringLiteral(" de més");
}

QString AppLocalizationsCa::formulaTotalMissing(const QString& total, const QString& missing) const {
    return QStringLiteral("Total: ") + total + QStringLiteral(" · ") + missing +
           QStringLiteral(" per arribar al 100\u00A0%");
}

QString AppLocalizationsCa::formulaUndoKept(int count) const {
    // Counts only the blocks that an undo left in place because they had gained activities, not
    // the ones it removed.
    if (count == 1)
        return QStringLiteral("1 bloc ja té activitats i no s'ha esborrat.");
    return QString::number(count) + QStringLiteral(" blocs ja tenen activitats i no s'han esborrat.");
}

// Competencies, evaluation criteria and curriculum

QString AppLocalizationsCa::competenciesBulkAdded(int count) const {
    if (count == 1)
        return QStringLiteral("S'ha afegit 1 competència");
    return QStringLiteral("S'han afegit ") + QString::number(count) + QStringLiteral(" competències");
}

QString AppLocalizationsCa::competenciesBulkConfirm(int count) const {
    // No singular branch is needed, because "Afegeix-ne 1" is already correct: the pronoun "-ne"
    // stands in for the noun.
    if (count == 0)
        return QStringLiteral("Afegeix");
    return QStringLiteral("Afegeix-ne ") + QString::number(count);
}

QString AppLocalizationsCa::competenciesBulkDuplicates(int count, const QString& codes) const {
    // Only the phrase depends on the count; the list of codes is appended to both forms. Count and
    // list are not checked against each other, so the caller must take them from the same set. The
    // wording covers codes already present as well as codes repeated in the input.
    const QString phrase =
        count == 1
            ? QStringLiteral("1 codi ja hi és o està repetit i no s'afegirà")
            : QString::number(count) + QStringLiteral(" codis ja hi són o estan repetits i no s'afegiran");
    return phrase + QStringLiteral(": ") + codes;
}

QString AppLocalizationsCa::competenciesBulkInvalid(int count) const {
    // The limit of 20 characters is written into both sentences, so changing the length check
    // means editing both of them.
    if (count == 1)
        return QStringLiteral("1 línia té el codi massa llarg (màxim 20 caràcters)");
    return QString::number(count) + QStringLiteral(" línies tenen el codi massa llarg (màxim 20 caràcters)");
}

QString AppLocalizationsCa::competenciesBulkMore(int count) const {
    // Closes a shortened list, so the count must be the entries left out, not the full total: 8
    // entries with 5 shown needs 3.
    if (count == 1)
        return QStringLiteral("… i 1 més");
    return QStringLiteral("… i ") + QString::number(count) + QStringLiteral(" més");
}

QString AppLocalizationsCa::competenciesBulkPreview(int count) const {
    // The zero sentence has no colon because no list follows it; the other two end in one to
    // introduce the entries.
    if (count == 0)
        return QStringLiteral("Encara no hi ha cap competència per afegir");
    if (count == 1)
        return QStringLiteral("S'afegirà 1 competència:");
    return QStringLiteral("S'afegiran ") + QString::number(count) + QStringLiteral(" competències:");
}

QString AppLocalizationsCa::competenciesDeleteBody(int count) const {
    // Both sentences for linked competencies promise that grades are kept, so they hold only while
    // deletion removes the links and leaves the grades alone.
    if (count == 0)
        return QStringLiteral("No està vinculada a cap activitat.");
    if (count == 1)
        return QStringLiteral("Es desvincularà d'1 activitat. Les notes no es perden.");
    return QStringLiteral("Es desvincularà de les ") + QString::number(count) +
           QStringLiteral(" activitats que la fan servir. Les notes no es perden.");
}

QString AppLocalizationsCa::competenciesDeleteTitle(const QString& code) const {
    return QStringLiteral("Vols esborrar la competència «") + code + QStringLiteral("»?");
}

QString AppLocalizationsCa::competenciesLinkedCount(int count) const {
    // The wording is limited to the current term, so the count must be too. competenciesDeleteBody
    // has no such limit, and one number may not fit both.
    if (count == 0)
        return QStringLiteral("Cap activitat aquest trimestre");
    if (count == 1)
        return QStringLiteral("1 activitat aquest trimestre");
    return QString::number(count) + QStringLiteral(" activitats aquest trimestre");
}

QString AppLocalizationsCa::competenciesPersonalAddTitle(const QString& student) const {
    return QStringLiteral("Competència pròpia de ") + student;
}

QString AppLocalizationsCa::competenciesPersonalDeleteBody(int count) const {
    // Describes a knock-on effect: where this was the only competency chosen in an activity's PI
    // box, the box is cleared and the activity counts for the group's competencies again. The
    // count covers activities that use it, not those where it is the only one, hence the
    // conditional wording.
    if (count == 0)
        return QStringLiteral("No la tria cap casella del PI.");
    if (count == 1)
        return QStringLiteral("La tria la casella del PI d'1 activitat. Si n'era l'única, la casella es "
                              "desmarcarà i l'activitat tornarà a comptar per a les competències del grup.");
    return QStringLiteral("La tria la casella del PI de ") + QString::number(count) +
           QStringLiteral(" activitats. En les que n'era l'única, la casella es desmarcarà i tornaran a "
                          "comptar per a les competències del grup.");
}

QString AppLocalizationsCa::competenciesPersonalTitle(const QString& student) const {
    return QStringLiteral("Competències pròpies · ") + student;
}

QString AppLocalizationsCa::competenciesRestoreDuplicate(const QString& code) const {
    // Shown when an undo cannot put a competency back because its code was taken in the meantime.
    return QStringLiteral(
               "No s'ha pogut desfer: mentrestant s'ha afegit una altra competència amb el codi «") +
           code + QStringLiteral("».");
}

QString AppLocalizationsCa::competenciesUndoKept(int count) const {
    if (count == 1)
        return QStringLiteral("1 competència ja està vinculada a activitats i no s'ha esborrat.");
    return QString::number(count) +
           QStringLiteral(" competències ja estan vinculades a activitats i no s'han esborrat.");
}

QString AppLocalizationsCa::criteriaAddTitle(const QString& competency) const {
    return QStringLiteral("Criteri nou de ") + competency;
}

QString AppLocalizationsCa::criteriaAlsoDeleted(int count) const {
    // Continues a competency deletion text: "n'" refers back to the competency. It also promises
    // that the criteria can be recovered, so undo has to bring them back too.
    if (count == 1)
        return QStringLiteral("També se n'esborrarà el criteri d'avaluació (es pot desfer).");
    return QStringLiteral("També se n'esborraran els ") + QString::number(count) +
           QStringLiteral(" criteris d'avaluació (es pot desfer).");
}

QString AppLocalizationsCa::criteriaDeleteTitle(const QString& code) const {
    return QStringLiteral("Vols esborrar el criteri ") + code + QStringLiteral("?");
}

QString AppLocalizationsCa::curriculumAddButton(int count) const {
    // At zero the label turns into a prompt to choose something, instead of offering to add
    // nothing.
    if (count == 0)
        return QStringLiteral("Tria alguna competència");
    if (count == 1)
        return QStringLiteral("Afegeix 1 competència");
    return QStringLiteral("Afegeix ") + QString::number(count) + QStringLiteral(" competències");
}

QString AppLocalizationsCa::curriculumAdded(int count) const {
    if (count == 0)
        return QStringLiteral("No s'ha afegit cap competència.");
    if (count == 1)
        return QStringLiteral("S'ha afegit 1 competència amb els seus criteris.");
    return QStringLiteral("S'han afegit ") + QString::number(count) +
           QStringLiteral(" competències amb els seus criteris.");
}

QString AppLocalizationsCa::curriculumCriteriaCount(int count) const {
    // Matches curriculumCriteriaCountBatxillerat except at zero, where this one says "cicle" and
    // the other "curs". Changes to the shared forms belong in both.
    if (count == 0)
        return QStringLiteral("Sense criteris en aquest cicle");
    if (count == 1)
        return QStringLiteral("1 criteri d'avaluació");
    return QString::number(count) + QStringLiteral(" criteris d'avaluació");
}

QString AppLocalizationsCa::curriculumCriteriaCountBatxillerat(int count) const {
    if (count == 0)
        return QStringLiteral("Sense criteris en aquest curs");
    if (count == 1)
        return QStringLiteral("1 criteri d'avaluació");
    return QString::number(count) + QStringLiteral(" criteris d'avaluació");
}

QString AppLocalizationsCa::curriculumRenamed(int count, const QString& code) const {
    // The code argument changes role with the count. For one it is the full code of the renamed
    // competency; for more it is only the shared prefix, followed by "...", so 3 with "MAT" shows
    // "(MAT...)".
    if (count == 1)
        return QStringLiteral("La competència ") + code +
               QStringLiteral(" porta davant l'abreviatura de la matèria, perquè no es confongui amb una que "
                              "el grup ja tenia.");
    return QString::number(count) + QStringLiteral(" porten davant l'abreviatura de la matèria (") + code +
           QStringLiteral("...), perquè no es confonguin amb les competències que el grup ja tenia.");
}

QString AppLocalizationsCa::curriculumRenamedPrimary(int count, const QString& code) const {
    // Follows the same two roles for the code as curriculumRenamed, but speaks of "l'àrea" instead
    // of "la matèria".
    if (count == 1)
        return QStringLiteral("La competència ") + code +
               QStringLiteral(" porta davant l'abreviatura de l'àrea, perquè no es confongui amb una que el "
                              "grup ja tenia.");
    return QString::number(count) + QStringLiteral(" porten davant l'abreviatura de l'àrea (") + code +
           QStringLiteral("...), perquè no es confonguin amb les competències que el grup ja tenia.");
}

QString AppLocalizationsCa::curriculumSkipped(int count) const {
    // The sentence has no noun, so it needs one before it that names the competencies, as
    // curriculumAdded does.
    if (count == 1)
        return QStringLiteral("1 no s'ha afegit perquè ja era al grup.");
    return QString::number(count) + QStringLiteral(" no s'han afegit perquè ja eren al grup.");
}

QString AppLocalizationsCa::curriculumSource(const QString& source) const {
    // The decree is part of the fixed text and only the source varies, so a change in the rules in
    // force means editing this literal. curriculumSourcePrimary names no decree.
    return QStringLiteral("Font: ") + source +
           QStringLiteral(", versió vigent (amb el Decret 480/2024). Dades de la XTEC.");
}

QString AppLocalizationsCa::curriculumSourcePrimary(const QString& source) const {
    return QStringLiteral("Font: ") + source + QStringLiteral(", versió vigent. Dades de la XTEC.");
}

} // namespace brevalo
