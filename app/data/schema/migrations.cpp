/*
 * Brings the tables of an older database to their current form by creating missing tables and
 * adding missing columns. Definitions come from the table descriptions, and `existingColumns`
 * tells what the file already has. A table has to exist before columns are added to it, and both
 * come before the sync schema is installed and its metadata filled in.
 */
#include "data/schema/migrations.h"

#include "data/sync/change_tracking.h"
#include "data/tables/table_info.h"

namespace brevalo {

QSet<QString> existingColumns(Db& db, const QString& table) {
    QSet<QString> out;
    auto st = db.prepare(QStringLiteral("PRAGMA table_info(%1)").arg(quoted(table)));
    while (st.executeStep())
        out.insert(QString::fromUtf8(st.getColumn("name").getText()));
    return out;
}

namespace {

void createTable(Db& db, const QString& table) {
    db.exec(tableByName(table)->createSql());
}

void addColumnIfMissing(Db& db, const QString& table, const QString& column) {
    const TableInfo* t = tableByName(table);
    // A column that the current definition lacks is passed over, and so is one already in the
    // file, since SQLite refuses to add a column twice.
    if (t->hasColumn(column) && !existingColumns(db, table).contains(column))
        db.exec(t->addColumnSql(column));
}

} // namespace

void createCurriculumTables(Db& db) {
    // An empty column set means the table is missing. A table created here gets its current
    // definition at once, so later steps find its columns present.
    for (const char* table :
         {"evaluation_criteria", "activity_evaluation_criteria", "rubric_criterion_links"})
        if (existingColumns(db, QString::fromLatin1(table)).isEmpty())
            createTable(db, QString::fromLatin1(table));
    db.exec(QStringLiteral(
        "CREATE INDEX IF NOT EXISTS criteria_competency ON evaluation_criteria (competency_id)"));
}

void addCompetencyOrigin(Db& db) {
    addColumnIfMissing(db, QStringLiteral("competencies"), QStringLiteral("origin"));
}

void createSupportPlanTable(Db& db) {
    if (existingColumns(db, QStringLiteral("activity_student_competencies")).isEmpty())
        createTable(db, QStringLiteral("activity_student_competencies"));
}

void addSyncFieldTimes(Db& db) {
    for (const auto& synced : syncTables())
        addColumnIfMissing(db, synced.name, QStringLiteral("sync_field_times"));
}

void addSupportPlanColumns(Db& db) {
    addColumnIfMissing(db, QStringLiteral("students"), QStringLiteral("support_plan"));
    addColumnIfMissing(db, QStringLiteral("competencies"), QStringLiteral("student_id"));
}

void migrateToSyncSchema(Db& db) {
    const QStringList syncColumns = {QStringLiteral("uid"), QStringLiteral("sync_updated_at"),
                                     QStringLiteral("sync_device"), QStringLiteral("sync_field_times")};
    for (const auto& synced : syncTables()) {
        const QSet<QString> existing = existingColumns(db, synced.name);
        for (const auto& c : synced.table().columns) {
            // Limits this step to the columns named here; others, such as `origin` of
            // competencies, are left to their own steps.
            const bool considered =
                syncColumns.contains(c.sqlName) ||
                (synced.name == QLatin1String("students") && c.sqlName == QLatin1String("support_plan")) ||
                (synced.name == QLatin1String("competencies") && c.sqlName == QLatin1String("student_id"));
            if (considered && !existing.contains(c.sqlName))
                db.exec(synced.table().addColumnSql(c.sqlName));
        }
    }
    createTable(db, QStringLiteral("sync_tombstones"));
    createTable(db, QStringLiteral("sync_control"));
    installSyncSchema(db);
    // The triggers are muted meanwhile, so the backfill is not tracked like ordinary writes.
    withSyncApplying(db, [&] { backfillSyncMetadata(db); });
}

} // namespace brevalo
