/*
 * Reads the text typed for a mark, compares it with the stored mark and writes stored marks back
 * as field text; it also lists keypad values, finds neighbouring students and counts scores per
 * level. parseGradeInput yields a GradeInput whose kind decides how gradeInputMatches compares it.
 * The "NP" and "Ex" that gradeFieldText writes are read back as the same statuses.
 */
#include "domain/grade_input.h"

#include "base/format.h"
#include "l10n/app_localizations.h"

#include <cmath>

namespace brevalo {

GradeInput parseGradeInput(const QString& text, double maxScore) {
    // Lower-cased once, so "NP", "Np" and "np" all meet the literals below.
    const QString t = text.trimmed().toLower();
    if (t.isEmpty())
        return GradeInput::emptyInput();
    if (t == u"np" || t == u"n.p." || t == u"n.p" || t == u"n/p")
        return GradeInput::ofStatus(GradeStatus::notSubmitted);
    if (t == u"ex" || t == u"ex." || t == u"exempt" || t == u"exempta")
        return GradeInput::ofStatus(GradeStatus::exempt);
    const std::optional<double> value = parseNumber(t);
    if (!value || !std::isfinite(*value))
        return GradeInput::invalid(GradeInputError::notANumber);
    if (*value < 0 || *value > maxScore)
        return GradeInput::invalid(GradeInputError::outOfRange);
    // Negative zero equals 0 and passes the range test, so it is replaced by plain 0 to drop its
    // sign.
    return GradeInput::ofScore(*value == 0 ? 0.0 : *value);
}

QString gradeInputErrorText(GradeInputError error, double maxScore) {
    if (error == GradeInputError::outOfRange)
        return catalan().gradebookOutOfRange(formatNumber(maxScore));
    return QStringLiteral("Escriu una nota, NP o Ex");
}

QString gradeFieldText(const std::optional<GradeMark>& grade) {
    if (!grade)
        return {};
    // A special status wins over a score: an exempt row that still holds 7 shows "Ex".
    switch (grade->status) {
    case GradeStatus::exempt:
        return QStringLiteral("Ex");
    case GradeStatus::notSubmitted:
        return QStringLiteral("NP");
    case GradeStatus::normal:
        break;
    }
    // A normal row without a score, such as one with just a comment, gives an empty field.
    return grade->score ? formatNumber(*grade->score) : QString();
}

bool gradeInputMatches(const GradeInput& input, const std::optional<GradeMark>& grade) {
    switch (input.kind) {
    case GradeInputKind::status:
        return grade && grade->status == input.status;
    case GradeInputKind::score:
        // The doubles are compared exactly, without a tolerance: 7.25 does not match a stored 7.3.
        return grade && grade->status == GradeStatus::normal && grade->score && *grade->score == input.score;
    case GradeInputKind::empty:
        return !grade || !grade->marked();
    case GradeInputKind::invalid:
        return false;
    }
    return false;
}

bool hasMark(const std::optional<GradeMark>& grade, const std::optional<RubricResult>& rubric) {
    if (grade && grade->marked())
        return true;
    // A rubric counts once at least one part of it is assessed.
    return rubric && rubric->assessed > 0;
}

QList<int> keypadValues(double maxScore) {
    // Not-a-number needs its own test, since both comparisons are false for it and it would reach
    // the int conversion.
    if (std::isnan(maxScore) || maxScore < 1 || maxScore > 20)
        return {};
    QList<int> keys;
    // A maximum of 7.5 gives the keys 0 to 7.
    const int top = int(std::floor(maxScore));
    for (int i = 0; i <= top; ++i)
        keys.append(i);
    return keys;
}

std::optional<qint64> nextStudentId(const QList<qint64>& order, qint64 current) {
    if (order.isEmpty())
        return std::nullopt;
    const qsizetype at = order.indexOf(current);
    // An id missing from the order starts again at the first student, whereas previousStudentId
    // returns none for it.
    if (at < 0)
        return order.first();
    if (at + 1 >= order.size())
        return std::nullopt;
    return order.at(at + 1);
}

std::optional<qint64> previousStudentId(const QList<qint64>& order, qint64 current) {
    const qsizetype at = order.indexOf(current);
    if (at <= 0)
        return std::nullopt;
    return order.at(at - 1);
}

LevelCounts levelDistribution(const QList<std::optional<double>>& scores, GradeScale scale) {
    LevelCounts counts;
    // Seeding the levels with 0 keeps those no score reaches in the result and fixes their order.
    for (const QualitativeLevel level : scaleLevels(scale))
        counts.append({level, 0});
    for (const auto& score : scores) {
        if (!score)
            continue;
        // qualitativeLevel brings the score to one decimal first.
        const QualitativeLevel level = qualitativeLevel(scale, *score);
        for (auto& entry : counts)
            if (entry.first == level)
                ++entry.second;
    }
    return counts;
}

} // namespace brevalo
