/*
 * Maps a score to a level and a level to its code, name, lower bound and scale. The functions are
 * separate tables over the same enum and have to agree: levelMinScore repeats the bounds tested in
 * qualitativeLevel, and levelScale and scaleLevels split the members in the same way. Moving a
 * bound or adding a level therefore means changing several of them together. The returns after the
 * switches answer for values outside the enum.
 */
#include "domain/qualitative_level.h"

#include "base/format.h"

namespace brevalo {

QualitativeLevel qualitativeLevel(GradeScale scale, double score) {
    // Every comparison uses the rounded value, so the level matches a grade shown with one
    // decimal: 6.95 counts as 7.0 and is nt, while 8.94 counts as 8.9 and stays below ex.
    const double x = roundToOneDecimal(score);
    switch (scale) {
    case GradeScale::numeric:
        if (x < 5)
            return QualitativeLevel::ins;
        if (x < 6)
            return QualitativeLevel::suf;
        if (x < 7)
            return QualitativeLevel::be;
        if (x < 9)
            return QualitativeLevel::nt;
        return QualitativeLevel::ex;
    case GradeScale::catalan:
        break;
    }
    // The Catalan bands have no bound at 6, so 5 and 6.9 are both as, where the numeric scale
    // separates suf from be. A scale value outside the enum also ends up here.
    if (x < 5)
        return QualitativeLevel::na;
    if (x < 7)
        return QualitativeLevel::as;
    if (x < 9)
        return QualitativeLevel::an;
    return QualitativeLevel::ae;
}

QString levelCode(QualitativeLevel level) {
    switch (level) {
    case QualitativeLevel::na:
        return QStringLiteral("NA");
    case QualitativeLevel::as:
        return QStringLiteral("AS");
    case QualitativeLevel::an:
        return QStringLiteral("AN");
    case QualitativeLevel::ae:
        return QStringLiteral("AE");
    case QualitativeLevel::ins:
        return QStringLiteral("IN");
    case QualitativeLevel::suf:
        return QStringLiteral("SU");
    case QualitativeLevel::be:
        return QStringLiteral("BÉ");
    case QualitativeLevel::nt:
        return QStringLiteral("NT");
    case QualitativeLevel::ex:
        return QStringLiteral("EX");
    }
    // Reached only by a value outside the enum; the result is then an empty string, not a
    // placeholder code.
    return {};
}

QString levelLabel(QualitativeLevel level) {
    switch (level) {
    case QualitativeLevel::na:
        return QStringLiteral("No assoliment");
    case QualitativeLevel::as:
        return QStringLiteral("Assoliment satisfactori");
    case QualitativeLevel::an:
        return QStringLiteral("Assoliment notable");
    case QualitativeLevel::ae:
        return QStringLiteral("Assoliment excel·lent");
    case QualitativeLevel::ins:
        return QStringLiteral("Insuficient");
    case QualitativeLevel::suf:
        return QStringLiteral("Suficient");
    case QualitativeLevel::be:
        return QStringLiteral("Bé");
    case QualitativeLevel::nt:
        return QStringLiteral("Notable");
    case QualitativeLevel::ex:
        return QStringLiteral("Excel·lent");
    }
    return {};
}

// Levels of both scales that start at the same score share a case; only be, at 6, has no Catalan
// partner. Passing the bound and the level's own scale to qualitativeLevel gives the same level
// back. The lowest levels return 0, although qualitativeLevel would put a negative score there
// too.
double levelMinScore(QualitativeLevel level) {
    switch (level) {
    case QualitativeLevel::na:
    case QualitativeLevel::ins:
        return 0;
    case QualitativeLevel::as:
    case QualitativeLevel::suf:
        return 5;
    case QualitativeLevel::be:
        return 6;
    case QualitativeLevel::an:
    case QualitativeLevel::nt:
        return 7;
    case QualitativeLevel::ae:
    case QualitativeLevel::ex:
        return 9;
    }
    return 0;
}

GradeScale levelScale(QualitativeLevel level) {
    switch (level) {
    case QualitativeLevel::na:
    case QualitativeLevel::as:
    case QualitativeLevel::an:
    case QualitativeLevel::ae:
        return GradeScale::catalan;
    case QualitativeLevel::ins:
    case QualitativeLevel::suf:
    case QualitativeLevel::be:
    case QualitativeLevel::nt:
    case QualitativeLevel::ex:
        return GradeScale::numeric;
    }
    // The same fallback to the Catalan scale as in qualitativeLevel.
    return GradeScale::catalan;
}

QList<QualitativeLevel> scaleLevels(GradeScale scale) {
    using L = QualitativeLevel;
    // Written in ascending order of levelMinScore; the order is part of the result, so a new level
    // has to go in at its place.
    if (scale == GradeScale::numeric)
        return {L::ins, L::suf, L::be, L::nt, L::ex};
    return {L::na, L::as, L::an, L::ae};
}

} // namespace brevalo
