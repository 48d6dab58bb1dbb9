/*
 * Declares the page that adds, edits or deletes one student. Whether studentId is given fixes the
 * mode for the page's whole life: a new student is kept in the widgets and m_pendingPhoto until
 * saved, while an existing one is loaded first and has its photo stored at once. The long
 * operations are coroutines started from signals, and the flags m_loading, m_notFound and m_saving
 * keep them from running at the wrong time.
 */
#pragma once

#include "features/students/student_form/student_form_values.h"
#include "state/shared_values.h"
#include "ui/widgets/page_scaffold.h"

#include <QByteArray>
#include <QCoroTask>

#include <optional>

class QLabel;
class QPushButton;
class QStackedWidget;
class QToolButton;

namespace brevalo {

class TextField;
namespace student_form {
class NotesField;
class PhotoAvatar;
class SwitchTile;
} // namespace student_form
struct PopSnack;

// Creates a student in a group or edits one: names, private notes, the support-plan flag and the
// photo; also deletes the student. Closes with a PopSnack after a change, nothing otherwise.
class StudentEditScreen : public PageScaffold {
    Q_OBJECT
public:
    StudentEditScreen(AppScope& scope, qint64 groupId, std::optional<qint64> studentId = std::nullopt,
                      QWidget* parent = nullptr);
    ~StudentEditScreen() override;

    qint64 groupId() const { return m_groupId; }
    std::optional<qint64> studentId() const { return m_studentId; }
    bool isLoading() const { return m_loading; }
    bool isNotFound() const { return m_notFound; }
    bool isDirty() const { return m_dirty; }
    bool isSaving() const { return m_saving; }
    bool hasPendingPhoto() const { return m_pendingPhoto.has_value(); }

    // The first-name field reaches 80 and the last-names field 120 UTF-16 units at most.
    static constexpr int kFirstNameLength = 80;
    static constexpr int kLastNameLength = 120;

protected:
    void showEvent(QShowEvent* event) override;

private:
    bool isNew() const { return !m_studentId.has_value(); }
    QWidget* buildForm();
    QWidget* buildPhotoBlock(QWidget* parent);
    void showForm();
    void showNotFound();

    StudentFormValues currentValues() const;
    void setValues(const StudentFormValues& values);
    void markSaved();
    void updateDirty();
    void updateAvatar();
    void updateSyncTexts();
    void setSaving(bool saving);
    bool validate();
    void resetForm();
    // The name the delete and support-plan questions use: the saved one.
    QString savedName() const;
    std::optional<QByteArray> shownPhoto() const;
    void leave(std::optional<PopSnack> snack);

    QCoro::Task<void> load();
    QCoro::Task<void> save(bool addAnother);
    QCoro::Task<bool> confirmSupportPlanOff();
    QCoro::Task<bool> confirmDiscard();
    QCoro::Task<void> deleteStudent();
    QCoro::Task<void> pickPhoto();
    QCoro::Task<void> clearPhoto();
    // Reads the stored photo before overwriting it, so the undo action can hand it to
    // restorePhoto(). An empty bytes removes the photo.
    QCoro::Task<void> changePhoto(std::optional<QByteArray> bytes, QString message);
    QCoro::Task<void> restorePhoto(std::optional<QByteArray> previous);
    void showFailure(std::exception_ptr failure);

    AppScope& m_scope;
    qint64 m_groupId;
    std::optional<qint64> m_studentId;
    // Stays null for a new student, who has no stored photo to watch.
    AppScope::Handle<StudentPhotoValue> m_photo;

    QStackedWidget* m_stack = nullptr;
    QWidget* m_form = nullptr;
    TextField* m_firstName = nullptr;
    QLabel* m_firstNameError = nullptr;
    TextField* m_lastName = nullptr;
    student_form::NotesField* m_notes = nullptr;
    QLabel* m_notesHint = nullptr;
    student_form::SwitchTile* m_plan = nullptr;
    student_form::PhotoAvatar* m_avatar = nullptr;
    QPushButton* m_pickPhoto = nullptr;
    QPushButton* m_clearPhoto = nullptr;
    QLabel* m_photoHint = nullptr;
    QToolButton* m_saveAction = nullptr;
    QPushButton* m_saveButton = nullptr;
    // Exists only for a new student, so it is tested for null before use; m_deleteButton exists
    // only for an existing one.
    QPushButton* m_saveAnotherButton = nullptr;
    QPushButton* m_deleteButton = nullptr;

    // Used only for a new student: the photo waits here and is written in the same transaction as
    // the row.
    std::optional<QByteArray> m_pendingPhoto;
    bool m_loading = false;
    bool m_notFound = false;
    bool m_saving = false;
    bool m_dirty = false;
    // A page can be shown more than once; this keeps later shows from pulling the focus back to
    // the name.
    bool m_focusedOnce = false;
    // What the fields are compared with: empty values for a new student, the loaded row for an
    // existing one, then the values of the last save.
    StudentFormValues m_saved;
};

} // namespace brevalo
