/*
 * Cleans raw name texts, splits full names, and builds the keys by which students are compared.
 * normalizeStudent is the gate: it tidies both halves, which strips edges and title-cases
 * capitals, then refuses what is no name and cuts what is too long. studentNameKey folds a name
 * for comparison only, and planImport uses it to leave out students whose key is already known.
 * The functions share no mutable state.
 */
#include "formats/class_list/student_names.h"

#include "base/accents.h"
#include "base/text.h"

#include <QRegularExpression>
#include <QStringList>

namespace brevalo {

namespace class_list_detail {

QString clean(const QString& text) {
    QString out;
    out.reserve(text.size());
    // A blank is only remembered here and written before the next kept character, so blanks at
    // either end never reach the result.
    bool pendingSpace = false;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u == 0x200B || u == 0x200C || u == 0x200D || u == 0xFEFF)
            continue;
        if (c.isSpace() || u == 0x00A0) {
            pendingSpace = true;
            continue;
        }
        if (pendingSpace && !out.isEmpty())
            out += QLatin1Char(' ');
        pendingSpace = false;
        out += c;
    }
    return out;
}

bool isNameLike(const QString& text) {
    bool letter = false;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if ((u >= u'0' && u <= u'9') || u == u'@')
            return false;
    }
    // Goes by code points, because a letter outside the basic plane is two surrogates and neither
    // of them is a letter by itself.
    forEachCodePoint(text, [&](char32_t cp) {
        if (!letter && QChar::isLetter(cp))
            letter = true;
    });
    return letter;
}

int letterCount(const QString& text) {
    int count = 0;
    forEachCodePoint(text, [&](char32_t cp) {
        if (QChar::isLetter(cp))
            ++count;
    });
    return count;
}

QString leftUnits(const QString& text, qsizetype length) {
    if (text.size() <= length)
        return text;
    qsizetype cut = length;
    // at(cut) is in range because the text is longer than length here.
    if (cut > 0 && text.at(cut - 1).isHighSurrogate() && text.at(cut).isLowSurrogate())
        --cut;
    return text.left(cut);
}

QString tidy(const QString& text) {
    // The point is stripped only at the start, so an initial keeps its own: ".;PUIG I M.," becomes
    // "PUIG I M." and then "Puig i M.".
    static const QRegularExpression edges(QStringLiteral("^[,;.\\s]+|[,;\\s]+$"),
                                          QRegularExpression::UseUnicodePropertiesOption);
    QString out = clean(text);
    out.remove(edges);
    if (isAllCaps(out))
        out = titleCaseName(out);
    return out;
}

} // namespace class_list_detail

using namespace class_list_detail;

namespace {

const QStringList& particles() {
    static const QStringList words = {QStringLiteral("de"),  QStringLiteral("del"), QStringLiteral("dels"),
                                      QStringLiteral("i"),   QStringLiteral("la"),  QStringLiteral("les"),
                                      QStringLiteral("els"), QStringLiteral("y"),   QStringLiteral("d'"),
                                      QStringLiteral("d’"),  QStringLiteral("l'"),  QStringLiteral("l’")};
    return words;
}

// Compared with the whole folded name, so a longer name that merely contains one of these words is
// kept.
const QSet<QString>& neverStudentWords() {
    static const QSet<QString> words = {QStringLiteral("total"),  QStringLiteral("totals"),
                                        QStringLiteral("suma"),   QStringLiteral("mitjana"),
                                        QStringLiteral("media"),  QStringLiteral("promedio"),
                                        QStringLiteral("average")};
    return words;
}

// The first code point upper-cased.
QString capitalised(const QString& word) {
    if (word.isEmpty())
        return word;
    // A surrogate pair is taken as a whole, since half of it has no upper case.
    const qsizetype firstLength =
        (word.size() > 1 && word.at(0).isHighSurrogate() && word.at(1).isLowSurrogate()) ? 2 : 1;
    return word.left(firstLength).toUpper() + word.mid(firstLength);
}

QString capitaliseHyphenParts(const QString& word) {
    QStringList parts = word.split(QLatin1Char('-'));
    for (QString& part : parts)
        part = capitalised(part);
    return parts.join(QLatin1Char('-'));
}

} // namespace

QString ParsedStudent::toString() const {
    return QStringLiteral("ParsedStudent(") + firstName + QStringLiteral(" | ") + lastName + QLatin1Char(')');
}

