#pragma once

#include "data/db.h"
#include "data/repositories/grade_actions.h"
#include "data/tables/tables.h"
#include "state/app_scope.h"

#include <QObject>

#include <optional>

namespace brevalo {

// How the grades tab shows a term; shared by every group until the app ends, never stored.
struct GradebookViewSettings {
    bool listView = false;
    bool showCategories = false;
    GradebookViewSettings copyWith(std::optional<bool> list, std::optional<bool> categories) const {
        return {list.value_or(listView), categories.value_or(showCategories)};
    }
    bool operator==(const GradebookViewSettings&) const = default;
};

class GradebookViewNotifier : public QObject {
    Q_OBJECT
public:
    explicit GradebookViewNotifier(AppScope&) {}
    const GradebookViewSettings& state() const { return m_state; }
    GradebookViewSettings toggleListView();
    GradebookViewSettings toggleCategories();

Q_SIGNALS:
    void changed();

private:
    GradebookViewSettings m_state;
};

struct ActivityWithCategory {
    Activity activity;
    GradeCategory category;
    bool operator==(const ActivityWithCategory&) const = default;
};

// An activity with its block, none once either is gone.
struct ActivityWithCategoryValue {
    using Key = qint64; // activity id
    using Value = std::optional<ActivityWithCategory>;
    static void build(AppScope& scope, Live<Value>& live, const Key& activityId);
};

// The stored photos of a group's students, by student id: the grid draws them in its name column.
struct GroupPhotosValue {
    using Key = qint64; // group id
    using Value = QHash<qint64, QByteArray>;
    static void build(AppScope& scope, Live<Value>& live, const Key& groupId);
};

// The grade writes of a page or an undo, each on the database the scope holds when it runs: a page
// (and its undo) outlives a database that a retry replaces.
GradeActions gradeActions(AppScope& scope);

// The query behind ActivityWithCategoryValue, on a session the caller holds.
std::optional<ActivityWithCategory> activityWithCategory(Db& db, qint64 activityId);

} // namespace brevalo
