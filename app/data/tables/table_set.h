#pragma once

#include "data/tables/table_info.h"

#include <QSet>
#include <QString>

#include <initializer_list>

namespace brevalo {

// A set of tables named through the table registry (`TableSet::of<Grade, Activity>()`), so that a
// watched set never holds a misspelt name.
class TableSet {
public:
    TableSet() = default;
    TableSet(std::initializer_list<const TableInfo*> tables) {
        for (const TableInfo* t : tables)
            m_names.insert(t->sqlName);
    }
    template <class... Rows> static TableSet of() { return TableSet{&Rows::table()...}; }

    const QSet<QString>& names() const { return m_names; }
    bool isEmpty() const { return m_names.isEmpty(); }
    bool intersects(const QSet<QString>& tables) const { return m_names.intersects(tables); }

    TableSet& operator|=(const TableSet& other) {
        m_names.unite(other.m_names);
        return *this;
    }
    friend TableSet operator|(TableSet a, const TableSet& b) { return a |= b; }
    bool operator==(const TableSet&) const = default;

private:
    QSet<QString> m_names;
};

} // namespace brevalo
