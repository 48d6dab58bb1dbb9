#pragma once

#include "data/tables/tables.h"

#include <QHash>
#include <QObject>

namespace brevalo {

// The terms the teacher chose: per school year (for every group shown in it) and per group.
struct SelectedTerms {
    QHash<int, qint64> byCourse;
    QHash<qint64, qint64> byGroup;
    bool operator==(const SelectedTerms&) const = default;
};

// Holds the teacher's term choices; every change replaces the whole value.
class SelectedTermNotifier : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    const SelectedTerms& value() const { return m_value; }
    // A term of the shown school year becomes the choice for that year and drops the group's own;
    // a term of another year is remembered for this group only.
    void selectInGroup(qint64 groupId, int shownCourse, const Term& term);
    SelectedTerms clear();
    // Removes every choice of the term (it was deleted).
    SelectedTerms forget(qint64 termId);

Q_SIGNALS:
    void changed();

private:
    void replace(SelectedTerms value);
    SelectedTerms m_value;
};

} // namespace brevalo
