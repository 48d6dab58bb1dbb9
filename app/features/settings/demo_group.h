#pragma once

#include <QCoroTask>

namespace brevalo {

class AppScope;

// Loads the demo class into the scope's database (with the lower-secondary curriculum when it can
// be read), then forgets the teacher's term choices; answers the new group's id.
QCoro::Task<qint64> loadDemoGroup(AppScope& scope);

} // namespace brevalo
