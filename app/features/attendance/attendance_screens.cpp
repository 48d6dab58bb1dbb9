/*
 * Ties the history route to a factory that reads the group id from the route state and builds a
 * new screen.
 */
#include "features/attendance/attendance_screens.h"

#include "features/attendance/attendance_history.h"
#include "features/screens.h"
#include "ui/routes.h"

namespace brevalo {

void registerAttendanceScreens(ScreenRegistry& screens) {
    screens.add(route::attendanceHistory, [](AppScope& scope, const RouteState& state) {
        return new AttendanceHistoryScreen(scope, routeId(state, routeParam::groupId));
    });
}

} // namespace brevalo
