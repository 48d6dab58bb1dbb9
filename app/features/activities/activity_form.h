/*
 * Pairs an editing widget for one activity with the page that hosts it. The page can build the
 * form from a term id and optional initial values, and keeps only a guarded pointer to it. The
 * form holds its choices and its dirty and busy flags in plain members, exposes them through small
 * getters, and reports that it is finished through a signal. Both classes borrow the same kind of
 * scope by reference, so the scope has to outlive them.
 */
#pragma once

#include "data/repositories/activity_actions.h"
#include "data/tables/tables.h"
#include "state/app_scope.h"
#include "ui/widgets/page_scaffold.h"

#include <QCoroTask>
#include <QMap>
#include <QPointer>
#include <QSet>
#include <QWidget>

#include <memory>
#include <optional>

// The Qt classes are declared outside namespace brevalo; inside it, these lines would introduce
// new, unrelated types.
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QVBoxLayout;

namespace brevalo {

class ActivityCurriculumField;
class InlineNote;
class RubricCriterionLinksField;
class TextController;
class WeightChoice;

// Creates an activity in one of the term's standard blocks, or edits or deletes one
// ("activity-form"): "activity-name", "activity-block", "activity-date", "activity-type-numeric",
// "activity-type-rubric", "activity-max", "activity-rubric", "activity-description",
// "activity-delete", "activity-save".
class ActivityForm : public QWidget {
    Q_OBJECT
public:
    // groupId and termId have the same type, so swapping them compiles without a warning.
    ActivityForm(AppScope& scope, qint64 groupId, qint64 termId, std::optional<ActivityInitial> initial,
                 std::optional<qint64> routeCategoryId, QWidget* parent = nullptr);
    // Defined out of line because Held is incomplete here and unique_ptr needs the full type to
    // delete it.
    ~ActivityForm() override;

    bool isDirty() const { return m_dirty; }
    bool isBusy() const { return m_busy; }
    bool isLocked() const;
    ActivityType type() const { return m_type; }
    std::optional<qint64> rubricId() const { return m_rubricId; }

    // A coroutine member keeps only `this` across a suspension, so after an await the form's
    // members may be touched only if the form still exists.
    QCoro::Task<void> save();
    QCoro::Task<void> remove();
    QCoro::Task<bool> confirmDiscard();
    void setType(ActivityType type);
    void pickDay(const QString& day);
    QCoro::Task<void> createRubric();

Q_SIGNALS:
    // The form closes the page: with the PopSnack to return, or to go to `fallback` when the page
    // was opened by location.
    void leave(const QString& message, bool subjectDeleted, const QString& fallback);

private:
    void rebuild();
    void refreshBody();
    void markDirty();
    // A failed write: the form is free again and says why.
    void showWriteFailure();
    // The result can be empty, so callers have to handle a form with no category.
    std::optional<qint64> effectiveCategoryId() const;
    QList<GradeCategory> standardBlocks() const;
    std::optional<QString> numberError(const QString& text) const;
    void updateNotes();
    QWidget* numericFields();
    QWidget* rubricFields();
    void pickRubricFromList();
    void openDatePicker();

    struct Held;
    // Destroyed before ~QWidget deletes the child widgets, so no child's destructor may reach into
    // it.
    std::unique_ptr<Held> m_held;
    AppScope& m_scope;
    qint64 m_groupId;
    qint64 m_termId;
    std::optional<ActivityInitial> m_initial;
    std::optional<qint64> m_routeCategoryId;

    std::optional<qint64> m_categoryId;
    QString m_day;
    ActivityType m_type = ActivityType::numeric;
    std::optional<qint64> m_rubricId;
    QSet<qint64> m_competencyIds;
    QSet<qint64> m_criterionIds;
    // Holds one value per key: inserting a key again replaces its earlier link.
    QMap<qint64, qint64> m_rubricLinks;
    bool m_dirty = false;
    bool m_busy = false;
    bool m_maxTouched = false;
    bool m_weightTouched = false;
    bool m_deletePending = false;
    bool m_triedSave = false;

    QLineEdit* m_name = nullptr;
    QLineEdit* m_max = nullptr;
    QPlainTextEdit* m_description = nullptr;
    TextController* m_weight = nullptr;
    QComboBox* m_block = nullptr;
    QPushButton* m_date = nullptr;
    QPushButton* m_save = nullptr;
    // Becomes null when its widget is deleted, so test it before use. The raw pointers nearby do
    // not, and must be replaced along with their widgets.
    QPointer<QWidget> m_body;
    QVBoxLayout* m_column = nullptr;
    QVBoxLayout* m_typeArea = nullptr;
    InlineNote* m_outside = nullptr;
    QPointer<QWidget> m_maxNote;
    QPointer<QLabel> m_blockError;
    QPointer<QLabel> m_rubricError;
    QPointer<QWidget> m_lockNote;
    QPushButton* m_numericButton = nullptr;
    QPushButton* m_rubricButton = nullptr;
    WeightChoice* m_weightChoice = nullptr;
};

// The page of the new-activity and edit routes ("activity-edit-screen").
class ActivityEditScreen : public PageScaffold {
    Q_OBJECT
public:
    ActivityEditScreen(AppScope& scope, qint64 groupId, std::optional<qint64> activityId,
                       std::optional<qint64> categoryId, QWidget* parent = nullptr);
    ~ActivityEditScreen() override;
    // Null until a form is stored and again once that form is destroyed.
    ActivityForm* form() const { return m_form; }

private:
    void showNew();
    QCoro::Task<void> loadEdit();
    void showForm(qint64 termId, std::optional<ActivityInitial> initial);
    void leave(const QString& message, bool subjectDeleted, const QString& fallback);

    struct Held;
    std::unique_ptr<Held> m_held;
    AppScope& m_scope;
    qint64 m_groupId;
    std::optional<qint64> m_activityId;
    std::optional<qint64> m_categoryId;
    QPointer<ActivityForm> m_form;
    std::optional<qint64> m_formTermId;
};

} // namespace brevalo
