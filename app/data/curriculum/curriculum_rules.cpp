/*
 * Links curriculum texts to school stages and subjects. An origin joins a subject name and a cycle
 * name with one separator, and the same separator later splits it to recover the subject or the
 * stage. When no origin tells the stage, the prefix of a group's uid does, through a table used
 * both to write and to read that prefix. The rest derives short code prefixes from subject names
 * and matches searches against names and their synonyms.
 */
#include "data/curriculum/curriculum_rules.h"

#include "base/accents.h"
#include "base/text.h"

#include <array>
#include <utility>

namespace brevalo {

namespace {

// Joining and splitting must use the same text, spaces included; after a change here, origins
// built earlier would no longer split.
const QString& originSeparator() {
    static const QString separator = QStringLiteral(" \u00B7 ");
    return separator;
}

// The comparison is exact, down to the typographic apostrophe in the last name. A primary cycle
// spelt otherwise is not recognised, and curriculumOriginStage would then take it for another
// stage.
bool isPrimaryCycle(const QString& cycle) {
    static const std::array<QString, 4> cycles = {
        QStringLiteral("Cicle inicial (1r i 2n)"),
        QStringLiteral("Cicle mitjà (3r i 4t)"),
        QStringLiteral("Cicle superior (5è i 6è)"),
        QStringLiteral("Tots els cursos de l\u2019àrea"),
    };
    for (const auto& c : cycles) {
        if (c == cycle)
            return true;
    }
    return false;
}

// curriculumStageOfGroupUid reads a row from prefix to stage and curriculumGroupUid from stage to
// prefix, so a uid built from a row leads back to its stage.
struct StagePrefix {
    const char* prefix;
    CurriculumStage stage;
};
// Tested in this order.
constexpr std::array<StagePrefix, 3> stagePrefixes = {{
    {"eso-", CurriculumStage::eso},
    {"primaria-", CurriculumStage::primary},
    {"batxillerat-", CurriculumStage::batxillerat},
}};

// The first `units` UTF-16 units, one less rather than half a surrogate pair.
QString cutUnits(const QString& text, qsizetype units) {
    if (text.size() <= units)
        return text;
    if (units > 0 && text[units - 1].isHighSurrogate())
        --units;
    return text.left(units);
}

// Takes both halves of a surrogate pair, so an initial outside the basic plane stays whole. An
// empty word gives an empty string.
QString firstCodePoint(const QString& word) {
    if (word.size() >= 2 && word[0].isHighSurrogate() && word[1].isLowSurrogate())
        return word.left(2);
    return word.left(1);
}

// A word counts as capitalised when lowercasing changes its first code point. The walk visits the
// whole word, so `seen` keeps later letters from replacing the first.
bool isCapitalised(const QString& word) {
    char32_t first = 0;
    bool seen = false;
    forEachCodePoint(word, [&](char32_t codePoint) {
        if (!seen)
            first = codePoint;
        seen = true;
    });
    return seen && QChar::toLower(first) != first;
}

// Maximal runs of Unicode letters.
QStringList letterWords(const QString& text) {
    // Anything that is not a letter ends a word, so "l'art" gives "l" and "art". A combining
    // accent is not a letter either, so a decomposed accent would split its word.
    QStringList words;
    QString current;
    forEachCodePoint(text, [&](char32_t codePoint) {
        if (QChar::isLetter(codePoint)) {
            appendCodePoint(current, codePoint);
        } else if (!current.isEmpty()) {
            words.append(current);
            current.clear();
        }
    });
    // Text that ends in a letter has no later separator to close its last word.
    if (!current.isEmpty())
        words.append(current);
    return words;
}

using Synonyms = std::pair<QString, QStringList>;

// Keys are compared with the start of a folded subject name, so they are written without capitals
// or accents. The second foreign language needs its own row because its name does not start with
// "llengua estrangera".
const QList<Synonyms>& synonymTable() {
    static const QList<Synonyms> table = [] {
        const QStringList languages = {
            QStringLiteral("Anglès"),  QStringLiteral("Llengua anglesa"),  QStringLiteral("Inglés"),
            QStringLiteral("Francès"), QStringLiteral("Llengua francesa"), QStringLiteral("Francés"),
            QStringLiteral("Alemany"), QStringLiteral("Llengua alemanya"), QStringLiteral("Alemán"),
            QStringLiteral("Italià"),  QStringLiteral("Llengua italiana"), QStringLiteral("Italiano"),
        };
        return QList<Synonyms>{
            {QStringLiteral("llengua estrangera"), languages},
            {QStringLiteral("segona llengua estrangera"), languages},
            {QStringLiteral("aranes i literatura"), {QStringLiteral("Occità")}},
            {QStringLiteral("matematiques"), {QStringLiteral("Mates")}},
            {QStringLiteral("biologia i geologia"), {QStringLiteral("Ciències naturals")}},
            {QStringLiteral("fisica i quimica"), {QStringLiteral("Ciències naturals")}},
            {QStringLiteral("coneixement del medi"),
             {QStringLiteral("Ciències naturals"), QStringLiteral("Ciències socials"),
              QStringLiteral("Medi social")}},
            {QStringLiteral("educacio artistica"),
             {QStringLiteral("Música"), QStringLiteral("Educació musical"), QStringLiteral("Plàstica"),
              QStringLiteral("Educació visual i plàstica"), QStringLiteral("Dansa"),
              QStringLiteral("Teatre")}},
        };
    }();
    return table;
}

} // namespace

QString curriculumOrigin(const QString& subjectName, const QString& cycleName) {
    return subjectName + originSeparator() + cycleName;
}

QString curriculumOriginSubject(const QString& origin) {
    // The last separator is the one that splits, so "A · B · C" has the subject "A · B". A cycle
    // name must therefore not contain the separator.
    const qsizetype at = origin.lastIndexOf(originSeparator());
    return at < 0 ? QString() : origin.left(at);
}

std::optional<CurriculumStage> curriculumOriginStage(const QString& origin) {
    const qsizetype at = origin.lastIndexOf(originSeparator());
    if (at < 0)
        return std::nullopt;
    const QString cycle = origin.mid(at + originSeparator().size());
    // The exact primary names are tried first, then the batxillerat text; any other cycle, even an
    // empty one, counts as eso. Only an origin without a separator has no stage.
    if (isPrimaryCycle(cycle))
        return CurriculumStage::primary;
    if (isBatxilleratCurriculumCycle(cycle))
        return CurriculumStage::batxillerat;
    return CurriculumStage::eso;
}

bool isBatxilleratCurriculumCycle(const QString& cycleName) {
    // Lower case is required: "1r de batxillerat" matches and "Batxillerat" does not.
    return cycleName.contains(QStringLiteral("batxillerat"), Qt::CaseSensitive);
}

std::optional<CurriculumStage> curriculumGroupStage(const QStringList& origins) {
    for (const auto& origin : origins) {
        // The first origin that has a separator decides, and later ones are not compared with it.
        if (const auto stage = curriculumOriginStage(origin))
            return stage;
    }
    return std::nullopt;
}

std::optional<CurriculumStage> curriculumStageOfGroupUid(const std::optional<QString>& uid) {
    if (!uid)
        return std::nullopt;
    for (const auto& entry : stagePrefixes) {
        if (uid->startsWith(QLatin1String(entry.prefix)))
            return entry.stage;
    }
    return std::nullopt;
}

std::optional<CurriculumStage> curriculumStageOf(const QStringList& origins,
                                                 const std::optional<QString>& uid) {
    // Origins outrank the uid, which is read only when none of them gives a stage.
    if (const auto stage = curriculumGroupStage(origins))
        return stage;
    return curriculumStageOfGroupUid(uid);
}

QString curriculumGroupUid(CurriculumStage stage, const QString& text) {
    for (const auto& entry : stagePrefixes) {
        if (entry.stage == stage)
            return QLatin1String(entry.prefix) + text;
    }
    // Reached only by a stage without a row in the table; its uid would carry no prefix from which
    // to read the stage back.
    return text;
}

QString curriculumCodePrefix(const QString& subjectName) {
    static const std::array<std::pair<const char*, const char*>, 6> fixed = {{
        {"aranes i literatura", "LL"},
        {"ciencies socials", "GH"},
        {"cultura classica", "CCL"},
        {"educacio en valors", "VCE"},
        {"llati", "LLAT"},
        {"coneixement del medi", "MED"},
    }};
    // The fixed codes come before the general rule and match the start of the folded name, so
    // "Coneixement del medi natural" gives MED.
    const QString folded = foldText(subjectName);
    for (const auto& [key, prefix] : fixed) {
        if (folded.startsWith(QLatin1String(key)))
            return QLatin1String(prefix);
    }

    // Text from the first parenthesis on adds no letters to the code. A name that starts with one
    // has no words left and gives an empty code.
    const qsizetype paren = subjectName.indexOf(u'(');
    const QStringList words = letterWords(paren < 0 ? subjectName : subjectName.left(paren));
    QStringList capitalised;
    for (const auto& word : words) {
        if (isCapitalised(word))
            capitalised.append(word);
    }
    // "Educació Física" has two capitalised words and gives EF. "Física i química" has one, so the
    // code is the start of that word, FÍS, with its accent kept.
    if (capitalised.size() >= 2) {
        QString initials;
        for (const auto& word : capitalised)
            initials += firstCodePoint(word);
        return cutUnits(initials.toUpper(), 4);
    }
    // Without a capitalised word the first word is used, and without words the code is empty.
    const QString word =
        !capitalised.isEmpty() ? capitalised.first() : (words.isEmpty() ? QString() : words.first());
    return cutUnits(word.toUpper(), 3);
}

bool curriculumSubjectMatches(const QString& subjectName, const QString& search) {
    if (search.trimmed().isEmpty())
        return true;
    if (matchesQuery(subjectName, search))
        return true;
    const QString folded = foldText(subjectName);
    // The loop goes on after a row whose synonyms do not match, since a name may start with more
    // than one key. A search for "Mates" finds a subject called "Matemàtiques" this way.
    for (const auto& [key, synonyms] : synonymTable()) {
        if (!folded.startsWith(key))
            continue;
        for (const auto& synonym : synonyms) {
            if (matchesQuery(synonym, search))
                return true;
        }
    }
    return false;
}

} // namespace brevalo
