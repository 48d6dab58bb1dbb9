/*
 * Builds a grid of grade cells, a row per student and a cell per column, and renders it as
 * tab-separated text. The column list is fixed first; makeGrades then asks a score function for
 * each student and column, and the term and course builders differ mainly in the function they
 * pass. Cells belong to columns by position alone, so code that drops a column must drop the same
 * position in each row. A missing score stays an empty optional through the grid and turns into an
 * empty field only in the text. Loading the bookmarklet is independent of the grid and runs on the
 * thread pool.
 */
#include "data/reports/esfera_grades.h"

#include "base/app_error.h"
#include "base/assets.h"
#include "data/reports/report_data.h"
#include "domain/grading.h"
#include "domain/report/esfera_cells.h"
#include "domain/report/handover_report.h"

#include <QFile>
#include <QHash>
#include <QPromise>
#include <QtConcurrent/QtConcurrentRun>

#include <functional>

namespace brevalo {

namespace {

using ScoreOf = std::function<std::optional<double>(qint64, const EsferaColumn&)>;

// The missing score is tested before either conversion, because the results of esferaNumber and
// esferaLevel are dereferenced unchecked. It still adds an empty cell, which keeps the later cells
// under their columns.
EsferaGrades makeGrades(const QList<Student>& students, const QList<EsferaColumn>& columns,
                        const ScoreOf& scoreOf, bool numbers) {
    EsferaGrades grades{columns, {}, numbers};
    for (const Student& student : students) {
        EsferaStudentRow row{student.id, student.firstName, student.lastName, {}};
        for (const EsferaColumn& column : columns) {
            const auto score = scoreOf(student.id, column);
            if (!score)
                row.cells << std::nullopt;
            else if (numbers)
                row.cells << QString::number(*esferaNumber(score));
            else
                row.cells << esferaCell(*esferaLevel(score));
        }
        grades.rows << row;
    }
    return grades;
}

// Tabs and line breaks are the separators of esferaText, so one inside a name would shift the
// fields or split the row. Each becomes one space: "Anna\tMaria" gives "Anna Maria".
QString lineSafe(QString name) {
    for (QChar& c : name)
        if (c == u'\t' || c == u'\r' || c == u'\n')
            c = QLatin1Char(' ');
    return name;
}

} // namespace

// Hashes the same two fields that operator== compares, so equal columns hash alike whatever their
// names. The has_value flags tell an absent id from a stored -1.
size_t qHash(const EsferaColumn& column, size_t seed) {
    return qHashMulti(seed, column.competencyId.value_or(-1), column.competencyId.has_value(),
                      column.index.value_or(-1), column.index.has_value());
}

bool EsferaGrades::hasAnyLevel() const {
    for (const EsferaStudentRow& row : rows)
        for (const auto& cell : row.cells)
            if (cell)
                return true;
    return false;
}

EsferaGrades EsferaGrades::without(const QSet<EsferaColumn>& hiddenColumns,
                                   const QSet<qint64>& hiddenStudents) const {
    EsferaGrades out{{}, {}, numbers};
    // Positions of the columns that stay: hiding the second of three leaves 0 and 2, and each row
    // then copies its cells 0 and 2.
    QList<int> kept;
    for (int i = 0; i < columns.size(); ++i)
        if (!hiddenColumns.contains(columns[i])) {
            kept << i;
            out.columns << columns[i];
        }
    for (const EsferaStudentRow& row : rows) {
        if (hiddenStudents.contains(row.studentId))
            continue;
        EsferaStudentRow cut{row.studentId, row.firstName, row.lastName, {}};
        // For a row with fewer cells than columns, value() gives an empty cell instead of reading
        // out of range.
        for (int i : kept)
            cut.cells << row.cells.value(i);
        out.rows << cut;
    }
    return out;
}

QList<EsferaColumn> esferaColumnsOf(const QList<Competency>& competencies,
                                    const std::optional<QList<EsferaColumnDef>>& defs) {
    QList<EsferaColumn> out;
    // An empty list of definitions counts as none, so both cases get the default columns and the
    // result has at least one column.
    if (defs && !defs->isEmpty()) {
        QHash<QString, qint64> idOfKey;
        for (const Competency& competency : competencies)
            idOfKey.insert(esferaCompetencyKey(competency), competency.id);
        for (int i = 0; i < defs->size(); ++i) {
            const EsferaColumnDef& def = defs->at(i);
            EsferaColumn column;
            // The position is the identity of a custom column, so a choice kept against it follows
            // the place in the list, not the name.
            column.index = i;
            column.name = def.name;
            column.kind = def.kind;
            // Keys that match no competency of the group are skipped. Repeats are dropped too,
            // since a competency listed twice would count twice in the mean.
            if (def.kind == EsferaColumnKind::competencies)
                for (const QString& key : def.competencies)
                    if (auto it = idOfKey.constFind(key);
                        it != idOfKey.cend() && !column.competencyIds.contains(*it))
                        column.competencyIds << *it;
            out << column;
        }
        return out;
    }
    for (const Competency& competency : competencies) {
        EsferaColumn column;
        column.competencyId = competency.id;
        column.code = competency.code;
        column.description = competency.description;
        out << column;
    }
    // The default subject column stands last; having neither competencyId nor index is what
    // isSubject() looks for.
    out << EsferaColumn{};
    return out;
}

std::optional<double> esferaTermScore(const GroupTermResults& results, qint64 studentId,
                                      const EsferaColumn& column) {
    const StudentTermData* data = results.byStudent.find(studentId);
    if (!data)
        return std::nullopt;
    // No entry and an entry without a value both read as no score.
    auto averageOf = [&](qint64 competencyId) -> std::optional<double> {
        const auto* value = data->competencyAverages.find(competencyId);
        return value ? *value : std::nullopt;
    };
    if (column.competencyId)
        return averageOf(*column.competencyId);
    // Default subject columns carry no kind, so they share this branch with the custom columns of
    // kind subject.
    if (!column.kind || *column.kind == EsferaColumnKind::subject)
        return courseTermScore(*data);
    if (*column.kind == EsferaColumnKind::competencies) {
        QList<std::optional<double>> values;
        for (qint64 id : column.competencyIds)
            values << averageOf(id);
        return courseScore(values);
    }
    // A kind that neither branch handles leaves its cells empty while the column keeps its place.
    return std::nullopt;
}

// Scores each term on its own, then averages across terms: 6, none and 8 give 7, not a mean
// lowered by the gap.
std::optional<double> esferaCourseScore(const QList<GroupTermResults>& results, qint64 studentId,
                                        const EsferaColumn& column) {
    QList<std::optional<double>> values;
    for (const GroupTermResults& r : results)
        values << esferaTermScore(r, studentId, column);
    return courseScore(values);
}

EsferaGrades esferaTermGrades(const GroupTermResults& results,
                              const std::optional<QList<EsferaColumnDef>>& defs) {
    const bool numbers = results.stage == CurriculumStage::batxillerat;
    // The lambda refers to results by reference, which holds because makeGrades calls it only
    // before returning.
    return makeGrades(
        results.students, esferaColumnsOf(results.competencies, defs),
        [&](qint64 id, const EsferaColumn& column) { return esferaTermScore(results, id, column); }, numbers);
}

EsferaGrades esferaCourseGrades(const QList<GroupTermResults>& results,
                                const std::optional<QList<EsferaColumnDef>>& defs) {
    // front() needs at least one term. Without any, the columns are still returned, with no rows.
    if (results.isEmpty())
        return EsferaGrades{esferaColumnsOf({}, defs), {}, false};
    // Students, competencies and stage come from the first term alone; the scores come from all
    // the terms.
    const GroupTermResults& first = results.front();
    return makeGrades(
        first.students, esferaColumnsOf(first.competencies, defs),
        [&](qint64 id, const EsferaColumn& column) { return esferaCourseScore(results, id, column); },
        first.stage == CurriculumStage::batxillerat);
}

QString esferaText(const EsferaGrades& grades) {
    // The number ending the header line tells the reader which cells follow: 2 for numbers, 1 for
    // levels.
    QStringList lines{grades.numbers ? QStringLiteral("Brevalo esfer@ 2")
                                     : QStringLiteral("Brevalo esfer@ 1")};
    for (const EsferaStudentRow& row : grades.rows) {
        QStringList fields{lineSafe(row.lastName), lineSafe(row.firstName)};
        // Empty cells become empty fields, so a row with a gap has two tabs in a row and later
        // grades keep their position.
        for (const auto& cell : row.cells)
            fields << cell.value_or(QString());
        lines << fields.join(QLatin1Char('\t'));
    }
    return lines.join(QLatin1Char('\n'));
}

QString esferaCompetencyLabel(const QString& code, const QString& description) {
    const QString label = shortCompetencyLabel(description);
    return label.isEmpty() ? code : code + QStringLiteral(" · ") + label;
}

QString esferaSubjectLabel(bool primaryStage) {
    return primaryStage ? QStringLiteral("Nota de l'àrea") : QStringLiteral("Nota de la matèria");
}

QString esferaColumnLabel(const EsferaColumn& column, bool primaryStage) {
    // Must come first: isSubject() is false for a custom column, which would otherwise be labelled
    // from its empty code and description.
    if (column.index)
        return column.name;
    if (column.isSubject())
        return esferaSubjectLabel(primaryStage);
    return esferaCompetencyLabel(column.code, column.description);
}

QFuture<QString> loadEsferaBookmarkletUrl() {
    return QtConcurrent::run([](QPromise<QString>& promise) {
        try {
            const QString path = resolveAssetPath(QStringLiteral("assets/esfera/marcador.js"));
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly))
                throw FileSystemFailure(QStringLiteral("No s'ha pogut llegir el marcador"), path, 0,
                                        file.errorString(), FileSystemFailure::Kind::PathNotFound);
            promise.addResult(esferaBookmarkletUrl(QString::fromUtf8(file.readAll())));
        } catch (...) {
            // Also catches a failure to resolve the path; the future rethrows it when its result
            // is taken.
            promise.setException(std::current_exception());
        }
    });
}

} // namespace brevalo
