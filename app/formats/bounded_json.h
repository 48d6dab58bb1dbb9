#pragma once

// JSON read from outside files with a bound on its nesting and on the number of its values, both
// checked while the text is read: a few kilobytes of brackets must not overflow the stack or build
// gigabytes of empty values before any reader gets to refuse them.

#include "base/app_error.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace brevalo {

// The plain parser's grammar over its own lexer, for events into `sax`. The plain parser builds
// each failure's reason with the whole token it failed on, twice over, and copies it again as it
// throws: a token of a few hundred megabytes costs a gigabyte to refuse. Here a failure is the
// same exception with the same words, but its reason shows only the last few bytes read.
template <class Json, class Sax> bool parseJsonEvents(const char* first, const char* last, Sax* sax) {
    using Adapter = decltype(nlohmann::detail::input_adapter(first, last));
    using Lexer = nlohmann::detail::lexer<Json, Adapter>;
    using Token = typename Lexer::token_type;
    Lexer lexer(nlohmann::detail::input_adapter(first, last), false);

    // The bytes before the failure, control bytes shown as the plain parser shows them.
    const auto lastRead = [&] {
        constexpr std::size_t kShown = 40;
        const std::size_t at = std::min<std::size_t>(lexer.get_position().chars_read_total, last - first);
        std::string out = at > kShown ? "..." : "";
        for (const char* c = first + (at > kShown ? at - kShown : 0); c < first + at; ++c) {
            if (static_cast<unsigned char>(*c) <= 0x1F) {
                char escaped[9];
                std::snprintf(escaped, sizeof escaped, "<U+%.4X>", unsigned(static_cast<unsigned char>(*c)));
                out += escaped;
            } else {
                out += *c;
            }
        }
        return out;
    };
    const auto fail = [&](Token got, Token expected, const char* context) {
        std::string reason = std::string("syntax error while parsing ") + context + " - ";
        if (got == Token::parse_error)
            reason += std::string(lexer.get_error_message()) + "; last read: '" + lastRead() + "'";
        else
            reason += std::string("unexpected ") + Lexer::token_type_name(got);
        if (expected != Token::uninitialized)
            reason += std::string("; expected ") + Lexer::token_type_name(expected);
        throw nlohmann::detail::parse_error::create(101, lexer.get_position(), reason, nullptr);
    };
    // A key at t, after "{" or ",", and its colon.
    const auto member = [&](Token t) {
        if (t != Token::value_string)
            fail(t, Token::value_string, "object key");
        if (!sax->key(lexer.get_string()))
            return false;
        t = lexer.scan();
        if (t != Token::name_separator)
            fail(t, Token::name_separator, "object separator");
        return true;
    };

    std::vector<bool> inArray; // the containers open, innermost last
    Token t = lexer.scan();
    while (true) {
        // A value starts at t.
        switch (t) {
        case Token::begin_object:
            if (!sax->start_object(std::size_t(-1)))
                return false;
            t = lexer.scan();
            if (t == Token::end_object) {
                if (!sax->end_object())
                    return false;
                break;
            }
            if (!member(t))
                return false;
            inArray.push_back(false);
            t = lexer.scan();
            continue;
        case Token::begin_array:
            if (!sax->start_array(std::size_t(-1)))
                return false;
            t = lexer.scan();
            if (t == Token::end_array) {
                if (!sax->end_array())
                    return false;
                break;
            }
            inArray.push_back(true);
            continue;
        case Token::value_float: {
            const auto v = lexer.get_number_float();
            if (!std::isfinite(v))
                throw nlohmann::detail::out_of_range::create(
                    406, "number overflow parsing '" + lastRead() + "'", nullptr);
            if (!sax->number_float(v, lexer.get_string()))
                return false;
            break;
        }
        case Token::literal_false:
        case Token::literal_true:
            if (!sax->boolean(t == Token::literal_true))
                return false;
            break;
        case Token::literal_null:
            if (!sax->null())
                return false;
            break;
        case Token::value_integer:
            if (!sax->number_integer(lexer.get_number_integer()))
                return false;
            break;
        case Token::value_unsigned:
            if (!sax->number_unsigned(lexer.get_number_unsigned()))
                return false;
            break;
        case Token::value_string:
            if (!sax->string(lexer.get_string()))
                return false;
            break;
        case Token::parse_error:
            fail(t, Token::uninitialized, "value");
            break;
        default:
            fail(t, Token::literal_or_value, "value");
            break;
        }
        // A value has ended: what follows it.
        while (true) {
            t = lexer.scan();
            if (inArray.empty()) {
                if (t != Token::end_of_input)
                    fail(t, Token::end_of_input, "value");
                return true;
            }
            if (t == Token::value_separator) {
                if (!inArray.back() && !member(lexer.scan()))
                    return false;
                t = lexer.scan();
                break;
            }
            if (inArray.back()) {
                if (t != Token::end_array)
                    fail(t, Token::end_array, "array");
                if (!sax->end_array())
                    return false;
            } else {
                if (t != Token::end_object)
                    fail(t, Token::end_object, "object");
                if (!sax->end_object())
                    return false;
            }
            inArray.pop_back();
        }
    }
}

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
    parseJsonEvents<Json>(first, last, &reader);
    return out;
}

} // namespace brevalo

