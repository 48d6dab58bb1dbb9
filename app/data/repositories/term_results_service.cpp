#include "data/repositories/term_results_service.h"

#include "data/live_query.h"
#include "data/repositories/term_results_input.h"
#include "data/settings_keys.h"

namespace brevalo {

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
    // The rows of the last run are kept; a run after a write reads again only the tables written
    // (a grade: the grades), unless one of them reshapes the pair. Runs never overlap.
    auto last = std::make_shared<std::optional<TermResultsInput>>();
    auto query = [groupId, termId, last](Db& db, const LiveQueryChanges& changes) {
        try {
            return db.transaction([&] {
                try {
                    if (!changes.everything && *last && refreshTermResultsInput(db, **last, changes.tables))
                        return std::optional(computeTermResults(**last));
                    *last = readTermResultsInput(db, groupId, termId);
                    return *last ? std::optional(computeTermResults(**last)) : std::nullopt;
                } catch (const SQLite::Exception& e) {
                    rethrowSqlite(e);
                }
            });
        } catch (...) {
            last->reset(); // maybe half read
            throw;
        }
    };
    return m_db.watch<std::optional<GroupTermResults>>(watchedTables(), std::move(query), options);
}

} // namespace brevalo
