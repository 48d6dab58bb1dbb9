#pragma once

// The rubric editor ("/rubrics/:rubricId") and the new-rubric form ("/rubrics/new").

#include "data/repositories/rubric_changes.h"
#include "features/rubrics/rubric_editor_parts.h"
#include "features/rubrics/rubrics_values.h"
#include "ui/widgets/page_scaffold.h"

#include <QCoroTask>

#include <optional>

class QMenu;
class QToolButton;

namespace brevalo {

class AsyncValueView;
class RubricNewForm;

// The body of one existing rubric: banner, name fields, levels and criteria. The name fields stay
// while the live detail changes; the rest is rebuilt from it.
class RubricEditorBody : public QWidget {
    Q_OBJECT
public:
    RubricEditorBody(AppScope& scope, const RubricDetail& detail, int useCount, QWidget* parent = nullptr);

    void setDetail(const RubricDetail& detail, int useCount);
    RubricNameFields* nameFields() const { return m_nameFields; }

Q_SIGNALS:
    void usesRequested();
    void levelEditRequested(int index);
    void levelDeleteRequested(qint64 levelId);
    void levelAddRequested();
    void criterionActionRequested(qint64 criterionId, CriterionAction action);
    void criterionAddRequested();

private:
    void rebuild(const RubricDetail& detail, int useCount);

    RubricNameFields* m_nameFields;
    QVBoxLayout* m_banner;
    QVBoxLayout* m_sections;
};

class RubricEditorScreen : public PageScaffold {
    Q_OBJECT
public:
    // Without an id: the new-rubric form.
    RubricEditorScreen(AppScope& scope, std::optional<qint64> rubricId, QWidget* parent = nullptr);

    std::optional<qint64> rubricId() const { return m_rubricId; }
    AsyncValueView* body() const { return m_body; }
    RubricEditorBody* editorBody() const;
    RubricNewForm* newForm() const { return m_newForm; }
    QToolButton* menuButton() const { return m_menuButton; }
    // The rubric as the page shows it now.
    std::optional<RubricDetail> detail() const;

    QCoro::Task<void> duplicate();
    QCoro::Task<void> deleteRubric();
    QCoro::Task<void> showUses();
    QCoro::Task<void> addLevel();
    QCoro::Task<void> editLevel(int index);
    QCoro::Task<void> deleteLevel(qint64 levelId);
    QCoro::Task<void> addCriterion();
    QCoro::Task<void> editCriterion(qint64 criterionId);
    QCoro::Task<void> deleteCriterion(qint64 criterionId);
    QCoro::Task<void> moveCriterion(qint64 criterionId, int by);

private:
    void subscribe();
    void refresh();
    void connectBody(RubricEditorBody* body);
    void runCriterionAction(qint64 criterionId, CriterionAction action);

    AppScope& m_scope;
    std::optional<qint64> m_rubricId;
    AsyncValueView* m_body = nullptr;
    RubricNewForm* m_newForm = nullptr;
    QToolButton* m_menuButton = nullptr;
    AppScope::Handle<RubricDetailValue> m_detail;
    AppScope::Handle<RubricUseCountValue> m_useCount;
};

} // namespace brevalo
