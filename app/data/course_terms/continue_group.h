#pragma once

#include "data/db.h"

#include <QDateTime>
#include <QList>

namespace brevalo {

// What continuing a group changed, kept by the caller for the undo.
struct ContinuedGroup {
    qint64 groupId = 0;
    QDateTime previousCreatedAt;
    bool wasArchived = false;
    // Blocks created in the new school year's terms, term by term in start-day order.
    QList<qint64> categoryIds;
    bool operator==(const ContinuedGroup&) const = default;
};

// Moves a group into the school year of `now`: that year gets its terms when it has none, each of
// them gets the group's formula of its latest earlier school year (blocks without activities)
// unless the group already has blocks there, and the group is dated now and taken out of the
// archive. Earlier data stays where it is. Throws AppError when the group does not exist.
ContinuedGroup continueGroup(Db& db, qint64 groupId, const QDateTime& now);

// Puts the creation time and archive flag back and deletes the copied blocks that are still
// without activities. One transaction.
void undoContinueGroup(Db& db, const ContinuedGroup& continued);

} // namespace brevalo
