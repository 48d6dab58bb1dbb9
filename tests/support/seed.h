#pragma once

#include "data/app_database.h"
#include "data/curriculum/curriculum_catalog.h"
#include "data/db.h"
#include "data/repositories/gradebook_repository.h"
#include "data/repositories/groups_repository.h"
#include "data/repositories/rubrics_repository.h"
#include "data/repositories/settings_repository.h"
#include "support/wait.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

// Rows a test starts from, written the way the app writes them: through the repositories. Each
// step runs on a session the caller holds (`Db&`, joining its transaction) or, over an
// `AppDatabase&`, as a transaction of its own that the call waits for.
namespace brevalo::test::seed {

struct GroupOptions {
    QString subject;
    // The first colour of the app's palette.
    qint64 color = 0xFF3949AB;
    bool archived = false;
    // Marks the group's uid with a curriculum stage, as the group form does.
    std::optional<CurriculumStage> stage;
};

struct StudentOptions {
    QString notes;
    bool supportPlan = false;
};

// A group after every other one.
inline qint64 group(Db& db, const QString& name, const GroupOptions& options = {}) {
    const qint64 id = GroupsRepository::createGroup(db, name, options.subject, options.color, options.stage);
    if (options.archived) {
        GroupChanges changes;
        changes.archived = true;
        GroupsRepository::updateGroup(db, id, changes);
    }
    return id;
}

inline qint64 student(Db& db, qint64 groupId, const QString& firstName, const QString& lastName = {},
                      const StudentOptions& options = {}) {
    return GroupsRepository::addStudent(db, firstName, groupId, lastName, options.notes, options.supportPlan);
}

// "Alumne 1" to "Alumne <count>", all "Cognom"; their ids in that order.
inline QList<qint64> students(Db& db, qint64 groupId, int count) {
    QList<qint64> ids;
    for (int i = 0; i < count; ++i)
        ids << student(db, groupId, QStringLiteral("Alumne %1").arg(i + 1), QStringLiteral("Cognom"));
    return ids;
}

inline qint64 term(Db& db, const QString& name, const QString& startDay, const QString& endDay) {
    return SettingsRepository::addTerm(db, name, startDay, endDay);
}

// Moves the group's creation, and so its school year while it has no data, to `when`.
inline void createdAt(Db& db, qint64 groupId, const QDateTime& when) {
    auto st = db.prepare(QStringLiteral("UPDATE groups SET created_at = ? WHERE id = ?"));
    st.bind(1, static_cast<int64_t>(when.toSecsSinceEpoch()));
    st.bind(2, static_cast<int64_t>(groupId));
    st.exec();
    db.declareWritten({QStringLiteral("groups")});
}

inline qint64 group(AppDatabase& database, const QString& name, const GroupOptions& options = {}) {
    return await(database.transaction([=](Db& db) { return group(db, name, options); }));
}

inline qint64 student(AppDatabase& database, qint64 groupId, const QString& firstName,
                      const QString& lastName = {}, const StudentOptions& options = {}) {
    return await(
        database.transaction([=](Db& db) { return student(db, groupId, firstName, lastName, options); }));
}

inline QList<qint64> students(AppDatabase& database, qint64 groupId, int count) {
    return await(database.transaction([=](Db& db) { return students(db, groupId, count); }));
}

inline qint64 term(AppDatabase& database, const QString& name, const QString& startDay,
                   const QString& endDay) {
    return await(database.transaction([=](Db& db) { return term(db, name, startDay, endDay); }));
}

struct RubricActivity {
    qint64 activity = 0;
    // In their order in the rubric.
    QList<qint64> criteria;
};

// A rubric "Exposició" of `levels` and `criteria`, and an activity of the same name assessed with
// it in the group's first block, on 2026-11-16.
inline RubricActivity rubricActivity(Db& db, qint64 groupId, const QList<NewRubricLevel>& levels,
                                     const QList<NewRubricCriterion>& criteria) {
    RubricActivity out;
    const qint64 rubric =
        RubricsRepository::createRubric(db, QStringLiteral("Exposició"), QString(), levels, criteria);
    auto block =
        db.prepare(QStringLiteral("SELECT id FROM categories WHERE group_id = ? ORDER BY id LIMIT 1"));
    block.bind(1, static_cast<int64_t>(groupId));
    block.executeStep();
    out.activity = GradebookRepository::addActivity(db, block.getColumn(0).getInt64(),
                                                    QStringLiteral("Exposició"), QStringLiteral("2026-11-16"),
                                                    10, 1, ActivityType::rubric, rubric, QString());
    auto rows =
        db.prepare(QStringLiteral("SELECT id FROM rubric_criteria WHERE rubric_id = ? ORDER BY sort_order"));
    rows.bind(1, static_cast<int64_t>(rubric));
    while (rows.executeStep())
        out.criteria << rows.getColumn(0).getInt64();
    return out;
}

// The same with the three levels "Inicial" (2,5), "Bé" (7,5) and "Excel·lent" (10) and criteria of
// weight 1 with the given titles.
inline RubricActivity threeLevelRubricActivity(Db& db, qint64 groupId, const QStringList& criteria) {
    QList<NewRubricCriterion> made;
    for (const QString& title : criteria)
        made.append({QString(), title, 1});
    return rubricActivity(
        db, groupId,
        {{QStringLiteral("Inicial"), 2.5}, {QStringLiteral("Bé"), 7.5}, {QStringLiteral("Excel·lent"), 10}},
        made);
}

inline void createdAt(AppDatabase& database, qint64 groupId, const QDateTime& when) {
    await(database.transaction([=](Db& db) { createdAt(db, groupId, when); }));
}

} // namespace brevalo::test::seed
