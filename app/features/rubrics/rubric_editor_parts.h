#pragma once

// The parts of the rubric editor's body: the name and description fields that save themselves,
// the levels card, the criteria cards, the in-use banner and the section headers.

#include "data/app_database.h"
#include "data/repositories/rubrics_repository.h"
#include "state/app_scope.h"
#include "ui/feedback.h"
#include "ui/theme.h"
#include "ui/widgets/card.h"
#include "ui/widgets/symbol_label.h"

#include <QCoroTask>
#include <QFrame>
#include <QPointer>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QScrollArea;
class QVBoxLayout;
class QToolButton;

namespace brevalo {

class AppScope;
class SnackMessenger;

// A write on the database worker in one transaction, in the form rubricsTryWrite runs.
// It takes the scope's database when it runs, which a retry may have replaced meanwhile.
template <class F> AsyncAction databaseWrite(AppScope& scope, F fn) {
    AppScope* owner = &scope;
    return [owner, fn]() -> QCoro::Task<void> {
        auto writing = owner->database().transaction(fn);
        co_await writing;
    };
}

// Runs a write through rubricsTryWrite without anyone waiting for it.
void startRubricWrite(QWidget* context, AsyncAction write);

// A frameless vertical scroll area over the surface beneath, and the column inside it.
struct RubricScroll {
    QScrollArea* scroll = nullptr;
    QVBoxLayout* column = nullptr;
};
RubricScroll rubricScroll(QWidget* parent, const QMargins& margins);

// A plain text field of 1 to `maxLines` lines that grows with its text; Tab leaves it.
QPlainTextEdit* growingTextField(const QString& label, int maxLines, QWidget* parent,
                                 const QString& objectName);

// The name ("<prefix>name", limited to the name's length, with its error line "<prefix>name-error")
// and the description ("<prefix>description", 1 to `descriptionLines` lines) of a rubric form.
struct RubricTextFields {
    QLineEdit* name = nullptr;
    QLabel* nameError = nullptr;
    QPlainTextEdit* description = nullptr;
};
RubricTextFields addRubricTextFields(QVBoxLayout* layout, QWidget* parent, const QString& prefix, int spacing,
                                     int descriptionLines);
// Shows or clears "Obligatori" under the name.
void showRubricNameError(const RubricTextFields& fields, bool shown);

// The rubric's name ("rubric-name", error "rubric-name-error") and description
// ("rubric-description"), written when a field is left or submitted and when the view goes.
class RubricNameFields : public QWidget {
    Q_OBJECT
public:
    RubricNameFields(AppScope& scope, Rubric rubric, QWidget* parent = nullptr);
    ~RubricNameFields() override;

    // A newer row of the same rubric: fields without focus take the stored texts.
    void setRubric(const Rubric& rubric);
    QLineEdit* nameField() const { return m_name; }
    QPlainTextEdit* descriptionField() const { return m_description; }
    QString nameError() const;

    void saveName();
    void saveDescription();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void showNameError(bool shown);
    // Writes the fields given, without waiting.
    void write(const RubricChanges& changes);

    AppScope& m_scope;
    Rubric m_rubric;
    RubricTextFields m_fields;
    QLineEdit* m_name;
    QLabel* m_nameError;
    QPlainTextEdit* m_description;
    QPointer<SnackMessenger> m_messenger;
    bool m_closing = false;
};

// A 44-pixel disc with a level's score in the score's colour.
class ScoreDot : public QWidget {
    Q_OBJECT
public:
    explicit ScoreDot(double score, QWidget* parent = nullptr);
    double score() const { return m_score; }
    QSize sizeHint() const override { return QSize(44, 44); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double m_score;
};

// The levels, lowest score first ("level-<id>", delete "level-delete-<id>"), the add row
// ("level-add") and the minimum note ("levels-min-note").
class RubricLevelsCard : public Card {
    Q_OBJECT
public:
    static constexpr int minLevels = 3;
    static constexpr int maxLevels = 5;

    explicit RubricLevelsCard(const RubricDetail& detail, QWidget* parent = nullptr);

Q_SIGNALS:
    void editRequested(int index);
    void deleteRequested(qint64 levelId);
    void addRequested();
};

enum class CriterionAction { edit, up, down, remove };

// One card per criterion ("criterion-<id>", menu "criterion-menu-<id>" with "criterion-edit",
// "criterion-up", "criterion-down" and "criterion-delete"), the note of a lone criterion
// ("criteria-min-note") and "criterion-add".
class RubricCriteriaList : public QWidget {
    Q_OBJECT
public:
    explicit RubricCriteriaList(const RubricDetail& detail, QWidget* parent = nullptr);

    // "Pes 2 · 50 %" of the criterion at `index`.
    static QString weightLine(const RubricDetail& detail, int index);

Q_SIGNALS:
    void actionRequested(qint64 criterionId, CriterionAction action);
    void addRequested();
};

// A card that is one button: a click, Enter or Space emits `activated`.
class ClickableCard : public Card {
    Q_OBJECT
public:
    explicit ClickableCard(QWidget* parent = nullptr);

Q_SIGNALS:
    void activated();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
};

// Tells that activities use the rubric ("rubric-in-use-banner"), with "On es fa servir"
// ("rubric-uses-button").
class RubricInUseBanner : public QFrame {
    Q_OBJECT
public:
    explicit RubricInUseBanner(int useCount, QWidget* parent = nullptr);

Q_SIGNALS:
    void usesRequested();

protected:
    void paintEvent(QPaintEvent* event) override;
};

// A section's title in the primary colour and its subtitle in small muted text.
QWidget* rubricSectionHeader(const QString& title, const QString& subtitle, QWidget* parent);

} // namespace brevalo
