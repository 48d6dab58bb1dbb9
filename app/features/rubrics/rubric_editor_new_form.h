#pragma once

// The form of a new blank rubric: name, description and number of levels.

#include "features/rubrics/rubric_editor_parts.h"

#include <QCoroTask>
#include <QWidget>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace brevalo {

class AppScope;
class RubricLevelCountPicker;

// Fields "new-rubric-name" (error "new-rubric-name-error") and "new-rubric-description", the
// level-count picker and "new-rubric-create".
class RubricNewForm : public QWidget {
    Q_OBJECT
public:
    explicit RubricNewForm(AppScope& scope, QWidget* parent = nullptr);

    QLineEdit* nameField() const { return m_name; }
    QPlainTextEdit* descriptionField() const { return m_description; }
    QPushButton* createButton() const { return m_create; }
    QString nameError() const;
    bool busy() const { return m_busy; }

    QCoro::Task<void> create();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void setBusy(bool busy);

    AppScope& m_scope;
    RubricTextFields m_fields;
    QLineEdit* m_name;
    QLabel* m_nameError;
    QPlainTextEdit* m_description;
    RubricLevelCountPicker* m_picker;
    QPushButton* m_create;
    bool m_busy = false;
    bool m_focused = false;
};

} // namespace brevalo
