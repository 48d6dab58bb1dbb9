/*
 * Supplies the built-in starting points for a rubric and finds names that fit the length limit and
 * are still free. The templates are built on first use and shared from then on, while level
 * presets are made anew for each call. For names, uniqueRubricName first fits the wished name,
 * then tries numbered variants, and each try goes through fitName so that the number is added
 * within the limit. Lengths are counted in UTF-16 units, and the cutting helpers keep surrogate
 * pairs whole.
 */
#include "domain/rubric_templates.h"

#include <QSet>

#include <stdexcept>
#include <string>

namespace brevalo {

namespace {
// The arguments come as name, description, while the draft's fields start with the description;
// the swap happens here. Equal weights of 1.0 give the criteria of a template equal shares.
RubricCriterionDraft criterion(const char* name, const char* description) {
    return RubricCriterionDraft{QString::fromUtf8(description), QString::fromUtf8(name), 1.0};
}

QList<RubricTemplate> makeTemplates() {
    return {
        {RubricTemplateKind::oral,
         QStringLiteral("Expressió oral"),
         QStringLiteral("Exposicions i presentacions orals."),
         {criterion("Contingut", "Domina el tema i aporta informació rellevant i ben triada."),
          criterion("Organització de les idees",
                    "Segueix una estructura clara: introducció, desenvolupament i conclusió."),
          criterion("Fluïdesa i vocabulari",
                    "Parla amb fluïdesa, sense llegir, i amb un vocabulari precís i variat."),
          criterion("Comunicació no verbal",
                    "Mira el públic i fa servir la veu, els gestos i la postura adequats.")}},
        {RubricTemplateKind::writing,
         QStringLiteral("Producció escrita"),
         QStringLiteral("Redaccions i textos escrits."),
         {criterion("Adequació", "S'ajusta a la consigna, al tipus de text i al destinatari."),
          criterion("Coherència i cohesió",
                    "Les idees segueixen un ordre lògic i estan ben enllaçades amb connectors."),
          criterion("Correcció lingüística",
                    "Escriu sense errors d'ortografia, de gramàtica ni de puntuació."),
          criterion("Presentació", "El text és net i llegible, amb títol, paràgrafs i marges.")}},
        {RubricTemplateKind::groupWork,
         QStringLiteral("Treball en grup"),
         QStringLiteral("Feina cooperativa en equip."),
         {criterion("Participació", "Intervé activament i aporta idees a l'equip."),
          criterion("Responsabilitat", "Fa la part de la feina que li toca i compleix els terminis."),
          criterion("Cooperació", "Escolta, respecta les opinions dels altres i ajuda els companys."),
          criterion("Resultat final", "El producte de l'equip és complet, correcte i ben acabat.")}},
        {RubricTemplateKind::project,
         QStringLiteral("Projecte"),
         QStringLiteral("Projectes i treballs de recerca."),
         {criterion("Recerca d'informació",
                    "Cerca informació en fonts diverses i fiables i la tria amb criteri."),
          criterion("Creativitat", "Aporta idees pròpies i originals i les sap desenvolupar."),
          criterion("Rigor", "Treballa amb precisió: les dades són correctes i cita les fonts."),
          criterion("Presentació", "Presenta el projecte de manera clara, endreçada i atractiva.")}},
        {RubricTemplateKind::problemSolving,
         QStringLiteral("Resolució de problemes"),
         QStringLiteral("Problemes de matemàtiques."),
         {criterion("Comprensió", "Identifica les dades i què demana el problema."),
          criterion("Estratègia", "Tria un procediment adequat i l'aplica amb ordre."),
          criterion("Càlcul", "Fa les operacions correctament i amb les unitats adequades."),
          criterion("Comunicació del resultat",
                    "Dona la solució amb una frase clara i comprova que té sentit.")}},
    };
}

// The first `n` code units, one fewer when the cut would split a surrogate pair.
QString leftWhole(const QString& text, int n) {
    if (n <= 0)
        return {};
    if (n >= text.size())
        return text;
    // n is below the text's size here, so reading the unit at n stays in range. A cut between the
    // two halves of a pair would leave an unpaired surrogate at the end.
    if (text.at(n - 1).isHighSurrogate() && text.at(n).isLowSurrogate())
        --n;
    return text.left(n);
}

QString trimmedEnd(QString text) {
    int end = int(text.size());
    // Works on the end alone, for a cut that lands just after a space.
    while (end > 0 && text.at(end - 1).isSpace())
        --end;
    text.truncate(end);
    return text;
}
} // namespace

const QList<RubricTemplate>& rubricTemplates() {
    // A function-local static: the list is built once, on the first call, and the returned
    // reference stays valid until the program ends.
    static const QList<RubricTemplate> templates = makeTemplates();
    return templates;
}

QList<RubricLevelDraft> levelPreset(int count) {
    if (count == 3)
        return {{QStringLiteral("Insuficient"), 2.5},
                {QStringLiteral("Satisfactori"), 6},
                {QStringLiteral("Excel·lent"), 10}};
    if (count == 4)
        return {{QStringLiteral("No assoliment"), 2.5},
                {QStringLiteral("Assoliment satisfactori"), 6},
                {QStringLiteral("Assoliment notable"), 8},
                {QStringLiteral("Assoliment excel·lent"), 10}};
    // The message carries the rejected count; nothing is rounded to the nearest preset.
    throw std::invalid_argument("count: Només 3 o 4 nivells (" + std::to_string(count) + ")");
}

QString fitName(const QString& base, const std::function<QString(const QString&)>& decorate) {
    const QString trimmed = base.trimmed();
    const QString candidate = decorate(trimmed);
    if (candidate.size() <= rubricNameMaxLength)
        return candidate;
    // The decoration's length is measured as the growth from base to candidate. For a base of 80
    // units and an added " (2)", the candidate has 84, so 80 - 4 = 76 units of the base are kept.
    // This holds as long as `decorate` adds the same number of units to a shorter base.
    const int keep = rubricNameMaxLength - int(candidate.size() - trimmed.size());
    // Spaces left at the cut are dropped, or they would double up with a space that the decoration
    // begins with.
    if (keep > 0)
        return decorate(trimmedEnd(leftWhole(trimmed, keep)));
    // The decoration alone fills the limit, so the decorated text itself is cut.
    return leftWhole(candidate, rubricNameMaxLength);
}

QString uniqueRubricName(const QString& name, const QList<QString>& existingNames,
                         const std::function<QString(const QString&, int)>& numberedName) {
    QSet<QString> taken;
    // Stored names are compared trimmed and in lower case, so " Oral " blocks "oral".
    for (const QString& existing : existingNames)
        taken.insert(existing.trimmed().toLower());
    const QString first = fitName(name, [](const QString& s) { return s; });
    if (!taken.contains(first.toLower()))
        return first;
    // The loop ends at the first free candidate, so `numberedName` must give a different text for
    // each number even after fitting.
    for (int n = 2;; ++n) {
        // Each try starts again from the unnumbered name, so numbers do not pile up as in "Oral
        // (2) (3)".
        const QString candidate = fitName(first, [&](const QString& s) { return numberedName(s, n); });
        if (!taken.contains(candidate.toLower()))
            return candidate;
    }
}

} // namespace brevalo