namespace brevalo {

// What the values kept from a document take in memory, counted as the heap hands them out: each
// allocation is a block with a header, rounded up to 16 bytes and 32 at the least. A document of
// many tiny values costs mostly these blocks: a count of the bytes asked for alone falls short of
// what it holds by a quarter or more.
constexpr qint64 heapBlockBytes(qint64 asked) {
    return std::max<qint64>(32, (asked + 8 + 15) / 16 * 16);
}

// A text's own block, none when it is held inside the string.
inline qint64 heapTextBytes(const std::string& text) {
    const auto* at = reinterpret_cast<const char*>(&text);
    const bool inside = text.data() >= at && text.data() < at + sizeof(text);
    return inside ? 0 : heapBlockBytes(qint64(text.capacity()) + 1);
}

// A QString's or a QByteArray's block: a 16-byte header, the capacity (what it was made with, not
// what is left of it) and the ending zero.
inline qint64 heapTextBytes(const QString& text) {
    return text.capacity() == 0 ? 0 : heapBlockBytes(16 + 2 * (qint64(text.capacity()) + 1));
}
inline qint64 heapTextBytes(const QByteArray& bytes) {
    return bytes.capacity() == 0 ? 0 : heapBlockBytes(16 + qint64(bytes.capacity()) + 1);
}

// A built JSON value below its own slot: the block of each container, string and key, and the
// blocks that hold a container's elements.
template <class Json> qint64 keptJsonBytes(const Json& v) {
    switch (v.type()) {
    case Json::value_t::object: {
        const auto& o = v.template get_ref<const typename Json::object_t&>();
        qint64 bytes = heapBlockBytes(qint64(sizeof(o)));
        if constexpr (requires { o.capacity(); }) {
            // A list of members (an ordered object).
            if (o.capacity() > 0)
                bytes += heapBlockBytes(qint64(o.capacity() * sizeof(typename Json::object_t::value_type)));
        } else {
            // A tree: a node each.
            bytes +=
                qint64(o.size()) * heapBlockBytes(32 + qint64(sizeof(typename Json::object_t::value_type)));
        }
        for (const auto& [k, x] : o)
            bytes += heapTextBytes(k) + keptJsonBytes(x);
        return bytes;
    }
    case Json::value_t::array: {
        const auto& a = v.template get_ref<const typename Json::array_t&>();
        qint64 bytes = heapBlockBytes(qint64(sizeof(a)));
        if (a.capacity() > 0)
            bytes += heapBlockBytes(qint64(a.capacity() * sizeof(Json)));
        for (const auto& x : a)
            bytes += keptJsonBytes(x);
        return bytes;
    }
    case Json::value_t::string: {
        const auto& s = v.template get_ref<const typename Json::string_t&>();
        return heapBlockBytes(qint64(sizeof(s))) + heapTextBytes(s);
    }
    case Json::value_t::binary: {
        const auto& b = v.template get_ref<const typename Json::binary_t&>();
        return heapBlockBytes(qint64(sizeof(b))) +
               (b.capacity() > 0 ? heapBlockBytes(qint64(b.capacity())) : 0);
    }
    default:
        return 0; // held in the value's own slot
    }
}

// How a document's reader treats one member of the top-level object.
enum class JsonSection {
    skip,    // read past, unbuilt
    value,   // a small value, built and handed over whole
    tables,  // an object of arrays of rows: "name": [{…}, {…}]
    entries, // an object of rows: "key": {…}
    list,    // an array of rows: [{…}, {…}]
};

// Where a document read as events goes. Rows and entries come one at a time, each built as a small
// JSON object; a handle below zero reads its value past without building it.
template <class Json> class JsonDocumentSink {
public:
    virtual ~JsonDocumentSink() = default;
    // The top level is not an object; all of it is read past.
    virtual void notAnObject() = 0;
    // A member of the top-level object; called again for a key that comes again.
    virtual JsonSection section(const std::string& key) = 0;
    // A `value` member; a container past a few values comes as a discarded value.
    virtual void value(const std::string& key, Json&& v) = 0;
    // A tables, entries or list member that is not an object (or array, for a list).
    virtual void wrongKind(const std::string& key) = 0;
    // A table of a tables member, an entry of an entries member, or a list itself (name empty).
    virtual int table(const std::string& section, const std::string& name) = 0;
    // A table whose value is not an array.
    virtual void notAList(int handle) = 0;
    // Whether a row keeps a member; the others are read past.
    virtual bool keepsField(int handle, const std::string& field) = 0;
    // How many values a row may hold below its own members (an object or array as a member's value
    // and all inside it); past that, the row is no row.
    virtual qint64 nestedValues(int handle) = 0;
    virtual void row(int handle, Json&& row) = 0;
    // An element that is not an object, or a row past its nested values.
    virtual void notARow(int handle) = 0;
};

// Reads a document's events into a JsonDocumentSink: only one row is built at a time, and what no
// section keeps costs nothing but the reading. The bounds count every value and every key.
template <class Json> class JsonSectionReader {
public:
    using string_t = typename Json::string_t;
    JsonSectionReader(JsonDocumentSink<Json>& sink, const JsonBounds& bounds, std::size_t maxKeyBytes)
        : m_sink(sink), m_bounds(bounds), m_maxKeyBytes(maxKeyBytes) {}

    bool null() {
        return scalar([] { return Json(nullptr); });
    }
    bool boolean(bool v) {
        return scalar([v] { return Json(v); });
    }
    bool number_integer(typename Json::number_integer_t v) {
        return scalar([v] { return Json(v); });
    }
    bool number_unsigned(typename Json::number_unsigned_t v) {
        return scalar([v] { return Json(v); });
    }
    bool number_float(typename Json::number_float_t v, const string_t&) {
        return scalar([v] { return Json(v); });
    }
    // The lexer's text is taken over, not copied: a long text is built once.
    bool string(string_t& v) {
        return scalar([&v] { return Json(std::move(v)); });
    }
    bool binary(typename Json::binary_t&) {
        return scalar([] { return Json(nullptr); });
    }
    bool start_object(std::size_t) { return opened(true); }
    bool start_array(std::size_t) { return opened(false); }
    bool end_object() { return closed(); }
    bool end_array() { return closed(); }
    bool key(string_t& k) {
        counted();
        if (k.size() > m_maxKeyBytes)
            throw JsonOutOfBounds(
                QStringLiteral("Clau JSON de més de %1 bytes").arg(qulonglong(m_maxKeyBytes)));
        if (m_skip > 0)
            return true;
        if (m_build.active) {
            m_build.skipMember =
                m_build.stack.size() == 1 && m_build.row && !m_sink.keepsField(m_build.handle, k);
            if (!m_build.skipMember)
                m_build.slot = &(*m_build.stack.back())[k];
            return true;
        }
        Frame& f = m_frames.back();
        if (f.kind == Frame::top) {
            m_pendingKey = k;
            m_pendingSection = m_sink.section(k);
        } else {
            m_pendingHandle = m_sink.table(f.section, k);
        }
        return true;
    }

private:
    struct Frame {
        enum Kind { top, tables, entries, rows } kind;
        std::string section;
        int handle = -1;
    };
    // What the value about to start is.
    enum class Role { skip, top, value, tables, entries, list, table, row };
    // What ends when a skipped container closes.
    enum class AfterSkip { nothing, badRow, badValue };

    void counted() {
        if (++m_values > m_bounds.values)
            throw JsonOutOfBounds(QStringLiteral("JSON de més de %1 valors").arg(m_bounds.values));
    }

    Role nextRole(int& handle) {
        handle = -1;
        if (m_frames.empty())
            return m_seenTop ? Role::skip : Role::top;
        const Frame& f = m_frames.back();
        switch (f.kind) {
        case Frame::top:
            switch (m_pendingSection) {
            case JsonSection::skip:
                return Role::skip;
            case JsonSection::value:
                return Role::value;
            case JsonSection::tables:
                return Role::tables;
            case JsonSection::entries:
                return Role::entries;
            case JsonSection::list:
                return Role::list;
            }
            return Role::skip;
        case Frame::tables:
            handle = m_pendingHandle;
            return handle < 0 ? Role::skip : Role::table;
        case Frame::entries:
            handle = m_pendingHandle;
            return handle < 0 ? Role::skip : Role::row;
        case Frame::rows:
            handle = f.handle;
            return Role::row;
        }
        return Role::skip;
    }

    template <class Make> bool scalar(Make&& make) {
        counted();
        if (m_skip > 0)
            return true;
        if (m_build.active) {
            if (m_build.skipMember) {
                m_build.skipMember = false;
                return true;
            }
            if (!nested(false))
                return true;
            place(make());
            return true;
        }
        int handle = -1;
        switch (nextRole(handle)) {
        case Role::top:
            m_seenTop = true;
            m_sink.notAnObject();
            break;
        case Role::value:
            m_sink.value(m_pendingKey, make());
            break;
        case Role::tables:
        case Role::entries:
        case Role::list:
            m_sink.wrongKind(m_pendingKey);
            break;
        case Role::table:
            m_sink.notAList(handle);
            break;
        case Role::row:
            m_sink.notARow(handle);
            break;
        case Role::skip:
            break;
        }
        return true;
    }

    bool opened(bool object) {
        if (m_open >= m_bounds.depth)
            throw JsonOutOfBounds(QStringLiteral("JSON niat a més de %1 nivells").arg(m_bounds.depth));
        ++m_open;
        counted();
        if (m_skip > 0) {
            ++m_skip;
            return true;
        }
        if (m_build.active) {
            if (m_build.skipMember) {
                m_skip = 1;
                m_build.skipMember = false;
                return true;
            }
            if (!nested(true))
                return true;
            Json* made = place(object ? Json::object() : Json::array());
            m_build.stack.push_back(made);
            return true;
        }
        int handle = -1;
        const Role role = nextRole(handle);
        switch (role) {
        case Role::top:
            m_seenTop = true;
            if (object)
                m_frames.push_back({Frame::top, {}, -1});
            else
                skipThen(AfterSkip::nothing), m_sink.notAnObject();
            return true;
        case Role::value:
            startBuild(object, false, -1);
            return true;
        case Role::tables:
        case Role::entries:
            if (object)
                m_frames.push_back({role == Role::tables ? Frame::tables : Frame::entries, m_pendingKey, -1});
            else
                skipThen(AfterSkip::nothing), m_sink.wrongKind(m_pendingKey);
            return true;
        case Role::list:
            if (!object) {
                const int list = m_sink.table(m_pendingKey, std::string());
                if (list < 0)
                    skipThen(AfterSkip::nothing);
                else
                    m_frames.push_back({Frame::rows, m_pendingKey, list});
            } else {
                skipThen(AfterSkip::nothing), m_sink.wrongKind(m_pendingKey);
            }
            return true;
        case Role::table:
            if (!object)
                m_frames.push_back({Frame::rows, {}, handle});
            else
                skipThen(AfterSkip::nothing), m_sink.notAList(handle);
            return true;
        case Role::row:
            if (object)
                startBuild(true, true, handle);
            else
                skipThen(AfterSkip::nothing), m_sink.notARow(handle);
            return true;
        case Role::skip:
            skipThen(AfterSkip::nothing);
            return true;
        }
        return true;
    }

    bool closed() {
        --m_open;
        if (m_skip > 0) {
            if (--m_skip == 0)
                afterSkip();
            return true;
        }
        if (m_build.active) {
            m_build.stack.pop_back();
            if (m_build.stack.empty())
                finishBuild();
            return true;
        }
        if (!m_frames.empty())
            m_frames.pop_back();
        return true;
    }

    void skipThen(AfterSkip then) {
        m_skip = 1;
        m_afterSkip = then;
    }

    void afterSkip() {
        const AfterSkip then = std::exchange(m_afterSkip, AfterSkip::nothing);
        if (then == AfterSkip::badRow)
            m_sink.notARow(m_build.handle);
        else if (then == AfterSkip::badValue)
            m_sink.value(m_pendingKey, Json(Json::value_t::discarded));
    }

    void startBuild(bool object, bool row, int handle) {
        m_build.active = true;
        m_build.row = row;
        m_build.handle = handle;
        m_build.nested = 0;
        m_build.most = row ? m_sink.nestedValues(handle) : kValueValues;
        m_build.skipMember = false;
        m_build.root = object ? Json::object() : Json::array();
        m_build.stack.clear();
        m_build.stack.push_back(&m_build.root);
    }

    // Counts a value below a row's own members (in a header value, every value); past the
    // allowance the rest is read past and the row or value refused.
    bool nested(bool container) {
        if ((m_build.row && m_build.stack.size() < 2 && !container) || ++m_build.nested <= m_build.most)
            return true;
        // The containers still open in the row, the row's own and this one's included.
        m_skip = int(m_build.stack.size()) + (container ? 1 : 0);
        m_build.active = false;
        m_build.root = Json();
        m_build.stack.clear();
        m_afterSkip = m_build.row ? AfterSkip::badRow : AfterSkip::badValue;
        return false;
    }

    Json* place(Json&& v) {
        Json& into = *m_build.stack.back();
        if (into.is_array()) {
            into.push_back(std::move(v));
            return &into.back();
        }
        *m_build.slot = std::move(v);
        return m_build.slot;
    }

    void finishBuild() {
        m_build.active = false;
        Json done = std::move(m_build.root);
        m_build.root = Json();
        if (m_build.row)
            m_sink.row(m_build.handle, std::move(done));
        else
            m_sink.value(m_pendingKey, std::move(done));
    }

    // A header value holds a few values at most.
    static constexpr qint64 kValueValues = 64;

    struct Build {
        bool active = false;
        bool row = false;
        bool skipMember = false;
        int handle = -1;
        qint64 nested = 0;
        qint64 most = 0;
        Json root;
        std::vector<Json*> stack;
        Json* slot = nullptr;
    };

    JsonDocumentSink<Json>& m_sink;
    const JsonBounds& m_bounds;
    std::size_t m_maxKeyBytes;
    int m_open = 0;
    qint64 m_values = 0;
    int m_skip = 0;
    AfterSkip m_afterSkip = AfterSkip::nothing;
    bool m_seenTop = false;
    std::vector<Frame> m_frames;
    std::string m_pendingKey;
    JsonSection m_pendingSection = JsonSection::skip;
    int m_pendingHandle = -1;
    Build m_build;
};

// Reads the text into the sink. A text past its bounds throws JsonOutOfBounds; broken JSON the
// parser's own parse error.
template <class Json>
void readJsonSections(const char* first, const char* last, JsonDocumentSink<Json>& sink,
                      const JsonBounds& bounds, std::size_t maxKeyBytes) {
    JsonSectionReader<Json> reader(sink, bounds, maxKeyBytes);
    parseJsonEvents<Json>(first, last, &reader);
}

} // namespace brevalo
