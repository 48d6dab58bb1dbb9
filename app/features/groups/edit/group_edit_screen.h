/*
 * A widget that serves both as the form for a new group and as the editor of a stored one, told
 * apart by whether it was given an id. Loading, saving, archiving and deleting are coroutines, so
 * the flags and optionals below hold the form's state between their steps. The write and read
 * helpers return futures for those coroutines to wait on.
 */
#pragma once

#include "base/live.h"
#include "features/groups/edit/students_from_group.h"
#include "state/shared_values.h"

#include <QCoroTask>
#include <QFuture>
#include <QPointer>
#include <QWidget>

#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QToolButton;

namespace brevalo {

class CurriculumChoice;
class GroupArchiveButton;
class GroupColorPicker;
class ImportStudentsChoice;
class PageScaffold;
class TextField;

// The group form: a new group (no id) or the group to edit.
class GroupEditScreen : public QWidget {
    Q_OBJECT
public:
    GroupEditScreen(AppScope& scope, std::optional<qint64> groupId, QWidget* parent = nullptr);

    // Goes by the id alone, so a screen opened for an existing group answers false even before
    // that group has been read.
    bool isNew() const { return !m_groupId; }
    bool isSaving() const { return m_saving; }
    qint64 color() const { return m_color; }
    // The stage the form's texts follow now.
    CurriculumStage shownStage() const;

    // Runs the save; tests await it.
    QCoro::Task<void> save();

private:
    void buildForm();
    void showForm();
    QCoro::Task<void> loadNew();
    QCoro::Task<void> loadEdit();
    void updateStageTexts();
    void updateCurriculum();
    void updateSaving();
    void chooseStage(CurriculumStage stage);
    void chooseSubject(const std::optional<CurriculumSubject>& subject);
    QCoro::Task<void> pickImport();
    // The writes of a save, and the fresh read of the group before an action.
    QFuture<std::pair<qint64, int>> startCreate() const;
    QFuture<int> startUpdate() const;
    QFuture<std::optional<ClassGroup>> readGroup() const;
    QCoro::Task<std::optional<ClassGroup>> currentGroup();
    QCoro::Task<void> toggleArchived(bool archived);
    QCoro::Task<void> deleteGroup();

    // Held by reference, so the scope has to outlive the screen.
    AppScope& m_scope;
    std::optional<qint64> m_groupId;

    bool m_loading = false;
    bool m_notFound = false;
    bool m_saving = false;
    bool m_colorByHand = false;
    // Has no default here, unlike the flags above, so the constructor must set it before color()
    // is read.
    qint64 m_color;
    std::optional<ClassGroup> m_group;
    std::optional<CurriculumStage> m_chosenStage;
    std::optional<CurriculumSubject> m_subject;
    std::optional<QString> m_cycle;
    std::optional<StudentsFromGroup> m_students;
    Live<CurriculumStage> m_lastStage;
    std::optional<CurriculumStage> m_editStage;

    // These three have no default either, while the form's own widgets below start as null and can
    // be tested for it.
    PageScaffold* m_page;
    QStackedWidget* m_stack;
    QToolButton* m_saveAction;
    QWidget* m_formPage = nullptr;
    QWidget* m_form = nullptr;
    TextField* m_name = nullptr;
    QLabel* m_nameError = nullptr;
    TextField* m_subjectField = nullptr;
    CurriculumChoice* m_curriculum = nullptr;
    ImportStudentsChoice* m_importChoice = nullptr;
    StudentsToImport* m_toImport = nullptr;
    GroupColorPicker* m_colors = nullptr;
    QPushButton* m_saveButton = nullptr;
};

} // namespace brevalo
