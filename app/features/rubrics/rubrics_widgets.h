#pragma once

// What the rubric pages share: the write wrapper with its error snack, the level and
// criterion dialogs, the error texts of the rubric inputs, the colour of a level score, the width
// rule of the pages and the level-count picker of a new rubric.

#include "data/tables/tables.h"
#include "domain/rubric_rules.h"
#include "ui/feedback.h"
#include "ui/theme.h"
#include "ui/widgets/responsive_center.h"

#include <QCoroTask>
#include <QDialog>
#include <QList>
#include <QMargins>

#include <optional>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace brevalo {

class AppLocalizations;
class AppScope;
class SegmentButton;
class TextController;
class WeightChoice;

// Runs `write`; a failure shows "Error: " and the friendly phrase as a snack while `context` is
// still there, and is neither logged nor passed on. True when the write completed.
QCoro::Task<bool> rubricsTryWrite(QWidget* context, AsyncAction write);

struct LevelDialogResult {
    QString name; // trimmed
    double score = 0;
    bool operator==(const LevelDialogResult&) const = default;
};

struct CriterionDialogResult {
    QString description; // trimmed
    QString name;        // trimmed
    double weight = 1;
    bool operator==(const CriterionDialogResult&) const = default;
};

// Creates or edits one level ("level-dialog"; fields "level-name" and "level-score", buttons
// "dialog-cancel" and "dialog-save"). It writes nothing: it closes with the result or none.
class RubricLevelDialog : public QDialog {
    Q_OBJECT
public:
    // `otherScores`: the scores of the rubric's other levels; `below` and `above`: the neighbours'
    // scores the level must stay between.
    RubricLevelDialog(QList<double> otherScores, std::optional<RubricLevel> level,
                      std::optional<double> below, std::optional<double> above, QWidget* parent = nullptr);

    QLineEdit* nameField() const { return m_name; }
    QLineEdit* scoreField() const { return m_score; }
    // The errors shown under the fields; empty when none.
    QString nameError() const;
    QString scoreError() const;
    const std::optional<LevelDialogResult>& result() const { return m_result; }
    void submit();

private:
    QList<double> m_otherScores;
    std::optional<RubricLevel> m_level;
    std::optional<double> m_below;
    std::optional<double> m_above;
    bool m_scoreEdited = false;
    QLineEdit* m_name;
    QLineEdit* m_score;
    QLabel* m_nameError;
    QLabel* m_scoreError;
    std::optional<LevelDialogResult> m_result;
};

// Creates or edits one criterion ("criterion-dialog"; fields "criterion-name",
// "criterion-description" and the weight picker's free field "criterion-weight").
class RubricCriterionDialog : public QDialog {
    Q_OBJECT
public:
    explicit RubricCriterionDialog(std::optional<RubricCriterion> criterion, QWidget* parent = nullptr);

    QLineEdit* nameField() const { return m_name; }
    QPlainTextEdit* descriptionField() const { return m_description; }
    WeightChoice* weightChoice() const { return m_weightChoice; }
    TextController* weightText() const { return m_weight; }
    QString nameError() const;
    QString weightError() const { return m_weightErrorText.value_or(QString()); }
    const std::optional<CriterionDialogResult>& result() const { return m_result; }
    void submit();

private:
    std::optional<RubricCriterion> m_criterion;
    bool m_weightEdited = false;
    QLineEdit* m_name;
    QPlainTextEdit* m_description;
    TextController* m_weight;
    WeightChoice* m_weightChoice;
    QLabel* m_nameError;
    std::optional<QString> m_weightErrorText;
    std::optional<CriterionDialogResult> m_result;
};

// Opens the level dialog; none when cancelled or dismissed. When editing the level at position i,
// pass the other levels' scores and the scores of the levels before and after it as the bounds.
QCoro::Task<std::optional<LevelDialogResult>> showLevelDialog(QWidget* context, QList<double> otherScores,
                                                              std::optional<RubricLevel> level = std::nullopt,
                                                              std::optional<double> below = std::nullopt,
                                                              std::optional<double> above = std::nullopt);

// Opens the criterion dialog; none when cancelled or dismissed.
QCoro::Task<std::optional<CriterionDialogResult>>
showCriterionDialog(QWidget* context, std::optional<RubricCriterion> criterion);

// The Catalan text of an input error; the neighbour scores name the bounds of a score out of
// order.
std::optional<QString> rubricInputErrorText(const AppLocalizations& l10n, RubricInputError error,
                                            std::optional<double> below = std::nullopt,
                                            std::optional<double> above = std::nullopt);

// The colour of a level score on screen: the score's band, darkened to read on light surfaces or
// lightened 40 % toward white on dark ones.
QColor rubricScoreColor(Brightness brightness, double score);

// The insets of a rubric page on `maxWidth`: content at most 760 wide and centred, at least 16 on
// each side.
QMargins rubricsPagePadding(double maxWidth, double top = 8, double bottom = 24);

// Holds a rubric page's band of content: at most 760 wide, centred, as tall as its child.
class RubricsContentWidth : public ResponsiveCenter {
    Q_OBJECT
public:
    static constexpr int maxContentWidth = 760;
    explicit RubricsContentWidth(QWidget* child, QWidget* parent = nullptr);
};

// The 3-or-4-levels choice of a new rubric ("level-count-picker", segments "level-count-3" and
// "level-count-4", preview "level-count-preview"); it reads and sets the scope's NewRubricLevelCount.
class RubricLevelCountPicker : public QWidget {
    Q_OBJECT
public:
    explicit RubricLevelCountPicker(AppScope& scope, QWidget* parent = nullptr);

    int count() const;
    QString previewText() const;
    void choose(int count);

Q_SIGNALS:
    void countChosen(int count);

private:
    void refresh();

    AppScope& m_scope;
    QList<SegmentButton*> m_segments;
    QLabel* m_preview;
};

// "Insuficient (2,5) · Satisfactori (6) · Excel·lent (10)": the preset levels of `count`.
QString levelPresetPreview(int count);

} // namespace brevalo
