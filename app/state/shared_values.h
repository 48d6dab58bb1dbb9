#pragma once

// The live values that several areas of the app watch. Each is a type for the state container:
// `scope.watch<StudentsValue>(groupId)`, `scope.single<GroupsValue>()`.

#include "data/repositories/group_courses.h"
#include "data/repositories/settings_repository.h"
#include "data/repositories/term_results.h"
#include "data/tables/tables.h"
#include "state/app_scope.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSet>

#include <optional>
#include <utility>

namespace brevalo {

// ---- for the whole app ---------------------------------------------------------------------------

struct SettingsValue {
    using Value = AppSettings;
    static void build(AppScope& scope, Live<Value>& live);
};

struct TermsValue {
    using Value = QList<Term>;
    static void build(AppScope& scope, Live<Value>& live);
};

// The groups that are not archived, by sort order, then name.
struct GroupsValue {
    using Value = QList<ClassGroup>;
    static void build(AppScope& scope, Live<Value>& live);
};

// Group id to the school years in which it has data. Loads run one at a time; a change meanwhile
// asks for one more.
struct GroupCoursesValue {
    using Value = QHash<qint64, GroupCourses>;
    static void build(AppScope& scope, Live<Value>& live);
    static void reload(AppScope& scope);
};

// ---- by group ------------------------------------------------------------------------------------

struct GroupValue {
    using Key = qint64;
    using Value = std::optional<ClassGroup>;
    static void build(AppScope& scope, Live<Value>& live, const Key& groupId);
};

struct StudentsValue {
    using Key = qint64;
    using Value = QList<Student>;
    static void build(AppScope& scope, Live<Value>& live, const Key& groupId);
};

struct GroupCriteriaValue {
    using Key = qint64;
    using Value = QList<EvaluationCriterion>;
    static void build(AppScope& scope, Live<Value>& live, const Key& groupId);
};

// The ids of the terms that hold formula blocks of the group.
struct GroupBlockTermIdsValue {
    using Key = qint64;
    using Value = QSet<qint64>;
    static void build(AppScope& scope, Live<Value>& live, const Key& groupId);
};

// The school year whose terms the group's pages show.
struct GroupTermCourseValue {
    using Key = qint64;
    using Value = int;
    static void build(AppScope& scope, Live<Value>& live, const Key& groupId);
};

// The term the group's pages show, or none.
struct GroupTermValue {
    using Key = qint64;
    using Value = std::optional<Term>;
    static void build(AppScope& scope, Live<Value>& live, const Key& groupId);
};

// ---- by student ----------------------------------------------------------------------------------

struct StudentValue {
    using Key = qint64;
    using Value = std::optional<Student>;
    static void build(AppScope& scope, Live<Value>& live, const Key& studentId);
};

struct StudentPhotoValue {
    using Key = qint64;
    using Value = std::optional<QByteArray>;
    static void build(AppScope& scope, Live<Value>& live, const Key& studentId);
};

// ---- by group and term ---------------------------------------------------------------------------

struct GroupTermResultsValue {
    using Key = std::pair<qint64, qint64>; // group id, term id
    using Value = std::optional<GroupTermResults>;
    static void build(AppScope& scope, Live<Value>& live, const Key& key);
};

} // namespace brevalo
