/*
 * Repairs blocks that lie in a term of another school year than the days recorded for them.
 * runCourseTermsCheck first judges each group's blocks per term, then shifts whole terms where the
 * judged groups agree, and last moves the blocks that are still misplaced; each step builds on the
 * verdicts and planned dates left by the one before. With apply false it decides on copies in
 * memory and writes nothing. reviewCourseTerms runs the check, adds terms to the school years
 * concerned and stores the notice from which the repairs can be undone.
 */
#include "data/course_terms/course_terms_review.h"

#include "data/course_terms/course_template.h"
#include "data/course_terms/course_terms_sql.h"
#include "data/documents/settings_document.h"
#include "data/repositories/group_courses.h"
#include "data/settings_keys.h"
#include "data/sync/sync_tables.h"
#include "data/tables/table_ops.h"
#include "domain/days.h"
#include "domain/school_year.h"

#include <QHash>
#include <QPair>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <vector>

namespace brevalo {

using namespace course_terms_detail;

namespace {

// Blocks that are ok stay where they are, also when their repair was declined. Misplaced means
// that their usable days all lie in one other school year; doubtful means that the days cover
// several years without settling the matter.
enum class Verdict { ok, misplaced, doubtful };

// One group's blocks in one term, and what the check makes of them.
struct BlocksOfTerm {
    ClassGroup group;
    Term term;
    QList<GradeCategory> blocks;
    // True when the days come from the blocks' own activities; false when only the group's points
    // and attendance could be used, which may belong to other blocks of the group.
    bool fromActivities = false;
    // Filled, like targetCourse, only once the days point to one other school year.
    QList<QString> days;
    Verdict verdict = Verdict::ok;
    int targetCourse = 0;
};

using Range = std::pair<QString, QString>;
using GroupTerm = QPair<qint64, qint64>;

// The term's days moved by whole years; none when a day is malformed.
std::optional<Range> shiftedRange(const Term& term, int years) {
    try {
        return Range{shiftDayByYears(term.startDay, years), shiftDayByYears(term.endDay, years)};
    } catch (const DayKeyFormatError&) {
        return std::nullopt;
    }
}

QHash<qint64, QList<QString>> daysBy(Db& db, const QString& sql) {
    QHash<qint64, QList<QString>> out;
    forEachRow(db, sql, {}, [&](SQLite::Statement& st) {
        if (st.getColumn(0).isNull() || st.getColumn(1).isNull())
            return;
        out[st.getColumn(0).getInt64()].append(textOf(st.getColumn(1)));
    });
    return out;
}

// Moves the group's report comments of the pair's term to the target term; a student who already
// has one there keeps both where they are. Answers whether that happened.
bool moveComments(Db& db, const BlocksOfTerm& pair, qint64 targetId, bool apply, QList<MovedComment>& moved) {
    struct Row {
        qint64 id;
        qint64 studentId;
        qint64 termId;
        QString body;
    };
    QList<Row> rows;
    forEachRow(db,
               QStringLiteral("SELECT sc.id, sc.student_id, sc.term_id, sc.body FROM student_comments sc "
                              "JOIN students s ON s.id = sc.student_id "
                              "WHERE s.group_id = ? AND sc.term_id IN (?, ?) ORDER BY sc.id"),
               {pair.group.id, pair.term.id, targetId}, [&](SQLite::Statement& st) {
                   rows.append({st.getColumn(0).getInt64(), st.getColumn(1).getInt64(),
                                st.getColumn(2).getInt64(), textOf(st.getColumn(3))});
               });
    QSet<qint64> inTarget;
    for (const Row& r : rows) {
        if (r.termId == targetId)
            inTarget.insert(r.studentId);
    }
    bool conflict = false;
    for (const Row& r : rows) {
        if (r.termId != pair.term.id)
            continue;
        if (inTarget.contains(r.studentId)) {
            conflict = true;
            continue;
        }
        if (!apply)
            continue;
        executeSql(db, QStringLiteral("DELETE FROM student_comments WHERE id = ?"), {r.id});
        StudentCommentsCompanion c;
        c.studentId = r.studentId;
        c.termId = targetId;
        c.body = r.body;
        insertInto(db, c);
        moved.append({r.studentId, pair.term.id, targetId, r.body});
    }
    return conflict;
}

} // namespace

// Tries three rules in turn: the first term that holds all days, then the term that holds the
// most, then the one at index. With terms of September to January and February to July and the
// days 10 January, 5 February and 6 February, no term holds all three; the counts are 1 and 2, so
// the second is taken. With no days at all the first rule already picks the first term. Only an
// empty target list gives none.
std::optional<Term> chooseTargetTerm(const QList<Term>& targets, const QList<QString>& days, int index) {
    if (targets.isEmpty())
        return std::nullopt;
    auto holds = [&](const Term& t, const QString& day) { return dayInRange(day, t.startDay, t.endDay); };
    for (const Term& t : targets) {
        if (std::all_of(days.begin(), days.end(), [&](const QString& d) { return holds(t, d); }))
            return t;
    }
    const Term* best = nullptr;
    qsizetype bestCount = 0;
    for (const Term& t : targets) {
        const auto count =
            std::count_if(days.begin(), days.end(), [&](const QString& d) { return holds(t, d); });
        if (count > bestCount) {
            best = &t;
            bestCount = count;
        }
    }
    if (best)
        return *best;
    // An index past the end gives the last term, and -1 for an unknown position gives the first.
    return targets.at(std::clamp<qsizetype>(index, 0, targets.size() - 1));
}

// Callers hold a transaction around it, since the decisions rest on rows read at the start and the
// writes follow later. In a dry run the returned moves may name draft terms with negative ids.
CourseTermsChanges runCourseTermsCheck(Db& db, const QSet<QString>& declined, bool apply) {
    const QList<Term> terms = loadCourseTerms(db);
    QHash<qint64, Term> termById;
    for (const Term& t : terms)
        termById.insert(t.id, t);
    QHash<qint64, ClassGroup> groups;
    for (const ClassGroup& g : selectRows<ClassGroup>(db))
        groups.insert(g.id, g);
    const auto activityDays =
        daysBy(db, QStringLiteral("SELECT category_id, day FROM activities ORDER BY id"));
    // UNION drops duplicates, so a day counts once per group however many points it has, while the
    // activity days above count once per activity when chooseTargetTerm compares terms.
    const auto groupDays = daysBy(db, QStringLiteral("SELECT group_id, day FROM point_events "
                                                     "UNION SELECT group_id, day FROM attendance_records"));

    std::vector<BlocksOfTerm> pairs;
    QHash<GroupTerm, qsizetype> pairAt;
    for (const GradeCategory& block : selectRows<GradeCategory>(db, QStringLiteral("ORDER BY id"))) {
        if (!groups.contains(block.groupId) || !termById.contains(block.termId))
            continue;
        const GroupTerm key{block.groupId, block.termId};
        auto it = pairAt.constFind(key);
        if (it == pairAt.constEnd()) {
            it = pairAt.insert(key, qsizetype(pairs.size()));
            BlocksOfTerm pair;
            pair.group = groups.value(block.groupId);
            pair.term = termById.value(block.termId);
            pairs.push_back(std::move(pair));
        }
        pairs[*it].blocks.append(block);
    }

    QSet<QPair<qint64, int>> held;
    QSet<qint64> termsWithBlocks;
    for (const BlocksOfTerm& p : pairs) {
        held.insert({p.group.id, courseOfTerm(p.term)});
        termsWithBlocks.insert(p.term.id);
    }

    CourseTermsChanges out;
    QHash<qint64, QList<qsizetype>> pairsOfTerm;
    for (qsizetype i = 0; i < qsizetype(pairs.size()); ++i) {
        BlocksOfTerm& p = pairs[i];
        QList<QString> days;
        for (const GradeCategory& block : p.blocks) {
            for (const QString& day : activityDays.value(block.id)) {
                // Days without a school year are dropped here and below, which is why the later
                // dereference of tryCourseOfDay has a value.
                if (tryCourseOfDay(day))
                    days.append(day);
            }
        }
        p.fromActivities = !days.isEmpty();
        if (!p.fromActivities) {
            // Points and attendance from before the group existed tell nothing about its blocks.
            const int created = schoolYearOf(p.group.createdAt);
            for (const QString& day : groupDays.value(p.group.id)) {
                const auto course = tryCourseOfDay(day);
                if (course && *course >= created)
                    days.append(day);
            }
        }
        // Without days the verdict stays ok, and the blocks have no say in whether their term
        // shifts.
        if (days.isEmpty())
            continue;
        QSet<int> years;
        for (const QString& day : days)
            years.insert(*tryCourseOfDay(day));
        const int termCourse = courseOfTerm(p.term);
        const int only = years.size() == 1 ? *years.begin() : 0;
        // Points and attendance of a school year where the group has blocks belong to those.
        if (!p.fromActivities && years.size() == 1 && only != termCourse && held.contains({p.group.id, only}))
            continue;
        // Blocks whose move turns out to be declined are listed too; their verdict becomes ok
        // below, and that keeps the whole term from shifting.
        pairsOfTerm[p.term.id].append(i);
        // Activities over several years are doubtful even if the term's year is among them; points
        // and attendance are not. For a term of 2024, activities in 2024 and 2025 give doubtful,
        // points in the same years give ok, and points in 2022 and 2023 give doubtful again.
        if (years.size() > 1 && !(!p.fromActivities && years.contains(termCourse)))
            p.verdict = Verdict::doubtful;
        else if (years.contains(termCourse))
            p.verdict = Verdict::ok;
        else
            p.verdict = Verdict::misplaced;
        if (p.verdict == Verdict::misplaced) {
            p.targetCourse = only;
            p.days = days;
            if (declined.contains(moveSignature(p.group, p.term)))
                p.verdict = Verdict::ok;
        } else if (p.verdict == Verdict::doubtful) {
            out.doubts.append({p.group.name, p.term.name, termCourse});
        }
    }

    // Dates of all terms as they will be after the shifts so far. recordShift updates them, so a
    // later shift is tested against the earlier ones.
    QHash<qint64, Range> planned;
    for (const Term& t : terms)
        planned.insert(t.id, {t.startDay, t.endDay});
    auto fitsIn = [&](qint64 termId, int course, const Range& range) {
        for (auto it = planned.constBegin(); it != planned.constEnd(); ++it) {
            if (it.key() == termId || tryCourseOfDay(it->first).value_or(0) != course)
                continue;
            if (dayRangesOverlap(range.first, range.second, it->first, it->second))
                return false;
        }
        return true;
    };
    QSet<qint64> shiftedIds;
    auto recordShift = [&](const Term& term, const Range& range, const QString& signature) {
        out.shifted.append(
            {term.id, term.name, term.startDay, term.endDay, range.first, range.second, signature});
        shiftedIds.insert(term.id);
        planned.insert(term.id, range);
    };

    // A term shifts only if all blocks judged in it are misplaced towards the same year. A term of
    // 2023 whose blocks have their days in 2024 moves by 2024 - 2023 = 1 year; one group that fits
    // the term or points to a third year leaves the rest to the moves further down.
    for (const Term& term : terms) {
        const QList<qsizetype> ofTerm = pairsOfTerm.value(term.id);
        if (ofTerm.isEmpty())
            continue;
        const int target = pairs[ofTerm.first()].targetCourse;
        const bool allMisplaced = std::all_of(ofTerm.begin(), ofTerm.end(), [&](qsizetype i) {
            return pairs[i].verdict == Verdict::misplaced && pairs[i].targetCourse == target;
        });
        if (!allMisplaced)
            continue;
        const auto range = shiftedRange(term, target - courseOfTerm(term));
        if (!range || tryCourseOfDay(range->first) != target || !fitsIn(term.id, target, *range))
            continue;
        const bool inside = std::all_of(ofTerm.begin(), ofTerm.end(), [&](qsizetype i) {
            const BlocksOfTerm& p = pairs[i];
            auto in = [&](const QString& d) { return dayInRange(d, range->first, range->second); };
            // Each activity must fit the shifted term, but one point or attendance day is enough,
            // as the group's other days may belong to another term of that year.
            return p.fromActivities ? std::all_of(p.days.begin(), p.days.end(), in)
                                    : std::any_of(p.days.begin(), p.days.end(), in);
        });
        if (!inside)
            continue;
        const QString signature = shiftSignature(term);
        // A declined shift is not recorded, yet the verdicts below still become ok, so the blocks
        // are not moved one by one in its place.
        if (!declined.contains(signature))
            recordShift(term, *range, signature);
        for (qsizetype i : ofTerm)
            pairs[i].verdict = Verdict::ok;
    }

    // Older default terms of the same school year follow a shifted one, so that the year stays whole.
    const qsizetype firstRound = out.shifted.size();
    // recordShift appends to the list walked here; the count fixed beforehand keeps companions
    // from pulling in terms of their own.
    for (qsizetype s = 0; s < firstRound; ++s) {
        const Term& original = termById[out.shifted.at(s).termId];
        if (!isOldDefaultTermUid(original.uid))
            continue;
        const int from = courseOfTerm(original);
        const int to = *tryCourseOfDay(out.shifted.at(s).toStart);
        for (const Term& companion : terms) {
            if (shiftedIds.contains(companion.id) || termsWithBlocks.contains(companion.id) ||
                !isOldDefaultTermUid(companion.uid) || courseOfTerm(companion) != from)
                continue;
            const auto range = shiftedRange(companion, to - from);
            if (!range)
                continue;
            const QString signature = shiftSignature(companion);
            if (declined.contains(signature))
                continue;
            if (tryCourseOfDay(range->first) == to && fitsIn(companion.id, to, *range))
                recordShift(companion, *range, signature);
        }
    }

    if (apply) {
        for (const ShiftedTerm& s : out.shifted) {
            TermsCompanion t;
            t.startDay = s.toStart;
            t.endDay = s.toEnd;
            updateWhere(db, t, QStringLiteral("id = ?"), {s.termId});
        }
    }
    // Gives the moves the dates after the shifts in both modes; in a dry run the database still
    // has the old ones.
    QList<Term> current = terms;
    for (Term& t : current) {
        if (shiftedIds.contains(t.id)) {
            t.startDay = planned.value(t.id).first;
            t.endDay = planned.value(t.id).second;
        }
    }

    // Tracks where each group has blocks as the loop goes on, so two sets of blocks of one group
    // cannot be moved into the same term.
    QSet<GroupTerm> placed;
    for (const BlocksOfTerm& p : pairs)
        placed.insert({p.group.id, p.term.id});
    QList<qint64> created;
    qint64 nextDraftId = -1;
    for (const BlocksOfTerm& p : pairs) {
        if (p.verdict != Verdict::misplaced)
            continue;
        if (termsOfCourse(current, p.targetCourse).isEmpty()) {
            if (apply) {
                created += startCourse(db, p.targetCourse);
                current = loadCourseTerms(db);
            } else {
                // Drafts take the place of created terms and stay in the current list, so later
                // blocks bound for the same year find them.
                for (const TermTemplate& tpl : courseTemplate(current, p.targetCourse)) {
                    Term draft;
                    draft.id = nextDraftId--;
                    draft.name = tpl.name;
                    draft.startDay = tpl.startDay;
                    draft.endDay = tpl.endDay;
                    current.append(draft);
                }
            }
        }
        const QList<Term> candidates = byStartDay(termsOfCourse(current, p.targetCourse));
        const QList<Term> own = byStartDay(termsOfCourse(current, courseOfTerm(p.term)));
        // The term's place within its own year, counted from 0, is the last resort for the choice:
        // blocks of the second term then go to the second term of the target year.
        int index = -1;
        for (int i = 0; i < own.size(); ++i) {
            if (own.at(i).id == p.term.id)
                index = i;
        }
        const auto target = chooseTargetTerm(candidates, p.days, index);
        if (!target)
            continue;
        const CourseTermsDoubt doubt{p.group.name, p.term.name, courseOfTerm(p.term)};
        // Two formulas of one group in one term would mix; the teacher decides.
        if (placed.contains({p.group.id, target->id})) {
            out.doubts.append(doubt);
            continue;
        }
        QList<qint64> ids;
        for (const GradeCategory& b : p.blocks)
            ids.append(b.id);
        if (apply)
            executeSql(db,
                       QStringLiteral("UPDATE categories SET term_id = ? "
                                      "WHERE id IN (SELECT value FROM json_each(?))"),
                       {target->id, jsonIdList(ids)});
        // Frees the old place, so that blocks of the group handled later may move into it.
        placed.remove({p.group.id, p.term.id});
        placed.insert({p.group.id, target->id});
        out.moved.append({p.group.id, p.group.name, p.term.id, target->id, p.targetCourse, ids,
                          moveSignature(p.group, p.term)});
        if (moveComments(db, p, target->id, apply, out.comments))
            out.doubts.append(doubt);
    }
    if (!out.moved.isEmpty())
        out.createdTermIds = created;
    return out;
}

CourseTermsChanges checkCourseTerms(Db& db, const QSet<QString>& declined) {
    return db.transaction([&] { return runCourseTermsCheck(db, declined, true); });
}

CourseTermsChanges reviewCourseTerms(Db& db, const QDateTime& now) {
    // The repairs and their notice commit together: repairs without a notice could not be undone.
    return db.transaction([&] {
        CourseTermsChanges changes = checkCourseTerms(db, readCourseTermsDeclined(db));
        // Has to follow the check: terms of the current year created earlier could overlap a term
        // that is to shift into it, and fitsIn would refuse the shift.
        startCourse(db, schoolYearOf(now));
        QList<int> years;
        for (const ShiftedTerm& s : changes.shifted) {
            const auto year = tryCourseOfDay(s.fromStart);
            if (year && !years.contains(*year))
                years.append(*year);
        }
        // These are the years that shifted terms have left. The ids restored here join
        // createdTermIds, so undo deletes those terms unless they hold blocks or comments by then.
        for (int year : years)
            changes.createdTermIds += restoreDroppedCourseTerms(db, year);
        if (!changes.isEmpty()) {
            const auto pending = pendingCourseTermsNotice(db);
            // Older changes come first in the combined notice, so an undo, which walks the lists
            // backwards, takes back the newest first. If a pending notice were simply replaced,
            // its repairs could no longer be undone.
            const CourseTermsChanges stored = pending ? pending->followedBy(changes) : changes;
            upsertSettingValue(db, settingKey::courseTermsNotice, dumpSettingsDocument(stored.toJson()));
        }
        return changes;
    });
}

} // namespace brevalo
