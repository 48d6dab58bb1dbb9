#pragma once

// Rules of behaviour points: which values exist, how a reason's label is checked, how the default
// reasons come back, totals, names for the points grid and the texts of a given point.

#include "domain/enums.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <array>
#include <optional>

namespace brevalo {

// The values a point can have, in the order every selector offers them. 0 is not one of them.
inline constexpr std::array<int, 6> kPointValues{-3, -2, -1, 1, 2, 3};
inline constexpr int kReasonLabelMaxLength = 40;

bool isValidPointValue(long long value);

// What the teacher chose to give: a reason's label and value (with its id), or a label typed in
// for the occasion (no id).
struct PointChoice {
    QString label;
    int value = 1;
    std::optional<qint64> reasonId;
    bool operator==(const PointChoice&) const = default;

    template <class R> static PointChoice fromReason(const R& reason) {
        return PointChoice{reason.label, int(reason.value), reason.id};
    }
};
// A stored value outside the six: negative ones become -3, 0 becomes +1, larger ones +3.
int nearestPointValue(long long value);

enum class ReasonLabelError { empty, tooLong };

// Trimmed, counted in UTF-16 units: empty, longer than 40, or fine (none).
std::optional<ReasonLabelError> validateReasonLabel(const QString& label);

// A copy of `items` with the item at `from` moved to `to` (clamped to the shortened list); an
// unchanged copy when `from` is outside the list.
template <class T> QList<T> moveItem(const QList<T>& items, qsizetype from, qsizetype to) {
    QList<T> out = items;
    if (from < 0 || from >= out.size())
        return out;
    T item = out.takeAt(from);
    out.insert(std::clamp<qsizetype>(to, 0, out.size()), std::move(item));
    return out;
}

// What the default-reason planning needs of a stored reason.
struct ReasonState {
    qint64 id = 0;
    QString label;
    bool archived = false;
};

// Which defaults (by their index in the default list) go back in, and which archived reasons
// come back out of the archive.
struct DefaultReasonsIndexPlan {
    QList<int> insert;
    QList<qint64> unarchive;
    bool operator==(const DefaultReasonsIndexPlan&) const = default;
};

// Labels are compared folded. A default that no reason carries goes in; one that only archived
// reasons carry brings back the first of them; one that an active reason carries stays as it is.
DefaultReasonsIndexPlan planDefaultReasons(const QList<ReasonState>& existing,
                                           const QStringList& defaultLabels);

// Student id to the sum of the events' values; students without events have no entry.
template <class E> QHash<qint64, long long> pointTotalsByStudent(const QList<E>& events) {
    QHash<qint64, long long> totals;
    for (const E& e : events)
        totals[e.studentId] += e.value;
    return totals;
}

// The first term in list order whose days (both ends included) hold `day`.
template <class T> std::optional<T> termContaining(const QList<T>& terms, const QString& day) {
    for (const T& term : terms)
        if (term.startDay <= day && term.endDay >= day)
            return term;
    return std::nullopt;
}

// The blocks of kind dailyPoints, in the given order.
template <class C> QList<C> dailyPointsCategories(const QList<C>& categories) {
    QList<C> out;
    for (const C& c : categories)
        if (c.kind == CategoryKind::dailyPoints)
            out.append(c);
    return out;
}

struct NamedStudent {
    qint64 id = 0;
    QString firstName;
    QString lastName;
};

// The names on the cards of the points grid: the first name when no one else has it, else the
// first name and the last name's initial ("Marc V."), else the full name when that initial is
// shared too.
QHash<qint64, QString> shortNames(const QList<NamedStudent>& students);

template <class S>
requires requires(const S& s) {
    s.id;
    s.firstName;
    s.lastName;
}
QHash<qint64, QString> shortNames(const QList<S>& students) {
    QList<NamedStudent> named;
    named.reserve(students.size());
    for (const S& s : students)
        named.append({s.id, s.firstName, s.lastName});
    return shortNames(named);
}

// The local time of day of a point ("9:05", "14:30").
QString formatPointTime(const QDateTime& createdAt);

// "🙋 Participa", or the label alone without an emoji.
QString reasonText(const QString& emoji, const QString& label);

} // namespace brevalo
