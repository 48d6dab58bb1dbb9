/*
 * Applies the behaviour-point rules to values and texts, each function working from its arguments
 * alone. Default reasons and student names are matched through foldText on both sides, while the
 * text handed back keeps its own spelling. Both groupings store pointers into the caller's list,
 * which is sound because they are dropped before the function returns.
 */
#include "domain/points.h"

#include "base/text.h"

#include <QSet>

namespace brevalo {

bool isValidPointValue(long long value) {
    return std::find(kPointValues.begin(), kPointValues.end(), value) != kPointValues.end();
}

int nearestPointValue(long long value) {
    // Tested at full width before narrowing, so the cast only ever sees one of the six values.
    if (isValidPointValue(value))
        return int(value);
    if (value < 0)
        return -3;
    return value == 0 ? 1 : 3;
}

// Only the verdict is returned, not the trimmed text, so a label with outer spaces can pass while
// still carrying them. An emoji outside the basic plane uses two of the 40 units.
std::optional<ReasonLabelError> validateReasonLabel(const QString& label) {
    const QString trimmed = label.trimmed();
    if (trimmed.isEmpty())
        return ReasonLabelError::empty;
    if (trimmed.size() > kReasonLabelMaxLength)
        return ReasonLabelError::tooLong;
    return std::nullopt;
}

DefaultReasonsIndexPlan planDefaultReasons(const QList<ReasonState>& existing,
                                           const QStringList& defaultLabels) {
    QHash<QString, QList<const ReasonState*>> byLabel;
    // Appending keeps each group in the order of existing, which decides which archived reason
    // counts as the first below.
    for (const ReasonState& r : existing)
        byLabel[foldText(r.label)].append(&r);
    DefaultReasonsIndexPlan plan;
    QSet<QString> seen;
    for (int i = 0; i < defaultLabels.size(); ++i) {
        const QString folded = foldText(defaultLabels.at(i));
        // Two defaults that fold to the same text count once, under the earlier index; otherwise
        // both would be planned for insertion.
        if (seen.contains(folded))
            continue;
        seen.insert(folded);
        const auto it = byLabel.constFind(folded);
        if (it == byLabel.constEnd() || it->isEmpty()) {
            plan.insert.append(i);
            continue;
        }
        const bool allArchived =
            std::all_of(it->cbegin(), it->cend(), [](const ReasonState* r) { return r->archived; });
        // Just one of the archived duplicates returns, so the label does not become active twice.
        // A single active reason in the group is enough to plan nothing.
        if (allArchived)
            plan.unarchive.append(it->first()->id);
    }
    return plan;
}

namespace {

// The first code point of `text`, upper-cased (a pair of surrogates stays whole).
QString upperInitial(const QString& text) {
    if (text.isEmpty())
        return {};
    // Two UTF-16 units are enough for one code point, and toUcs4 joins them if they form a
    // surrogate pair; a second ordinary letter is ignored by first().
    const QList<uint> points = text.left(2).toUcs4();
    if (points.isEmpty())
        return {};
    const char32_t upper = QChar::toUpper(char32_t(points.first()));
    return QString::fromUcs4(&upper, 1);
}

} // namespace

// Students are grouped by folded first name and each group is settled by itself. Last names Vidal
// and Serra after a shared Marc give "Marc V." and "Marc S."; Vidal and Vila collide on the
// initial, so both get fullName.
QHash<qint64, QString> shortNames(const QList<NamedStudent>& students) {
    QHash<QString, QList<const NamedStudent*>> byFirst;
    for (const NamedStudent& s : students)
        byFirst[foldText(s.firstName)].append(&s);
    QHash<qint64, QString> names;
    for (const QList<const NamedStudent*>& sameFirst : std::as_const(byFirst)) {
        if (sameFirst.size() == 1) {
            names.insert(sameFirst.first()->id, sameFirst.first()->firstName.trimmed());
            continue;
        }
        QHash<qint64, QString> candidates;
        QHash<QString, int> counts;
        for (const NamedStudent* s : sameFirst) {
            const QString first = s->firstName.trimmed();
            const QString last = s->lastName.trimmed();
            const QString candidate =
                last.isEmpty() ? first : first + QLatin1Char(' ') + upperInitial(last) + QLatin1Char('.');
            candidates.insert(s->id, candidate);
            ++counts[foldText(candidate)];
        }
        // A second pass is needed because a candidate is known to be unique only once the whole
        // group has been counted.
        for (const NamedStudent* s : sameFirst) {
            const QString candidate = candidates.value(s->id);
            names.insert(s->id, counts.value(foldText(candidate)) > 1 ? fullName(s->firstName, s->lastName)
                                                                      : candidate);
        }
    }
    return names;
}

QString formatPointTime(const QDateTime& createdAt) {
    // The Catalan pattern of the hour-and-minutes skeleton: no leading zero on the hour.
    return createdAt.toLocalTime().toString(QStringLiteral("H:mm"));
}

QString reasonText(const QString& emoji, const QString& label) {
    // An emoji of spaces alone counts as none. The label is used as it comes, untrimmed.
    const QString trimmed = emoji.trimmed();
    return trimmed.isEmpty() ? label : trimmed + QLatin1Char(' ') + label;
}

} // namespace brevalo
