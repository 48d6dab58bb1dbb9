#pragma once

#include "data/app_database.h"
#include "data/db.h"
#include "data/tables/tables.h"

#include <QFuture>
#include <QList>

namespace brevalo {

// The default reasons to put back: the ones to insert (in the order of the default list) and the
// archived reasons to bring out of the archive.
struct DefaultReasonsPlan {
    QList<PointReasonsCompanion> insert;
    QList<qint64> unarchive;
};

// Plans over every stored reason, archived ones included (see domain/points.h).
DefaultReasonsPlan planDefaultReasons(const QList<PointReason>& existing);

// The points writes that take more than one statement, each in one transaction of its own (a
// savepoint inside the caller's). Failures roll the whole action back and reach the caller.
class PointsActions {
public:
    // Appends a reason after every existing one (archived ones included); answers its id. The
    // caller has checked the label and the value.
    static qint64 addReason(Db& db, const QString& emoji, const QString& label, qint64 value);
    // Inserts the missing defaults after the last reason and unarchives archived ones; answers how
    // many it inserted and unarchived together.
    static int restoreDefaultReasons(Db& db);
    // Writes a deleted point back as it was (id, uid, time), without its reason when that is gone.
    // False, writing nothing, when its student has left the group or is gone.
    static bool restorePoint(Db& db, const PointEvent& event);
    // The sort order after every reason: 0 for an empty table.
    static qint64 nextReasonOrder(Db& db);

    static QFuture<qint64> addReason(AppDatabase& database, const QString& emoji, const QString& label,
                                     qint64 value);
    static QFuture<int> restoreDefaultReasons(AppDatabase& database);
    static QFuture<bool> restorePoint(AppDatabase& database, const PointEvent& event);
};

} // namespace brevalo
