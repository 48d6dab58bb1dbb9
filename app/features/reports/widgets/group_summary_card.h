#pragma once

#include "domain/qualitative_level.h"
#include "features/reports/widgets/report_widgets.h"

#include <QColor>
#include <QString>
#include <QWidget>

namespace brevalo {

struct GroupTermResults;

// One level of the distribution: its code, a bar filled over the level's share, and its count
// ("level-bar-<code>").
class LevelBar : public QWidget {
    Q_OBJECT
public:
    LevelBar(const QString& code, const QString& name, int count, double fraction, const QColor& color,
             QWidget* parent = nullptr);

    int count() const { return m_count; }
    double fraction() const { return m_fraction; }
    QColor color() const { return m_color; }

private:
    int m_count;
    double m_fraction;
    QColor m_color;
};

// "Resum del grup": the mean, the passed and failed counts, the mean attendance and the
// distribution over the levels of the group's scale ("group-summary-card").
class GroupSummaryCard : public ReportSectionCard {
    Q_OBJECT
public:
    explicit GroupSummaryCard(const GroupTermResults& results, QWidget* parent = nullptr);
};

// The colour of a level: the band colour of its lowest score.
QColor levelColor(QualitativeLevel level);

} // namespace brevalo
