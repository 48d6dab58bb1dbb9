#pragma once

// A backup as read from its file: the rows of the 21 tables as row values, the photos and their
// metadata.

#include "data/tables/tables.h"
#include "formats/backup/backup_archive.h"

#include <QDateTime>
#include <QMap>
#include <QStringList>

#include <tuple>
#include <type_traits>

namespace brevalo {

// The tables of a backup in their order: writing, reading and inserting go this way, deleting
// the other way round.
using BackupRowTypes =
    std::tuple<ClassGroup, Student, Term, GradeCategory, Rubric, RubricLevel, RubricCriterion, Activity,
               Grade, RubricAssessment, Competency, ActivityCompetency, ActivityStudentCompetency,
               EvaluationCriterion, ActivityEvaluationCriterion, RubricCriterionLink, PointReason, PointEvent,
               AttendanceRecord, StudentComment, SettingEntry>;

// Calls f(std::type_identity<Row>{}) for each row type in backup order.
template <class F> void forEachBackupRowType(F&& f) {
    [&]<class... R>(std::tuple<R...>*) {
        (f(std::type_identity<R>{}), ...);
    }(static_cast<BackupRowTypes*>(nullptr));
}

// The SQL names of the 21 tables in backup order.
const QStringList& backupTableOrder();

// Settings of this computer that never travel in a backup and that a restore never takes from one.
const QStringList& deviceLocalSettingKeys();

template <class T> struct RowListsOf;
template <class... R> struct RowListsOf<std::tuple<R...>> { using type = std::tuple<QList<R>...>; };
using BackupRowLists = RowListsOf<BackupRowTypes>::type;

// What the confirmation before a restore shows.
struct BackupSummary {
    QDateTime exportedAt;
    int groups = 0;
    int students = 0;
    int grades = 0;
    int unreadablePhotos = 0;
    bool operator==(const BackupSummary&) const = default;
};

struct BackupData {
    int schemaVersion = kBackupSchemaVersion;
    QDateTime exportedAt;
    BackupRowLists tables;
    QMap<qint64, QByteArray> photos;
    QMap<qint64, PhotoMeta> photoMeta; // of the photos in `photos` only
    int unreadablePhotos = 0;

    template <class R> const QList<R>& rowsOf() const { return std::get<QList<R>>(tables); }
    template <class R> QList<R>& rowsOf() { return std::get<QList<R>>(tables); }
    // The number of rows of a table by its SQL name; 0 for a name outside the backup.
    int rowCount(const QString& table) const;
    BackupSummary summary() const;
};

} // namespace brevalo
