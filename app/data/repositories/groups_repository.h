#pragma once

#include "base/stream.h"
#include "data/app_database.h"
#include "data/curriculum/curriculum_catalog.h"
#include "data/db.h"
#include "data/tables/tables.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>

#include <optional>

namespace brevalo {

// Longest stored group name and student first name, in UTF-16 units.
inline constexpr int kStoredNameLength = 80;

// A stored group name or first name: trimmed; when longer than 80 UTF-16 units, its first 80
// (79 when the 80th would be the first half of a surrogate pair) trimmed again. May be empty.
QString clipStoredName(const QString& name);

// One student of a list added at once.
struct NewStudentName {
    QString firstName;
    QString lastName;
    bool operator==(const NewStudentName&) const = default;
};

// Only the fields given are written.
struct GroupChanges {
    std::optional<bool> archived{};
    std::optional<qint64> color{};
    std::optional<QString> name{};
    std::optional<QString> subject{};
};

struct StudentChanges {
    std::optional<QString> firstName{};
    std::optional<QString> lastName{};
    std::optional<QString> notes{};
    std::optional<bool> supportPlan{};
};

// Class groups, their students and the students' photos. Holds the app's database and nothing
// else; the synchronous operations run on a session the caller already has (so they join its
// transaction), the watches on the held database. Failures reach the caller unchanged.
class GroupsRepository {
public:
    explicit GroupsRepository(AppDatabase& database) : m_database(&database) {}
    AppDatabase& database() const { return *m_database; }

    // Groups by sort order, then name; archived ones only when asked for.
    static QList<ClassGroup> getGroups(Db& db, bool includeArchived = false);
    Stream<QList<ClassGroup>> watchGroups(bool includeArchived = false) const;
    static std::optional<ClassGroup> getGroup(Db& db, qint64 groupId);
    Stream<std::optional<ClassGroup>> watchGroup(qint64 groupId) const;
    static int countGroups(Db& db);

    // The new group comes after every other, archived ones included. With a stage, its uid marks
    // the stage. No transaction of its own: the caller's holds the read and the insert together.
    static qint64 createGroup(Db& db, const QString& name, const QString& subject, qint64 color,
                              std::optional<CurriculumStage> stage = std::nullopt);
    // Answers the number of rows changed; nothing given writes nothing.
    static int updateGroup(Db& db, qint64 groupId, const GroupChanges& changes);
    // The group's handover notes, then the group; the rest goes by cascade. No undo.
    static void deleteGroup(Db& db, qint64 groupId);

    // A group's students in the student order (folded last name, folded first name, id).
    static QList<Student> getStudents(Db& db, qint64 groupId);
    Stream<QList<Student>> watchStudents(qint64 groupId) const;
    static std::optional<Student> getStudent(Db& db, qint64 studentId);
    Stream<std::optional<Student>> watchStudent(qint64 studentId) const;

    static qint64 addStudent(Db& db, const QString& firstName, qint64 groupId, const QString& lastName,
                             const QString& notes = {}, bool supportPlan = false);
    // Inserts in the given order; answers no ids (read the group's ids before and after).
    static void addStudents(Db& db, qint64 groupId, const QList<NewStudentName>& students);
    // Turning the support plan off, or on for a student without it, drops the student's personal
    // competency choices per activity in the same transaction.
    static void updateStudent(Db& db, qint64 studentId, const StudentChanges& changes);
    // The student's handover note lines, then the student; the rest goes by cascade. No undo.
    static void deleteStudent(Db& db, qint64 studentId);
    // Copies names and photo of each listed student that still exists, repeats included, into the
    // target group; answers how many were copied.
    static int copyStudents(Db& db, const QList<qint64>& studentIds, qint64 targetGroupId);

    // Group id to number of students; groups without students are absent.
    static QMap<qint64, int> getStudentCounts(Db& db);
    Stream<QMap<qint64, int>> watchStudentCounts() const;

    // Inserts or replaces the photo, dated now.
    static void setPhoto(Db& db, qint64 studentId, const QByteArray& bytes);
    static int removePhoto(Db& db, qint64 studentId);
    static std::optional<QByteArray> getPhoto(Db& db, qint64 studentId);
    // A value equal byte for byte to the last one is not handed over again.
    Stream<std::optional<QByteArray>> watchPhoto(qint64 studentId) const;

private:
    AppDatabase* m_database;
};

} // namespace brevalo
