#pragma once

// Pure rules of competencies and evaluation criteria: reading pasted lists, the suggested number of
// a new criterion and the short label of a criterion.

#include <QList>
#include <QString>
#include <QStringList>

namespace brevalo {

// Codes are at most this long (UTF-16 units).
inline constexpr int kCompetencyCodeMaxLength = 20;

// One competency read from a pasted line.
struct CompetencyDraft {
    QString code;        // as typed, trailing punctuation removed
    QString description; // trimmed, may be empty
    bool operator==(const CompetencyDraft&) const = default;
    QString toString() const;
};

struct CompetencyParseResult {
    QList<CompetencyDraft> drafts; // line order; codes unique by folded form
    QStringList duplicates;        // codes as typed that were already taken, line order
    QList<int> tooLongLines;       // 1-based numbers of lines whose code is too long
    bool operator==(const CompetencyParseResult&) const = default;
};

// One competency per line, code first; codes compared folded against `existingCodes` and earlier
// lines. Never fails.
CompetencyParseResult parseCompetencyLines(const QString& text, const QStringList& existingCodes);

// Whether `code` (folded, not blank) is already one of `codes`.
bool competencyCodeTaken(const QString& code, const QStringList& codes);

// The proposed number of a new criterion of a competency: the competency's first number, a full
// stop and one more than the highest second number of the existing "N.M" codes.
QString suggestCriterionCode(const QString& competencyCode, const QStringList& criterionCodes);

// "code description", the description cut at 70 units with "…" (never inside a surrogate pair);
// the code alone when the description is empty.
QString criterionLabel(const QString& code, const QString& description);

} // namespace brevalo
