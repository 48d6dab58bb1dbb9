/*
 * Ties the group report and student routes to factories that read the ids from the route state and
 * construct the page.
 */
#include "features/reports/reports_screens.h"

#include "features/reports/group_report_screen.h"
#include "features/reports/student_detail_screen.h"
#include "features/screens.h"
#include "ui/routes.h"

namespace brevalo {

void registerReportsScreens(ScreenRegistry& screens) {
    screens.add(route::groupReport, [](AppScope& scope, const RouteState& state) {
        return new GroupReportScreen(scope, routeId(state, routeParam::groupId));
    });
    // The student page takes two ids, the group's as well as the student's.
    screens.add(route::student, [](AppScope& scope, const RouteState& state) -> QWidget* {
        return new StudentDetailScreen(scope, routeId(state, routeParam::groupId),
                                       routeId(state, routeParam::studentId));
    });
}

} // namespace brevalo
