#pragma once

#include "base/stream.h"
#include "data/app_database.h"
#include "data/db.h"
#include "data/tables/tables.h"

#include <QList>
#include <QString>

#include <optional>

namespace brevalo {

// Only the fields given are written.
struct PointReasonChanges {
    std::optional<QString> label{};
    std::optional<qint64> value{};
    std::optional<QString> emoji{};
    std::optional<bool> archived{};
};

// The teacher's point reasons and the point events given to students. Holds the app's database
// and nothing else; the synchronous operations run on the caller's session so that they can join
// its transaction. Failures reach the caller unchanged.
class PointsRepository {
public:
    explicit PointsRepository(AppDatabase& database) : m_database(&database) {}
    AppDatabase& database() const { return *m_database; }

    // By sort order, then id; archived reasons only when asked for.
    static QList<PointReason> getReasons(Db& db, bool includeArchived = false);
    Stream<QList<PointReason>> watchReasons(bool includeArchived = false) const;

    // Answers the number of rows changed; nothing given writes nothing. Texts are trimmed.
    static int updateReason(Db& db, qint64 reasonId, const PointReasonChanges& changes);
    // The reason's events stay, with their label and value and no reason.
    static int deleteReason(Db& db, qint64 reasonId);
    // Each reason takes its position in the list as sort order; rows already there are not
    // written, reasons left out keep theirs.
    static void reorderReasons(Db& db, const QList<qint64>& reasonIds);

    // Answers the new event's id; the label is trimmed, the time is the database's.
    static qint64 addPoint(Db& db, const QString& day, qint64 groupId, const QString& label,
                           std::optional<qint64> reasonId, qint64 studentId, qint64 value);
    static int deletePoint(Db& db, qint64 eventId);

    // The group's events from firstDay to lastDay, both included, newest first.
    static QList<PointEvent> getGroupPoints(Db& db, qint64 groupId, const QString& firstDay,
                                            const QString& lastDay);
    Stream<QList<PointEvent>> watchGroupPoints(qint64 groupId, const QString& firstDay,
                                               const QString& lastDay) const;
    // The student's events by day, then time, newest first.
    static QList<PointEvent> getStudentPoints(Db& db, qint64 studentId);
    Stream<QList<PointEvent>> watchStudentPoints(qint64 studentId) const;

private:
    AppDatabase* m_database;
};

} // namespace brevalo
