/*
 * Carries a group into the school year of a given moment and can take that back. The year first
 * gets its terms through `startCourse`; a second transaction then copies the group's blocks from
 * its latest earlier year into the new terms that have none, and redates the group. The result
 * keeps the old values and the ids of the copied blocks, which is all the undo works from. Terms
 * made by `startCourse` are not recorded there, so they stay after an undo.
 */
#include "data/course_terms/continue_group.h"

#include "base/app_error.h"
#include "data/course_terms/course_template.h"
#include "data/course_terms/course_terms_sql.h"
#include "data/repositories/gradebook_repository.h"
#include "data/repositories/group_courses.h"
#include "data/tables/table_ops.h"
#include "domain/school_year.h"

#include <QSet>

#include <algorithm>

namespace brevalo {

using namespace course_terms_detail;

namespace {

// Two computers continuing the same group into the same terms make the same blocks.
std::optional<QString> continuedBlockUid(const ClassGroup& group, const Term& target,
                                         const GradeCategory& source) {
    // One missing uid leaves no name that would be equal on both computers, so none is derived.
    if (!group.uid || !target.uid || !source.uid)
        return std::nullopt;
    // Group "g1", target term "t2" and source block "c3" give "cont-g1-t2-c3".
    return QStringLiteral("cont-") + *group.uid + QLatin1Char('-') + *target.uid + QLatin1Char('-') +
           *source.uid;
}

} // namespace

ContinuedGroup continueGroup(Db& db, qint64 groupId, const QDateTime& now) {
    const int year = schoolYearOf(now);
    startCourse(db, year);
    return db.transaction([&] {
        const auto rows = selectRows<ClassGroup>(db, QStringLiteral("WHERE id = ?"), {groupId});
        if (rows.isEmpty())
            throw AppError(QStringLiteral("Aquest grup ja no existeix."));
        const ClassGroup group = rows.first();
        QList<Term> terms = loadCourseTerms(db);
        // Stable, so terms with the same start day keep the order they were loaded in.
        std::stable_sort(terms.begin(), terms.end(),
                         [](const Term& a, const Term& b) { return a.startDay < b.startDay; });
        const QSet<qint64> blockTerms = blockTermIdsOfGroup(db, groupId);

        // The latest year before the new one where the group has blocks: with blocks in 2022 and
        // 2024 and a new year of 2025, it is 2024. Blocks in the new year or later never serve as
        // a source.
        std::optional<int> sourceYear;
        for (const Term& t : terms) {
            const int c = courseOfTerm(t);
            if (blockTerms.contains(t.id) && c < year && (!sourceYear || c > *sourceYear))
                sourceYear = c;
        }

        // The old creation time and archive flag are taken here, before the update below
        // overwrites them.
        ContinuedGroup continued{groupId, group.createdAt, group.archived, {}};
        if (sourceYear) {
            const QList<Term> sources = termsOfCourse(terms, *sourceYear);
            // Ends as the last source term with blocks. Dereferencing it below counts on
            // `sourceYear` having come from such a term.
            std::optional<Term> last;
            for (const Term& t : sources) {
                if (blockTerms.contains(t.id))
                    last = t;
            }
            // Uids of every group's blocks count, because a block from an earlier continuation may
            // still hold the derived one.
            QSet<QString> used;
            forEachRow(db, QStringLiteral("SELECT uid FROM categories WHERE uid IS NOT NULL"), {},
                       [&](SQLite::Statement& st) { used.insert(textOf(st.getColumn(0))); });
            const QList<Term> targets = termsOfCourse(terms, year);
            for (qsizetype i = 0; i < targets.size(); ++i) {
                const Term& target = targets.at(i);
                // The group already has a formula there.
                if (blockTerms.contains(target.id))
                    continue;
                // Terms are paired by position, with the last term that has blocks filling the
                // holes. If only the first and third source terms have blocks, the first target
                // copies the first, and the second, third and any fourth copy the third.
                const Term& source =
                    i < sources.size() && blockTerms.contains(sources.at(i).id) ? sources.at(i) : *last;
                GradebookRepository::copyFormula(db, groupId, source.id, groupId, target.id,
                                                 [&](const GradeCategory& block) -> std::optional<QString> {
                                                     // Daily-points blocks are keyed by group and term on
                                                     // every computer already.
                                                     if (block.kind == CategoryKind::dailyPoints)
                                                         return std::nullopt;
                                                     const auto uid = continuedBlockUid(group, target, block);
                                                     if (!uid || used.contains(*uid))
                                                         return std::nullopt;
                                                     used.insert(*uid);
                                                     return uid;
                                                 });
                // The target had no blocks before the copy, so whatever it holds now was just made
                // and belongs in the undo list.
                for (const GradeCategory& copy : GradebookRepository::getCategories(db, groupId, target.id))
                    continued.categoryIds.append(copy.id);
            }
        }

        // Done even when no formula was copied: a group without earlier blocks is still dated now
        // and taken out of the archive.
        GroupsCompanion change;
        change.createdAt = now;
        if (group.archived)
            change.archived = false;
        updateWhere(db, change, QStringLiteral("id = ?"), {groupId});
        return continued;
    });
}

void undoContinueGroup(Db& db, const ContinuedGroup& continued) {
    db.transaction([&] {
        GroupsCompanion change;
        change.createdAt = continued.previousCreatedAt;
        // A group that was not archived before is left with whatever flag it has at the time of
        // the undo.
        if (continued.wasArchived)
            change.archived = true;
        updateWhere(db, change, QStringLiteral("id = ?"), {continued.groupId});
        if (continued.categoryIds.isEmpty())
            return;
        // Blocks that got activities since are the teacher's work now.
        executeSql(
            db,
            QStringLiteral("DELETE FROM categories WHERE id IN (SELECT value FROM json_each(?)) "
                           "AND NOT EXISTS (SELECT 1 FROM activities WHERE category_id = categories.id)"),
            {jsonIdList(continued.categoryIds)});
    });
}

} // namespace brevalo
