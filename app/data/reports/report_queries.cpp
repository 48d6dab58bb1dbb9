/*
 * Gathers what student reports need from the database and hands it to the assembly functions of
 * report_data.h. The static methods work on a session they are given, while the const overloads
 * wrap the same static call in m_db.read and give back a future. For one student, the term results
 * come first, since they supply the days that bound the point events. For a whole group, photos
 * and comments are loaded once as maps and then looked up per student in memory.
 */
#include "data/reports/report_queries.h"

#include "data/repositories/points_actions.h"
#include "data/tables/table_ops.h"
#include "domain/days.h"

namespace brevalo {

namespace {

// Table names cannot be bound as SQL parameters, so they go into the statement text and are quoted
// for that.
QString tableName(const TableInfo& table) {
    return quoted(table.sqlName);
}

} // namespace

// The answer is none in two cases: the group and term have no results, or assembleStudentReport
// finds no data for the student in them.
std::optional<StudentReportData> ReportQueries::loadStudentReport(Db& db, qint64 groupId,
                                                                  const AppLocalizations& l10n,
                                                                  qint64 studentId, qint64 termId,
                                                                  const QString& today) {
    const auto results = TermResultsService::load(db, groupId, termId);
    if (!results)
        return std::nullopt;
    // Must follow the check above, because the term's first and last day come out of the results.
    // The points are those of the whole group; the student's id goes to the assembly beside them.
    const auto events = groupPoints(db, groupId, results->term.startDay, results->term.endDay);
    return assembleStudentReport(comment(db, studentId, termId), today, l10n, photo(db, studentId), events,
                                 *results, studentId);
}

// Takes three queries whatever the size of the group. Asking per student would need a photo and a
// comment query each, so 60 for 30 students, plus the points.
QList<StudentReportData> ReportQueries::loadGroupReports(Db& db, const GroupTermResults& results,
                                                         const AppLocalizations& l10n, const QString& today) {
    const auto photos = photosForGroup(db, results.group.id);
    const auto comments = commentsForGroup(db, results.group.id, results.term.id);
    const auto events = groupPoints(db, results.group.id, results.term.startDay, results.term.endDay);
    QList<StudentReportData> out;
    // Reports keep the order of results.students. A student for whom the assembly answers none is
    // left out, so the list can be shorter than the group.
    for (const Student& student : results.students) {
        std::optional<QByteArray> picture;
        // A lookup with constFind keeps "no photo stored" (picture stays none) apart from a stored
        // photo with zero bytes.
        if (auto it = photos.constFind(student.id); it != photos.cend())
            picture = *it;
        // For a student without a comment, value() gives a null QString, the same as comment()
        // gives when it finds no row.
        if (auto report = assembleStudentReport(comments.value(student.id), today, l10n, picture, events,
                                                results, student.id))
            out.append(std::move(*report));
    }
    return out;
}

std::optional<QByteArray> ReportQueries::photo(Db& db, qint64 studentId) {
    const auto rows =
        selectRows<StudentPhoto>(db, QStringLiteral("WHERE student_id = ? LIMIT 1"), {studentId});
    if (rows.isEmpty())
        return std::nullopt;
    return rows.front().bytes;
}

// The group is known only through the student, hence the join. Students without a photo get no
// entry in the hash.
QHash<qint64, QByteArray> ReportQueries::photosForGroup(Db& db, qint64 groupId) {
    auto st =
        db.prepare(QStringLiteral("SELECT p.student_id, p.bytes FROM %1 p JOIN %2 s ON s.id = p.student_id "
                                  "WHERE s.group_id = ?")
                       .arg(tableName(StudentPhoto::table()), tableName(Student::table())));
    bindAll(st, {groupId});
    QHash<qint64, QByteArray> out;
    try {
        while (st.executeStep()) {
            const auto column = st.getColumn(1);
            // The blob pointer belongs to SQLite and holds only until the next step, so the bytes
            // are copied into a QByteArray here. The length is passed because image data may
            // contain zero bytes.
            out.insert(st.getColumn(0).getInt64(),
                       QByteArray(static_cast<const char*>(column.getBlob()), column.getBytes()));
        }
    } catch (const SQLite::Exception& e) {
        rethrowSqlite(e);
    }
    return out;
}

// A missing row and an empty comment look the same to the caller: both give an empty string.
QString ReportQueries::comment(Db& db, qint64 studentId, qint64 termId) {
    const auto rows = selectRows<StudentComment>(
        db, QStringLiteral("WHERE student_id = ? AND term_id = ? LIMIT 1"), {studentId, termId});
    return rows.isEmpty() ? QString() : rows.front().body;
}

// The term condition matters for the hash: without it a student with comments in several terms
// would give several rows, and each insert would replace the one before.
QHash<qint64, QString> ReportQueries::commentsForGroup(Db& db, qint64 groupId, qint64 termId) {
    auto st =
        db.prepare(QStringLiteral("SELECT c.student_id, c.body FROM %1 c JOIN %2 s ON s.id = c.student_id "
                                  "WHERE s.group_id = ? AND c.term_id = ?")
                       .arg(tableName(StudentComment::table()), tableName(Student::table())));
    bindAll(st, {groupId, termId});
    QHash<qint64, QString> out;
    try {
        while (st.executeStep())
            out.insert(st.getColumn(0).getInt64(), QString::fromUtf8(st.getColumn(1).getString()));
    } catch (const SQLite::Exception& e) {
        rethrowSqlite(e);
    }
    return out;
}

QList<GroupTermResults> ReportQueries::courseResults(Db& db, qint64 groupId, const QList<Term>& terms) {
    QList<GroupTermResults> out;
    for (const Term& term : terms)
        if (auto results = TermResultsService::load(db, groupId, term.id))
            out.append(std::move(*results));
    return out;
}

// Loads the full results of each term and then reduces them to final scores, so it costs as much
// as courseResults.
TermFinals ReportQueries::termFinals(Db& db, qint64 groupId, const QList<Term>& terms) {
    return termFinalsOf(courseResults(db, groupId, terms));
}

// The days are compared as text, so the range is right only for day keys whose text order is their
// date order. A fromDay after toDay gives an empty list. The id settles the order of events on the
// same day.
QList<PointEvent> ReportQueries::groupPoints(Db& db, qint64 groupId, const QString& fromDay,
                                             const QString& toDay) {
    return selectRows<PointEvent>(
        db, QStringLiteral("WHERE group_id = ? AND day >= ? AND day <= ? ORDER BY day, id"),
        {groupId, fromDay, toDay});
}

QFuture<std::optional<StudentReportData>> ReportQueries::loadStudentReport(qint64 groupId,
                                                                           const AppLocalizations& l10n,
                                                                           qint64 studentId,
                                                                           qint64 termId) const {
    // Held as a pointer because [=] would copy the catalogue itself if the lambda used the
    // reference.
    const AppLocalizations* catalogue = &l10n;
    // Taken before the read is handed over, so the report carries the day it was asked for even if
    // the read runs after midnight.
    const QString today = todayKey();
    // The db argument selects the static overload, so this is not a call to itself. The other
    // wrappers below work the same way.
    return m_db.read(
        [=](Db& db) { return loadStudentReport(db, groupId, *catalogue, studentId, termId, today); });
}

QFuture<QList<StudentReportData>> ReportQueries::loadGroupReports(const GroupTermResults& results,
                                                                  const AppLocalizations& l10n) const {
    const AppLocalizations* catalogue = &l10n;
    const QString today = todayKey();
    // The results are copied into the lambda, so the caller's object may change or go away before
    // the read runs. The catalogue is not copied.
    return m_db.read([=](Db& db) { return loadGroupReports(db, results, *catalogue, today); });
}

QFuture<std::optional<QByteArray>> ReportQueries::photo(qint64 studentId) const {
    return m_db.read([=](Db& db) { return photo(db, studentId); });
}

QFuture<QHash<qint64, QByteArray>> ReportQueries::photosForGroup(qint64 groupId) const {
    return m_db.read([=](Db& db) { return photosForGroup(db, groupId); });
}

QFuture<QString> ReportQueries::comment(qint64 studentId, qint64 termId) const {
    return m_db.read([=](Db& db) { return comment(db, studentId, termId); });
}

QFuture<QHash<qint64, QString>> ReportQueries::commentsForGroup(qint64 groupId, qint64 termId) const {
    return m_db.read([=](Db& db) { return commentsForGroup(db, groupId, termId); });
}

QFuture<QList<GroupTermResults>> ReportQueries::courseResults(qint64 groupId,
                                                              const QList<Term>& terms) const {
    // The terms are captured by value, and all of them are loaded inside this one read.
    return m_db.read([=](Db& db) { return courseResults(db, groupId, terms); });
}

QFuture<TermFinals> ReportQueries::termFinals(qint64 groupId, const QList<Term>& terms) const {
    return m_db.read([=](Db& db) { return termFinals(db, groupId, terms); });
}

QFuture<QList<PointEvent>> ReportQueries::groupPoints(qint64 groupId, const QString& fromDay,
                                                      const QString& toDay) const {
    return m_db.read([=](Db& db) { return groupPoints(db, groupId, fromDay, toDay); });
}

// The one call here that writes. It goes to PointsActions with the database itself instead of
// through m_db.read.
QFuture<bool> ReportQueries::restorePoint(const PointEvent& event) const {
    return PointsActions::restorePoint(m_db, event);
}

} // namespace brevalo
