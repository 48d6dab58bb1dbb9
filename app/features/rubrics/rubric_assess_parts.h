#pragma once

// The widgets of the rubric assessment page: a level button, a criterion card with its grid of
// levels, the header with the student's result, the card of a special mark and the bottom bar.

#include "data/tables/tables.h"
#include "domain/enums.h"
#include "ui/widgets/card.h"

#include <QPushButton>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QToolButton;

namespace brevalo {

class MarkedChoiceChip;
class ScoreBadge;
class StudentAvatar;

// One level of a criterion ("level-<criterion id>-<level id>"): the score over the name, filled in
// the score's colour when chosen. Screen readers see a checkable button; a press never toggles it
// by itself (the stored choice decides). Arrow keys ask to move the focus.
class RubricLevelButton : public QPushButton {
    Q_OBJECT
public:
    RubricLevelButton(const RubricLevel& level, qint64 criterionId, QWidget* parent = nullptr);

    const RubricLevel& level() const { return m_level; }
    bool isSelected() const { return isChecked(); }
    void setSelected(bool selected);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    void arrowPressed(int key);

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void nextCheckState() override {}
    void changeEvent(QEvent* event) override;

private:
    RubricLevel m_level;
};

// The buttons of one criterion laid out in balanced rows, 8 apart, as many columns as fit.
class RubricLevelGrid : public QWidget {
    Q_OBJECT
public:
    explicit RubricLevelGrid(QWidget* parent = nullptr);
    void addButton(RubricLevelButton* button);
    const QList<RubricLevelButton*>& buttons() const { return m_buttons; }
    // Columns at the current width.
    int columns() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    int columnsFor(int width) const;
    void place();
    QList<RubricLevelButton*> m_buttons;
};

// One criterion ("criterion-card-<id>"): its number (a check once a level is chosen), name,
// description, the weight line when the weights differ, and its levels.
class RubricCriterionCard : public Card {
    Q_OBJECT
public:
    RubricCriterionCard(int number, const RubricCriterion& criterion, const QList<RubricLevel>& levels,
                        QWidget* parent = nullptr);

    qint64 criterionId() const { return m_criterion.id; }
    void setChoice(std::optional<qint64> levelId);
    void setEnabledLevels(bool enabled);
    void setWeightLine(std::optional<QString> line);
    QString weightLine() const;
    RubricLevelGrid* grid() const { return m_grid; }
    bool showsCheck() const { return m_chosen.has_value(); }

Q_SIGNALS:
    void levelTapped(const brevalo::RubricLevel& level);

private:
    RubricCriterion m_criterion;
    std::optional<qint64> m_chosen;
    QWidget* m_badge;
    QLabel* m_weight;
    RubricLevelGrid* m_grid;
    int m_number;
};

// The student, the activity and the result: a large score badge (or "Exempt") over the count.
class RubricAssessHeader : public QWidget {
    Q_OBJECT
public:
    explicit RubricAssessHeader(const Student& student, QWidget* parent = nullptr);
    StudentAvatar* avatar() const { return m_avatar; }
    void setData(const Student& student, const QString& activityName, std::optional<double> score,
                 GradeScale scale, GradeStatus status, int assessed, int total);
    QString scoreText() const;
    QString countText() const;
    bool showsExempt() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    StudentAvatar* m_avatar;
    QLabel* m_name;
    QLabel* m_activity;
    QWidget* m_result;
    ScoreBadge* m_badge;
    QLabel* m_exempt;
    QLabel* m_count;
    QString m_fullName;
    QString m_activityName;
};

// Why the levels are inert: the student has a special mark ("assess-blocked").
class RubricBlockedInfo : public Card {
    Q_OBJECT
public:
    explicit RubricBlockedInfo(QWidget* parent = nullptr);
    void setStatus(GradeStatus status);
    QString text() const;

private:
    QLabel* m_text;
};

// The marks, the clear button and the steps to the previous and next student.
class RubricAssessBottomBar : public QWidget {
    Q_OBJECT
public:
    explicit RubricAssessBottomBar(QWidget* parent = nullptr);
    void setData(GradeStatus status, bool hasChoices, int position, int total, bool hasPrevious,
                 bool hasNext);
    QString positionText() const;

Q_SIGNALS:
    void statusToggled(brevalo::GradeStatus status);
    void clearRequested();
    void previousRequested();
    void nextRequested();

private:
    MarkedChoiceChip* m_notSubmitted;
    MarkedChoiceChip* m_exempt;
    QToolButton* m_clear;
    QPushButton* m_previous;
    QPushButton* m_next;
    QLabel* m_position;
};

} // namespace brevalo
