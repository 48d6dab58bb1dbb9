/*
 * Takes back what a course-terms review changed, and previews what new dates for a term would do
 * to the recorded data. Undo works from the lists in CourseTermsChanges, which hold both the old
 * and the new state, and writes a row back only while it still matches the new one.
 * undoCourseTermsNotice also adds the signatures of the undone repairs to the declined set in the
 * settings, which runCourseTermsCheck consults before it shifts a term or moves blocks.
 */
#include "data/course_terms/course_terms_notice.h"

#include "data/course_terms/course_terms_review.h"
#include "data/course_terms/course_terms_sql.h"
#include "data/documents/settings_document.h"
#include "data/live_query.h"
#include "data/settings_keys.h"
#include "data/tables/table_ops.h"
#include "domain/days.h"

#include <QHash>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>

namespace brevalo {

using namespace course_terms_detail;

namespace {

bool termExists(Db& db, qint64 termId) {
    bool found = false;
    forEachRow(db, QStringLiteral("SELECT 1 FROM terms WHERE id = ?"), {termId},
               [&](SQLite::Statement&) { found = true; });
    return found;
}

struct CommentRow {
    qint64 id = 0;
    QString body;
};

std::optional<CommentRow> commentOf(Db& db, qint64 studentId, qint64 termId) {
    std::optional<CommentRow> row;
    forEachRow(db,
               QStringLiteral("SELECT id, body FROM student_comments WHERE student_id = ? AND term_id = ?"),
               {studentId, termId}, [&](SQLite::Statement& st) {
                   row = CommentRow{st.getColumn(0).getInt64(), textOf(st.getColumn(1))};
               });
    return row;
}

} // namespace

Stream<std::optional<CourseTermsChanges>> watchCourseTermsNotice(AppDatabase& database) {
    return watchSettingValue(database, settingKey::courseTermsNotice)
        .map([](const std::optional<QString>& text) { return decodeCourseTermsNotice(text); });
}

void clearCourseTermsNotice(Db& db) {
    executeSql(db, QStringLiteral("DELETE FROM settings WHERE key = ?"), {settingKey::courseTermsNotice});
}

// Goes through comments, blocks, dates and then created terms. The created terms have to come
// last: their DELETE spares a term that still holds blocks or comments, so those must have gone
// back first.
void undoCourseTermsChanges(Db& db, const CourseTermsChanges& changes) {
    db.transaction([&] {
        // A row the teacher changed since, or whose former term is gone, stays as it is.
        for (auto c = changes.comments.crbegin(); c != changes.comments.crend(); ++c) {
            const auto row = commentOf(db, c->studentId, c->toTermId);
            // A comment the student has meanwhile been given in the former term also stops the
            // move back, so undo does not add a second one for that student and term.
            if (!row || row->body != c->body || commentOf(db, c->studentId, c->fromTermId) ||
                !termExists(db, c->fromTermId))
                continue;
            executeSql(db, QStringLiteral("DELETE FROM student_comments WHERE id = ?"), {row->id});
            // The comment comes back as a new row: only student, term and body are set, not the
            // deleted row's id.
            StudentCommentsCompanion back;
            back.studentId = c->studentId;
            back.termId = c->fromTermId;
            back.body = c->body;
            insertInto(db, back);
        }
        for (auto m = changes.moved.crbegin(); m != changes.moved.crend(); ++m) {
            if (!termExists(db, m->fromTermId))
                continue;
            // The term_id condition leaves alone blocks that were put into yet another term since;
            // ids of deleted blocks simply match nothing.
            executeSql(db,
                       QStringLiteral("UPDATE categories SET term_id = ? "
                                      "WHERE id IN (SELECT value FROM json_each(?)) AND term_id = ?"),
                       {m->fromTermId, jsonIdList(m->categoryIds), m->toTermId});
        }
        for (auto s = changes.shifted.crbegin(); s != changes.shifted.crend(); ++s) {
            TermsCompanion t;
            t.startDay = s->fromStart;
            t.endDay = s->fromEnd;
            // Both days must still be those the shift wrote. If either was edited, no row matches
            // and the edited dates stay.
            updateWhere(db, t, QStringLiteral("id = ? AND start_day = ? AND end_day = ?"),
                        {s->termId, s->toStart, s->toEnd});
        }
        if (!changes.createdTermIds.isEmpty()) {
            QList<SqlValue> ids;
            for (qint64 id : changes.createdTermIds)
                ids << id;
            // Terms that got blocks or comments since are the teacher's now.
            executeSql(
                db,
                QStringLiteral("DELETE FROM terms WHERE id IN (%1) "
                               "AND NOT EXISTS (SELECT 1 FROM categories WHERE term_id = terms.id) "
                               "AND NOT EXISTS (SELECT 1 FROM student_comments WHERE term_id = terms.id)")
                    .arg(sqlPlaceholders(ids.size())),
                ids);
            db.declareWritten({QStringLiteral("terms")});
        }
    });
}

// Declines each recorded shift and move, even one whose rows undoCourseTermsChanges had to leave
// alone. Undo and declined list share a transaction, since reverted data without its signatures
// could be repaired again by the next review.
void undoCourseTermsNotice(Db& db, const CourseTermsChanges& changes) {
    db.transaction([&] {
        undoCourseTermsChanges(db, changes);
        // The upsert below replaces the whole stored list, so earlier signatures are read first
        // and kept.
        QSet<QString> declined = readCourseTermsDeclined(db);
        for (const ShiftedTerm& s : changes.shifted)
            declined.insert(s.signature);
        for (const MovedBlocks& m : changes.moved)
            declined.insert(m.signature);
        QStringList sorted(declined.begin(), declined.end());
        std::sort(sorted.begin(), sorted.end());
        auto json = nlohmann::ordered_json::array();
        for (const QString& signature : sorted)
            json.push_back(jsonOf(signature));
        upsertSettingValue(db, settingKey::courseTermsDeclined, dumpSettingsDocument(json));
        // A later review may have stored a newer notice meanwhile; that one stays.
        if (const auto stored = pendingCourseTermsNotice(db); stored && *stored == changes)
            clearCourseTermsNotice(db);
    });
}

// Runs the check with apply false, so shifts and new terms exist only in memory. Blocks whose move
// was declined count as settled there and raise no doubt.
QList<CourseTermsDoubt> findCourseTermsDoubts(Db& db) {
    const QSet<QString> declined = readCourseTermsDeclined(db);
    return db.transaction([&] { return runCourseTermsCheck(db, declined, false).doubts; });
}

// Collects counts by group, then looks up the names and sorts. If a term from 1 September to 31
// December is changed to start on 15 September, points of 10 September count because they leave
// it, while those of 1 October lie in both ranges and do not.
DateChangeImpact countDateChangeImpact(Db& db, qint64 termId, const QString& newStart,
                                       const QString& newEnd) {
    const auto terms = selectRows<Term>(db, QStringLiteral("WHERE id = ?"), {termId});
    if (terms.isEmpty())
        return {};
    const Term& term = terms.first();

    QList<qint64> order;
    QHash<qint64, std::array<int, 3>> counts;
    // Slot 0 is for point events, 1 for attendance and 2 for activities. The order list remembers
    // the groups as they first turn up.
    auto add = [&](qint64 groupId, int which, int n) {
        auto it = counts.find(groupId);
        if (it == counts.end()) {
            order.append(groupId);
            it = counts.insert(groupId, {0, 0, 0});
        }
        (*it)[which] += n;
    };
    // Days that would enter the term count as well as days that would leave it.
    const std::array<QString, 2> perDay = {
        QStringLiteral("SELECT group_id, day, COUNT(*) AS n FROM point_events GROUP BY group_id, day"),
        QStringLiteral("SELECT group_id, day, COUNT(*) AS n FROM attendance_records GROUP BY group_id, day")};
    for (int which = 0; which < 2; ++which) {
        forEachRow(db, perDay.at(which), {}, [&](SQLite::Statement& st) {
            const QString day = textOf(st.getColumn(1));
            if (dayInRange(day, term.startDay, term.endDay) != dayInRange(day, newStart, newEnd))
                add(st.getColumn(0).getInt64(), which, st.getColumn(2).getInt());
        });
    }
    forEachRow(db,
               QStringLiteral("SELECT c.group_id, a.day FROM activities a "
                              "JOIN categories c ON c.id = a.category_id WHERE c.term_id = ?"),
               {termId}, [&](SQLite::Statement& st) {
                   const QString day = textOf(st.getColumn(1));
                   // Activities belong to the term through their block, not their day, so only the
                   // new range matters: one that was already outside the old days still counts if
                   // it is outside the new ones. Comparing as text relies on day keys that sort by
                   // date.
                   if (day < newStart || day > newEnd)
                       add(st.getColumn(0).getInt64(), 2, 1);
               });
    if (order.isEmpty())
        return {};

    QHash<qint64, QString> names;
    forEachRow(db, QStringLiteral("SELECT id, name FROM groups WHERE id IN (SELECT value FROM json_each(?))"),
               {jsonIdList(order)}, [&](SQLite::Statement& st) {
                   names.insert(st.getColumn(0).getInt64(), textOf(st.getColumn(1)));
               });
    DateChangeImpact impact;
    for (qint64 id : order) {
        const auto name = names.constFind(id);
        if (name == names.constEnd())
            continue;
        const auto& n = counts.value(id);
        impact.groups.append({*name, n[0], n[1], n[2]});
    }
    // Stable, so groups of the same name stay in the order they were found.
    std::stable_sort(
        impact.groups.begin(), impact.groups.end(),
        [](const GroupDateImpact& a, const GroupDateImpact& b) { return a.groupName < b.groupName; });
    return impact;
}

} // namespace brevalo
