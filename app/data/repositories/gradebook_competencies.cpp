/*
 * Turns requests about competencies and their evaluation criteria into rows, and keeps both in a
 * stable display order. A competency is shared by its group when student_id is null and personal
 * otherwise, and the listing and numbering queries keep the two apart. Typed entries are trimmed
 * and appended after the highest sort_order in their scope. The curriculum import first reads the
 * shared competencies of the group, sorts them by where they came from, then decides item by item
 * whether to skip, rename or insert. Each watch reruns the matching getter, so a watched list has
 * the same filter and order as a direct read.
 */
#include "data/repositories/gradebook_repository.h"

#include "base/text.h"
#include "data/curriculum/curriculum_rules.h"
#include "data/repositories/gradebook_support.h"
#include "data/tables/table_ops.h"

#include <QHash>

namespace brevalo {

using namespace gradebook_detail;

namespace {

const QString kCompetencies = QStringLiteral("competencies");
const QString kCriteria = QStringLiteral("evaluation_criteria");
// Has no leading space, so the WHERE texts it is appended to must end with one. Rows with equal
// sort_order fall back to code, then uid.
const QString kCompetencyOrder = QStringLiteral("ORDER BY sort_order ASC, code ASC, uid ASC");

} // namespace

// ---- competencies -------------------------------------------------------------------------------

qint64 GradebookRepository::addCompetency(Db& db, const QString& code, const QString& description,
                                          qint64 groupId, std::optional<qint64> studentId) {
    // The highest number is read and the row inserted in one transaction, because the new
    // sort_order depends on that read. The null case needs its own query: in SQL, "student_id =
    // NULL" matches no row.
    return db.transaction([&] {
        // Shared and personal competencies are numbered apart.
        const auto highest = studentId
                                 ? firstInteger(db,
                                                QStringLiteral("SELECT MAX(sort_order) FROM competencies "
                                                               "WHERE group_id = ? AND student_id = ?"),
                                                {groupId, *studentId})
                                 : firstInteger(db,
                                                QStringLiteral("SELECT MAX(sort_order) FROM competencies "
                                                               "WHERE group_id = ? AND student_id IS NULL"),
                                                {groupId});
        CompetenciesCompanion c;
        c.groupId = groupId;
        c.code = code.trimmed();
        c.description = description.trimmed();
        // MAX over no rows is null, so the first entry gets 0. With 0, 1 and 4 stored the next is
        // 5: gaps left by deletions are not refilled.
        c.sortOrder = highest ? *highest + 1 : 0;
        // An empty origin marks the entry as typed by hand, which addCurriculumCompetencies tests
        // when it looks for duplicates.
        c.origin = QString();
        c.studentId = studentId;
        return insertInto(db, c);
    });
}

int GradebookRepository::updateCompetency(Db& db, qint64 competencyId, std::optional<QString> code,
                                          std::optional<QString> description) {
    // An absent argument leaves its field unset, while a passed empty string is set and so blanks
    // the stored text.
    CompetenciesCompanion c;
    if (code)
        c.code = code->trimmed();
    if (description)
        c.description = description->trimmed();
    return updateWhere(db, c, QStringLiteral("id = ?"), {competencyId});
}

int GradebookRepository::deleteCompetency(Db& db, qint64 competencyId) {
    return executeSql(db, QStringLiteral("DELETE FROM competencies WHERE id = ?"), {competencyId});
}

QList<Competency> GradebookRepository::getCompetencies(Db& db, qint64 groupId) {
    return selectRows<Competency>(
        db, QStringLiteral("WHERE group_id = ? AND student_id IS NULL ") + kCompetencyOrder, {groupId});
}

Stream<QList<Competency>> GradebookRepository::watchCompetencies(qint64 groupId) const {
    // The group id is captured by value because the query can run after this call has returned.
    return m_database->watch<QList<Competency>>(TableSet::of<Competency>(),
                                                [groupId](Db& db) { return getCompetencies(db, groupId); });
}

// Filters by student alone, so personal competencies are returned whatever group they were added
// under.
QList<Competency> GradebookRepository::getStudentCompetencies(Db& db, qint64 studentId) {
    return selectRows<Competency>(db, QStringLiteral("WHERE student_id = ? ") + kCompetencyOrder,
                                  {studentId});
}

Stream<QList<Competency>> GradebookRepository::watchStudentCompetencies(qint64 studentId) const {
    return m_database->watch<QList<Competency>>(
        TableSet::of<Competency>(), [studentId](Db& db) { return getStudentCompetencies(db, studentId); });
}

// ---- criteria -----------------------------------------------------------------------------------

qint64 GradebookRepository::addCriterion(Db& db, const QString& code, qint64 competencyId,
                                         const QString& description) {
    // Numbering restarts for each competency: the first criterion gets 0, and one added after 0,
    // 1, 2 gets 3.
    const auto highest = firstInteger(
        db, QStringLiteral("SELECT MAX(sort_order) FROM evaluation_criteria WHERE competency_id = ?"),
        {competencyId});
    EvaluationCriteriaCompanion c;
    c.competencyId = competencyId;
    c.code = code.trimmed();
    c.description = description.trimmed();
    c.sortOrder = highest ? *highest + 1 : 0;
    return insertInto(db, c);
}

int GradebookRepository::updateCriterion(Db& db, qint64 criterionId, std::optional<QString> code,
                                         std::optional<QString> description) {
    EvaluationCriteriaCompanion c;
    if (code)
        c.code = code->trimmed();
    if (description)
        c.description = description->trimmed();
    return updateWhere(db, c, QStringLiteral("id = ?"), {criterionId});
}

int GradebookRepository::deleteCriterion(Db& db, qint64 criterionId) {
    return executeSql(db, QStringLiteral("DELETE FROM evaluation_criteria WHERE id = ?"), {criterionId});
}

// Selecting e.* gives the mapper criterion columns only, although the join also reads
// competencies. The order starts with the same keys as getCompetencies; competency_id then keeps
// the criteria of tied competencies together before their own sort_order applies.
QList<EvaluationCriterion> GradebookRepository::getCriteria(Db& db, qint64 groupId) {
    auto st = db.prepare(QStringLiteral(
        "SELECT e.* FROM evaluation_criteria e JOIN competencies c ON c.id = e.competency_id "
        "WHERE c.group_id = ? AND c.student_id IS NULL "
        "ORDER BY c.sort_order ASC, c.code ASC, c.uid ASC, e.competency_id ASC, e.sort_order ASC, e.uid ASC, "
        "e.id ASC"));
    bindAll(st, {groupId});
    QList<EvaluationCriterion> out;
    RowReader reader(st);
    // Errors raised while stepping go through rethrowSqlite. A group without criteria never enters
    // the loop and gives an empty list.
    try {
        while (st.executeStep())
            out.append(EvaluationCriterion::map(reader));
    } catch (const SQLite::Exception& e) {
        rethrowSqlite(e);
    }
    return out;
}

Stream<QList<EvaluationCriterion>> GradebookRepository::watchCriteria(qint64 groupId) const {
    // Competency is watched too, because the join takes both the group filter and the leading sort
    // keys from it.
    return m_database->watch<QList<EvaluationCriterion>>(
        TableSet::of<EvaluationCriterion, Competency>(),
        [groupId](Db& db) { return getCriteria(db, groupId); });
}

// ---- the curriculum import ----------------------------------------------------------------------

CurriculumMergeCounts
GradebookRepository::addCurriculumCompetencies(Db& db, const QList<CurriculumCompetencyItem>& items,
                                               qint64 groupId, const QString& origin) {
    // Reading the existing rows and inserting the new ones share one transaction, since each
    // decision below rests on that list.
    return db.transaction([&] {
        const QList<Competency> existing = getCompetencies(db, groupId);
        // Starting at -1 makes the first import into an empty group begin at sort_order 0.
        qint64 top = -1;
        for (const Competency& c : existing)
            top = std::max(top, c.sortOrder);

        const QString subject = curriculumOriginSubject(origin);
        const auto stage = curriculumOriginStage(origin);
        const QString prefix = curriculumCodePrefix(subject);
        // The space stops a prefix from matching a longer word: "MA " does not match "MAT 1".
        const QString foldedPrefixSpace = foldText(prefix) + QLatin1Char(' ');

        // allCodes guards against clashes with any shared code. The same* sets hold only entries
        // from the same subject and stage, and handTyped holds code and statement pairs, so a
        // typed entry counts as a duplicate only when both agree.
        QSet<QString> allCodes;
        QSet<QString> sameCodes;
        QSet<QString> sameStatements;
        QSet<std::pair<QString, QString>> handTyped;
        bool anySameSource = false;
        bool prefixSeen = false;
        bool otherSource = false;
        for (const Competency& c : existing) {
            const QString code = foldText(c.code);
            const QString statement = foldText(c.description);
            allCodes.insert(code);
            const QString theirSubject = curriculumOriginSubject(c.origin);
            // Without the empty check, two origins that yield no subject could compare equal and
            // be taken for one source.
            const bool sameSource =
                !subject.isEmpty() && theirSubject == subject && curriculumOriginStage(c.origin) == stage;
            if (sameSource) {
                anySameSource = true;
                sameCodes.insert(code);
                // Blank statements stay out, otherwise all competencies without text would look
                // like the same one.
                if (!statement.isEmpty())
                    sameStatements.insert(statement);
                if (!prefix.isEmpty() && code.startsWith(foldedPrefixSpace))
                    prefixSeen = true;
            } else if (c.origin.isEmpty()) {
                handTyped.insert({code, statement});
            } else if (!theirSubject.isEmpty()) {
                // The same subject at a different stage also lands here and counts as another
                // source.
                otherSource = true;
            }
        }
        // Keep one code style per subject: prefixed when this subject already is, or when
        // another subject's competencies share the group.
        const bool usePrefix = !prefix.isEmpty() && (anySameSource ? prefixSeen : otherSource);

        // Each item is either added or skipped, so the two counts sum to the number of items;
        // renamed covers a subset of the added ones.
        CurriculumMergeCounts counts;
        for (const CurriculumCompetencyItem& item : items) {
            const QString prefixed = prefix.isEmpty() ? item.code : prefix + QLatin1Char(' ') + item.code;
            const QString code = foldText(item.code);
            const QString statement = foldText(item.statement);
            // A code may have been stored bare or prefixed, so both forms are tried. With prefix
            // "P" and "P 1" already stored from this source, importing "1" again is skipped
            // through the prefixed form, even if its statement has changed.
            if (sameCodes.contains(code) || sameCodes.contains(foldText(prefixed)) ||
                (!statement.isEmpty() && sameStatements.contains(statement)) ||
                handTyped.contains({code, statement})) {
                ++counts.skipped;
                continue;
            }
            QString chosen = item.code;
            // The prefix is applied to the whole subject or, failing that, just to a code already
            // taken. If "P 1" is taken as well, the loop tries "P 1 (2)", then "P 1 (3)", until
            // one is free. With no prefix, "1" goes straight to "1 (2)".
            if (usePrefix || allCodes.contains(code)) {
                chosen = prefixed;
                for (int n = 2; allCodes.contains(foldText(chosen)); ++n)
                    chosen = prefixed + QStringLiteral(" (%1)").arg(n);
                counts.renamed.append(chosen);
            }
            // Recording the stored form lets later items of the same import be checked against
            // this one.
            allCodes.insert(foldText(chosen));
            sameCodes.insert(foldText(chosen));
            if (!statement.isEmpty())
                sameStatements.insert(statement);

            CompetenciesCompanion c;
            c.groupId = groupId;
            c.code = chosen;
            c.description = item.statement;
            c.origin = origin;
            // Counts added items, not the loop position, so skipped items leave no gap: with top
            // 4, the first two added get 5 and 6.
            c.sortOrder = top + 1 + counts.added;
            // The competency goes in first because its criteria need the new id.
            const qint64 competencyId = insertInto(db, c);
            StatementCache cache(db);
            for (qint64 k = 0; k < item.criteria.size(); ++k) {
                EvaluationCriteriaCompanion e;
                e.competencyId = competencyId;
                e.code = item.criteria.at(k).first;
                e.description = item.criteria.at(k).second;
                // The list position becomes the order, starting at 0.
                e.sortOrder = k;
                insertColumns(cache, EvaluationCriterion::table(), e.toColumns(), e.toString());
            }
            ++counts.added;
        }
        return counts;
    });
}

} // namespace brevalo
