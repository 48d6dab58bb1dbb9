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

// Builds the value as the plain parser does, checking the bounds as each value starts. The
// parser's own callback form is not used: it looks for discarded values among all the values
// read so far in the container around each object, which makes a long array of objects (a table
// of a state or a backup) cost time in the square of its length.
template <class Json> class BoundedJsonReader {
public:
    using Dom = nlohmann::detail::json_sax_dom_parser<Json>;
    BoundedJsonReader(Json& out, const JsonBounds& bounds) : m_dom(out), m_bounds(bounds) {}

    bool null() { return counted() && m_dom.null(); }
    bool boolean(bool v) { return counted() && m_dom.boolean(v); }
    bool number_integer(typename Json::number_integer_t v) { return counted() && m_dom.number_integer(v); }
    bool number_unsigned(typename Json::number_unsigned_t v) { return counted() && m_dom.number_unsigned(v); }
    bool number_float(typename Json::number_float_t v, const typename Json::string_t& s) {
        return counted() && m_dom.number_float(v, s);
    }
    bool string(typename Json::string_t& v) { return counted() && m_dom.string(v); }
    bool binary(typename Json::binary_t& v) { return counted() && m_dom.binary(v); }
    bool start_object(std::size_t n) { return opened() && m_dom.start_object(n); }
    bool key(typename Json::string_t& k) { return m_dom.key(k); }
    bool end_object() {
        --m_open;
        return m_dom.end_object();
    }
    bool start_array(std::size_t n) { return opened() && m_dom.start_array(n); }
    bool end_array() {
        --m_open;
        return m_dom.end_array();
    }
    template <class Exception>
    bool parse_error(std::size_t at, const std::string& token, const Exception& e) {
        return m_dom.parse_error(at, token, e);
    }

private:
    bool counted() {
        if (++m_values > m_bounds.values)
            throw JsonOutOfBounds(QStringLiteral("JSON de més de %1 valors").arg(m_bounds.values));
        return true;
    }
    bool opened() {
        // The containers already open around this one.
        if (m_open >= m_bounds.depth)
            throw JsonOutOfBounds(QStringLiteral("JSON niat a més de %1 nivells").arg(m_bounds.depth));
        ++m_open;
        return counted();
    }

    Dom m_dom;
    const JsonBounds& m_bounds;
    int m_open = 0;
    qint64 m_values = 0;
};

template <class Json> Json parseBoundedJson(const char* first, const char* last, const JsonBounds& bounds) {
    Json out;
    BoundedJsonReader<Json> reader(out, bounds);
    Json::sax_parse(first, last, &reader);
    return out;
}

} // namespace brevalo
