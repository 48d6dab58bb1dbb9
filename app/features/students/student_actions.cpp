/*
 * Adds a batch of students to a group and takes it back. The work is done by the overloads on a
 * Db, each in one transaction; those on a repository hand the same work to its database and answer
 * with a future. The ids an addition creates are what its undo is given, and the undo deletes only
 * the students for whom neither the queries nor the handover notes find anything recorded.
 */
#include "features/students/student_actions.h"

#include "data/documents/handover_notes.h"
#include "data/documents/row_key.h"
#include "data/settings_keys.h"
#include "l10n/app_localizations.h"
#include "state/app_scope.h"

#include <QCoroFuture>
#include <QSet>

#include <algorithm>

namespace brevalo {

namespace {

// Tables whose rows are something the teacher recorded about one student.
const QStringList& recordedChecks() {
    // Each query takes the student's id as ?1, and only whether it finds a row counts. anyRow
    // appends its own LIMIT, so an entry must end where one can follow. A new table of records per
    // student needs an entry here, or the undo would delete students who have rows in it.
    static const QStringList checks = {
        QStringLiteral("SELECT 1 FROM grades WHERE student_id = ?1"),
        QStringLiteral("SELECT 1 FROM rubric_assessments WHERE student_id = ?1"),
        QStringLiteral("SELECT 1 FROM attendance_records WHERE student_id = ?1"),
        QStringLiteral("SELECT 1 FROM point_events WHERE student_id = ?1"),
        QStringLiteral("SELECT 1 FROM student_comments WHERE student_id = ?1 AND trim(body) <> ''"),
        QStringLiteral("SELECT 1 FROM student_photos WHERE student_id = ?1"),
        QStringLiteral("SELECT 1 FROM competencies WHERE student_id = ?1"),
        QStringLiteral("SELECT 1 FROM activity_student_competencies WHERE student_id = ?1"),
        // The student's own file: an addition leaves it without notes and without a plan.
        QStringLiteral("SELECT 1 FROM students WHERE id = ?1 AND (trim(notes) <> '' OR support_plan <> 0)"),
    };
    return checks;
}

bool anyRow(Db& db, const QString& sql, qint64 id) {
    try {
        auto st = db.prepare(sql + QStringLiteral(" LIMIT 1"));
        st.bind(1, static_cast<int64_t>(id));
        return st.executeStep();
    } catch (const SQLite::Exception& e) {
        rethrowSqlite(e);
    }
}

// Student keys that have a non-blank handover note in any group's document.
QSet<QString> studentsWithHandoverNotes(Db& db) {
    // The notes lie inside documents in the settings table, keyed by student, so SQL alone cannot
    // look one up by id; every document is decoded instead. In the pattern, arg replaces %1 and
    // leaves the last % as the wildcard: a prefix "abc" gives 'abc%'.
    QSet<QString> keys;
    try {
        auto st = db.prepare(QStringLiteral("SELECT value FROM settings WHERE key LIKE '%1%'")
                                 .arg(QString::fromLatin1(settingKey::handoverNotesPrefix)));
        while (st.executeStep()) {
            const auto& column = st.getColumn(0);
            if (column.isNull())
                continue;
            const HandoverNotes notes =
                HandoverNotes::decode(QString::fromUtf8(column.getText(), column.getBytes()));
            for (const auto& [key, note] : notes.students) {
                if (!note.trimmed().isEmpty())
                    keys.insert(key);
            }
        }
    } catch (const SQLite::Exception& e) {
        rethrowSqlite(e);
    }
    return keys;
}

} // namespace

QList<qint64> addStudentsReturningIds(Db& db, qint64 groupId, const QList<ParsedStudent>& students) {
    if (students.isEmpty())
        return {};
    return db.transaction([&] {
        // The new ids are found by comparing the group before and after. With 4 and 7 there before
        // and 4, 9, 7, 10 after, the answer is 9, 10. Both readings share the transaction with the
        // insertion, so no other addition can be mistaken for this one.
        QSet<qint64> before;
        for (const Student& s : GroupsRepository::getStudents(db, groupId))
            before.insert(s.id);
        QList<NewStudentName> names;
        names.reserve(students.size());
        for (const ParsedStudent& s : students)
            names.append({s.firstName, s.lastName});
        GroupsRepository::addStudents(db, groupId, names);
        QList<qint64> created;
        for (const Student& s : GroupsRepository::getStudents(db, groupId)) {
            if (!before.contains(s.id))
                created.append(s.id);
        }
        return created;
    });
}

QFuture<QList<qint64>> addStudentsReturningIds(const GroupsRepository& repository, qint64 groupId,
                                               const QList<ParsedStudent>& students) {
    if (students.isEmpty())
        return QtFuture::makeReadyFuture(QList<qint64>());
    // The list is copied into the task, which may run after the caller's own has gone.
    return repository.database().run(
        [groupId, students](Db& db) { return addStudentsReturningIds(db, groupId, students); });
}

void deleteStudentsById(Db& db, const QList<qint64>& studentIds) {
    db.transaction([&] {
        for (qint64 id : studentIds)
            GroupsRepository::deleteStudent(db, id);
    });
}

QFuture<void> deleteStudentsById(const GroupsRepository& repository, const QList<qint64>& studentIds) {
    return repository.database().run([studentIds](Db& db) { deleteStudentsById(db, studentIds); });
}

UnrecordedDeletion deleteUnrecordedStudents(Db& db, const QList<qint64>& studentIds) {
    if (studentIds.isEmpty())
        return {};
    return db.transaction([&] {
        // Read once for the whole batch, since it decodes every document. Checks and deletions
        // share the transaction, so nothing can be recorded between finding a student empty and
        // deleting them.
        const QSet<QString> withNotes = studentsWithHandoverNotes(db);
        UnrecordedDeletion done;
        for (qint64 id : studentIds) {
            const auto student = GroupsRepository::getStudent(db, id);
            if (!student)
                continue;
            // The lookup in the set comes first, and the queries stop at the first that finds a
            // row. Of 30 ids with one student already gone and two graded, 27 are deleted and 2
            // kept.
            const bool recorded = withNotes.contains(settingsRowKey(*student)) ||
                                  std::any_of(recordedChecks().begin(), recordedChecks().end(),
                                              [&](const QString& sql) { return anyRow(db, sql, id); });
            if (recorded) {
                ++done.kept;
                continue;
            }
            GroupsRepository::deleteStudent(db, id);
            ++done.deleted;
        }
        return done;
    });
}

QFuture<UnrecordedDeletion> deleteUnrecordedStudents(const GroupsRepository& repository,
                                                     const QList<qint64>& studentIds) {
    return repository.database().run(
        [studentIds](Db& db) { return deleteUnrecordedStudents(db, studentIds); });
}

UndoWithMessage undoStudentsAdded(AppScope* scope, QList<qint64> studentIds) {
    // The repository is asked for when the undo runs, so the scope has to outlive the action.
    // After the await only the local answer is used, never the captures. No text is returned when
    // nobody was kept.
    return [scope, studentIds]() -> QCoro::Task<std::optional<QString>> {
        auto deleting = deleteUnrecordedStudents(scope->groupsRepository(), studentIds);
        const UnrecordedDeletion done = co_await deleting;
        if (done.kept == 0)
            co_return std::nullopt;
        co_return AppLocalizations::of().studentsUndoKept(done.kept);
    };
}

} // namespace brevalo
