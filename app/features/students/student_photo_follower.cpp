#include "features/students/student_photo_follower.h"

#include "state/shared_values.h"
#include "ui/widgets/score_badge.h"

namespace brevalo {

namespace {

// Holds the photo's live value; a child of the avatar, so it goes with it.
class PhotoFollower : public QObject {
public:
    PhotoFollower(AppScope::Handle<StudentPhotoValue> handle, StudentAvatar* avatar)
        : QObject(avatar), m_handle(std::move(handle)) {
        auto apply = [this, avatar] {
            const auto& value = m_handle->value();
            avatar->setPhoto(value ? *value : std::nullopt);
        };
        connect(m_handle.get(), &LiveBase::changed, this, apply);
        apply();
    }

private:
    AppScope::Handle<StudentPhotoValue> m_handle;
};

} // namespace

void followStudentPhoto(AppScope& scope, qint64 studentId, StudentAvatar* avatar) {
    new PhotoFollower(scope.watch<StudentPhotoValue>(studentId), avatar);
}

} // namespace brevalo
