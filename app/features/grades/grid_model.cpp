/*
 * Turns a group's term results into a table: one row per student and an averages row last, with
 * the name column first, the final mark last and the grid's columns between them. Setting new data
 * compares it with the old, rebuilds the rows whose inputs differ and then either resets the model
 * or signals the changed rows. The texts, spoken labels and cell keys are read from those prepared
 * rows, so a column's index in the table is one more than in the column list. Results must be set
 * before cells are read.
 */
#include "features/grades/grid_model.h"

#include "base/format.h"
#include "base/text.h"
#include "domain/qualitative_level.h"
#include "l10n/app_localizations.h"

#include <QThreadPool>

#include <memory>
#include <utility>
#include <vector>

namespace brevalo {

namespace {

const QString kSenseNota = QStringLiteral("Sense nota");
const QString kGroupAverage = QStringLiteral("Mitjana del grup");

// No data, no result for the block and a result without a score come out alike, as no score.
std::optional<double> blockScore(const StudentTermData* data, qint64 blockId) {
    if (data == nullptr)
        return std::nullopt;
    const CategoryResult* result = data->result.category(int(blockId));
    return result != nullptr ? result->score : std::nullopt;
}

} // namespace

// Averages come in on a scale of ten and only numeric activities with another maximum are scaled
// back: 7.5 in an activity out of 20 shows as 15.
std::optional<double> shownActivityAverage(const Activity& activity, std::optional<double> average) {
    if (!average)
        return std::nullopt;
    if (activity.type == ActivityType::numeric && activity.maxScore != 10)
        return *average * activity.maxScore / 10;
    return average;
}

// Joins the score, its level when a scale is given, and "Parcial", in that order. Without a score
// the partial flag is not spoken.
QString spokenScore(std::optional<double> score, std::optional<GradeScale> scale, bool partial) {
    if (!score)
        return kSenseNota;
    QStringList parts{formatScore(score)};
    if (scale)
        parts << levelLabel(qualitativeLevel(*scale, *score));
    if (partial)
        parts << QStringLiteral("Parcial");
    return parts.join(QStringLiteral(", "));
}

GradebookGridModel::GradebookGridModel(QObject* parent) : QAbstractTableModel(parent) {}

QString GradebookGridModel::cellKey(qint64 studentId, qint64 activityId) {
    return QStringLiteral("gradebook-cell-%1-%2").arg(studentId).arg(activityId);
}

QString GradebookGridModel::pointsKey(qint64 studentId) {
    return QStringLiteral("gradebook-points-%1").arg(studentId);
}

QList<GradebookGridModel::ColumnShape> GradebookGridModel::signature(const QList<GradebookColumn>& columns) {
    QList<ColumnShape> out;
    out.reserve(columns.size());
    for (const GradebookColumn& c : columns) {
        // Every field of the rows a column shows takes part, so an edited activity repaints all rows.
        const GradeCategory& b = c.category;
        // The values are matched to the fields by position, so their order must follow the
        // declaration of ColumnShape. The last six stand for the activity and keep these defaults
        // in block and points columns, which makes them equal in any comparison.
        ColumnShape shape{
            c.kind, b.id, b.name, b.weight, b.kind, b.pointsBase,         b.pointValue, c.categoryIndex,
            0,      {},   {},     0,        0,      ActivityType::numeric};
        if (const auto& a = c.activity) {
            shape.activityId = a->id;
            shape.activityName = a->name;
            shape.day = a->day;
            shape.maxScore = a->maxScore;
            shape.activityWeight = a->weight;
            shape.type = a->type;
        }
        out.append(std::move(shape));
    }
    return out;
}

namespace {

// Whether a cell shows the same of both grade rows: computeRow reads only these fields of a grade.
bool sameShownGrade(const Grade& a, const Grade& b) {
    // A grade field that cells begin to show must be compared here too, or a change to it alone
    // would leave the old row on screen.
    return a.score == b.score && a.status == b.status && a.comment == b.comment;
}

} // namespace

// Finds the students with a grade added, changed or removed since the earlier results. It must run
// after m_results has been replaced, because it reads the new grades from there. The second half
// of a grade's key is the student.
QSet<qint64> GradebookGridModel::studentsWithOtherGrades(const GroupTermResults& before) const {
    const QHash<ActivityStudentKey, Grade>& was = before.grades;
    const QHash<ActivityStudentKey, Grade>& is = m_results->grades;
    QSet<qint64> out;
    // Two hashes that share their data hold the same grades, so nothing needs to be walked.
    if (was.isSharedWith(is))
        return out;
    // Counts the new grades whose key was there before. If 30 grades existed and 29 are met again,
    // one was removed and the old hash has to be walked as well; if all 30 are met, that second
    // walk is skipped.
    qsizetype kept = 0;
    for (auto it = is.cbegin(); it != is.cend(); ++it) {
        const auto old = was.constFind(it.key());
        if (old == was.cend()) {
            out.insert(it.key().second);
            continue;
        }
        ++kept;
        if (!sameShownGrade(*old, *it))
            out.insert(it.key().second);
    }
    if (kept != was.size())
        for (auto it = was.cbegin(); it != was.cend(); ++it)
            if (!is.contains(it.key()))
                out.insert(it.key().second);
    return out;
}

// Compares grades and computed data apart, since a row is built from both. A student without data
// before and after counts as the same; having it on one side only counts as a change, and that
// test comes first so that neither pointer is read when null.
bool GradebookGridModel::sameRowInputs(const GroupTermResults& before, qint64 studentId,
                                       const QSet<qint64>& otherGrades) const {
    if (otherGrades.contains(studentId))
        return false;
    const StudentTermData* was = before.byStudent.find(studentId);
    const StudentTermData* is = m_results->byStudent.find(studentId);
    return (was == nullptr) == (is == nullptr) && (!was || *was == *is);
}

// Appends exactly one cell per grid column, in column order, which the readers rely on when they
// take the cell at column - 1. The kind of cell follows the kind of column, and they rely on that
// as well. A student without data still gets a full row.
GridRowData GradebookGridModel::computeRow(const StudentTermData* data, const Student& student,
                                           int index) const {
    GridRowData row;
    row.student = student;
    // The striping depends on the position, so a row can be kept only for a student who stays at
    // the same index.
    row.even = index % 2 == 0;
    row.cells.reserve(m_columns.size());
    for (const GradebookColumn& column : m_columns) {
        switch (column.kind) {
        case GradebookColumnKind::activity: {
            const Activity& a = *column.activity;
            std::optional<double> normalized;
            const RubricResult* rubric = nullptr;
            if (data != nullptr) {
                normalized = data->score(a.id);
                rubric = data->rubricResults.find(a.id);
            }
            // The grade is looked up even when the student has no computed data, so a grade row
            // without a score still reaches the cell.
            const auto grade = m_results->grades.constFind({a.id, student.id});
            row.cells.append(gradeCellView(grade == m_results->grades.cend() ? nullptr : &*grade, normalized,
                                           rubric, a.type));
            break;
        }
        case GradebookColumnKind::category:
            row.cells.append(BlockCell(blockScore(data, column.category.id)));
            break;
        case GradebookColumnKind::points:
            row.cells.append(PointsCell(blockScore(data, column.category.id), data ? data->netPoints : 0));
            break;
        }
    }
    if (data != nullptr) {
        row.finalScore = data->finalScore();
        row.partial = data->isPartial();
    }
    return row;
}

// Flags, per column, whether an activity's average has to be worked out again. Only the given
// students are compared: the others kept their rows, so their data is equal. If the old averages
// don't match the columns in number, each flag starts set, because there is no cell to copy.
std::vector<char> GradebookGridModel::activityAveragesToRedo(const GroupTermResults& before,
                                                             const QList<qint64>& students) const {
    // An activity's average takes each student's score of it, unless it is a personal mark.
    std::vector<char> redo(size_t(m_columns.size()), m_average.cells.size() != m_columns.size());
    for (const qint64 id : students) {
        const StudentTermData* was = before.byStudent.find(id);
        const StudentTermData* is = m_results->byStudent.find(id);
        for (qsizetype c = 0; c < m_columns.size(); ++c) {
            if (redo[size_t(c)] || m_columns[c].kind != GradebookColumnKind::activity)
                continue;
            const qint64 activity = m_columns[c].activity->id;
            // Gives no score for a personal mark, so turning a counted 6 into a personal mark
            // differs from before and flags the column, even if the score itself stays.
            auto counted = [activity](const StudentTermData* d) {
                return d && !d->personalMarks.contains(activity) ? d->score(activity) : std::nullopt;
            };
            redo[size_t(c)] = counted(was) != counted(is);
        }
    }
    return redo;
}

// Without flags each cell is computed. With them, an activity's unflagged cell is copied from the
// present averages, so this must run before m_average is replaced; block and points columns are
// computed either way.
GridRowData GradebookGridModel::computeAverages(const std::vector<char>* redo) const {
    GridRowData row;
    row.cells.reserve(m_columns.size());
    for (qsizetype i = 0; i < m_columns.size(); ++i) {
        const GradebookColumn& column = m_columns[i];
        if (column.kind == GradebookColumnKind::activity && redo && !(*redo)[size_t(i)]) {
            row.cells.append(m_average.cells.at(i)); // no mark of the column changed
            continue;
        }
        if (column.kind == GradebookColumnKind::activity) {
            GradeCellView view;
            const auto average = m_results->activityAverage(column.activity->id);
            // The colour keeps the average out of ten, while the text below shows it on the
            // activity's own scale.
            view.colorScore = average;
            view.text =
                average ? formatScore(shownActivityAverage(*column.activity, average)) : kMissingValue;
            row.cells.append(view);
            continue;
        }
        // Students without a score in the block are left out of the mean rather than counted as 0:
        // scores of 6 and 8 beside a missing one give 7.
        double sum = 0;
        int n = 0;
        for (const qint64 id : m_results->byStudent.keys())
            if (const auto s = blockScore(&m_results->byStudent.at(id), column.category.id)) {
                sum += *s;
                ++n;
            }
        const BlockCell mean = n ? std::optional<double>(sum / n) : std::nullopt;
        if (column.kind == GradebookColumnKind::category)
            row.cells.append(mean);
        else
            row.cells.append(PointsCell(mean, 0));
    }
    row.finalScore = m_results->groupAverage();
    return row;
}

// Replaces results and columns while disturbing the views as little as it can. The same column
// shape and the same students in the same order lead to dataChanged for the rows that differ;
// anything else resets the model.
void GradebookGridModel::setData(const GroupTermResults& results, const QList<GradebookColumn>& columns) {
    // The same column list (a mark's new results) keeps its shape without building it again.
    const bool sameColumns = m_results.has_value() && columns.constData() == m_columns.constData() &&
                             columns.size() == m_columns.size();
    QList<ColumnShape> shape = sameColumns ? m_signature : signature(columns);
    // Also tells that earlier results exist, which is what allows *before to be read further down.
    const bool sameShape = m_results.has_value() && shape == m_signature;
    // From here m_results is the new state and before the old one; the comparing methods take the
    // old as an argument and read the new from the member.
    std::optional<GroupTermResults> before = std::exchange(m_results, results);
    // The results replaced are let go on another thread: freeing a class's marks takes longer than
    // showing the one that changed.
    struct LetGoElsewhere {
        std::optional<GroupTermResults>& results;
        // Runs on leaving setData by either path, after the last comparison has read the old
        // results.
        ~LetGoElsewhere() {
            if (!results)
                return;
            auto doomed = std::make_shared<GroupTermResults>(std::move(*results));
            results.reset();
            QThreadPool::globalInstance()->start([doomed = std::move(doomed)]() mutable { doomed.reset(); });
        }
    } letGo{before};
    m_columns = columns;
    const QList<Student>& students = m_results->students;
    // Built once for the whole class, so that the test of each row is a lookup and not another
    // walk through the grades.
    const QSet<qint64> otherGrades = sameShape ? studentsWithOtherGrades(*before) : QSet<qint64>();
    QList<GridRowData> rows;
    rows.reserve(students.size());
    QList<qint64> recomputed; // the students whose inputs changed
    for (int i = 0; i < students.size(); ++i) {
        // A row whose inputs did not change is kept as it is: one mark rebuilds one row.
        if (sameShape && i < m_rows.size() && m_rows[i].student == students[i] &&
            sameRowInputs(*before, students[i].id, otherGrades)) {
            rows.append(m_rows[i]);
        } else {
            rows.append(computeRow(m_results->byStudent.find(students[i].id), students[i], i));
            recomputed.append(students[i].id);
        }
    }
    // Compares ids, not whole students: a renamed student has a new row but the same place, and
    // needs no reset. Unequal lengths settle it before the loop, which keeps the index within the
    // old rows.
    bool sameStudents = sameShape && rows.size() == m_rows.size();
    for (int i = 0; sameStudents && i < rows.size(); ++i)
        sameStudents = rows[i].student.id == m_rows[i].student.id;

    // A block starts wherever the category differs from the column before: categories 4, 4, 7 give
    // true, false, true.
    m_blockStarts.clear();
    for (int i = 0; i < columns.size(); ++i)
        m_blockStarts.append(i == 0 || columns[i].category.id != columns[i - 1].category.id);

    if (!sameStudents) {
        beginResetModel();
        m_signature = std::move(shape);
        m_rows = std::move(rows);
        m_average = computeAverages();
        endResetModel();
        m_lastReset = true;
        // The averages row counts as well, so a reset with 30 students gives 31.
        m_lastChanged = int(m_rows.size()) + 1;
        return;
    }
    m_lastReset = false;
    // On this path only student rows are counted. One changed mark gives 1, even when the averages
    // row is signalled too.
    m_lastChanged = 0;
    const int last = columnCount() - 1;
    const std::vector<char> redo = activityAveragesToRedo(*before, recomputed);
    for (int i = 0; i < rows.size(); ++i) {
        // A row may have been computed again and still come out equal, for instance when the data
        // that changed isn't shown; then the views hear nothing.
        if (rows[i] == m_rows[i])
            continue;
        // The new row is in place before the signal, since views may read the cells while handling
        // it.
        m_rows[i] = std::move(rows[i]);
        ++m_lastChanged;
        Q_EMIT dataChanged(index(i, 0), index(i, last));
    }
    GridRowData average = computeAverages(&redo);
    if (!(average == m_average)) {
        m_average = std::move(average);
        Q_EMIT dataChanged(index(studentCount(), 0), index(studentCount(), last));
    }
}

// Without results there are no rows at all; with results but no students the averages row remains.
int GradebookGridModel::rowCount(const QModelIndex& parent) const {
    if (parent.isValid() || !m_results)
        return 0;
    return int(m_rows.size()) + 1;
}

int GradebookGridModel::columnCount(const QModelIndex& parent) const {
    if (parent.isValid())
        return 0;
    // The name column and the final column are added to the grid's own.
    return int(m_columns.size()) + 2;
}

// Takes a table column. The name column becomes -1 and the final column falls past the end of the
// list, so both answer false.
bool GradebookGridModel::startsBlock(int column) const {
    const int i = column - 1;
    return i >= 0 && i < m_blockStarts.size() && m_blockStarts[i];
}

int GradebookGridModel::rowOf(qint64 studentId) const {
    for (int i = 0; i < m_rows.size(); ++i)
        if (m_rows[i].student.id == studentId)
            return i;
    return -1;
}

// The 1 added is the name column: the first grid column is table column 1.
int GradebookGridModel::columnOf(qint64 activityId) const {
    for (int i = 0; i < m_columns.size(); ++i)
        if (m_columns[i].activity && m_columns[i].activity->id == activityId)
            return i + 1;
    return -1;
}

// The averages row must be told apart before m_rows is read, because its index lies one past the
// last student. The final column has no text here; its mark is given by accessibleText().
QString GradebookGridModel::cellText(int row, int column) const {
    if (isNameColumn(column) || isFinalColumn(column))
        return isNameColumn(column) && !isAverageRow(row) ? listName(m_rows[row].student)
               : isNameColumn(column)                     ? kGroupAverage
                                                          : QString();
    const GridRowData& data = isAverageRow(row) ? m_average : m_rows[row];
    const GridCell& cell = data.cells.at(column - 1);
    if (const auto* view = std::get_if<GradeCellView>(&cell))
        return view->text;
    if (const auto* block = std::get_if<BlockCell>(&cell))
        return formatScore(*block);
    // The remaining kind of cell is a points cell, of which only the block's score is shown; the
    // net points are spoken in accessibleText().
    return formatScore(std::get<PointsCell>(cell).first);
}

// Builds what a screen reader says of a cell from the row's label, the column's label and the
// value. It reads the scale from m_results, so results must be present; data() checks that first.
QString GradebookGridModel::accessibleText(int row, int column) const {
    const AppLocalizations& l10n = catalan();
    const bool average = isAverageRow(row);
    const QString rowLabel = average ? kGroupAverage : listName(m_rows[row].student);
    const GridRowData& data = average ? m_average : m_rows[row];
    if (isNameColumn(column))
        return rowLabel;
    if (isFinalColumn(column))
        return l10n.gradebookCellSemantics(rowLabel, QStringLiteral("Nota del trimestre"),
                                           spokenScore(data.finalScore, m_results->scale(), data.partial));
    const GradebookColumn& c = gridColumn(column);
    const GridCell& cell = data.cells.at(column - 1);
    switch (c.kind) {
    case GradebookColumnKind::activity: {
        const QString text = std::get<GradeCellView>(cell).text;
        // An average that doesn't exist holds the missing-value sign as its text, so the missing
        // colour score is what tells it apart and has "Sense nota" spoken instead.
        const bool empty = text.isEmpty() || (average && !std::get<GradeCellView>(cell).colorScore);
        return l10n.gradebookCellSemantics(rowLabel, c.activity->name, empty ? kSenseNota : text);
    }
    case GradebookColumnKind::category:
        return l10n.gradebookCellSemantics(rowLabel, QStringLiteral("Nota del bloc ") + c.category.name,
                                           spokenScore(std::get<BlockCell>(cell), std::nullopt, false));
    case GradebookColumnKind::points: {
        const PointsCell& p = std::get<PointsCell>(cell);
        // The averages row holds the block's mean, not anybody's points: it reads as a block cell.
        if (average)
            return l10n.gradebookCellSemantics(rowLabel, QStringLiteral("Nota del bloc ") + c.category.name,
                                               spokenScore(p.first, std::nullopt, false));
        return l10n.gradebookPointsCell(c.category.name, formatScore(p.first), p.second);
    }
    }
    return {};
}

QVariant GradebookGridModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || !m_results)
        return {};
    const int row = index.row();
    const int column = index.column();
    switch (role) {
    case Qt::DisplayRole:
        return cellText(row, column);
    case Qt::AccessibleTextRole:
    case Qt::ToolTipRole:
        // The same text serves both roles, but as a tooltip only the name column gives it.
        return role == Qt::ToolTipRole && !isNameColumn(column) ? QVariant() : accessibleText(row, column);
    case CellKeyRole:
        // Only a student's activity and points cells have a key. The averages row is refused here,
        // before m_rows is indexed with its row.
        if (isAverageRow(row) || isNameColumn(column) || isFinalColumn(column))
            return {};
        if (gridColumn(column).kind == GradebookColumnKind::activity)
            return cellKey(m_rows[row].student.id, gridColumn(column).activity->id);
        if (gridColumn(column).kind == GradebookColumnKind::points)
            return pointsKey(m_rows[row].student.id);
        return {};
    default:
        return {};
    }
}

} // namespace brevalo
