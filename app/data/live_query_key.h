#pragma once

#include <QString>
#include <QStringList>

#include <type_traits>
#include <typeinfo>

namespace brevalo {

// What makes live queries of one database share one query and its runs: the type that names the
// query and its arguments (`LiveQueryKey::of<TermResultsQuery>(groupId, termId)`). The empty key
// shares nothing.
class LiveQueryKey {
public:
    LiveQueryKey() = default;

    template <class Query, class... Args> static LiveQueryKey of(const Args&... args) {
        QStringList parts;
        parts.append(QString::fromLatin1(typeid(Query).name()));
        (parts.append(part(args)), ...);
        LiveQueryKey key;
        key.m_text = parts.join(QChar(0x1f));
        return key;
    }

    bool isEmpty() const { return m_text.isEmpty(); }
    const QString& text() const { return m_text; }
    bool operator==(const LiveQueryKey&) const = default;

private:
    template <class A> static QString part(const A& value) {
        if constexpr (std::is_arithmetic_v<A>)
            return QString::number(value);
        else
            return QString(value);
    }

    QString m_text;
};

} // namespace brevalo
