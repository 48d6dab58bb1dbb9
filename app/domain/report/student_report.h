#pragma once

#include "domain/attendance_summary.h"
#include "domain/enums.h"
#include "domain/qualitative_level.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>
#include <utility>

namespace brevalo {

// Plain values the report views, the PDF writer and the evolution chart print as they are:
// nothing here needs further computation.

struct ReportBlockRow {
    QString name;
    double weight = 0; // as stored
    std::optional<double> score;
    CategoryKind kind = CategoryKind::standard;
    bool operator==(const ReportBlockRow&) const = default;
};

struct ReportActivityRow {
    QString day;       // day key
    QString blockName; // empty when the block is not among the term's blocks
    QString name;
    QString scoreLabel;          // "7,25/10", "NP", "Exempt", "—"
    std::optional<double> score; // normalised 0–10; none when it does not count
    bool operator==(const ReportActivityRow&) const = default;
};

struct ReportCriterionRow {
    QString code;
    QString description;
    std::optional<double> score;
    bool operator==(const ReportCriterionRow&) const = default;
};

struct ReportCompetencyRow {
    QString code;
    QString description;
    std::optional<double> score;
    QList<ReportCriterionRow> criteria; // empty for a personal competency
    bool operator==(const ReportCompetencyRow&) const = default;
};

struct ReportPointRow {
    QString label; // trimmed event label
    int count = 0;
    int total = 0;
    bool operator==(const ReportPointRow&) const = default;
};

struct EvolutionPoint {
    QString day; // day key of the activity
    QString activityName;
    double score = 0;
    std::optional<double> groupMean;
    bool operator==(const EvolutionPoint&) const = default;
};

// One student's report for one term.
struct StudentReportData {
    QString schoolName;
    QString teacherName;
    QString groupName;
    QString groupSubject;
    QString termName;
    QString generatedDay; // day key
    QString firstName;
    QString lastName;
    std::optional<QByteArray> photo; // JPEG
    GradeScale scale = GradeScale::catalan;
    std::optional<double> finalScore;
    bool isPartial = false;
    QList<ReportBlockRow> blocks;
    QList<ReportActivityRow> activities;
    AttendanceSummary attendance;
    int positivePoints = 0;
    int negativePoints = 0;
    int netPoints = 0;
    QList<ReportPointRow> pointRows;
    QList<ReportCompetencyRow> competencies; // shared ones, then personal ones
    QList<EvolutionPoint> evolution;
    QString comment;

    // Trimmed first name, then the trimmed last name when there is one.
    QString fullName() const;
    bool operator==(const StudentReportData&) const = default;
};

// Figures of one group's term results.
struct GroupSummary {
    std::optional<double> mean;
    int passed = 0;
    int failed = 0;
    int ungraded = 0;
    // Every level of the scale, lowest first, each with its count.
    QList<std::pair<QualitativeLevel, int>> levelCounts;
    std::optional<double> attendanceMean; // fraction 0–1

    int countOf(QualitativeLevel level) const;
    bool operator==(const GroupSummary&) const = default;
};

// The plain average of the values; none for no value.
std::optional<double> plainMean(const QList<double>& values);

// Levels of a scale, lowest first.
QList<QualitativeLevel> levelsForScale(GradeScale scale);

} // namespace brevalo
