/*
 * Reads pasted competency lists, checks codes for clashes, proposes criterion numbers and builds
 * short labels. Codes are compared by their folded form but kept as typed. The parser handles each
 * line on its own and goes on past unusable ones, reporting only repeated and overlong codes.
 */
#include "domain/competency_lines.h"

#include "base/text.h"

#include <QRegularExpression>
#include <QSet>

namespace brevalo {

namespace {

QRegularExpression unicodePattern(const QString& pattern) {
    // With this option \s follows Unicode, so a no-break space pasted from a document also counts
    // as white space.
    return QRegularExpression(pattern, QRegularExpression::UseUnicodePropertiesOption);
}

} // namespace

QString CompetencyDraft::toString() const {
    return QStringLiteral("CompetencyDraft(") + code + QStringLiteral(", ") + description + QLatin1Char(')');
}

CompetencyParseResult parseCompetencyLines(const QString& text, const QStringList& existingCodes) {
    // The two-character line end must be tried first; otherwise it would count as two breaks and
    // shift the numbers in tooLongLines.
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\r|\n"));
    static const QRegularExpression bullet = unicodePattern(QStringLiteral("^[-–—•*·]\\s+"));
    static const QRegularExpression codeAndRest = unicodePattern(QStringLiteral("^([^\\s:]+)(.*)$"));
    static const QRegularExpression trailingPunctuation = unicodePattern(QStringLiteral("[.,;\\-–—·]+$"));
    static const QRegularExpression leadingSeparators = unicodePattern(QStringLiteral("^[\\s:\\-–—·.]+"));
    static const QRegularExpression letterOrDigit = unicodePattern(QStringLiteral("[\\p{L}\\p{N}]"));

    QSet<QString> taken;
    for (const QString& code : existingCodes)
        taken.insert(foldText(code));

    CompetencyParseResult result;
    const QStringList lines = text.split(lineBreak);
    for (int i = 0; i < lines.size(); ++i) {
        QString line = lines[i].trimmed();
        if (line.isEmpty())
            continue;
        // A bullet is removed only when white space follows it. For example, "• CE1. Resol
        // problemes" loses its bullet, splits into "CE1." and the rest, and ends as code "CE1"
        // with description "Resol problemes".
        line.replace(bullet, QString());
        const QRegularExpressionMatch match = codeAndRest.match(line);
        if (!match.hasMatch())
            continue;
        QString code = match.captured(1);
        code.replace(trailingPunctuation, QString());
        QString description = match.captured(2);
        description.replace(leadingSeparators, QString());
        description = description.trimmed();
        // Lines such as a row of dashes hold no code and are skipped without being reported.
        if (!letterOrDigit.match(code).hasMatch())
            continue;
        // Checked before duplicates, so an overlong code is reported once, by its line number, and
        // never enters the taken set.
        if (code.size() > kCompetencyCodeMaxLength) {
            result.tooLongLines.append(i + 1);
            continue;
        }
        const QString folded = foldText(code);
        if (taken.contains(folded)) {
            result.duplicates.append(code);
            continue;
        }
        taken.insert(folded);
        result.drafts.append({code, description});
    }
    return result;
}

bool competencyCodeTaken(const QString& code, const QStringList& codes) {
    const QString folded = foldText(code);
    // A code that folds to nothing is never taken, even if the list holds an empty one.
    if (folded.isEmpty())
        return false;
    for (const QString& other : codes)
        if (foldText(other) == folded)
            return true;
    return false;
}

QString suggestCriterionCode(const QString& competencyCode, const QStringList& criterionCodes) {
    static const QRegularExpression firstNumber(QStringLiteral("([0-9]+)"));
    static const QRegularExpression numbered(QStringLiteral("^\\s*[0-9]+\\.([0-9]+)"));
    const QRegularExpressionMatch n = firstNumber.match(competencyCode);
    // For "CE2" with existing codes "2.1" and "2.3" the result is "2.4". The first number of the
    // existing codes is not compared, so a "3.7" in the list would raise it to "2.8".
    const QString major = n.hasMatch() ? n.captured(1) : QStringLiteral("1");
    qint64 highest = 0;
    for (const QString& code : criterionCodes) {
        const QRegularExpressionMatch m = numbered.match(code);
        if (!m.hasMatch())
            continue;
        bool ok = false;
        const qint64 minor = m.captured(1).toLongLong(&ok);
        // A second number too large for qint64 fails to convert and is passed over.
        if (ok && minor > highest)
            highest = minor;
    }
    return major + QLatin1Char('.') + QString::number(highest + 1);
}

QString criterionLabel(const QString& code, const QString& description) {
    constexpr int limit = 70;
    QString text = description;
    if (text.size() > limit) {
        int cut = limit;
        // Keep a surrogate pair whole: drop its lead half rather than split it.
        if (text.at(cut - 1).isHighSurrogate())
            --cut;
        text = text.left(cut);
        // Trimming the end of the cut text puts the ellipsis right after a word. The limit covers
        // neither the ellipsis nor the code.
        while (!text.isEmpty() && text.back().isSpace())
            text.chop(1);
        text += QChar(0x2026);
    }
    if (text.isEmpty())
        return code;
    return code + QLatin1Char(' ') + text;
}

} // namespace brevalo