// The second test rules out texts without cased letters, such as "123" or an empty one, which
// equal their own upper case.
bool isAllCaps(const QString& text) {
    return text.toUpper() == text && text.toLower() != text;
}

QString titleCaseName(const QString& text) {
    static const QRegularExpression apostrophe(QStringLiteral("^([dl])(['’])(.+)$"),
                                               QRegularExpression::UseUnicodePropertiesOption);
    // Everything is lower-cased first, so the particle list and the apostrophe pattern need only
    // lower-case forms.
    QStringList words = text.toLower().split(QLatin1Char(' '));
    for (qsizetype i = 0; i < words.size(); ++i) {
        QString& word = words[i];
        if (word.isEmpty())
            continue;
        const auto m = apostrophe.match(word);
        if (m.hasMatch()) {
            // The article is capitalised only at the start: "D'ANDREU" alone gives "D'Andreu", but
            // "GARCÍA D'ANDREU" gives "García d'Andreu".
            const QString letter = i == 0 ? m.captured(1).toUpper() : m.captured(1);
            // A first word that is a particle falls through to the last branch: "DE LA FUENTE"
            // gives "De la Fuente".
            word = letter + m.captured(2) + capitaliseHyphenParts(m.captured(3));
        } else if (i > 0 && particles().contains(word)) {
            continue;
        } else {
            word = capitaliseHyphenParts(word);
        }
    }
    return words.join(QLatin1Char(' '));
}

std::pair<QString, QString> splitFullName(const QString& text, bool lastFirst) {
    const QString cleaned = clean(text);
    // The last comma splits, so "Puig, Soler, Anna" gives "Anna" and "Puig, Soler". A trailing
    // comma, as in "Puig,", gives an empty first name, which normalizeStudent later fills from the
    // last names.
    const qsizetype comma = cleaned.lastIndexOf(QLatin1Char(','));
    if (comma >= 0)
        return {cleaned.mid(comma + 1).trimmed(), cleaned.left(comma).trimmed()};
    QStringList words = cleaned.split(QLatin1Char(' '));
    // A single word is the first name whatever lastFirst says; an empty text gives two empty
    // strings.
    if (words.size() <= 1)
        return {cleaned, QString()};
    if (lastFirst) {
        const QString first = words.takeLast();
        return {first, words.join(QLatin1Char(' '))};
    }
    const QString first = words.takeFirst();
    return {first, words.join(QLatin1Char(' '))};
}

std::optional<ParsedStudent> normalizeStudent(const QString& firstName, const QString& lastName) {
    QString first = tidy(firstName);
    QString last = tidy(lastName);
    // Keeps the rule that a student's first name is not empty. When both halves are empty, the
    // joined text has no letter and is refused below.
    if (first.isEmpty()) {
        first = last;
        last.clear();
    }
    const QString joined = first + QLatin1Char(' ') + last;
    if (!isNameLike(joined) || neverStudentWords().contains(foldText(joined)))
        return std::nullopt;
    // Trimmed again because the cut can fall just after a space.
    if (first.size() > kParsedFirstNameLength)
        first = leftUnits(first, kParsedFirstNameLength).trimmed();
    if (last.size() > kParsedLastNameLength)
        last = leftUnits(last, kParsedLastNameLength).trimmed();
    return ParsedStudent{first, last};
}

// Both halves are joined before folding, so where the name was split does not matter: "Anna Puig"
// with "Soler" and "Anna" with "Puig Soler" give the same key.
QString studentNameKey(const QString& firstName, const QString& lastName) {
    static const QRegularExpression blanks(QStringLiteral("\\s+"),
                                           QRegularExpression::UseUnicodePropertiesOption);
    QString key = foldText(firstName + QLatin1Char(' ') + lastName);
    // Makes "d’Andreu" and "d'Andreu" the same person.
    key.replace(QChar(0x2019), QLatin1Char('\''));
    key.replace(blanks, QStringLiteral(" "));
    return key;
}

// The keys must come from studentNameKey, or nothing matches. The set is not added to here, so a
// name that occurs twice in parsed is kept twice.
ImportPlan planImport(const QList<ParsedStudent>& parsed, const QSet<QString>& keys) {
    ImportPlan plan;
    for (const ParsedStudent& s : parsed) {
        if (!keys.contains(studentNameKey(s.firstName, s.lastName)))
            plan.newStudents.append(s);
    }
    plan.alreadyInGroup = int(parsed.size() - plan.newStudents.size());
    return plan;
}

} // namespace brevalo
