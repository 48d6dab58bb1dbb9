#pragma once

#include "data/tables/tables.h"
#include "domain/grading.h"
#include "ui/theme.h"

#include <QColor>
#include <QList>
#include <QString>

#include <array>
#include <optional>

namespace brevalo {

// One column of the grades grid. Callers switch on the kind.
enum class GradebookColumnKind { activity, category, points };

struct GradebookColumn {
    GradebookColumnKind kind = GradebookColumnKind::activity;
    GradeCategory category;
    int categoryIndex = 0;            // the block's place among all the term's blocks: its colour
    std::optional<Activity> activity; // activity columns only
    bool operator==(const GradebookColumn&) const = default;
};

// A run of consecutive columns of one block: one coloured band of the grid's header.
struct CategorySpan {
    GradeCategory category;
    int categoryIndex = 0;
    int count = 1;
    bool operator==(const CategorySpan&) const = default;
};

// What one grade cell shows; compared by value so that an unchanged row is not rebuilt.
struct GradeCellView {
    QString text;
    std::optional<double> colorScore;
    bool partial = false;
    bool hasComment = false;
    bool operator==(const GradeCellView&) const = default;
};

extern const std::array<QColor, 8> blockPalette;
QColor blockColor(int categoryIndex);

QList<GradebookColumn> buildColumns(const QList<Activity>& activities, const QList<GradeCategory>& categories,
                                    bool showCategories);
QList<CategorySpan> categorySpans(const QList<GradebookColumn>& columns);
bool weightsSumHundred(double totalWeight);
GradeCellView gradeCellView(const Grade* grade, std::optional<double> normalized, const RubricResult* rubric,
                            ActivityType type);
GradeCellView gradeCellView(const std::optional<Grade>& grade, std::optional<double> normalized,
                            const std::optional<RubricResult>& rubric, ActivityType type);

// Score texts mix 35 % toward white in the dark theme (not the 40 % of AppColors::readable).
QColor readableScoreColor(const QColor& color, Brightness brightness);
QColor scoreTextColor(const AppTheme& theme, std::optional<double> score);

} // namespace brevalo
