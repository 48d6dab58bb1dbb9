#pragma once

#include "features/competencies/competency_values.h"
#include "features/grades/grades_values.h"
#include "features/rubrics/rubrics_values.h"
#include "state/app_scope.h"
#include "state/shared_values.h"
#include "ui/widgets/page_scaffold.h"

#include <QPointer>

class QLabel;
class QToolButton;

namespace brevalo {

class RubricAssessView;

// Assesses one student in one rubric activity ("rubric-assess-screen"): one card of levels per
// criterion, the special marks, clearing with an undo, and the steps to the other students. Until
// everything is there (or when something is missing) it shows the matching empty state.
class RubricAssessScreen : public PageScaffold {
    Q_OBJECT
public:
    RubricAssessScreen(AppScope& scope, qint64 groupId, qint64 activityId, qint64 studentId,
                       QWidget* parent = nullptr);

    // "loading", "error", "noActivity", "notRubric", "noRubric", "notReady", "noStudent" or "assess".
    QString state() const { return m_state; }
    RubricAssessView* view() const;
    QString subtitle() const;

private:
    void refresh();
    void showState(const QString& state, QWidget* body);
    void showAssess();
    QWidget* editActivityButton();
    void editRubric(qint64 rubricId);

    AppScope& m_scope;
    qint64 m_groupId;
    qint64 m_activityId;
    qint64 m_studentId;
    AppScope::Handle<ActivityWithCategoryValue> m_activity;
    AppScope::Handle<RubricDetailValue> m_detail;
    AppScope::Handle<StudentValue> m_student;
    AppScope::Handle<RubricChoicesValue> m_choices;
    AppScope::Handle<RubricGradeValue> m_grade;
    AppScope::Handle<GroupGradeScaleValue> m_scale;
    AppScope::Handle<StudentsValue> m_students;
    std::optional<qint64> m_rubricId;
    QString m_state;
    QPointer<QWidget> m_body;
    QPointer<RubricAssessView> m_view;
    QLabel* m_subtitle = nullptr;
    QToolButton* m_editRubric = nullptr;
};

} // namespace brevalo
