/*
 * Connects each shared live value to its source. The plain ones follow a repository or database
 * watch. The school years with data, and each group's course and term, hook onto change signals
 * instead and set their value themselves; those connections and handles hang on a context object
 * owned by the live value. The years come from an asynchronous database read, and when they
 * change, both group values recompute through dataCourseWithoutBlocks.
 */
#include "state/shared_values.h"

#include "data/app_database.h"
#include "data/repositories/gradebook_repository.h"
#include "data/repositories/groups_repository.h"
#include "data/repositories/term_results_service.h"

#include <QPointer>

namespace brevalo {

namespace {

// What one build of a live value set up (connections, handles of other values it follows). The
// next build of the same value, or the value's end, drops it.
template <class H = std::nullptr_t> class BuildContext : public QObject {
public:
    // Parented to the live value, so the context and the connections made on it end with that
    // value even when no further build comes.
    BuildContext(QObject* live, H held = {}) : QObject(live), handle(std::move(held)) {}
    H handle;
};

template <class H = std::nullptr_t> BuildContext<H>* freshContext(QObject& live, H held = {}) {
    for (QObject* child : live.children())
        delete child;
    return new BuildContext<H>(&live, std::move(held));
}

// Only a group without any formula block takes its school year from its data.
std::optional<int> dataCourseWithoutBlocks(AppScope& scope, qint64 groupId,
                                           const Live<QSet<qint64>>& blockTermIds) {
    // An unloaded set counts as unknown, not as empty: ids {} go on to the lookup, ids {3} or none
    // yet give no year.
    if (!blockTermIds.hasValue() || !blockTermIds.value()->isEmpty())
        return std::nullopt;
    const auto& courses = scope.groupCourses();
    if (!courses.hasValue())
        return std::nullopt;
    const auto it = courses.value()->constFind(groupId);
    return it == courses.value()->constEnd() ? std::nullopt : std::optional<int>(it->course);
}

// Loads of the school years with data: one at a time, one more when something changed meanwhile.
// Each load reads again only what the tables written since the previous one can change.
struct GroupCoursesLoad {
    bool running = false;
    // A flag rather than a count: three changes during one load lead to one more load, not three.
    bool again = false;
    std::optional<QSet<QString>> written; // since the last load began; none: everything
    // Shared with the read's lambda, which keeps the cache alive if the context is deleted while
    // the read runs.
    std::shared_ptr<GroupCoursesCache> cache = std::make_shared<GroupCoursesCache>();
};

// Holds no data; the type itself, with the group id, makes up this query's key.
struct BlockTermIdsQuery {};

} // namespace

void SettingsValue::build(AppScope& scope, Live<Value>& live) {
    live.follow(scope.settingsRepository().watchSettings());
}

void TermsValue::build(AppScope& scope, Live<Value>& live) {
    live.follow(scope.settingsRepository().watchTerms());
}

void GroupsValue::build(AppScope& scope, Live<Value>& live) {
    live.follow(scope.groupsRepository().watchGroups());
}

void GroupCoursesValue::build(AppScope& scope, Live<Value>& live) {
    auto load = std::make_shared<GroupCoursesLoad>();
    auto* context = freshContext(live, load);
    const TableSet watched = groupCoursesTables();
    QObject::connect(&scope.database(), &AppDatabase::tablesChanged, context,
                     [&scope, watched, load](const QSet<QString>& tables) {
                         if (!watched.intersects(tables))
                             return;
                         // With no set the next load reads everything anyway, and starting one
                         // here would narrow it to these tables.
                         if (load->written)
                             load->written->unite(tables);
                         reload(scope);
                     });
    // A new day writes no table, so this load may carry an empty set; it still passes the school
    // year afresh.
    QObject::connect(&scope.today(), &TodayNotifier::changed, context, [&scope] { reload(scope); });
    reload(scope);
}

void GroupCoursesValue::reload(AppScope& scope) {
    Live<Value>& live = scope.single<GroupCoursesValue>();
    QPointer<BuildContext<std::shared_ptr<GroupCoursesLoad>>> context;
    for (QObject* child : live.children())
        if (auto* found = dynamic_cast<BuildContext<std::shared_ptr<GroupCoursesLoad>>*>(child))
            context = found;
    if (!context)
        return;
    GroupCoursesLoad& load = *context->handle;
    if (load.running) {
        load.again = true;
        return;
    }
    load.running = true;
    const int year = scope.currentSchoolYear();
    // Leaves an empty set, not none, so that writes arriving during this load are gathered for the
    // next. The first load passes none; if the watched tables A and B change meanwhile, the next
    // passes {A, B}.
    const std::optional<QSet<QString>> written = std::exchange(load.written, QSet<QString>());
    scope.database()
        .readLatest([year, written, cache = load.cache](Db& db) { return cache->refresh(db, year, written); })
        .then(context.data(), [context, &scope, &live](QFuture<QHash<qint64, GroupCourses>> done) {
            if (!context)
                return; // the database was replaced meanwhile
            GroupCoursesLoad& load = *context->handle;
            // Cleared before the reload below, which would otherwise only set the again flag and
            // return without starting a load.
            load.running = false;
            try {
                live.setValue(done.result()); // equal maps are not announced
            } catch (...) {
                // result() rethrows what the read threw; caught here, it becomes the live value's
                // error and a waiting reload still runs.
                live.setError(std::current_exception());
            }
            if (std::exchange(load.again, false))
                reload(scope);
        });
}

void GroupValue::build(AppScope& scope, Live<Value>& live, const Key& groupId) {
    live.follow(scope.groupsRepository().watchGroup(groupId));
}

void StudentsValue::build(AppScope& scope, Live<Value>& live, const Key& groupId) {
    live.follow(scope.groupsRepository().watchStudents(groupId));
}

void GroupCriteriaValue::build(AppScope& scope, Live<Value>& live, const Key& groupId) {
    live.follow(scope.gradebookRepository().watchCriteria(groupId));
}

void GroupBlockTermIdsValue::build(AppScope& scope, Live<Value>& live, const Key& groupId) {
    LiveQueryOptions options;
    options.key = LiveQueryKey::of<BlockTermIdsQuery>(groupId);
    // Only GradeCategory is watched: if blockTermIdsOfGroup comes to read another table, that
    // table must join the set or its changes go unnoticed.
    live.follow(scope.database().watch<QSet<qint64>>(
        TableSet::of<GradeCategory>(), [groupId](Db& db) { return blockTermIdsOfGroup(db, groupId); },
        options));
}

void GroupTermCourseValue::build(AppScope& scope, Live<Value>& live, const Key& groupId) {
    auto* context = freshContext(live, scope.watch<GroupBlockTermIdsValue>(groupId));
    // A raw pointer is enough: the handle sits in the context that also carries the connections
    // using it.
    Live<QSet<qint64>>* ids = context->handle.get();
    auto recompute = [&scope, &live, groupId, ids] {
        const std::optional<int> dataCourse = dataCourseWithoutBlocks(scope, groupId, *ids);
        // Inputs not loaded yet count as empty, so a value is set at once and corrected when their
        // changed signals arrive.
        live.setValue(groupTermCourse(scope.terms().valueOr({}), ids->valueOr({}), scope.currentSchoolYear(),
                                      dataCourse));
    };
    QObject::connect(&scope.terms(), &LiveBase::changed, context, recompute);
    QObject::connect(ids, &LiveBase::changed, context, recompute);
    QObject::connect(&scope.today(), &TodayNotifier::changed, context, recompute);
    QObject::connect(&scope.groupCourses(), &LiveBase::changed, context, recompute);
    recompute();
}

void GroupTermValue::build(AppScope& scope, Live<Value>& live, const Key& groupId) {
    auto* context = freshContext(live, scope.watch<GroupBlockTermIdsValue>(groupId));
    Live<QSet<qint64>>* ids = context->handle.get();
    auto recompute = [&scope, &live, groupId, ids] {
        const std::optional<int> dataCourse = dataCourseWithoutBlocks(scope, groupId, *ids);
        const SelectedTerms& chosen = scope.selectedTerms().value();
        std::optional<qint64> chosenForGroup;
        if (auto it = chosen.byGroup.constFind(groupId); it != chosen.byGroup.constEnd())
            chosenForGroup = *it;
        // The clock is read only when some input signals, so passing hours alone do not refresh
        // the term.
        live.setValue(groupTermFor(ids->valueOr({}), dataCourse, chosenForGroup, chosen.byCourse,
                                   scope.terms().valueOr({}), scope.today().value(), scope.clock()()));
    };
    QObject::connect(&scope.terms(), &LiveBase::changed, context, recompute);
    QObject::connect(ids, &LiveBase::changed, context, recompute);
    QObject::connect(&scope.today(), &TodayNotifier::changed, context, recompute);
    QObject::connect(&scope.groupCourses(), &LiveBase::changed, context, recompute);
    QObject::connect(&scope.selectedTerms(), &SelectedTermNotifier::changed, context, recompute);
    recompute();
}

void StudentValue::build(AppScope& scope, Live<Value>& live, const Key& studentId) {
    live.follow(scope.groupsRepository().watchStudent(studentId));
}

void StudentPhotoValue::build(AppScope& scope, Live<Value>& live, const Key& studentId) {
    live.follow(scope.groupsRepository().watchPhoto(studentId));
}

// Both halves of the key are qint64, so swapping group and term would compile unnoticed; the group
// comes first.
void GroupTermResultsValue::build(AppScope& scope, Live<Value>& live, const Key& key) {
    live.follow(scope.termResultsService().watch(key.first, key.second));
}

} // namespace brevalo
