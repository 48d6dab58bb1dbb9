#pragma once

#include "base/stream.h"
#include "data/app_database.h"
#include "data/db.h"
#include "data/repositories/term_results.h"
#include "data/repositories/term_results_input.h"

#include <QFuture>
#include <QStringList>

#include <optional>

namespace brevalo {

// Computes the results of a group in a term from one read of its data, and keeps them live.
// Holds the app's database and nothing else.
class TermResultsService {
public:
    explicit TermResultsService(AppDatabase& database) : m_db(database) {}

    // Tables the results are read from; "settings" is read for four keys only.
    static const TableSet& watchedTables();
    static const QStringList& resultSettingKeys();

    // None when the group or the term does not exist. Reads in one transaction (a savepoint when
    // the caller already holds one).
    static std::optional<GroupTermResults> load(Db& db, qint64 groupId, qint64 termId);
    QFuture<std::optional<GroupTermResults>> load(qint64 groupId, qint64 termId) const;

    // What the results of many pairs (group id, term id) are computed from, with one read of each
    // table in one transaction, in the order of `pairs`; pairs whose group or term is gone are left
    // out. computeTermResults turns each into the same results `load` gives, on any thread.
    static QList<TermResultsInput> readInputs(Db& db, const QList<std::pair<qint64, qint64>>& pairs);

    // Live results of one pair. Watchers of the same pair share one live query, which stops being
    // recomputed when its last listener cancels; a burst of writes gives one recomputation, and a
    // recomputation equal to the last result (say, after a write to another settings key) is not
    // handed over again.
    Stream<std::optional<GroupTermResults>> watch(qint64 groupId, qint64 termId) const;

private:
    AppDatabase& m_db;
};

} // namespace brevalo
