// The photo of the student form: a new student's waits for the save, an existing one's is stored
// at once with undo.
#include "features/students/student_form/student_edit_screen.h"

#include "ui/error_reporting.h"
#include "ui/feedback.h"
#include "data/app_database.h"
#include "features/students/student_form/photo_picker.h"
#include "features/students/student_form/student_form_widgets.h"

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
    try {
        const PhotoPicker picker = photoPicker();
        QCoro::Task<std::optional<QByteArray>> picking = picker(this, ImageSource::gallery);
        bytes = co_await std::move(picking);
    } catch (...) {
        // The shrinking's own message is not for the teacher: one fixed text covers every cause.
        failed = true;
    }
    if (!self)
        co_return;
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
    QCoro::Task<void> storing = changePhoto(std::move(bytes), QStringLiteral("S'ha desat la foto"));
    co_await std::move(storing);
}

QCoro::Task<void> StudentEditScreen::clearPhoto() {
    if (isNew()) {
        m_pendingPhoto.reset();
        updateAvatar();
        updateDirty();
        co_return;
    }
    QCoro::Task<void> removing = changePhoto(std::nullopt, QStringLiteral("S'ha tret la foto"));
    co_await std::move(removing);
}

QCoro::Task<void> StudentEditScreen::changePhoto(std::optional<QByteArray> bytes, QString message) {
    if (isNew() || m_notFound)
        co_return;
    QPointer<StudentEditScreen> self(this);
    const QPointer<SnackMessenger> pageMessenger = messenger();
    const qint64 id = *m_studentId;
    // The scope outlives the page; its database may be replaced between the two statements.
    const QPointer<AppScope> scope(&m_scope);
    std::optional<QByteArray> previous;
    std::exception_ptr failure;
    try {
        auto read = [id](Db& db) { return GroupsRepository::getPhoto(db, id); };
        QFuture<std::optional<QByteArray>> reading = scope->database().run(std::move(read));
        previous = co_await reading;
        if (scope) {
            QFuture<void> writing = scope->database().run(photoWrite(id, bytes));
            co_await writing;
        }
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
    QPointer<StudentEditScreen> self(this);
    const qint64 id = *m_studentId;
    std::exception_ptr failure;
    try {
        QFuture<void> writing = m_scope.database().run(photoWrite(id, previous));
        co_await writing;
    } catch (...) {
        failure = std::current_exception();
    }
    if (self && failure)
        showFailure(failure);
}

} // namespace brevalo
