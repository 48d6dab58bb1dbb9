#pragma once

#include "data/tables/tables.h"

namespace brevalo::test {

// A student row as the attendance views get it.
inline Student attendanceStudent(qint64 id, const QString& first, const QString& last) {
    Student s;
    s.id = id;
    s.firstName = first;
    s.lastName = last;
    return s;
}

} // namespace brevalo::test
