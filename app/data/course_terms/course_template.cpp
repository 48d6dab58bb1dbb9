/*
 * Works out the terms a school year should have and writes them as seeded rows. `courseTemplate`
 * only computes names and days; `startCourse` and `restoreDroppedCourseTerms` choose which of its
 * entries to write and pass them on with their positions. The position is the slot that
 * `courseTermUid` turns into a fixed uid, so it has to survive any filtering of the list. Loading,
 * choosing and inserting share one transaction in both.
 */
#include "data/course_terms/course_template.h"

#include "data/course_terms/course_terms_sql.h"
#include "data/repositories/group_courses.h"
#include "data/repositories/settings_repository.h"
#include "data/schema/defaults.h"
#include "data/sync/change_tracking.h"
#include "data/sync/sync_settings.h"
#include "data/sync/sync_tables.h"
#include "data/tables/table_ops.h"
#include "domain/days.h"

#include <QHash>
#include <QSet>

#include <algorithm>

namespace brevalo {

using namespace course_terms_detail;

namespace {

// The year is given to `defaultTerms` as its 1 September. Name and both days are read unchecked,
// so each default term has to have them set.
QList<TermTemplate> defaultTemplates(int schoolYear) {
    QList<TermTemplate> out;
    for (const TermsCompanion& t : defaultTerms(QDate(schoolYear, 9, 1)))
        out.append({*t.name, *t.startDay, *t.endDay});
    return out;
}

// Copies the source year's terms; throws a day failure for a malformed day.
QList<TermTemplate> copiedTemplates(const QList<Term>& source, int years) {
    QList<TermTemplate> made;
    QString previousSourceEnd;
    for (const Term& term : source) {
        // With a shift of one year, a source term ending 2024-12-20 and the next starting
        // 2024-12-21 become an end of 2025-12-20 and a start of 2025-12-21, the latter counted
        // from the new end and not shifted by itself.
        QString start;
        // Terms that followed each other without a gap still do, whatever the month lengths.
        if (!made.isEmpty() && term.startDay == addDays(previousSourceEnd, 1))
            start = addDays(made.last().endDay, 1);
        else
            start = shiftDayByYears(term.startDay, years);
        const QString end = shiftDayByYears(term.endDay, years, true);
        // Moving the days can leave a term with no days at all; it is dropped.
        if (start > end)
            continue;
        // The term that came first in the source order wins over a later one that shares a day
        // with it.
        const bool overlaps = std::any_of(made.begin(), made.end(), [&](const TermTemplate& t) {
            return dayRangesOverlap(start, end, t.startDay, t.endDay);
        });
        if (overlaps)
            continue;
        made.append({term.name, start, end});
        // Reached only for kept terms, so it always describes the same term as `made.last()`; the
        // adjacency test above needs the two in step.
        previousSourceEnd = term.endDay;
    }
    return made;
}

QSet<QString> uidsOf(const QList<Term>& terms) {
    QSet<QString> out;
    for (const Term& t : terms) {
        if (t.uid)
            out.insert(*t.uid);
    }
    return out;
}

// Deletion times of the tombstones of the first `count` default uids of the school year.
QHash<QString, qint64> courseTombstones(Db& db, int schoolYear, int count) {
    QList<SqlValue> uids;
    for (int slot = 0; slot < count; ++slot)
        uids.append(courseTermUid(schoolYear, slot));
    QHash<QString, qint64> out;
    if (uids.isEmpty())
        return out;
    forEachRow(db,
               QStringLiteral("SELECT sync_key, deleted_at FROM sync_tombstones "
                              "WHERE table_name = 'terms' AND sync_key IN (%1)")
                   .arg(sqlPlaceholders(uids.size())),
               uids, [&](SQLite::Statement& st) {
                   out.insert(textOf(st.getColumn(0)), st.getColumn(1).getInt64());
               });
    return out;
}

// SQLite supplies 16 random bytes, written as 32 lowercase hexadecimal digits.
QString randomUid(Db& db) {
    QString uid;
    forEachRow(db, QStringLiteral("SELECT lower(hex(randomblob(16))) AS u"), {},
               [&](SQLite::Statement& st) { uid = textOf(st.getColumn(0)); });
    return uid;
}

// Seeded rows: fixed uids where free, change time 0 (or just after a tombstone), triggers muted.
QList<qint64> insertCourseTerms(Db& db, const QList<Term>& current, int schoolYear,
                                const QList<std::pair<int, TermTemplate>>& templates) {
    if (templates.isEmpty())
        return {};
    const QSet<QString> used = uidsOf(current);
    // The highest slot plus one, not the number of entries, since a restore may leave gaps: slots
    // 0 and 2 need the tombstones of slots 0 to 2.
    int slots = 0;
    for (const auto& [slot, t] : templates)
        slots = std::max(slots, slot + 1);
    const QHash<QString, qint64> tombstones = courseTombstones(db, schoolYear, slots);
    // New terms go after those of all school years: a highest sort order of 5 makes the first new
    // one 6, and an empty table makes it 0.
    qint64 base = -1;
    for (const Term& t : current)
        base = std::max(base, t.sortOrder);

    return withSyncApplying(db, [&] {
        const QString device = ensureDeviceId(db);
        QList<qint64> ids;
        for (const auto& [slot, t] : templates) {
            // The fixed uid depends on year and slot alone, so computers that seed the same year
            // give a slot the same uid.
            QString uid = courseTermUid(schoolYear, slot);
            // A term moved to another school year keeps its uid.
            if (used.contains(uid))
                uid = randomUid(db);
            const auto tombstone = tombstones.constFind(uid);
            TermsCompanion row;
            row.name = t.name;
            row.startDay = t.startDay;
            row.endDay = t.endDay;
            row.sortOrder = ++base;
            row.uid = std::optional<QString>(uid);
            // One past the deletion makes the row newer than its tombstone: deleted at 1 gives 2.
            // A random uid was not among the keys looked up, so it gets 0.
            row.syncUpdatedAt =
                std::optional<qint64>(tombstone != tombstones.constEnd() ? *tombstone + 1 : 0);
            row.syncDevice = std::optional<QString>(device);
            ids.append(insertInto(db, row));
            // The uid is in use again, so its deletion record must go along with the insert.
            if (tombstone != tombstones.constEnd())
                executeSql(
                    db,
                    QStringLiteral("DELETE FROM sync_tombstones WHERE table_name = 'terms' AND sync_key = ?"),
                    {uid});
        }
        return ids;
    });
}

} // namespace

QList<Term> loadCourseTerms(Db& db) {
    return SettingsRepository::getTerms(db);
}

// A shared end day counts: a range ending 2025-01-10 overlaps one starting that day, but not one
// starting 2025-01-11.
bool dayRangesOverlap(const QString& start1, const QString& end1, const QString& start2,
                      const QString& end2) {
    return !(start1 > end2 || start2 > end1);
}

// An earlier year is preferred however far away it is. For 2025, with terms in 2022 and 2026, the
// source is 2022 moved by 3 years; with 2026 alone it is moved by -1. Terms of `schoolYear` itself
// are ignored.
QList<TermTemplate> courseTemplate(const QList<Term>& terms, int schoolYear) {
    std::optional<int> below;
    std::optional<int> above;
    for (const Term& t : terms) {
        const int c = courseOfTerm(t);
        if (c < schoolYear && (!below || c > *below))
            below = c;
        if (c > schoolYear && (!above || c < *above))
            above = c;
    }
    const std::optional<int> source = below ? below : above;
    if (source) {
        try {
            // Sorted first, because joining neighbours and deciding overlaps both depend on the
            // order of the terms. An unreadable day, or a copy that keeps no term, falls through
            // to the defaults.
            const auto made =
                copiedTemplates(byStartDay(termsOfCourse(terms, *source)), schoolYear - *source);
            if (!made.isEmpty())
                return made;
        } catch (const DayKeyFormatError&) {
        } catch (const DayArgumentError&) {
        }
    }
    return defaultTemplates(schoolYear);
}

QList<qint64> startCourse(Db& db, int schoolYear) {
    return db.transaction([&] {
        const QList<Term> terms = loadCourseTerms(db);
        // A single term is enough for the year to count as started; a partly filled year is not
        // completed here.
        const bool started = std::any_of(terms.begin(), terms.end(),
                                         [&](const Term& t) { return courseOfTerm(t) == schoolYear; });
        if (started)
            return QList<qint64>{};
        QList<std::pair<int, TermTemplate>> slots;
        const auto templates = courseTemplate(terms, schoolYear);
        for (int i = 0; i < templates.size(); ++i)
            slots.append({i, templates.at(i)});
        return insertCourseTerms(db, terms, schoolYear, slots);
    });
}

QList<qint64> restoreDroppedCourseTerms(Db& db, int schoolYear) {
    return db.transaction([&] {
        const QList<Term> terms = loadCourseTerms(db);
        const QList<Term> current = termsOfCourse(terms, schoolYear);
        // A school year that is gone altogether stays gone.
        if (current.isEmpty())
            return QList<qint64>{};
        // The template comes from other years only, so the terms left in this one do not shift the
        // slots. They match the first seeding as long as the source year's terms are unchanged.
        const auto templates = courseTemplate(terms, schoolYear);
        const QSet<QString> used = uidsOf(terms);
        const auto tombstones = courseTombstones(db, schoolYear, int(templates.size()));
        QList<std::pair<int, TermTemplate>> kept;
        for (int i = 0; i < templates.size(); ++i) {
            const TermTemplate& t = templates.at(i);
            const QString uid = courseTermUid(schoolYear, i);
            // Only what the merge dropped (time 1), never what the teacher deleted.
            if (used.contains(uid) || tombstones.value(uid, 0) != 1)
                continue;
            // Only stored terms are compared; copied templates already exclude overlaps among
            // themselves.
            const bool overlaps = std::any_of(current.begin(), current.end(), [&](const Term& c) {
                return dayRangesOverlap(t.startDay, t.endDay, c.startDay, c.endDay);
            });
            if (!overlaps)
                kept.append({i, t});
        }
        // All terms are passed, not just this year's, so that used uids and the highest sort order
        // cover the whole table. The tombstone time of 1 gives each restored row a change time of
        // 2.
        return insertCourseTerms(db, terms, schoolYear, kept);
    });
}

} // namespace brevalo
