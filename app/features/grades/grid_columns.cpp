/*
 * Turns a term's activities and blocks into the column model of the grades grid, and grades into
 * the text and colour of its cells. buildColumns lays the columns out block by block, and
 * categorySpans depends on that order to merge neighbours into header bands. The cell functions
 * hold no state apart from a per-thread cache of formatted scores.
 */
#include "features/grades/grid_columns.h"

#include "base/format.h"

#include <QHash>

#include <bit>
#include <cmath>

namespace brevalo {

const std::array<QColor, 8> blockPalette{
    QColor::fromRgba(0xFF3949AB), QColor::fromRgba(0xFF00897B), QColor::fromRgba(0xFFD81B60),
    QColor::fromRgba(0xFFF4511E), QColor::fromRgba(0xFF8E24AA), QColor::fromRgba(0xFF1E88E5),
    QColor::fromRgba(0xFF43A047), QColor::fromRgba(0xFF6D4C41),
};

QColor blockColor(int categoryIndex) {
    const int n = int(blockPalette.size());
    // The remainder keeps the sign of its left operand, so n is added before the second one: -1
    // gives 7, and 9 gives 1.
    return blockPalette[size_t(((categoryIndex % n) + n) % n)];
}

QList<GradebookColumn> buildColumns(const QList<Activity>& activities, const QList<GradeCategory>& categories,
                                    bool showCategories) {
    QList<GradebookColumn> columns;
    int index = 0;
    for (const GradeCategory& category : categories) {
        // A points block gets exactly one column, whatever showCategories says, and its activities
        // are not looked at.
        if (category.kind == CategoryKind::dailyPoints) {
            columns.append({GradebookColumnKind::points, category, index, std::nullopt});
        } else {
            for (const Activity& activity : activities)
                if (activity.categoryId == category.id)
                    columns.append({GradebookColumnKind::activity, category, index, activity});
            if (showCategories)
                columns.append({GradebookColumnKind::category, category, index, std::nullopt});
        }
        // Counted even for a block that added no column, so a block keeps its colour when
        // showCategories changes.
        ++index;
    }
    return columns;
}

QList<CategorySpan> categorySpans(const QList<GradebookColumn>& columns) {
    QList<CategorySpan> spans;
    for (const GradebookColumn& column : columns) {
        // Only the last span is compared: a block whose columns were not adjacent would get
        // several bands.
        if (!spans.isEmpty() && spans.last().category.id == column.category.id)
            ++spans.last().count;
        else
            spans.append({column.category, column.categoryIndex, 1});
    }
    return spans;
}

bool weightsSumHundred(double totalWeight) {
    // A total of 99.995 passes and 99.98 does not, which absorbs small rounding in the weights.
    return !std::isnan(totalWeight) && std::abs(totalWeight - 100) < 0.01;
}

namespace {

// A grid shows a few dozen distinct marks many times over: each is formatted once per thread.
const QString& scoreText(double score) {
    thread_local QHash<quint64, QString> texts;
    // The bit pattern serves as an exact key, so two scores share a text only when they are the
    // same double.
    const quint64 key = std::bit_cast<quint64>(score);
    auto it = texts.constFind(key);
    if (it == texts.cend()) {
        // Emptying the cache at 4096 texts bounds its memory. The returned reference points into
        // the hash, so the caller must copy it before the next call.
        if (texts.size() >= 4096)
            texts.clear();
        it = texts.insert(key, formatNumber(score));
    }
    return *it;
}

} // namespace

GradeCellView gradeCellView(const std::optional<Grade>& grade, std::optional<double> normalized,
                            const std::optional<RubricResult>& rubric, ActivityType type) {
    // The pointers refer to the arguments and are used only during this call.
    return gradeCellView(grade ? &*grade : nullptr, normalized, rubric ? &*rubric : nullptr, type);
}

GradeCellView gradeCellView(const Grade* grade, std::optional<double> normalized, const RubricResult* rubric,
                            ActivityType type) {
    GradeCellView view;
    view.hasComment = grade && !grade->comment.trimmed().isEmpty();
    // The status is tested before the type, so it wins over a score or a rubric result. Not
    // submitted is coloured as 0 when there is no normalized value, while exempt gets no colour.
    if (grade && grade->status == GradeStatus::notSubmitted) {
        view.text = QStringLiteral("NP");
        view.colorScore = normalized.value_or(0.0);
        return view;
    }
    if (grade && grade->status == GradeStatus::exempt) {
        view.text = QStringLiteral("Ex");
        return view;
    }
    if (type == ActivityType::rubric) {
        if (rubric && rubric->score) {
            view.text = formatScore(rubric->score);
            view.colorScore = normalized ? normalized : rubric->score;
            // With 3 of 5 criteria assessed the mark is partial, with 5 of 5 it is not; a total of
            // 0 always counts as partial.
            view.partial = !(rubric->assessed >= rubric->total && rubric->total > 0);
        }
        return view;
    }
    // A grade without a score leaves the text empty, yet hasComment may already be set.
    if (grade && grade->score) {
        view.text = scoreText(*grade->score);
        view.colorScore = normalized;
    }
    return view;
}

QColor readableScoreColor(const QColor& color, Brightness brightness) {
    if (brightness == Brightness::dark)
        return AppColors::lerp(color, Qt::white, 0.35);
    return AppColors::lightInk(color);
}

QColor scoreTextColor(const AppTheme& theme, std::optional<double> score) {
    // The variant colour may be unset in a scheme, and then the plain text colour stands in.
    if (!score)
        return theme.scheme.onSurfaceVariant.isValid() ? theme.scheme.onSurfaceVariant
                                                       : theme.scheme.onSurface;
    return readableScoreColor(AppColors::score(score), theme.brightness);
}

} // namespace brevalo
