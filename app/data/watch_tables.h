#pragma once

#include "base/stream.h"
#include "data/app_database.h"

#include <QList>
#include <QStringList>

namespace brevalo {

// An event that carries no value: the listener reloads what it needs.
struct ChangeEvent {
    bool operator==(const ChangeEvent&) const = default;
};
using ChangeStream = Stream<ChangeEvent>;

// Fires once when listened to and again after every committed write to any of `tables`, whichever
// database object on the connection wrote it.
// Watchers of the same set of tables share one live query.
ChangeStream watchTables(AppDatabase& database, const TableSet& tables);

// One stream that carries the events and failures of all `streams`; it ends when every one of them
// has ended. Pausing, resuming and cancelling it do the same to every source. It can be listened to
// once.
ChangeStream mergeChanges(QList<ChangeStream> streams);

} // namespace brevalo
