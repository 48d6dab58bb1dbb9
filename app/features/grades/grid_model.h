#pragma once

#include "data/repositories/term_results.h"
#include "features/grades/grid_columns.h"

#include <QAbstractTableModel>
#include <QSet>

#include <optional>
#include <utility>
#include <variant>
#include <vector>

namespace brevalo {

// A block-score cell: the score or none.
using BlockCell = std::optional<double>;
// A points cell: the daily-points block score and the net behaviour points.
using PointsCell = std::pair<std::optional<double>, int>;
using GridCell = std::variant<GradeCellView, BlockCell, PointsCell>;

// What one body row shows; rows that compare equal are not repainted.
struct GridRowData {
    Student student;
    bool even = false;
    QList<GridCell> cells;
    std::optional<double> finalScore;
    bool partial = false;
    bool operator==(const GridRowData&) const = default;
};

// The grades grid as a table: column 0 is the student's name, the last the final score, the ones
// between follow the GradebookColumn list; one row per student and a last row of group averages.
// New results replace the rows in place and announce only the rows whose data changed.
class GradebookGridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // Data roles beyond Qt's.
    enum Role { CellKeyRole = Qt::UserRole + 1 };

    explicit GradebookGridModel(QObject* parent = nullptr);

    void setData(const GroupTermResults& results, const QList<GradebookColumn>& columns);
    const std::optional<GroupTermResults>& results() const { return m_results; }
    const QList<GradebookColumn>& columns() const { return m_columns; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    int studentCount() const { return int(m_rows.size()); }
    bool isAverageRow(int row) const { return row == studentCount(); }
    bool isNameColumn(int column) const { return column == 0; }
    bool isFinalColumn(int column) const { return column == columnCount() - 1; }
    // The grid column behind a model column between the name and the final ones.
    const GradebookColumn& gridColumn(int column) const { return m_columns.at(column - 1); }
    const GridRowData& rowData(int row) const { return m_rows.at(row); }
    const GridRowData& averageRow() const { return m_average; }
    // Whether the model column starts a block (its left border is stronger).
    bool startsBlock(int column) const;
    // The model row of a student, or -1.
    int rowOf(qint64 studentId) const;
    // The model column of an activity, or -1.
    int columnOf(qint64 activityId) const;

    // Rows announced as changed by the last setData (all of them after a reset); for tests.
    int lastChangedRows() const { return m_lastChanged; }
    bool lastWasReset() const { return m_lastReset; }

    // Label the screen reader hears for a cell.
    QString accessibleText(int row, int column) const;
    // The text a cell shows ("" for the name and final columns, which paint their own).
    QString cellText(int row, int column) const;
    static QString cellKey(qint64 studentId, qint64 activityId);
    static QString pointsKey(qint64 studentId);

private:
    // The fields of a column that its cells show: equal shapes keep the rows in place.
    struct ColumnShape {
        GradebookColumnKind kind;
        qint64 categoryId;
        QString categoryName;
        double weight;
        CategoryKind categoryKind;
        double pointsBase, pointValue;
        int categoryIndex;
        qint64 activityId;
        QString activityName, day;
        double maxScore, activityWeight;
        ActivityType type;
        bool operator==(const ColumnShape&) const = default;
    };

    GridRowData computeRow(const StudentTermData* data, const Student& student, int index) const;
    // The activity columns whose average those students' new results can change.
    std::vector<char> activityAveragesToRedo(const GroupTermResults& before,
                                             const QList<qint64>& students) const;
    // Every column's average; with `redo`, the activity columns not marked keep their last one.
    GridRowData computeAverages(const std::vector<char>* redo = nullptr) const;
    static QList<ColumnShape> signature(const QList<GradebookColumn>& columns);
    // The students whose grade rows show something else in the current results than in `before`.
    QSet<qint64> studentsWithOtherGrades(const GroupTermResults& before) const;
    // Whether a student's row shows the same in both results: same term data, same grade rows.
    bool sameRowInputs(const GroupTermResults& before, qint64 studentId,
                       const QSet<qint64>& otherGrades) const;

    std::optional<GroupTermResults> m_results;
    QList<GradebookColumn> m_columns;
    QList<ColumnShape> m_signature;
    QList<GridRowData> m_rows;
    GridRowData m_average;
    QList<bool> m_blockStarts;
    int m_lastChanged = 0;
    bool m_lastReset = false;
};

// The 0–10 average of an activity as the averages row shows it: on a numeric activity's own scale
// when its maximum is not 10.
std::optional<double> shownActivityAverage(const Activity& activity, std::optional<double> average);
// "Sense nota", or the score, its level on the scale and "Parcial", joined by ", ".
QString spokenScore(std::optional<double> score, std::optional<GradeScale> scale, bool partial);

} // namespace brevalo
