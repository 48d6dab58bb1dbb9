#pragma once

#include "data/repositories/groups_repository.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace brevalo {

// What the student form holds: the texts as typed (untrimmed) and the support-plan switch.
struct StudentFormValues {
    QString firstName;
    QString lastName;
    QString notes;
    bool supportPlan = false;
    bool operator==(const StudentFormValues&) const = default;
};

// Whether leaving now would lose something: a trimmed text or the switch differs from what was
// saved, or a photo waits to be stored. Spaces at the ends alone are no change.
bool studentFormHasChanges(const StudentFormValues& current, const StudentFormValues& saved,
                           bool hasPendingPhoto);

// The trimmed first name, plus a space and the trimmed last names when there are any.
QString studentFormName(const StudentFormValues& values);

// Only the fields that changed against the saved values, trimmed; none changed gives no field.
StudentChanges studentFormChanges(const StudentFormValues& current, const StudentFormValues& saved);

} // namespace brevalo
