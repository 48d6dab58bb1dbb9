/*
 * Every change builds a whole new value and passes it to replace, which stores it before it
 * signals, so a directly connected listener reads the finished choices.
 */
#include "state/selected_terms.h"

#include "data/repositories/group_courses.h"

namespace brevalo {

void SelectedTermNotifier::selectInGroup(qint64 groupId, int shownCourse, const Term& term) {
    const bool ofShownCourse = courseOfTerm(term) == shownCourse;
    SelectedTerms next = m_value;
    if (ofShownCourse)
        next.byCourse.insert(shownCourse, term.id);
    next.byGroup.remove(groupId);
    if (!ofShownCourse)
        next.byGroup.insert(groupId, term.id);
    replace(std::move(next));
}

SelectedTerms SelectedTermNotifier::clear() {
    replace({});
    return m_value;
}

SelectedTerms SelectedTermNotifier::forget(qint64 termId) {
    SelectedTerms next = m_value;
    next.byCourse.removeIf([termId](auto it) { return it.value() == termId; });
    next.byGroup.removeIf([termId](auto it) { return it.value() == termId; });
    replace(std::move(next));
    return m_value;
}

void SelectedTermNotifier::replace(SelectedTerms value) {
    m_value = std::move(value);
    // Emitted even when the new value equals the old one, as in forget with a term nobody chose.
    Q_EMIT changed();
}

} // namespace brevalo
