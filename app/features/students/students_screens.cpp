/*
 * Ties three routes to functions that build their screens, reading the ids from the route state
 * when a screen is opened. New and edit share StudentEditScreen, which is told apart by the
 * student id passed in the second case.
 */
#include "features/students/students_screens.h"

#include "features/screens.h"
#include "features/students/import/import_students_screen.h"
#include "features/students/student_form/student_edit_screen.h"
#include "ui/routes.h"

namespace brevalo {

void registerStudentsScreens(ScreenRegistry& screens) {
    screens.add(route::studentNew, [](AppScope& scope, const RouteState& state) -> QWidget* {
        return new StudentEditScreen(scope, routeId(state, routeParam::groupId));
    });
    screens.add(route::studentEdit, [](AppScope& scope, const RouteState& state) -> QWidget* {
        return new StudentEditScreen(scope, routeId(state, routeParam::groupId),
                                     routeId(state, routeParam::studentId));
    });
    // The extra of the route can bring text to import, which is how the students tab hands over a
    // pasted list for review.
    screens.add(route::groupImport, [](AppScope& scope, const RouteState& state) -> QWidget* {
        return new ImportStudentsScreen(scope, routeId(state, routeParam::groupId),
                                        importTextFrom(state.extra));
    });
}

} // namespace brevalo
