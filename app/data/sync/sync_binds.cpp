#include "data/sync/sync_binds.h"

#include <QByteArrayView>
#include <QString>

#include <SQLiteCpp/Statement.h>

namespace brevalo {

bool utf8Stable(std::string_view bytes) {
    // QString drops a leading byte order mark and replaces what is not UTF-8.
    return !bytes.starts_with("\xEF\xBB\xBF") &&
           QByteArrayView(bytes.data(), qsizetype(bytes.size())).isValidUtf8();
}

std::string utf8Mended(std::string_view bytes) {
    return QString::fromUtf8(bytes.data(), qsizetype(bytes.size())).toStdString();
}

void SyncBinds::text(const QString& column, const std::string& bytes) {
    if (utf8Stable(bytes))
        m_values.push_back({&column, Kind::text, 0, 0, &bytes});
    else
        ownText(column, utf8Mended(bytes));
}

void SyncBinds::ownText(const QString& column, std::string bytes) {
    m_values.push_back({&column, Kind::owned, qint64(m_texts.size()), 0, nullptr});
    m_texts.push_back(std::move(bytes));
}

QStringList SyncBinds::columns() const {
    QStringList out;
    out.reserve(qsizetype(m_values.size()));
    for (const Value& v : m_values)
        out << *v.column;
    return out;
}

int SyncBinds::bind(SQLite::Statement& st, int from) const {
    for (const Value& v : m_values) {
        switch (v.kind) {
        case Kind::null:
            st.bind(from);
            break;
        case Kind::integer:
            st.bind(from, static_cast<int64_t>(v.integer));
            break;
        case Kind::real:
            st.bind(from, v.real);
            break;
        case Kind::text:
            st.bindNoCopy(from, *v.text);
            break;
        case Kind::owned:
            st.bindNoCopy(from, m_texts[size_t(v.integer)]);
            break;
        }
        ++from;
    }
    return from;
}

void SyncUidIndex::insert(std::string_view uid, qint64 id) {
    if (utf8Stable(uid))
        m_ids.insert_or_assign(std::string(uid), id);
    else
        m_ids.insert_or_assign(utf8Mended(uid), id);
}

std::optional<qint64> SyncUidIndex::find(std::string_view uid) const {
    const auto it = utf8Stable(uid) ? m_ids.find(uid) : m_ids.find(utf8Mended(uid));
    if (it == m_ids.end())
        return std::nullopt;
    return it->second;
}

bool SyncUidIndex::contains(const QString& uid) const {
    return m_ids.find(uid.toStdString()) != m_ids.end();
}

} // namespace brevalo
