#pragma once

// JSON read from outside files with a bound on its nesting and on the number of its values, both
// checked while the text is read: a few kilobytes of brackets must not overflow the stack or build
// gigabytes of empty values before any reader gets to refuse them.

#include "base/app_error.h"

#include <nlohmann/json.hpp>

namespace brevalo {

struct JsonBounds {
    int depth = 0;     // arrays and objects inside one another, the outermost included
    qint64 values = 0; // every value, containers included
};

// A text past its bounds; a FormatFailure like any other unreadable JSON.
class JsonOutOfBounds : public FormatFailure {
public:
    using FormatFailure::FormatFailure;
};

template <class Json> Json parseBoundedJson(const char* first, const char* last, const JsonBounds& bounds) {
    using Event = nlohmann::json::parse_event_t;
    qint64 values = 0;
    const typename Json::parser_callback_t check = [&](int depth, Event event, Json&) {
        if (event == Event::object_start || event == Event::array_start) {
            // `depth` counts the containers around this one.
            if (depth >= bounds.depth)
                throw JsonOutOfBounds(QStringLiteral("JSON niat a més de %1 nivells").arg(bounds.depth));
        } else if (event != Event::value) {
            return true;
        }
        if (++values > bounds.values)
            throw JsonOutOfBounds(QStringLiteral("JSON de més de %1 valors").arg(bounds.values));
        return true;
    };
    return Json::parse(first, last, check);
}

} // namespace brevalo
