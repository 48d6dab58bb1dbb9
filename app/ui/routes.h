#pragma once

// Where the app's pages are: the route table, the names its screens register under, and typed
// builders of every location, so that no path is typed twice.

#include "ui/route_match.h"

#include <QString>
#include <QVariant>

#include <array>
#include <optional>
#include <vector>

namespace brevalo {

// Route names: each screen registers its builder under one of these.
namespace route {
inline const QString home = QStringLiteral("home");
inline const QString groupNew = QStringLiteral("groupNew");
inline const QString group = QStringLiteral("group");
inline const QString groupEdit = QStringLiteral("groupEdit");
inline const QString groupImport = QStringLiteral("groupImport");
inline const QString studentNew = QStringLiteral("studentNew");
inline const QString student = QStringLiteral("student");
inline const QString studentEdit = QStringLiteral("studentEdit");
inline const QString formula = QStringLiteral("formula");
inline const QString competencies = QStringLiteral("competencies");
inline const QString activityNew = QStringLiteral("activityNew");
inline const QString activity = QStringLiteral("activity");
inline const QString activityEdit = QStringLiteral("activityEdit");
inline const QString rubricAssess = QStringLiteral("rubricAssess");
inline const QString attendanceHistory = QStringLiteral("attendanceHistory");
inline const QString groupReport = QStringLiteral("groupReport");
inline const QString onboarding = QStringLiteral("onboarding");
inline const QString settings = QStringLiteral("settings");
inline const QString settingsTerms = QStringLiteral("settingsTerms");
inline const QString settingsBackup = QStringLiteral("settingsBackup");
inline const QString settingsReasons = QStringLiteral("settingsReasons");
inline const QString rubrics = QStringLiteral("rubrics");
inline const QString rubricNew = QStringLiteral("rubricNew");
inline const QString rubric = QStringLiteral("rubric");
} // namespace route

// The parameters and query names of the routes.
namespace routeParam {
inline const QString groupId = QStringLiteral("groupId");
inline const QString studentId = QStringLiteral("studentId");
inline const QString activityId = QStringLiteral("activityId");
inline const QString rubricId = QStringLiteral("rubricId");
inline const QString tab = QStringLiteral("tab");
inline const QString categoryId = QStringLiteral("categoryId");
} // namespace routeParam

// The app's route table, in the order routes are tried.
const std::vector<RouteDef>& appRouteTable();

// The tabs of a group's page, in the order of the rail, the bar and the pages.
enum class GroupTab { attendance, grades, points, students };
inline constexpr std::array<GroupTab, 4> kGroupTabs{GroupTab::attendance, GroupTab::grades, GroupTab::points,
                                                    GroupTab::students};
// "attendance", "grades", "points", "students": the name used in the route's "tab" query.
QString groupTabName(GroupTab tab);
// The tab a query names; attendance when it names none.
GroupTab groupTabFromName(const QString& name);

// Every location of the app.
namespace location {
QString home();
QString groupNew();
QString group(qint64 groupId);
QString group(qint64 groupId, GroupTab tab);
QString groupEdit(qint64 groupId);
QString groupImport(qint64 groupId);
QString studentNew(qint64 groupId);
QString student(qint64 groupId, qint64 studentId);
QString studentEdit(qint64 groupId, qint64 studentId);
QString formula(qint64 groupId);
QString competencies(qint64 groupId);
QString activityNew(qint64 groupId, std::optional<qint64> categoryId = std::nullopt);
QString activity(qint64 groupId, qint64 activityId);
QString activityEdit(qint64 groupId, qint64 activityId);
QString rubricAssess(qint64 groupId, qint64 activityId, qint64 studentId);
QString attendanceHistory(qint64 groupId);
QString groupReport(qint64 groupId);
QString onboarding();
QString settings();
QString settingsTerms();
QString settingsBackup();
QString settingsReasons();
QString rubrics();
QString rubricNew();
QString rubric(qint64 rubricId);
} // namespace location

// The one-shot message a page hands to the group shell it opens: the extra value {"snack": text}.
QVariant groupShellSnackExtra(const QString& message);
std::optional<QString> groupShellSnackFrom(const QVariant& extra);
// The text to import handed to the import route, when the extra value is a text.
std::optional<QString> importTextFrom(const QVariant& extra);

} // namespace brevalo
