#pragma once

#include "data/tables/tables.h"
#include "domain/grade_input.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QToolButton;

namespace brevalo {

enum class GradeRowAction { notSubmitted, exempt, clear, comment };

// A student evaluated with their personal competencies on this activity (the PI box and label).
struct PiMark {
    QStringList names;
    std::function<void()> toggle;
    std::function<void()> choose;
};

// The "Més opcions" button of a row with the four actions.
QToolButton* gradeRowMenu(const std::optional<Grade>& grade, bool clearEnabled,
                          std::function<void(GradeRowAction)> onAction, QWidget* parent);

// One student's inline field of a numeric activity ("numeric-<id>"). It saves by itself when the
// field loses the focus, on Return, when the application goes inactive and when the row goes away;
// it never writes to the database itself.
class NumericGradeRow : public QWidget {
    Q_OBJECT
public:
    // Saves the input; a failure is an exception.
    using Commit = std::function<QCoro::Task<void>(GradeInput)>;
    enum class CommitResult { accepted, refused };

    NumericGradeRow(const Student& student, double maxScore, bool last, Commit commit,
                    std::function<void()> next, std::function<void(GradeRowAction)> menu,
                    QWidget* parent = nullptr);
    ~NumericGradeRow() override;

    // The stored grade, the 0–10 equivalent and the PI mark, as the results give them now.
    void setData(const std::optional<Grade>& grade, std::optional<double> equivalent,
                 std::optional<PiMark> pi);
    qint64 studentId() const { return m_student.id; }
    QLineEdit* field() const { return m_field; }
    QString errorText() const { return m_error.value_or(QString()); }
    QString equivalentText() const;
    CommitResult commit(bool quiet = false);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void setError(std::optional<QString> text);
    void refreshLines();
    void placeSuffix();
    QCoro::Task<void> save(GradeInput input, QString previousLast);

    Student m_student;
    double m_max;
    Commit m_commit;
    std::function<void()> m_next;
    std::function<void(GradeRowAction)> m_menuAction;
    std::optional<Grade> m_grade;
    std::optional<double> m_equivalent;
    std::optional<PiMark> m_pi;
    QString m_lastText;
    bool m_filled = false;
    std::optional<QString> m_error;
    QLineEdit* m_field;
    QLabel* m_suffix = nullptr; // "/max" inside the field, for a maximum other than 10
    static constexpr int kSuffixGap = 8;
    QLabel* m_piLabel;
    QLabel* m_line;
    QLabel* m_comment;
    QCheckBox* m_piBox;
    QWidget* m_menuHost;
};

// One student of a rubric activity ("rubric-<id>"): a tap opens the assessment.
class RubricGradeRow : public QWidget {
    Q_OBJECT
public:
    RubricGradeRow(const Student& student, std::function<void()> tap,
                   std::function<void(GradeRowAction)> menu, QWidget* parent = nullptr);
    void setData(const std::optional<Grade>& grade, const std::optional<RubricResult>& rubric,
                 std::optional<double> equivalent, std::optional<PiMark> pi);
    QString stateText() const;
    QString scoreText() const;

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    Student m_student;
    std::function<void()> m_tap;
    std::function<void(GradeRowAction)> m_menuAction;
    QLabel* m_state;
    QLabel* m_score;
    QLabel* m_piLabel;
    QCheckBox* m_piBox;
    QWidget* m_menuHost;
};

// The card over the rows: how many have a mark, the average, a chip per level and a hint.
class GradeEntryStats : public QWidget {
    Q_OBJECT
public:
    explicit GradeEntryStats(QWidget* parent = nullptr);
    void setData(int graded, int total, std::optional<double> average, const LevelCounts& levels,
                 GradeScale scale, const QString& hint);
    QString gradedText() const;
    QStringList chipTexts() const { return m_chipTexts; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* m_graded;
    QWidget* m_badgeHost;
    QWidget* m_chips;
    QLabel* m_hint;
    QStringList m_chipTexts;
};

} // namespace brevalo
