#pragma once

#include "data/documents/esfera_columns.h"
#include "data/repositories/term_results.h"
#include "data/tables/tables.h"

#include <QFuture>
#include <QList>
#include <QSet>
#include <QString>

#include <optional>

namespace brevalo {

// One target column of the grade table typed into the school administration's web system. Three
// shapes: a default competency column (competencyId set), the default subject column (competencyId
// and index none) and a custom column (index set).
struct EsferaColumn {
    std::optional<qint64> competencyId;
    QString code;
    QString description;
    std::optional<int> index; // position among the group's custom columns
    QString name;
    std::optional<EsferaColumnKind> kind;
    QList<qint64> competencyIds; // custom competencies column only

    bool isSubject() const { return !index && !competencyId; }
    // Identity only: a choice kept against a column survives every rebuild of the columns.
    bool operator==(const EsferaColumn& other) const {
        return competencyId == other.competencyId && index == other.index;
    }
};

size_t qHash(const EsferaColumn& column, size_t seed = 0);

struct EsferaStudentRow {
    qint64 studentId = 0;
    QString firstName;
    QString lastName;
    QList<std::optional<QString>> cells; // one per column; none without a grade
    bool operator==(const EsferaStudentRow&) const = default;
};

struct EsferaGrades {
    QList<EsferaColumn> columns;
    QList<EsferaStudentRow> rows;
    bool numbers = false; // whole numbers 1–10 instead of levels

    bool hasAnyLevel() const;
    EsferaGrades without(const QSet<EsferaColumn>& hiddenColumns, const QSet<qint64>& hiddenStudents) const;
};

QList<EsferaColumn> esferaColumnsOf(const QList<Competency>& competencies,
                                    const std::optional<QList<EsferaColumnDef>>& defs);
std::optional<double> esferaTermScore(const GroupTermResults& results, qint64 studentId,
                                      const EsferaColumn& column);
// Plain mean of the terms that have a score; terms are not weighted.
std::optional<double> esferaCourseScore(const QList<GroupTermResults>& results, qint64 studentId,
                                        const EsferaColumn& column);
EsferaGrades esferaTermGrades(const GroupTermResults& results,
                              const std::optional<QList<EsferaColumnDef>>& defs);
EsferaGrades esferaCourseGrades(const QList<GroupTermResults>& results,
                                const std::optional<QList<EsferaColumnDef>>& defs);

// The clipboard text the bookmarklet reads: a header line, then one tab-separated line per row.
QString esferaText(const EsferaGrades& grades);

// "C1 · Short description", or the code alone.
QString esferaCompetencyLabel(const QString& code, const QString& description);
QString esferaSubjectLabel(bool primaryStage);
QString esferaColumnLabel(const EsferaColumn& column, bool primaryStage);

// The bookmarklet URL of the script shipped as "assets/esfera/marcador.js", read afresh each time.
// A failure to read it reaches the caller.
QFuture<QString> loadEsferaBookmarkletUrl();

} // namespace brevalo
