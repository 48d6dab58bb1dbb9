#pragma once

#include "domain/report/report_labels.h"
#include "domain/report/student_report.h"

#include <QList>
#include <QStringList>
#include <QWidget>

namespace brevalo {

// The student's marks over a term on a 0–10 scale, with the group's mean and the pass mark, a
// legend below. Hovering a point, or moving along the points with the arrow keys, shows the
// activity and its mark.
class EvolutionChart : public QWidget {
    Q_OBJECT
public:
    EvolutionChart(QList<EvolutionPoint> points, double chartHeight = 220, QWidget* parent = nullptr);

    // One label every ⌈n ÷ 6⌉ points, and the last.
    static QList<int> labelledPositions(int count);
    // The lines of the tooltip of point `index`: the activity and the score, then the mean.
    QStringList tooltipLines(int index) const;

    const QList<EvolutionPoint>& points() const { return m_points; }
    // The point whose tooltip shows, or -1.
    int highlightedIndex() const;

private:
    QList<EvolutionPoint> m_points;
    QWidget* m_area = nullptr;
};

} // namespace brevalo
