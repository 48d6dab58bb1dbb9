/*
 * Describes the tables and indices of the database and brings a file to the current version when
 * it is opened. The stored version picks the path: 0 creates everything, a lower version is
 * upgraded, a higher one is refused. Creating and upgrading each run in one transaction together
 * with the new version number; connection settings and the trigger check follow. The foreign keys
 * of the tables also yield the rules for which tables a delete touches.
 */
#include "data/schema/schema.h"

#include "base/app_error.h"
#include "data/schema/defaults.h"
#include "data/schema/migrations.h"
#include "data/sync/change_tracking.h"
#include "data/tables/tables.h"

namespace brevalo {

// Here these statements run just for new databases; an index added to the list needs an upgrade
// step to reach older files, as `createCurriculumTables` does for criteria_competency.
const QList<SchemaIndex>& schemaIndices() {
    static const QList<SchemaIndex> indices = {
        {"studentsGroup", "CREATE INDEX students_group ON students (group_id)"},
        {"categoriesGroupTerm", "CREATE INDEX categories_group_term ON categories (group_id, term_id)"},
        {"activitiesCategory", "CREATE INDEX activities_category ON activities (category_id)"},
        {"gradesStudent", "CREATE INDEX grades_student ON grades (student_id)"},
        {"assessmentsActivity", "CREATE INDEX assessments_activity ON rubric_assessments (activity_id)"},
        {"criteriaCompetency", "CREATE INDEX criteria_competency ON evaluation_criteria (competency_id)"},
        {"pointsGroupDay", "CREATE INDEX points_group_day ON point_events (group_id, day)"},
        {"pointsStudent", "CREATE INDEX points_student ON point_events (student_id)"},
        {"attendanceGroupDay", "CREATE INDEX attendance_group_day ON attendance_records (group_id, day)"},
        {"attendanceStudent", "CREATE INDEX attendance_student ON attendance_records (student_id)"},
    };
    return indices;
}

const QList<SchemaEntity>& allSchemaEntities() {
    static const QList<SchemaEntity> entities = [] {
        QList<SchemaEntity> out;
        // Tables come first because `createSchema` goes through the list in order and an index
        // needs its table.
        for (const TableInfo* t : allTables())
            out.append({t->sqlName, t, {}});
        // The name is the third word of the statement: "CREATE INDEX students_group ON ..." gives
        // students_group. The statements must therefore keep single spaces and do without IF NOT
        // EXISTS.
        for (const auto& i : schemaIndices())
            out.append({i.sql.section(QLatin1Char(' '), 2, 2), nullptr, i.sql});
        return out;
    }();
    return entities;
}

// The pointer leads into a static list that does not change once built, so it stays valid; an
// unknown name gives null.
const SchemaEntity* schemaEntityByName(const QString& sqlName) {
    for (const auto& e : allSchemaEntities())
        if (e.name == sqlName)
            return &e;
    return nullptr;
}

const QList<PropagationRule>& propagationRules() {
    static const QList<PropagationRule> rules = [] {
        QList<PropagationRule> out;
        for (const TableInfo* t : allTables())
            for (const auto& c : t->columns)
                if (c.extra.onDelete == OnDelete::Cascade || c.extra.onDelete == OnDelete::SetNull)
                    out.append({c.extra.references, t->sqlName, c.extra.onDelete == OnDelete::SetNull});
        return out;
    }();
    return rules;
}

QSet<QString> tablesTouchedByDelete(const QString& table) {
    QSet<QString> touched{table};
    QList<QString> deleted{table};
    while (!deleted.isEmpty()) {
        const QString parent = deleted.takeFirst();
        for (const auto& r : propagationRules()) {
            // A table is taken in once, so references that form a circle, or lead back to the same
            // table, cannot keep the walk going.
            if (r.parent != parent || touched.contains(r.child))
                continue;
            touched.insert(r.child);
            // Rows set to null stay, so such a rule leads no further: if B cascades from A and C
            // is set to null by B, a delete in A gives A, B and C.
            if (!r.childUpdated)
                deleted.append(r.child);
        }
    }
    return touched;
}

void createSchema(Db& db, const QDateTime& now) {
    for (const auto& e : allSchemaEntities()) {
        if (e.table) {
            db.exec(e.table->createSql());
            continue;
        }
        // A file left half-created by an earlier version may hold the index already.
        auto st = db.prepare(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'index' AND name = ?"));
        st.bind(1, e.name.toStdString());
        if (!st.executeStep())
            db.exec(e.indexSql);
    }
    installSyncSchema(db);
    seedDefaults(db, now);
}

void upgradeSchema(Db& db, int from) {
    if (from < 3) {
        createCurriculumTables(db);
        addCompetencyOrigin(db);
    }
    if (from < 5)
        createSupportPlanTable(db);
    // Version 1 is left out here and in the next check because `migrateToSyncSchema` adds the same
    // columns. From 3, the steps are the support plan table, field times, support plan columns and
    // then the triggers.
    if (from == 2 || from == 3)
        addSyncFieldTimes(db);
    if (from >= 2 && from <= 4)
        addSupportPlanColumns(db);
    if (from <= 1) {
        migrateToSyncSchema(db);
    } else if (from == 2) {
        installSyncSchema(db);
        withSyncApplying(db, [&] { backfillSyncMetadata(db); });
    } else if (from <= 4) {
        ensureSyncTriggers(db);
    }
}

void beforeOpen(Db& db, bool ordinaryOpen) {
    // SQLite keeps this setting per connection and ignores it inside a transaction, so it is set
    // on every open, after creating or upgrading has ended.
    db.exec(QStringLiteral("PRAGMA foreign_keys = ON"));
    db.exec(QStringLiteral("PRAGMA secure_delete = ON"));
    if (ordinaryOpen)
        ensureSyncTriggers(db);
}

namespace {

// Makes the file current; `checkTriggers` also checks the change-tracking triggers of a file that
// already was.
void openCurrentSchema(Db& db, const SchemaClock& clock, bool checkTriggers) {
    const int stored = db.userVersion();
    if (stored > schemaVersion) {
        // Labelling it 5 would let this version write into tables it does not know.
        throw AppError(QStringLiteral("Aquestes dades són d'una versió més nova de Brevalo (esquema %1). "
                                      "Actualitza el programa per obrir-les.")
                           .arg(stored));
    }
    // SQLite reports version 0 for a file whose version was never set.
    if (stored == 0) {
        const QDateTime now = clock ? clock() : QDateTime::currentDateTime();
        // One transaction: a failure part-way leaves an empty file that the next start creates again.
        db.transaction([&] {
            createSchema(db, now);
            db.setUserVersion(schemaVersion);
        });
    } else if (stored < schemaVersion) {
        // The version changes together with the tables or not at all, so after a failure the next
        // open starts again from the same version.
        db.transaction([&] {
            upgradeSchema(db, stored);
            db.setUserVersion(schemaVersion);
        });
    }
    // `stored` is still the version found at the start, so a file just created or upgraded skips
    // the check.
    beforeOpen(db, checkTriggers && stored == schemaVersion);
}

} // namespace

void openSchema(Db& db, const SchemaClock& clock) {
    openCurrentSchema(db, clock, true);
}

std::function<void(Db&)> schemaOpener(SchemaClock clock) {
    return [clock = std::move(clock)](Db& db) { openSchema(db, clock); };
}

// Splits opening in two: the first step does all but the trigger check, so for a file that was
// already current the triggers are checked by the second.
SchemaOpenSteps schemaOpenSteps(SchemaClock clock) {
    // A created or upgraded file got its triggers in that transaction; checking them again is cheap.
    return {[clock = std::move(clock)](Db& db) { openCurrentSchema(db, clock, false); },
            [](Db& db) { ensureSyncTriggers(db); }};
}

} // namespace brevalo
