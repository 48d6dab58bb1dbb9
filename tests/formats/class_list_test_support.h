#pragma once

#include "formats/class_list/import_result.h"

#include <QString>
#include <QStringList>

namespace brevalo::test {

// Test texts are written in UTF-8.
inline QString u(const char* text) {
    return QString::fromUtf8(text);
}

// "First|Last" per student.
inline QStringList names(const ImportResult& r) {
    QStringList out;
    for (const ParsedStudent& s : r.students)
        out << s.firstName + u'|' + s.lastName;
    return out;
}

} // namespace brevalo::test
