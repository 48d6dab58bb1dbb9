#pragma once

// The dialogs that add or edit one competency (shared or personal) and one evaluation criterion.

#include "data/tables/tables.h"

#include <QCoroTask>
#include <QDialog>
#include <QList>

#include <memory>
#include <optional>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QVBoxLayout;

namespace brevalo {

class AppScope;

// A dialog card: a title, a scrolling body, "Cancel·la" (closes with rejected) and a filled "Desa"
// (or another confirm label).
class FormDialog : public QDialog {
    Q_OBJECT
public:
    FormDialog(const QString& title, const QString& objectName, QWidget* parent,
               const QString& confirmLabel = QStringLiteral("Desa"));
    QVBoxLayout* body() const { return m_body; }
    QPushButton* saveButton() const { return m_save; }
    QPushButton* cancelButton() const { return m_cancel; }
    // A labelled single-line field with its error line; with `counted` above 0 its text is kept
    // within that stored length and a counter ("<objectName>-counter") shows how much is used.
    QLineEdit* addLine(const QString& label, const QString& hint, const QString& objectName, int counted = 0);
    // A labelled multi-line field that grows from `minLines` to `maxLines` lines.
    QPlainTextEdit* addText(const QString& label, const QString& hint, int minLines, int maxLines,
                            const QString& objectName);
    void setError(QLineEdit* field, const std::optional<QString>& message);
    void setError(QPlainTextEdit* field, const std::optional<QString>& message);

Q_SIGNALS:
    void saveRequested();

protected:
    bool event(QEvent* event) override;

private:
    // A window of its own follows its content's height, within the screen.
    void fitToContent();

    int m_fitted = -1;
    QVBoxLayout* m_body;
    QPushButton* m_save;
    QPushButton* m_cancel;
};

// Adds or edits one competency ("competency-dialog", "competency-code", "competency-description",
// "dialog-save"). The code must be unique, folded, within its partition.
class CompetencyDialog : public FormDialog {
    Q_OBJECT
public:
    CompetencyDialog(AppScope& scope, qint64 groupId, QList<Competency> known,
                     std::optional<Competency> existing, std::optional<Student> student, QWidget* parent);
    ~CompetencyDialog() override;
    QCoro::Task<void> save();

private:
    QList<Competency> partition() const;

    struct Held;
    std::unique_ptr<Held> m_held;
    AppScope& m_scope;
    qint64 m_groupId;
    QList<Competency> m_known;
    std::optional<Competency> m_existing;
    std::optional<Student> m_student;
    QLineEdit* m_code;
    QPlainTextEdit* m_description;
    bool m_saving = false;
};

// True after a save, false after "Cancel·la", none when dismissed otherwise.
QCoro::Task<std::optional<bool>> showCompetencyDialog(QWidget* context, AppScope& scope,
                                                      QList<Competency> known, qint64 groupId,
                                                      std::optional<Competency> existing = {},
                                                      std::optional<Student> student = {});

// Asks for a criterion ("criterion-dialog", "criterion-code", "criterion-description") and saves
// it; true when saved.
QCoro::Task<bool> showCriterionDialog(QWidget* context, AppScope& scope, Competency competency,
                                      QList<EvaluationCriterion> criteria,
                                      std::optional<EvaluationCriterion> existing = {});

// Shows the failure being handled (call it inside a catch) as a snack near `context`.
void showCurrentFailure(QWidget* context);

} // namespace brevalo
