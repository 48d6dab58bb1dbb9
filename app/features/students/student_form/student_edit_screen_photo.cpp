// The photo of the student form: a new student's waits for the save, an existing one's is stored
// at once with undo.
#include "features/students/student_form/student_edit_screen.h"

#include "base/while_alive.h"
#include "data/app_database.h"
#include "features/students/student_form/photo_picker.h"
#include "features/students/student_form/student_form_widgets.h"
#include "ui/error_reporting.h"
#include "ui/feedback.h"

#include <QPointer>

namespace brevalo {

namespace {

const QString kPhotoFailed = QStringLiteral(
    "No s'ha pogut obtenir la foto. Comprova que el dispositiu tingui càmera i que l'app hi tingui permís.");

// Stores the photo, or removes it for none.
std::function<void(Db&)> photoWrite(qint64 studentId, std::optional<QByteArray> bytes) {
    return [studentId, bytes = std::move(bytes)](Db& db) {
        if (bytes)
            GroupsRepository::setPhoto(db, studentId, *bytes);
        else
            GroupsRepository::removePhoto(db, studentId);
    };
}

} // namespace

QCoro::Task<void> StudentEditScreen::pickPhoto() {
    QPointer<StudentEditScreen> self(this);
    const QPointer<SnackMessenger> pageMessenger = messenger();
    std::optional<QByteArray> bytes;
    bool failed = false;
    // Decoding a big photo takes a moment: the avatar shows it is busy until then.
    if (m_avatar != nullptr)
        m_avatar->setBusy(true);
    try {
        const PhotoPicker picker = photoPicker();
        bytes = co_await picker(this, ImageSource::gallery);
    } catch (...) {
        // The shrinking's own message is not for the teacher: one fixed text covers every cause.
        failed = true;
    }
    if (!self)
        co_return;
    if (m_avatar != nullptr)
        m_avatar->setBusy(false);
    if (failed) {
        showSnackOn(pageMessenger, kPhotoFailed);
        co_return;
    }
    if (!bytes)
        co_return;
    if (isNew()) {
        m_pendingPhoto = std::move(bytes);
        updateAvatar();
        updateDirty();
        co_return;
    }
    co_await changePhoto(std::move(bytes), QStringLiteral("S'ha desat la foto"));
}

QCoro::Task<void> StudentEditScreen::clearPhoto() {
    if (isNew()) {
        m_pendingPhoto.reset();
        updateAvatar();
        updateDirty();
        co_return;
    }
    co_await changePhoto(std::nullopt, QStringLiteral("S'ha tret la foto"));
}

QCoro::Task<void> StudentEditScreen::changePhoto(std::optional<QByteArray> bytes, QString message) {
    if (isNew() || m_notFound)
        co_return;
    QPointer<StudentEditScreen> self(this);
    const QPointer<SnackMessenger> pageMessenger = messenger();
    const qint64 id = *m_studentId;
    // The change is the teacher's and is stored also when the page closes meanwhile: both steps
    // await on behalf of the scope, which outlives the page; its database may be replaced between them.
    const QPointer<AppScope> scope(&m_scope);
    std::optional<QByteArray> previous;
    std::exception_ptr failure;
    try {
        auto reading = whileAlive(
            scope, scope->database().run([id](Db& db) { return GroupsRepository::getPhoto(db, id); }));
        const std::optional<std::optional<QByteArray>> read = co_await reading;
        if (!read)
            co_return;
        previous = *read;
        auto writing = whileAlive(scope, scope->database().run(photoWrite(id, bytes)));
        co_await writing;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure) {
        showFailure(failure);
        co_return;
    }
    showSnackOn(pageMessenger, message, SnackAction{QStringLiteral("Desfés"), [self, previous] {
                                                        if (self)
                                                            runDetached(self->restorePhoto(previous));
                                                    }});
}

QCoro::Task<void> StudentEditScreen::restorePhoto(std::optional<QByteArray> previous) {
    try {
        auto writing = whileAlive(this, m_scope.database().run(photoWrite(*m_studentId, previous)));
        co_await writing;
    } catch (...) {
        showFailure(std::current_exception());
    }
}

} // namespace brevalo
