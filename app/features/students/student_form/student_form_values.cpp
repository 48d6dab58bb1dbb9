/*
 * Compares what the form holds now with what was saved, trimming the texts on both sides, so that
 * the check for unsaved work and the set of changes agree on what counts as an edit. A waiting
 * photo counts in the check alone; studentFormChanges knows nothing of it.
 */
#include "features/students/student_form/student_form_values.h"

#include "base/format.h"

namespace brevalo {

bool studentFormHasChanges(const StudentFormValues& current, const StudentFormValues& saved,
                           bool hasPendingPhoto) {
    return current.firstName.trimmed() != saved.firstName.trimmed() ||
           current.lastName.trimmed() != saved.lastName.trimmed() ||
           current.notes.trimmed() != saved.notes.trimmed() || current.supportPlan != saved.supportPlan ||
           hasPendingPhoto;
}

QString studentFormName(const StudentFormValues& values) {
    const QString first = values.firstName.trimmed();
    const QString last = values.lastName.trimmed();
    // " Ana " with "Puig " gives "Ana Puig"; blank last names give "Ana" without a trailing space.
    return last.isEmpty() ? first : first + u' ' + last;
}

StudentChanges studentFormChanges(const StudentFormValues& current, const StudentFormValues& saved) {
    StudentChanges changes;
    changes.firstName = editedValue(current.firstName.trimmed(), saved.firstName.trimmed());
    changes.lastName = editedValue(current.lastName.trimmed(), saved.lastName.trimmed());
    changes.notes = editedValue(current.notes.trimmed(), saved.notes.trimmed());
    changes.supportPlan = editedValue(current.supportPlan, saved.supportPlan);
    return changes;
}

} // namespace brevalo
