/*
 * Backs the editing of terms with overlap tests, a count of what refers to a term, and a way to
 * put the default dates on the current school year's terms and take them back. The planner works
 * from its arguments alone; applying its plan writes the dates and new terms in one transaction
 * and returns an undo record, which the undo later checks against the database. That record keeps
 * the moved terms and their moves as parallel lists, so both must be filled together. The
 * overloads that take an AppDatabase pass the same work to its run function and await it.
 */
#include "data/course_terms/term_dates.h"

#include "data/schema/defaults.h"
#include "data/sync/sync_tables.h"
#include "data/tables/table_ops.h"
#include "domain/school_year.h"

#include <QCoroFuture>
#include <QSet>

#include <array>
#include <functional>

namespace brevalo {

QList<Term> overlappingTerms(const QList<Term>& terms, const QString& startDay, const QString& endDay,
                             std::optional<qint64> leaveOut) {
    QList<Term> out;
    for (const Term& term : terms) {
        if (leaveOut && term.id == *leaveOut)
            continue;
        // Days are compared as strings, so their text order must be their date order. Both ends
        // count: 2024-09-01..2024-12-20 and 2024-12-20..2025-03-01 share the 20th and overlap.
        if (!(startDay > term.endDay) && !(term.startDay > endDay))
            out.append(term);
    }
    return out;
}

TermUsage countTermUsage(Db& db, qint64 termId) {
    auto st = db.prepare(QStringLiteral(
        "SELECT"
        " (SELECT COUNT(DISTINCT group_id) FROM categories WHERE term_id = ?1) AS n_groups,"
        " (SELECT COUNT(*) FROM categories WHERE term_id = ?1) AS n_categories,"
        " (SELECT COUNT(*) FROM activities WHERE category_id IN"
        "   (SELECT id FROM categories WHERE term_id = ?1)) AS n_activities,"
        " (SELECT COUNT(*) FROM grades WHERE activity_id IN (SELECT a.id FROM activities a"
        "   JOIN categories c ON c.id = a.category_id WHERE c.term_id = ?1)) AS n_grades,"
        " (SELECT COUNT(*) FROM (SELECT DISTINCT ra.activity_id, ra.student_id FROM rubric_assessments ra"
        "   WHERE ra.activity_id IN (SELECT a.id FROM activities a JOIN categories c"
        "     ON c.id = a.category_id WHERE c.term_id = ?1)"
        "   AND NOT EXISTS (SELECT 1 FROM grades g WHERE g.activity_id = ra.activity_id"
        "     AND g.student_id = ra.student_id))) AS n_rubric,"
        " (SELECT COUNT(*) FROM student_comments WHERE term_id = ?1 AND trim(body) <> '') AS n_comments"));
    TermUsage usage;
    try {
        st.bind(1, static_cast<int64_t>(termId));
        if (st.executeStep()) {
            usage.groupCount = st.getColumn(0).getInt();
            usage.categoryCount = st.getColumn(1).getInt();
            usage.activityCount = st.getColumn(2).getInt();
            // The rubric count leaves out pairs that already have a grade row, so one grade row
            // plus two rubric rows for the same student and activity add one. Without the grade
            // row, those two rubric rows still add one.
            usage.gradeCount = st.getColumn(3).getInt() + st.getColumn(4).getInt();
            usage.commentCount = st.getColumn(5).getInt();
        }
    } catch (const SQLite::Exception& e) {
        rethrowSqlite(e);
    }
    return usage;
}

QCoro::Task<TermUsage> countTermUsage(AppDatabase& database, qint64 termId) {
    auto counting = database.run([termId](Db& db) { return countTermUsage(db, termId); });
    co_return co_await counting;
}

DefaultTermsPlan planDefaultTermDates(const QList<Term>& terms, const QDateTime& now) {
    const int year = schoolYearOf(now);
    const QList<TermsCompanion> defaults = defaultTerms(now);
    const int slotCount = int(defaults.size());

    QList<int> course; // indices into `terms` of the terms of this school year
    // Only the start day decides the school year; the end day plays no part.
    for (int i = 0; i < terms.size(); ++i)
        if (tryCourseOfDay(terms.at(i).startDay) == year)
            course.append(i);

    // Each slot holds an index into `terms`, and `placed` keeps one term from filling two slots.
    QList<std::optional<int>> slots(slotCount);
    QSet<int> placed;
    const std::array<std::function<QString(int)>, 2> uidForms{
        [year](int slot) { return courseTermUid(year, slot); },
        [](int slot) { return defaultTermUid(slot); }};
    // The uid form is the outer loop, so current-form uids are matched across the whole list
    // before older forms are tried. If an older-form term for slot 0 comes before a current-form
    // one, the current-form term still gets the slot and the other becomes a leftover.
    for (const auto& uidOf : uidForms) {
        for (int index : course) {
            const std::optional<QString>& uid = terms.at(index).uid;
            if (!uid || placed.contains(index))
                continue;
            for (int slot = 0; slot < slotCount; ++slot) {
                if (!slots.at(slot) && *uid == uidOf(slot)) {
                    slots[slot] = index;
                    placed.insert(index);
                    break;
                }
            }
        }
    }
    int nextEmpty = 0;
    for (int index : course) {
        if (placed.contains(index))
            continue;
        // Filled slots are never emptied, so the search only moves forward. With three slots and
        // slot 1 held, leftovers go to 0 and then 2; a further one stays out of the plan and keeps
        // its dates.
        while (nextEmpty < slotCount && slots.at(nextEmpty))
            ++nextEmpty;
        if (nextEmpty == slotCount)
            break;
        slots[nextEmpty] = index;
        placed.insert(index);
    }

    QSet<QString> uids;
    qint64 highest = -1;
    for (const Term& term : terms) {
        if (term.uid)
            uids.insert(*term.uid);
        highest = std::max(highest, term.sortOrder);
    }

    DefaultTermsPlan plan;
    for (int slot = 0; slot < slotCount; ++slot) {
        const TermsCompanion& wanted = defaults.at(slot);
        const QString start = *wanted.startDay;
        const QString end = *wanted.endDay;
        if (const auto held = slots.at(slot)) {
            const Term& term = terms.at(*held);
            if (term.startDay != start || term.endDay != end)
                plan.moves.append({end, start, term});
            continue;
        }
        TermsCompanion insert;
        insert.name = wanted.name;
        insert.startDay = start;
        insert.endDay = end;
        // New terms sort after all existing ones: with a highest order of 4, two inserts get 5 and
        // 6. Since `highest` starts at -1, an empty list begins at 0.
        insert.sortOrder = highest + 1 + plan.inserts.size();
        const QString uid = courseTermUid(year, slot);
        // `uids` covers the terms of every year, because the uid of an empty slot can still sit on
        // a term dated in another school year. The insert then leaves its uid unset instead of
        // repeating it.
        if (!uids.contains(uid))
            insert.uid = std::optional<QString>(uid);
        plan.inserts.append(insert);
    }
    return plan;
}

DefaultTermsUndo applyDefaultTermsPlan(Db& db, const DefaultTermsPlan& plan) {
    return db.transaction([&] {
        DefaultTermsUndo undo;
        for (const DefaultTermMove& move : plan.moves) {
            executeSql(db, QStringLiteral("UPDATE terms SET start_day = ?, end_day = ? WHERE id = ?"),
                       {move.startDay, move.endDay, move.term.id});
            // The old dates come from the plan and not from a fresh read, so the plan must be made
            // from the terms as they now stand.
            undo.previousTerms.append(move.term);
            undo.moves.append(move);
        }
        for (const TermsCompanion& insert : plan.inserts)
            undo.insertedIds.append(insertInto(db, insert));
        return undo;
    });
}

QCoro::Task<DefaultTermsUndo> applyDefaultTermsPlan(AppDatabase& database, DefaultTermsPlan plan) {
    // The lambda owns the plan, so the work does not depend on the caller's copy.
    auto applying =
        database.run([plan = std::move(plan)](Db& db) { return applyDefaultTermsPlan(db, plan); });
    co_return co_await applying;
}

namespace {

int countRows(Db& db, const QString& sql, const QList<SqlValue>& binds) {
    auto st = db.prepare(sql);
    bindAll(st, binds);
    try {
        return st.executeStep() ? st.getColumn(0).getInt() : 0;
    } catch (const SQLite::Exception& e) {
        rethrowSqlite(e);
    }
}

} // namespace

DefaultTermsUndoKept undoDefaultTermsPlan(Db& db, const DefaultTermsUndo& undo) {
    return db.transaction([&] {
        DefaultTermsUndoKept kept;
        for (int i = 0; i < undo.previousTerms.size() && i < undo.moves.size(); ++i) {
            const Term& before = undo.previousTerms.at(i);
            const DefaultTermMove& move = undo.moves.at(i);
            // The WHERE clause demands the dates that the apply wrote, so a term edited since is
            // left alone. Only the two date columns are put back; a new name, for instance,
            // survives.
            const int changed =
                executeSql(db,
                           QStringLiteral("UPDATE terms SET start_day = ?, end_day = ? WHERE id = ?"
                                          " AND start_day = ? AND end_day = ?"),
                           {before.startDay, before.endDay, before.id, move.startDay, move.endDay});
            // No changed row means the term was either edited or deleted. Counting by id tells
            // these apart, and a deleted term is not reported as kept.
            if (changed == 0 &&
                countRows(db, QStringLiteral("SELECT COUNT(*) FROM terms WHERE id = ?"), {before.id}) > 0)
                ++kept.changedAgain;
        }
        for (qint64 id : undo.insertedIds) {
            // The test for data is part of the DELETE itself, so a term with a formula block or a
            // comment row, even a blank one, stays.
            const int removed = executeSql(
                db,
                QStringLiteral("DELETE FROM terms WHERE id = ?"
                               " AND NOT EXISTS (SELECT 1 FROM categories WHERE term_id = terms.id)"
                               " AND NOT EXISTS (SELECT 1 FROM student_comments WHERE term_id = terms.id)"),
                {id});
            if (removed == 0 &&
                countRows(db, QStringLiteral("SELECT COUNT(*) FROM terms WHERE id = ?"), {id}) > 0)
                ++kept.holdingData;
        }
        return kept;
    });
}

QCoro::Task<DefaultTermsUndoKept> undoDefaultTermsPlan(AppDatabase& database, DefaultTermsUndo undo) {
    auto undoing = database.run([undo = std::move(undo)](Db& db) { return undoDefaultTermsPlan(db, undo); });
    co_return co_await undoing;
}

} // namespace brevalo
