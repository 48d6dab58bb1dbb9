/*
 * Describes the app's pages as one nested route table and builds the location strings that lead to
 * them. The builders do not read the table, so a path changed in one has to be changed in the
 * other too. Tabs and an optional category travel as query text, while a message or a text to
 * import travels beside the location as a QVariant, which the readers at the end unpack after
 * checking its type.
 */
#include "ui/routes.h"

namespace brevalo {

// The table is built on the first call and kept for the life of the program, so the returned
// reference stays valid and later calls cost nothing.
const std::vector<RouteDef>& appRouteTable() {
    static const std::vector<RouteDef> table = [] {
        // The larger subtrees are built as locals first and then copied into their parents. Child
        // paths have no leading slash because they continue the path of their parent.
        RouteDef studentDetail{QStringLiteral("students/:studentId"),
                               route::student,
                               {{QStringLiteral("edit"), route::studentEdit, {}}}};
        RouteDef activity{QStringLiteral("activities/:activityId"),
                          route::activity,
                          {{QStringLiteral("edit"), route::activityEdit, {}},
                           {QStringLiteral("rubric/:studentId"), route::rubricAssess, {}}}};
        // Order matters here: "students/new" stands before "students/:studentId" and
        // "activities/new" before "activities/:activityId". The other way round, the word "new"
        // could be taken for an id.
        RouteDef group{QStringLiteral("groups/:groupId"),
                       route::group,
                       {{QStringLiteral("edit"), route::groupEdit, {}},
                        {QStringLiteral("import"), route::groupImport, {}},
                        {QStringLiteral("students/new"), route::studentNew, {}},
                        studentDetail,
                        {QStringLiteral("formula"), route::formula, {}},
                        {QStringLiteral("competencies"), route::competencies, {}},
                        {QStringLiteral("activities/new"), route::activityNew, {}},
                        activity,
                        {QStringLiteral("attendance/history"), route::attendanceHistory, {}},
                        {QStringLiteral("report"), route::groupReport, {}}}};
        // The group subtree hangs under "/", which is why its own path starts with "groups" and no
        // slash. Under "/rubrics" the fixed "new" again precedes the parameter.
        return std::vector<RouteDef>{
            {QStringLiteral("/"), route::home, {{QStringLiteral("groups/new"), route::groupNew, {}}, group}},
            {QStringLiteral("/onboarding"), route::onboarding, {}},
            {QStringLiteral("/settings"),
             route::settings,
             {{QStringLiteral("terms"), route::settingsTerms, {}},
              {QStringLiteral("backup"), route::settingsBackup, {}},
              {QStringLiteral("reasons"), route::settingsReasons, {}}}},
            {QStringLiteral("/rubrics"),
             route::rubrics,
             {{QStringLiteral("new"), route::rubricNew, {}},
              {QStringLiteral(":rubricId"), route::rubric, {}}}},
        };
    }();
    return table;
}

QString groupTabName(GroupTab tab) {
    switch (tab) {
    case GroupTab::attendance:
        return QStringLiteral("attendance");
    case GroupTab::grades:
        return QStringLiteral("grades");
    case GroupTab::points:
        return QStringLiteral("points");
    case GroupTab::students:
        return QStringLiteral("students");
    }
    // Reached just for a value outside the enumeration. The switch has no default, so a compiler
    // can warn when a new tab is left out.
    return {};
}

// Inverts groupTabName by trying each tab, so the two cannot drift apart. The comparison is exact:
// "grades" gives the grades tab, while "Grades" or an empty text falls back to attendance.
GroupTab groupTabFromName(const QString& name) {
    for (const GroupTab tab : kGroupTabs)
        if (groupTabName(tab) == name)
            return tab;
    return GroupTab::attendance;
}

namespace location {

namespace {
// The id is filled in before the rest is appended, so a percent sign in the rest is not taken for
// a placeholder. Group 7 with "edit" gives "/groups/7/edit".
QString inGroup(qint64 groupId, const QString& rest) {
    return QStringLiteral("/groups/%1/").arg(groupId) + rest;
}
} // namespace

QString home() {
    return QStringLiteral("/");
}
QString groupNew() {
    return QStringLiteral("/groups/new");
}
QString group(qint64 groupId) {
    return QStringLiteral("/groups/%1").arg(groupId);
}
// Each arg call fills the lowest numbered placeholder left, so the id must come first: group 7
// with the grades tab gives "/groups/7?tab=grades".
QString group(qint64 groupId, GroupTab tab) {
    return QStringLiteral("/groups/%1?tab=%2").arg(groupId).arg(groupTabName(tab));
}
QString groupEdit(qint64 groupId) {
    return inGroup(groupId, QStringLiteral("edit"));
}
QString groupImport(qint64 groupId) {
    return inGroup(groupId, QStringLiteral("import"));
}
QString studentNew(qint64 groupId) {
    return inGroup(groupId, QStringLiteral("students/new"));
}
QString student(qint64 groupId, qint64 studentId) {
    return inGroup(groupId, QStringLiteral("students/%1").arg(studentId));
}
QString studentEdit(qint64 groupId, qint64 studentId) {
    return inGroup(groupId, QStringLiteral("students/%1/edit").arg(studentId));
}
QString formula(qint64 groupId) {
    return inGroup(groupId, QStringLiteral("formula"));
}
QString competencies(qint64 groupId) {
    return inGroup(groupId, QStringLiteral("competencies"));
}
// Presence decides, not value: a category id of 0 is still written to the query, and without an id
// there is no query at all.
QString activityNew(qint64 groupId, std::optional<qint64> categoryId) {
    QString path = inGroup(groupId, QStringLiteral("activities/new"));
    if (categoryId)
        path += QStringLiteral("?categoryId=%1").arg(*categoryId);
    return path;
}
QString activity(qint64 groupId, qint64 activityId) {
    return inGroup(groupId, QStringLiteral("activities/%1").arg(activityId));
}
QString activityEdit(qint64 groupId, qint64 activityId) {
    return inGroup(groupId, QStringLiteral("activities/%1/edit").arg(activityId));
}
// Activity before student, as in the route: group 7, activity 3 and student 12 give
// "/groups/7/activities/3/rubric/12".
QString rubricAssess(qint64 groupId, qint64 activityId, qint64 studentId) {
    return inGroup(groupId, QStringLiteral("activities/%1/rubric/%2").arg(activityId).arg(studentId));
}
QString attendanceHistory(qint64 groupId) {
    return inGroup(groupId, QStringLiteral("attendance/history"));
}
QString groupReport(qint64 groupId) {
    return inGroup(groupId, QStringLiteral("report"));
}
QString onboarding() {
    return QStringLiteral("/onboarding");
}
QString settings() {
    return QStringLiteral("/settings");
}
QString settingsTerms() {
    return QStringLiteral("/settings/terms");
}
QString settingsBackup() {
    return QStringLiteral("/settings/backup");
}
QString settingsReasons() {
    return QStringLiteral("/settings/reasons");
}
QString rubrics() {
    return QStringLiteral("/rubrics");
}
QString rubricNew() {
    return QStringLiteral("/rubrics/new");
}
QString rubric(qint64 rubricId) {
    return QStringLiteral("/rubrics/%1").arg(rubricId);
}

} // namespace location

QVariant groupShellSnackExtra(const QString& message) {
    return QVariantMap{{QStringLiteral("snack"), message}};
}

std::optional<QString> groupShellSnackFrom(const QVariant& extra) {
    if (extra.typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    // A missing key yields an invalid QVariant, which fails the type check below just as a value
    // of another type does. An empty message still counts as one.
    const QVariant snack = extra.toMap().value(QStringLiteral("snack"));
    if (snack.typeId() != QMetaType::QString)
        return std::nullopt;
    return snack.toString();
}

// The stored type is checked rather than convertibility, since toString would also turn a number
// into text.
std::optional<QString> importTextFrom(const QVariant& extra) {
    if (extra.typeId() != QMetaType::QString)
        return std::nullopt;
    return extra.toString();
}

} // namespace brevalo
