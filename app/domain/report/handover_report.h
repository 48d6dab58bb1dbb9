#pragma once

#include "domain/enums.h"
#include "domain/qualitative_level.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace brevalo {

// A competency where a student struggled.
struct HandoverWeakPoint {
    QString code;
    QString label;  // shortCompetencyLabel of the description
    double average; // unrounded mean of the student's term averages
    bool operator==(const HandoverWeakPoint&) const = default;
};

struct HandoverStudent {
    QString firstName;
    QString lastName;
    QList<std::optional<double>> termFinals; // one per report term
    std::optional<double> finalScore;
    int absences = 0; // distinct days with an absent mark
    int lates = 0;
    std::optional<double> attendanceRate;
    int positivePoints = 0;
    int negativePoints = 0;              // magnitude, never negative
    QList<HandoverWeakPoint> weakPoints; // at most two, weakest first
    QString note;
    bool operator==(const HandoverStudent&) const = default;
};

// The notes for the teacher who takes a group in the next school year.
struct HandoverReportData {
    QString schoolName;
    QString teacherName;
    QString groupName;
    QString subject;
    int course = 0; // school year Y: 1 July Y to 30 June Y+1
    QString generatedDay;
    GradeScale scale = GradeScale::catalan;
    QStringList terms;
    QString groupNote;
    QList<HandoverStudent> students;

    // "2024-25"
    QString schoolYear() const;
    bool operator==(const HandoverReportData&) const = default;
};

struct HandoverSummary {
    int studentCount = 0;
    int failing = 0;
    int ungraded = 0;
    std::optional<double> meanFinal;
    QList<std::optional<double>> termAverages;
    int absences = 0;
    int lates = 0;
    std::optional<double> meanAttendance;
    int positivePoints = 0;
    int negativePoints = 0;
    QList<QualitativeLevel> levels;
    QList<int> levelCounts;
    QList<int> levelPercents;
    bool operator==(const HandoverSummary&) const = default;
};

HandoverSummary summarizeHandover(const HandoverReportData& report);
// Whole percentages by largest remainder; they add up to 100 unless every count is 0.
QList<int> handoverPercentages(const QList<int>& counts);
// A competency description cut to at most 40 characters at a word boundary, with "…".
QString shortCompetencyLabel(const QString& description);
// "+3", "−2" (minus sign), "0".
QString formatHandoverPoints(int points);
// Every free text the PDF prints, for the font choice.
QStringList handoverTexts(const HandoverReportData& report);

} // namespace brevalo
