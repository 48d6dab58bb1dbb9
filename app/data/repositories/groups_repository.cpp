/*
 * Stores class groups, their students and one photo per student, and reads them back. Reads and
 * writes take an open Db, so they can be combined inside a caller's work, as copyStudents does
 * with addStudent, getPhoto and setPhoto. The watch methods add no SQL of their own: each hands
 * the matching read to the database together with the tables that read depends on. Changes made of
 * several statements run in one transaction. Group names and first names go through clipStoredName
 * before being written, while subjects, last names and notes are only trimmed.
 */
#include "data/repositories/groups_repository.h"

#include "base/text.h"
#include "data/curriculum/curriculum_rules.h"
#include "data/documents/handover_notes.h"
#include "data/tables/table_ops.h"

#include <QDateTime>
#include <QHash>
#include <QStringList>

#include <algorithm>

namespace brevalo {

namespace {

const QString kGroups = QStringLiteral("groups");
const QString kStudents = QStringLiteral("students");
const QString kPhotos = QStringLiteral("student_photos");

// First column of the first row; none when there is no row or it is null.
std::optional<SQLite::Column> firstValue(SQLite::Statement& st) {
    try {
        // A Column reads from the statement's current row, so the caller must take its value
        // before stepping or resetting that statement again.
        if (st.executeStep() && !st.getColumn(0).isNull())
            return st.getColumn(0);
    } catch (const SQLite::Exception& e) {
        rethrowSqlite(e);
    }
    return std::nullopt;
}

// One bound parameter holding every id: a JSON array read with json_each.
QString idList(const QList<qint64>& ids) {
    // Order and duplicates are kept as given: 7, 7, 9 becomes "[7,7,9]", and no ids become "[]",
    // which json_each turns into no rows.
    QStringList parts;
    parts.reserve(ids.size());
    for (qint64 id : ids)
        parts << QString::number(id);
    return QLatin1Char('[') + parts.join(QLatin1Char(',')) + QLatin1Char(']');
}

// Shared by addStudent and addStudents, so single and bulk additions normalise names alike: the
// first name is trimmed and clipped, the last name only trimmed. Notes and support plan are left
// unset for the caller to fill.
StudentsCompanion newStudent(const QString& firstName, qint64 groupId, const QString& lastName) {
    StudentsCompanion s;
    s.groupId = groupId;
    s.firstName = clipStoredName(firstName);
    s.lastName = lastName.trimmed();
    return s;
}

} // namespace

// The limit counts UTF-16 units, not visible characters, and the result can be shorter than the
// limit for a long name, since both the surrogate check and the final trim may take more off.
QString clipStoredName(const QString& name) {
    const QString trimmed = name.trimmed();
    if (trimmed.size() <= kStoredNameLength)
        return trimmed;
    // The early return above guarantees that the text is longer than the limit, so reading the
    // unit at the cut itself stays in range.
    qsizetype cut = kStoredNameLength;
    // Never keep the first half of a character without its second.
    if (trimmed.at(cut - 1).isHighSurrogate() && trimmed.at(cut).isLowSurrogate())
        --cut;
    // Trimmed a second time because the cut can land just after a space: with a limit of 4, "Anna
    // Bell" gives "Anna", but "Ana Bell" would give "Ana " with its space.
    return trimmed.left(cut).trimmed();
}

// ---- groups -------------------------------------------------------------------------------------

QList<ClassGroup> GroupsRepository::getGroups(Db& db, bool includeArchived) {
    return selectRows<ClassGroup>(
        db, includeArchived ? QStringLiteral("ORDER BY sort_order ASC, name ASC")
                            : QStringLiteral("WHERE archived = 0 ORDER BY sort_order ASC, name ASC"));
}

namespace {
// What names the shared live lists: screens open at once (and a read started before the first
// page) share one run.
struct GroupListQuery {};
struct StudentCountsQuery {};
} // namespace

Stream<QList<ClassGroup>> GroupsRepository::watchGroups(bool includeArchived) const {
    // The 1 or 0 in the key keeps the list with archived groups apart from the one without. With
    // the same key for both, a screen could share a run that answers the other question.
    return m_database->watch<QList<ClassGroup>>(
        TableSet::of<ClassGroup>(), [includeArchived](Db& db) { return getGroups(db, includeArchived); },
        LiveQueryOptions{LiveQueryKey::of<GroupListQuery>(includeArchived ? 1 : 0)});
}

std::optional<ClassGroup> GroupsRepository::getGroup(Db& db, qint64 groupId) {
    const auto rows = selectRows<ClassGroup>(db, QStringLiteral("WHERE id = ?"), {groupId});
    if (rows.isEmpty())
        return std::nullopt;
    return rows.first();
}

Stream<std::optional<ClassGroup>> GroupsRepository::watchGroup(qint64 groupId) const {
    return m_database->watch<std::optional<ClassGroup>>(TableSet::of<ClassGroup>(),
                                                        [groupId](Db& db) { return getGroup(db, groupId); });
}

// Archived groups are counted too, unlike in getGroups without includeArchived.
int GroupsRepository::countGroups(Db& db) {
    auto st = db.prepare(QStringLiteral("SELECT COUNT(*) FROM groups"));
    const auto count = firstValue(st);
    return count ? int(count->getInt64()) : 0;
}

qint64 GroupsRepository::createGroup(Db& db, const QString& name, const QString& subject, qint64 color,
                                     std::optional<CurriculumStage> stage) {
    // The new group goes last: with a highest sort_order of 4 it gets 5. Archived groups take part
    // in the maximum, so one that is restored does not share its place with a group added later.
    // On an empty table MAX is null, firstValue gives none and the first group gets 0.
    auto highestSt = db.prepare(QStringLiteral("SELECT MAX(sort_order) FROM groups"));
    const auto highest = firstValue(highestSt);
    GroupsCompanion group;
    group.name = clipStoredName(name);
    group.subject = subject.trimmed();
    group.color = color;
    group.sortOrder = highest ? highest->getInt64() + 1 : 0;
    if (stage) {
        // SQLite supplies the random part: 16 bytes written as 32 lowercase hex digits, which
        // curriculumGroupUid combines with the stage.
        auto randomSt = db.prepare(QStringLiteral("SELECT lower(hex(randomblob(16))) AS u"));
        const auto random = firstValue(randomSt);
        group.uid = std::optional<QString>(
            curriculumGroupUid(*stage, random ? QString::fromStdString(random->getString()) : QString()));
    }
    return insertInto(db, group);
}

// Only the changes that are present are put in the companion. An absent subject is therefore
// different from an empty one, which is set as empty text.
int GroupsRepository::updateGroup(Db& db, qint64 groupId, const GroupChanges& changes) {
    GroupsCompanion group;
    if (changes.name)
        group.name = clipStoredName(*changes.name);
    if (changes.subject)
        group.subject = changes.subject->trimmed();
    if (changes.color)
        group.color = *changes.color;
    if (changes.archived)
        group.archived = *changes.archived;
    return updateWhere(db, group, QStringLiteral("id = ?"), {groupId});
}

void GroupsRepository::deleteGroup(Db& db, qint64 groupId) {
    // The notes and the group row go together or not at all, and the notes are removed while the
    // group still exists.
    db.transaction([&] {
        deleteGroupHandoverNotes(db, groupId);
        executeSql(db, QStringLiteral("DELETE FROM groups WHERE id = ?"), {groupId});
    });
}

// ---- students -----------------------------------------------------------------------------------

QList<Student> GroupsRepository::getStudents(Db& db, qint64 groupId) {
    auto students = selectRows<Student>(db, QStringLiteral("WHERE group_id = ?"), {groupId});
    // The order comes from compareStudents, not from SQL, so the query has no ORDER BY. The
    // comparison must stay strictly "less than zero": std::sort needs equal students to compare
    // false both ways.
    std::sort(students.begin(), students.end(),
              [](const Student& a, const Student& b) { return compareStudents(a, b) < 0; });
    return students;
}

Stream<QList<Student>> GroupsRepository::watchStudents(qint64 groupId) const {
    return m_database->watch<QList<Student>>(TableSet::of<Student>(),
                                             [groupId](Db& db) { return getStudents(db, groupId); });
}

std::optional<Student> GroupsRepository::getStudent(Db& db, qint64 studentId) {
    const auto rows = selectRows<Student>(db, QStringLiteral("WHERE id = ?"), {studentId});
    if (rows.isEmpty())
        return std::nullopt;
    return rows.first();
}

Stream<std::optional<Student>> GroupsRepository::watchStudent(qint64 studentId) const {
    return m_database->watch<std::optional<Student>>(
        TableSet::of<Student>(), [studentId](Db& db) { return getStudent(db, studentId); });
}

qint64 GroupsRepository::addStudent(Db& db, const QString& firstName, qint64 groupId, const QString& lastName,
                                    const QString& notes, bool supportPlan) {
    StudentsCompanion student = newStudent(firstName, groupId, lastName);
    student.notes = notes.trimmed();
    student.supportPlan = supportPlan;
    return insertInto(db, student);
}

void GroupsRepository::addStudents(Db& db, qint64 groupId, const QList<NewStudentName>& students) {
    if (students.isEmpty())
        return;
    db.transaction([&] {
        // Every insert of the loop goes through this one cache. It is local to the lambda, so it
        // is gone before the transaction ends.
        StatementCache cache(db);
        for (const NewStudentName& s : students) {
            const StudentsCompanion row = newStudent(s.firstName, groupId, s.lastName);
            insertColumns(cache, Student::table(), row.toColumns(), row.toString());
        }
    });
}

void GroupsRepository::updateStudent(Db& db, qint64 studentId, const StudentChanges& changes) {
    db.transaction([&] {
        // Read before the update below, since afterwards the row would already hold the new plan
        // value. It is needed only when the plan is among the changes.
        std::optional<Student> before;
        if (changes.supportPlan)
            before = getStudent(db, studentId);
        StudentsCompanion student;
        if (changes.firstName)
            student.firstName = clipStoredName(*changes.firstName);
        if (changes.lastName)
            student.lastName = changes.lastName->trimmed();
        if (changes.notes)
            student.notes = changes.notes->trimmed();
        if (changes.supportPlan)
            student.supportPlan = *changes.supportPlan;
        updateWhere(db, student, QStringLiteral("id = ?"), {studentId});
        // Personal choices made under a plan never outlive it, nor come from before it.
        const bool dropChoices =
            changes.supportPlan && (!*changes.supportPlan || (before && !before->supportPlan));
        // Turning the plan on from off, or setting it to off whatever it was, deletes the choices.
        // Setting it to on when it was already on keeps them, as does a change that leaves the
        // plan out, such as a new last name.
        if (dropChoices)
            executeSql(db, QStringLiteral("DELETE FROM activity_student_competencies WHERE student_id = ?"),
                       {studentId});
    });
}

void GroupsRepository::deleteStudent(Db& db, qint64 studentId) {
    // Same order as in deleteGroup: notes first, then the row, in one transaction.
    db.transaction([&] {
        deleteStudentHandoverNotes(db, studentId);
        executeSql(db, QStringLiteral("DELETE FROM students WHERE id = ?"), {studentId});
    });
}

int GroupsRepository::copyStudents(Db& db, const QList<qint64>& studentIds, qint64 targetGroupId) {
    if (studentIds.isEmpty())
        return 0;
    return db.transaction([&] {
        // All sources are fetched with one query and looked up by id, because the query returns
        // each student once and in no promised order.
        QHash<qint64, Student> sources;
        for (const Student& s : selectRows<Student>(
                 db, QStringLiteral("WHERE id IN (SELECT value FROM json_each(?))"), {idList(studentIds)}))
            sources.insert(s.id, s);
        int copied = 0;
        // Walking the requested ids, not the rows found, creates the copies in the order asked. An
        // id with no student is skipped and not counted, and a repeated id is copied again: 7, 7,
        // 9 with no student 9 returns 2.
        for (qint64 id : studentIds) {
            const auto it = sources.constFind(id);
            if (it == sources.constEnd())
                continue;
            // Only the names and the photo are carried over; notes and support plan of the source
            // are not passed on. The returned id is what ties the photo to the copy.
            const qint64 copy = addStudent(db, it->firstName, targetGroupId, it->lastName);
            if (const auto photo = getPhoto(db, id))
                setPhoto(db, copy, *photo);
            ++copied;
        }
        return copied;
    });
}

QMap<qint64, int> GroupsRepository::getStudentCounts(Db& db) {
    // A group without students has no row here and so no entry in the map; callers must read a
    // missing key as zero.
    auto st = db.prepare(QStringLiteral("SELECT group_id, COUNT(id) FROM students GROUP BY group_id"));
    QMap<qint64, int> counts;
    try {
        while (st.executeStep())
            counts.insert(st.getColumn(0).getInt64(), st.getColumn(1).getInt());
    } catch (const SQLite::Exception& e) {
        rethrowSqlite(e);
    }
    return counts;
}

Stream<QMap<qint64, int>> GroupsRepository::watchStudentCounts() const {
    return m_database->watch<QMap<qint64, int>>(
        TableSet::of<Student>(), [](Db& db) { return getStudentCounts(db); },
        LiveQueryOptions{LiveQueryKey::of<StudentCountsQuery>()});
}

// ---- photos -------------------------------------------------------------------------------------

void GroupsRepository::setPhoto(Db& db, qint64 studentId, const QByteArray& bytes) {
    StudentPhotosCompanion photo;
    photo.studentId = studentId;
    photo.bytes = bytes;
    photo.updatedAt = QDateTime::currentDateTime();
    // A student has at most one photo row: when student_id is already taken, the existing row is
    // updated instead. "excluded" is SQLite's name for the row that could not be inserted, so both
    // the image and its time come from this call.
    upsertInto(db, photo, {QStringLiteral("student_id")},
               StudentPhotosCompanion::custom(
                   {{QStringLiteral("bytes"), SqlTerm{QStringLiteral("excluded.bytes"), {}}},
                    {QStringLiteral("updatedAt"), SqlTerm{QStringLiteral("excluded.updated_at"), {}}}}));
}

int GroupsRepository::removePhoto(Db& db, qint64 studentId) {
    return executeSql(db, QStringLiteral("DELETE FROM student_photos WHERE student_id = ?"), {studentId});
}

std::optional<QByteArray> GroupsRepository::getPhoto(Db& db, qint64 studentId) {
    auto st = db.prepare(QStringLiteral("SELECT bytes FROM student_photos WHERE student_id = ?"));
    bindAll(st, {studentId});
    try {
        if (!st.executeStep())
            return std::nullopt;
        const SQLite::Column c = st.getColumn(0);
        // QByteArray copies the bytes, which is needed because the blob's memory belongs to the
        // statement and ends with it. A row with a zero-length blob gives an empty array, not
        // none; none means there is no row.
        return QByteArray(static_cast<const char*>(c.getBlob()), c.getBytes());
    } catch (const SQLite::Exception& e) {
        rethrowSqlite(e);
    }
}

Stream<std::optional<QByteArray>> GroupsRepository::watchPhoto(qint64 studentId) const {
    return m_database->watch<std::optional<QByteArray>>(
        TableSet::of<StudentPhoto>(), [studentId](Db& db) { return getPhoto(db, studentId); });
}

} // namespace brevalo
