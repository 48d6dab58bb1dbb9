/*
 * Turns a group's results for a term into a card of figures and one bar per level. The card's
 * constructor hands the results to summaryBody(), which has them summarized, lays out the figures
 * at a common height and adds a LevelBar for each level count. Each LevelBar places a BarTrack,
 * which paints the share, between two labels of fixed width. The content is built once and nothing
 * here updates it, so new results need a new card; only the colours follow the theme.
 */
#include "features/reports/widgets/group_summary_card.h"

#include "base/format.h"
#include "data/reports/report_data.h"
#include "data/repositories/term_results.h"
#include "ui/theme.h"
#include "ui/widgets/flow_layout.h"
#include "ui/widgets/legible_color.h"
#include "ui/widgets/score_badge.h"
#include "ui/widgets/screen_parts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>

namespace brevalo {

namespace {

// fromRgb() takes 0xRRGGBB and ignores alpha, so the colour is opaque: 0x2E7D32 is red 46, green
// 125, blue 50.
const QColor kPassedGreen = QColor::fromRgb(0x2E7D32);
const QColor kFailedRed = QColor::fromRgb(0xC62828);

// The 16 px track of a level bar, filled from the start over the fraction.
class BarTrack : public QWidget {
public:
    // The fraction is clamped so that the fill cannot run past the track or have a negative width.
    BarTrack(double fraction, const QColor& color, QWidget* parent)
        : QWidget(parent), m_fraction(std::clamp(fraction, 0.0, 1.0)), m_color(color) {
        setFixedHeight(16);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

protected:
    // The colours are read from the theme at each paint, so a repaint is enough after a change of
    // theme. The rounded shape comes from the clip alone: the fill is a plain rectangle, round
    // where it meets the track's corners and straight where it ends inside. On a track 200 px
    // wide, a fraction of 0.25 fills 50 px.
    void paintEvent(QPaintEvent*) override {
        const ColorScheme& s = currentTheme().scheme;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        const QRectF track = QRectF(rect());
        QPainterPath clip;
        clip.addRoundedRect(track, 6, 6);
        painter.setClipPath(clip);
        painter.fillRect(track, s.surfaceContainerHighest.isValid() ? s.surfaceContainerHighest : s.surface);
        if (m_fraction > 0)
            painter.fillRect(QRectF(track.left(), track.top(), track.width() * m_fraction, track.height()),
                             m_color);
    }

private:
    double m_fraction;
    QColor m_color;
};

// Puts `content` at the bottom of a box as tall as `height`, so that a row of figures of
// different heights lines up at their labels.
QWidget* bottomAligned(QWidget* content, int height, QWidget* parent) {
    // The stretch above the content takes the spare height: a figure 40 px tall in a box of 56 px
    // gets 16 px above it. The box becomes the content's parent and so its owner.
    auto* box = new QWidget(parent);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->addStretch(1);
    content->setParent(box);
    column->addWidget(content);
    box->setFixedHeight(height);
    return box;
}

QWidget* summaryBody(const GroupTermResults& results, QWidget* parent) {
    const GroupSummary summary = summarizeGroup(results);
    const GradeScale scale = results.scale();
    auto* body = new QWidget(parent);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // The figures.
    QList<QWidget*> figures;
    // The figures are created without a parent, because their heights are compared before their
    // boxes exist. Each one must be added to `figures`, since bottomAligned() is what gives it an
    // owner.
    auto* mean = new QWidget();
    mean->setObjectName(QStringLiteral("group-summary-mean"));
    auto* meanColumn = new QVBoxLayout(mean);
    meanColumn->setContentsMargins(0, 0, 0, 0);
    meanColumn->setSpacing(4);
    auto* badge = new ScoreBadge(summary.mean, scale, false, true, true, mean);
    badge->setObjectName(QStringLiteral("group-summary-mean-badge"));
    meanColumn->addWidget(badge, 0, Qt::AlignLeft);
    meanColumn->addWidget(
        textLabel(QStringLiteral("Mitjana del grup"), {.style = &TextStyles::labelMedium}, mean), 0,
        Qt::AlignLeft);
    figures.append(mean);
    auto* passed = new ReportStat(QString::number(summary.passed), QStringLiteral("Aprovats"), kPassedGreen);
    passed->setObjectName(QStringLiteral("group-summary-passed"));
    figures.append(passed);
    auto* failed = new ReportStat(QString::number(summary.failed), QStringLiteral("Suspesos"), kFailedRed);
    failed->setObjectName(QStringLiteral("group-summary-failed"));
    figures.append(failed);
    // The count of students without a grade appears only when there are some; the other figures
    // are shown even at zero.
    if (summary.ungraded > 0) {
        auto* ungraded = new ReportStat(QString::number(summary.ungraded), QStringLiteral("Sense nota"));
        ungraded->setObjectName(QStringLiteral("group-summary-ungraded"));
        followTheme(ungraded->valueLabel(), [](QWidget* w) { setTextColor(w, reportMutedColor()); });
        figures.append(ungraded);
    }
    auto* attendance =
        new ReportStat(formatPercent(summary.attendanceMean), QStringLiteral("Assistència mitjana"));
    attendance->setObjectName(QStringLiteral("group-summary-attendance"));
    figures.append(attendance);

    // The tallest figure must be known before the first box is made, as all the boxes get its
    // height.
    int tallest = 0;
    for (QWidget* figure : figures)
        tallest = std::max(tallest, figure->sizeHint().height());
    auto* row = new QWidget(body);
    auto* flow = new FlowLayout(row, 24, 12);
    for (QWidget* figure : figures)
        flow->addWidget(bottomAligned(figure, tallest, row));
    column->addWidget(row);

    column->addSpacing(16);
    column->addWidget(textLabel(QStringLiteral("Distribució per nivells"), {.style = &TextStyles::titleSmall},
                                body, QStringLiteral("group-summary-levels-title")));
    column->addSpacing(8);
    // The shares are taken over the graded students only. With 18 passed, 6 failed and 2 ungraded,
    // a level with 6 students fills 6 / 24 = 0.25 of its bar. With nobody graded the fraction is
    // 0, which avoids a division by zero.
    const int graded = summary.passed + summary.failed;
    for (const auto& [level, count] : summary.levelCounts) {
        const double fraction = graded > 0 ? double(count) / graded : 0.0;
        auto* bar =
            new LevelBar(levelCode(level), levelLabel(level), count, fraction, levelColor(level), body);
        column->addWidget(bar);
        column->addSpacing(6);
    }
    return body;
}

} // namespace

QColor levelColor(QualitativeLevel level) {
    return AppColors::score(levelMinScore(level));
}

LevelBar::LevelBar(const QString& code, const QString& name, int count, double fraction, const QColor& color,
                   QWidget* parent)
    : QWidget(parent), m_count(count), m_fraction(std::clamp(fraction, 0.0, 1.0)), m_color(color) {
    setObjectName(QStringLiteral("level-bar-") + code);
    // Only the code is written on the bar, so the full name goes into the tooltip, and the
    // accessible name adds the count to it, as in "name: 6".
    setToolTip(name);
    setAccessibleName(name + QStringLiteral(": ") + QString::number(count));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    auto* codeLabel = textLabel(code, {.style = &TextStyles::labelLarge, .wrap = false}, this,
                                QStringLiteral("level-bar-code"));
    // This width and the equal one of the count make the tracks of all the bars start and end at
    // the same place. With the two gaps of 8 px they take 88 px, so a bar 400 px wide has a track
    // of 312 px.
    codeLabel->setFixedWidth(36);
    // Copied for the callback, which runs after the parameter has gone. Each change of theme
    // starts again from this original colour, so the corrections for legibility do not add up.
    const QColor base = color;
    followTheme(codeLabel, [base](QWidget* w) { setTextColor(w, legibleColor(base)); });
    row->addWidget(codeLabel);
    // BarTrack clamps the raw fraction in the same way as m_fraction, so the painted bar agrees
    // with fraction(): 1.2 gives 1.0 in both.
    row->addWidget(new BarTrack(fraction, color, this), 1);
    auto* countLabel =
        textLabel(QString::number(count),
                  {.style = &TextStyles::labelLarge, .wrap = false, .alignment = Qt::AlignRight}, this,
                  QStringLiteral("level-bar-count"));
    countLabel->setFixedWidth(36);
    row->addWidget(countLabel);
}

GroupSummaryCard::GroupSummaryCard(const GroupTermResults& results, QWidget* parent)
    : ReportSectionCard(QStringLiteral("insights"), QStringLiteral("Resum del grup"), nullptr,
                        QMargins(16, 16, 16, 16), parent) {
    setObjectName(QStringLiteral("group-summary-card"));
    contentLayout()->addWidget(summaryBody(results, this));
}

} // namespace brevalo
