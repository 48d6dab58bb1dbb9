#pragma once

// Values of the merge's writes, bound from the row maps' own UTF-8 bytes rather than through
// QString. Internal to the engine.

#include <QtGlobal>

#include <QString>
#include <QStringList>

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace SQLite {
class Statement;
}

namespace brevalo {

// Whether QString::fromUtf8(bytes).toUtf8() gives the bytes back (valid UTF-8 without a leading
// byte order mark), so that they can be stored, compared and looked up as they are.
bool utf8Stable(std::string_view bytes);
// The bytes as a trip through QString leaves them.
std::string utf8Mended(std::string_view bytes);

// One write's values in column order. Texts point into row maps that outlive the write, or into
// texts the write keeps itself.
class SyncBinds {
public:
    void reserve(size_t n) { m_values.reserve(n); }
    // `column` names the SQL column; it outlives the values (a layout's or a constant name).
    void null(const QString& column) { m_values.push_back({&column, Kind::null, 0, 0, nullptr}); }
    void integer(const QString& column, qint64 v) {
        m_values.push_back({&column, Kind::integer, v, 0, nullptr});
    }
    void real(const QString& column, double v) { m_values.push_back({&column, Kind::real, 0, v, nullptr}); }
    // A text of a row map, bound as it is when a trip through QString would not change it.
    void text(const QString& column, const std::string& bytes);
    void ownText(const QString& column, std::string bytes);
    void erase(size_t i) { m_values.erase(m_values.begin() + qsizetype(i)); }
    size_t size() const { return m_values.size(); }
    const QString& column(size_t i) const { return *m_values[i].column; }
    QStringList columns() const;
    bool isNull(size_t i) const { return m_values[i].kind == Kind::null; }
    bool isInteger(size_t i, qint64 v) const {
        return m_values[i].kind == Kind::integer && m_values[i].integer == v;
    }

    // Binds the values from index `from` on; answers the next free index. The statement must have
    // run before the texts go.
    int bind(SQLite::Statement& st, int from = 1) const;

private:
    enum class Kind : quint8 { null, integer, real, text, owned };
    struct Value {
        const QString* column;
        Kind kind;
        qint64 integer; // the index in m_texts of an owned text
        double real;
        const std::string* text;
    };
    std::vector<Value> m_values;
    std::vector<std::string> m_texts;
};

// Local ids by uid, found by the uid's bytes as a trip through QString leaves them, so that two
// uids match exactly when their QStrings do.
class SyncUidIndex {
public:
    void reserve(size_t n) { m_ids.reserve(n); }
    // A later id under the same uid replaces the earlier one.
    void insert(std::string_view uid, qint64 id);
    std::optional<qint64> find(std::string_view uid) const;
    bool contains(const QString& uid) const;

private:
    struct Hash {
        using is_transparent = void;
        size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };
    std::unordered_map<std::string, qint64, Hash, std::equal_to<>> m_ids;
};

} // namespace brevalo
