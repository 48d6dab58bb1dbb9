/*
 * Reads what a group's term results depend on, hands it to computeTermResults, and repeats that
 * work when the underlying tables are written. `load` and `readInputs` read inside one
 * transaction, so the rows they combine come from a single state of the database. `watch` carries
 * the last input and results from run to run and picks among three paths: rows by key, tables
 * written, or a full read. Its shortcuts rely on the kept results having been computed from the
 * kept input, so a failed run drops both.
 */
#include "data/repositories/term_results_service.h"

#include "data/live_query.h"
#include "data/repositories/term_results_input.h"
#include "data/repositories/term_results_update.h"
#include "data/settings_keys.h"

namespace brevalo {

namespace {

// Compared for equality with the tables of a change, so a write to the grades together with
// another table does not count as grades only.
const QSet<QString>& gradesOnly() {
    static const QSet<QString> tables = TableSet::of<Grade>().names();
    return tables;
}

const QString& gradeRowsTable() {
    static const QString name = Grade::table().sqlName;
    return name;
}

} // namespace

// Writes to these tables make `watch` run again; a table that starts to feed the computation has
// to be added here, or live results go stale.
const TableSet& TermResultsService::watchedTables() {
    static const TableSet tables =
        TableSet::of<ClassGroup, Student, Term, GradeCategory, Activity, Grade, Rubric, RubricLevel,
                     RubricCriterion, RubricAssessment, Competency, ActivityCompetency,
                     ActivityStudentCompetency, EvaluationCriterion, ActivityEvaluationCriterion,
                     RubricCriterionLink, PointEvent, AttendanceRecord, SettingEntry>();
    return tables;
}

const QStringList& TermResultsService::resultSettingKeys() {
    static const QStringList keys{settingKey::gradeScale.name(), settingKey::missingAsZero.name(),
                                  settingKey::schoolName.name(), settingKey::teacherName.name()};
    return keys;
}

std::optional<GroupTermResults> TermResultsService::load(Db& db, qint64 groupId, qint64 termId) {
    return db.transaction([&] {
        try {
            const auto input = readTermResultsInput(db, groupId, termId);
            return input ? std::optional(computeTermResults(*input)) : std::nullopt;
        } catch (const SQLite::Exception& e) {
            rethrowSqlite(e);
        }
    });
}

QList<TermResultsInput> TermResultsService::readInputs(Db& db,
                                                       const QList<std::pair<qint64, qint64>>& pairs) {
    return db.transaction([&] {
        try {
            return readTermResultsInputs(db, pairs);
        } catch (const SQLite::Exception& e) {
            rethrowSqlite(e);
        }
    });
}

QFuture<std::optional<GroupTermResults>> TermResultsService::load(qint64 groupId, qint64 termId) const {
    return m_db.run([groupId, termId](Db& db) { return load(db, groupId, termId); });
}

Stream<std::optional<GroupTermResults>> TermResultsService::watch(qint64 groupId, qint64 termId) const {
    LiveQueryOptions options;
    options.key = LiveQueryKey::of<TermResultsService>(groupId, termId);
    // The rows and results of the last run are kept; a run after a write reads again only the
    // tables written (a grade: the grades), unless one of them reshapes the pair, and after a
    // write to the grades alone only the students whose grades changed are computed again. Runs
    // never overlap.
    struct Kept {
        std::optional<TermResultsInput> input;
        std::optional<GroupTermResults> results;
    };
    // Shared with the query, which outlives this call; a run finds here what the previous one
    // left.
    auto kept = std::make_shared<Kept>();
    auto query = [groupId, termId, kept](Db& db, const LiveQueryChanges& changes) {
        try {
            return db.transaction([&]() -> std::optional<GroupTermResults> {
                try {
                    // The shortcut needs an earlier input and results, so a first run, or a pair
                    // that did not exist last time, goes on to the full read.
                    if (!changes.everything && kept->input && kept->results && changes.tables == gradesOnly())
                        if (const auto keys = changes.keys.constFind(gradeRowsTable());
                            keys != changes.keys.cend()) {
                            // Written grade rows announced one by one: read again only those.
                            const GradeChanges changed =
                                rereadGrades(db, *kept->input, *kept->results, *keys);
                            if (!changed.isEmpty())
                                kept->results = updateTermResults(*kept->input, *kept->results, changed);
                            return kept->results;
                        }
                    // Takes writes to other tables, and grade writes that came without row keys.
                    // The refresh stands last because it changes the kept input; if it answers
                    // false, the full read below follows.
                    if (!changes.everything && kept->input && kept->results &&
                        refreshTermResultsInput(db, *kept->input, changes.tables)) {
                        if (changes.tables == gradesOnly()) {
                            // The kept results still hold the old grades while the input holds the
                            // new ones, so the comparison must come before the results are
                            // replaced.
                            const GradeChanges changed = gradeChanges(*kept->results, kept->input->grades);
                            if (!changed.isEmpty())
                                kept->results = updateTermResults(*kept->input, *kept->results, changed);
                        } else {
                            kept->results = computeTermResults(*kept->input);
                        }
                        return kept->results;
                    }
                    // Cleared first, so a pair whose group or term is gone answers none instead of
                    // the last results.
                    kept->results.reset();
                    kept->input = readTermResultsInput(db, groupId, termId);
                    if (kept->input)
                        kept->results = computeTermResults(*kept->input);
                    return kept->results;
                } catch (const SQLite::Exception& e) {
                    rethrowSqlite(e);
                }
            });
        } catch (...) {
            // Maybe half read.
            kept->input.reset();
            // With both gone, the next run cannot take a shortcut and reads everything again.
            kept->results.reset();
            throw;
        }
    };
    return m_db.watch<std::optional<GroupTermResults>>(watchedTables(), std::move(query), options);
}

} // namespace brevalo
