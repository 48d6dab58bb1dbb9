#pragma once

#include <QtGlobal>

namespace brevalo {

class AppScope;
class StudentAvatar;

// Shows the student's photo in `avatar` and follows its changes for as long as the avatar exists.
void followStudentPhoto(AppScope& scope, qint64 studentId, StudentAvatar* avatar);

} // namespace brevalo
