/*
 * Runs what the attendance page's controls ask for: marking one student or all unmarked ones,
 * clearing with an undo, copying the day, and switching between one list and two. A marking action
 * fixes its list and day before it first waits and gets the day's marks from marksFor. setStatus
 * then shows an optimistic mark, writes it to the database, and settles it or drops it on failure.
 * The actions test a QPointer after a wait, because the page may be deleted while the coroutine is
 * suspended.
 */
#include "features/attendance/attendance_tab.h"

#include "base/while_alive.h"
#include "data/app_database.h"
#include "data/documents/attendance_sessions.h"
#include "data/repositories/attendance_repository.h"
#include "data/repositories/groups_repository.h"
#include "features/attendance/attendance_copy_text.h"
#include "features/attendance/attendance_mark_sheet.h"
#include "l10n/app_localizations.h"
#include "l10n/friendly_error.h"
#include "ui/feedback.h"
#include "ui/widgets/snack_bar.h"

#include <QClipboard>
#include <QCoroFuture>
#include <QGuiApplication>

namespace brevalo {

namespace {

QString saveError(std::exception_ptr failure) {
    return catalan().attendanceSaveError(friendlyError(failure, catalan()));
}

} // namespace

// The day an action writes to. With no day chosen, today is refreshed before it is read, so the
// result can be later than the day on screen. Call it once per action and keep the string: a
// second call across midnight could give another day.
QString AttendanceTab::dayNow() {
    if (m_day->hasValue() && m_day->value()->has_value())
        return **m_day->value();
    // Today may have turned since the page last heard of it: an action after midnight goes to the
    // new day.
    m_scope.today().refresh();
    return m_scope.today().value();
}

void AttendanceTab::selectDay(std::optional<QString> day) {
    AttendanceDayValue::select(m_scope, *m_day, std::move(day));
}

QCoro::Task<std::optional<QMap<qint64, AttendanceRecord>>> AttendanceTab::readMarks(QString day,
                                                                                    int session) {
    const qint64 group = m_groupId;
    auto reading = whileAlive(this, m_scope.database().run([group, day, session](Db& db) {
        return AttendanceRepository::getDay(db, group, day, session);
    }));
    co_return co_await reading;
}

// Answers from the page's live value when `day` is the shown day, and reads the database
// otherwise. A tap just after midnight would else step a student on from yesterday's status. None
// tells the caller to stop: the read failed, which is reported here, or the page has gone.
QCoro::Task<std::optional<QMap<qint64, AttendanceRecord>>> AttendanceTab::marksFor(QString day) {
    // The marks the page holds, unless they are still those of another day (the day just turned).
    if (day == shownDay() && m_records && m_records->hasValue())
        co_return *m_records->value();
    std::exception_ptr failure;
    std::optional<QMap<qint64, AttendanceRecord>> marks;
    try {
        auto reading = readMarks(day, shownSession());
        marks = co_await reading;
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        showSnackOn(messenger(), saveError(failure));
        co_return std::nullopt;
    }
    co_return marks;
}

// Shows the mark first and writes it after, so the tap is seen without waiting for the database.
// True means that the write went through and the page is still there. `session` is the index into
// m_optimistic, 0 or 1; it is passed in with the day so that a change of list during the write
// cannot move the mark.
QCoro::Task<bool> AttendanceTab::setStatus(QString day, int session, qint64 studentId, MaybeStatus status) {
    QPointer<AttendanceTab> self(this);
    m_optimistic[session].put(day, studentId, status);
    refreshMarks();
    const qint64 group = m_groupId;
    std::exception_ptr failure;
    try {
        auto writing =
            whileAlive(this, m_scope.database().run([day, group, session, status, studentId](Db& db) {
                AttendanceRepository::setStatus(db, day, group, session, status, studentId);
            }));
        co_await writing;
    } catch (...) {
        failure = std::current_exception();
    }
    // Tested before any member is touched: m_optimistic goes with the page.
    if (!self)
        co_return false;
    if (failure) {
        // The stored status shows again, with why.
        m_optimistic[session].drop(day, studentId);
        refreshMarks();
        showSnackOn(messenger(), saveError(failure));
        co_return false;
    }
    // Settled, not dropped: the page's data may not show the write yet, and without the mark the
    // old status could appear for a moment. checkSettledMarks compares it with what is stored.
    m_optimistic[session].settle(day, studentId);
    co_return true;
}

// One run at a time: a call during a run only sets m_checkSettledAgain, and the run under way goes
// round again for it. Five calls during one read thus cost one more read. A read that fails, or
// whose day or list is no longer shown, changes nothing.
QCoro::Task<void> AttendanceTab::checkSettledMarks() {
    if (m_checkingSettled) {
        m_checkSettledAgain = true;
        co_return;
    }
    QPointer<AttendanceTab> self(this);
    m_checkingSettled = true;
    do {
        m_checkSettledAgain = false;
        const int session = shownSession();
        const QString day = shownDay();
        std::optional<QMap<qint64, AttendanceRecord>> fresh;
        try {
            // Read now, after the writes that the page's data may not show yet.
            auto reading = readMarks(day, session);
            fresh = co_await reading;
        } catch (...) {
            // The page's data shows the failure, if it lasts.
        }
        if (!self)
            co_return;
        if (!fresh || session != shownSession() || day != shownDay())
            continue;
        const QHash<qint64, AttendanceStatus> stored = statusesOf(*fresh);
        bool dropped = false;
        // A student missing from the fresh read counts as having no status, which covers a mark
        // that a later write cleared. `|=` calls dropIfReplaced for each id; a short-circuiting
        // `||` would stop calling it after the first drop.
        for (qint64 id : m_optimistic[session].settledUnshown(day, stored))
            dropped |= m_optimistic[session].dropIfReplaced(
                day, id, stored.contains(id) ? MaybeStatus(stored.value(id)) : MaybeStatus());
        if (dropped)
            refreshMarks();
    } while (m_checkSettledAgain);
    m_checkingSettled = false;
}

// Steps on from the status the teacher sees, the optimistic mark over the stored one. If a first
// tap to present is still being written, a second tap resolves to present and writes absent;
// stepping from the stored value would write present again.
QCoro::Task<void> AttendanceTab::cycle(qint64 studentId) {
    if (loading())
        co_return;
    QPointer<AttendanceTab> self(this);
    const int session = shownSession();
    const QString day = dayNow();
    const std::optional<QMap<qint64, AttendanceRecord>> marks = co_await marksFor(day);
    if (!self || !marks)
        co_return;
    const auto it = marks->constFind(studentId);
    const MaybeStatus stored = it == marks->constEnd() ? MaybeStatus() : MaybeStatus(it->status);
    const MaybeStatus current = m_optimistic[session].resolve(day, studentId, stored);
    // Unmarked and late become present, present becomes absent, absent becomes late; never none.
    AttendanceStatus next = AttendanceStatus::present;
    if (current == AttendanceStatus::present)
        next = AttendanceStatus::absent;
    else if (current == AttendanceStatus::absent)
        next = AttendanceStatus::late;
    co_await setStatus(day, session, studentId, next);
}

// Sets a mark or, with no status, clears it. The stored record is copied before the write, since
// the undo needs it after the clear. No undo is offered when the write failed, when a status was
// set, or when no record was stored.
QCoro::Task<void> AttendanceTab::choose(qint64 studentId, MaybeStatus status) {
    if (loading())
        co_return;
    QPointer<AttendanceTab> self(this);
    const int session = shownSession();
    const QString day = dayNow();
    const std::optional<QMap<qint64, AttendanceRecord>> marks = co_await marksFor(day);
    if (!self || !marks)
        co_return;
    const std::optional<AttendanceRecord> stored =
        marks->contains(studentId) ? std::optional<AttendanceRecord>(marks->value(studentId)) : std::nullopt;
    const bool ok = co_await setStatus(day, session, studentId, status);
    if (!ok || status || !stored || !self)
        co_return;
    if (const std::optional<Student> student = studentById(studentId))
        showCleared(*student, *stored);
}

// The sheet hands back the record it removed, if any, and the undo is offered as in choose. The
// student is copied before the wait, so the message has a name even if the group's list changes
// while the sheet is open.
QCoro::Task<void> AttendanceTab::openOptions(qint64 studentId) {
    const std::optional<Student> student = studentById(studentId);
    if (!student)
        co_return;
    QPointer<AttendanceTab> self(this);
    const QString day = dayNow();
    const std::optional<AttendanceRecord> removed = co_await showAttendanceMarkSheet(
        this, m_scope, day, m_groupId, shownSession(), twoSessions(), *student);
    if (removed && self)
        showCleared(*student, *removed);
}

// The undo may be tapped after the page has gone, so it captures the scope, the record and a
// QPointer to the messenger, but not the page. The scope is a plain pointer and must outlive the
// snack bar.
void AttendanceTab::showCleared(const Student& student, const AttendanceRecord& removed) {
    QPointer<SnackMessenger> messenger = this->messenger();
    AppScope* scope = &m_scope;
    const QList<AttendanceRecord> rows{removed};
    SnackAction undo{QStringLiteral("Desfés"), [messenger, scope, rows] {
                         // The mark comes back with its excuse and note.
                         attendanceQueries(*scope).restore(rows).then(
                             QtFuture::Launch::Sync, [messenger](QFuture<int> done) {
                                 try {
                                     // The future has already finished when its continuation runs,
                                     // so this does not block; it rethrows a failure of the write.
                                     done.waitForFinished();
                                 } catch (...) {
                                     const QString text = saveError(std::current_exception());
                                     // Launch::Sync may run the continuation in the thread that
                                     // finished the write, so the QPointer test and the snack bar
                                     // are moved to the application object's thread.
                                     QMetaObject::invokeMethod(qApp, [messenger, text] {
                                         if (messenger)
                                             showSnackOn(messenger, text);
                                     });
                                 }
                             });
                     }};
    showSnackOn(messenger, catalan().attendanceMarkCleared(fullName(student)), undo);
}

// Marks as present the students with neither a stored nor an optimistic status. With 25 students,
// 20 of them stored and one just tapped, four ids are written. m_busy turns away a second press
// during the write, and the undo takes the ids the query returned, not those requested.
QCoro::Task<void> AttendanceTab::markAll() {
    if (m_busy || loading() || !m_students)
        co_return;
    QPointer<AttendanceTab> self(this);
    const int session = shownSession();
    const QString day = dayNow();
    const std::optional<QMap<qint64, AttendanceRecord>> found = co_await marksFor(day);
    if (!self || !found || !m_students)
        co_return;
    const QMap<qint64, AttendanceRecord>& marks = *found;
    QList<qint64> ids;
    for (const Student& s : m_students->valueOr({})) {
        const auto it = marks.constFind(s.id);
        const MaybeStatus stored = it == marks.constEnd() ? MaybeStatus() : MaybeStatus(it->status);
        if (!m_optimistic[session].resolve(day, s.id, stored))
            ids << s.id;
    }
    if (ids.isEmpty())
        co_return;
    m_busy = true;
    refreshFab();
    const qint64 group = m_groupId;
    QPointer<SnackMessenger> messenger = this->messenger();
    std::exception_ptr failure;
    std::optional<QList<qint64>> marked;
    try {
        auto marking = whileAlive(this, attendanceQueries(m_scope).markAllPresent(day, group, session, ids));
        marked = co_await marking;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    m_busy = false;
    refreshFab();
    if (failure) {
        showSnackOn(messenger, saveError(failure));
        co_return;
    }
    if (!marked)
        co_return;
    std::optional<SnackAction> action;
    if (!marked->isEmpty()) {
        AppScope* scope = &m_scope;
        const QList<qint64> done = *marked;
        // Takes back only the marks that are still present and without a note.
        action = SnackAction{QStringLiteral("Desfés"), [messenger, scope, day, group, session, done] {
                                 attendanceQueries(*scope)
                                     .removePresentMarks(day, group, session, done)
                                     .then(QtFuture::Launch::Sync, [messenger](QFuture<int> removed) {
                                         try {
                                             removed.waitForFinished();
                                         } catch (...) {
                                             const QString text = saveError(std::current_exception());
                                             QMetaObject::invokeMethod(qApp, [messenger, text] {
                                                 if (messenger)
                                                     showSnackOn(messenger, text);
                                             });
                                         }
                                     });
                             }};
    }
    showSnackOn(messenger, catalan().attendanceMarkedPresent(int(marked->size())), action);
}

// Reads the group and its lists in one database run and puts them on the clipboard as text. The
// lists are in session order, index 0 first, with the second added only for a group with two. A
// missing group gives an empty group name.
QCoro::Task<void> AttendanceTab::copy() {
    QPointer<AttendanceTab> self(this);
    const QString day = shownDay();
    const bool two = twoSessions();
    const qint64 group = m_groupId;
    const QList<Student> students = m_students ? m_students->valueOr({}) : QList<Student>();
    std::exception_ptr failure;
    QString text;
    try {
        auto reading = whileAlive(this, m_scope.database().run([group, day, two](Db& db) {
            const std::optional<ClassGroup> row = GroupsRepository::getGroup(db, group);
            QList<QMap<qint64, AttendanceRecord>> lists{AttendanceRepository::getDay(db, group, day, 0)};
            if (two)
                lists << AttendanceRepository::getDay(db, group, day, 1);
            return std::pair{row ? row->name : QString(), lists};
        }));
        const auto read = co_await reading;
        if (!read)
            co_return;
        text = attendanceCopyText(day, read->first, catalan(), read->second, students);
        QGuiApplication::clipboard()->setText(text);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure) {
        showSnackOn(messenger(), QStringLiteral("Error: ") + friendlyError(failure, catalan()));
        co_return;
    }
    showSnackOn(messenger(),
                QStringLiteral("S'han copiat les faltes i els retards del dia. No s'ha enviat res a ningú."));
}

QCoro::Task<void> AttendanceTab::setTwoSessions(bool on) {
    QPointer<AttendanceTab> self(this);
    const qint64 group = m_groupId;
    std::exception_ptr failure;
    bool found = false;
    try {
        auto writing = whileAlive(this, m_scope.database().run([group, on](Db& db) {
            const std::optional<ClassGroup> row = GroupsRepository::getGroup(db, group);
            if (!row)
                return false;
            writeAttendanceSessions(db, *row, on);
            return true;
        }));
        // False covers two cases: the group no longer exists, or the result is none because the
        // page has gone. `co_await` binds tighter than `==`, so the awaited optional is what is
        // compared.
        found = co_await writing == std::optional<bool>(true);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure) {
        showSnackOn(messenger(), saveError(failure));
        co_return;
    }
    if (!found)
        co_return;
    showSnackOn(messenger(),
                on ? QStringLiteral("Ara aquest grup té una llista al matí i una a la tarda.")
                   : QStringLiteral("Ara aquest grup torna a tenir una sola llista al dia. Les marques "
                                    "de la tarda es guarden i continuen comptant als resums."));
}

} // namespace brevalo
