#pragma once

#include "features/reports/widgets/report_widgets.h"

#include <QList>
#include <QPointer>
#include <QPushButton>

#include <functional>

namespace brevalo {

class AppScope;
struct GroupTermResults;

// The kinds of a grades export.
enum class ExportFormat { excel, csv };

// "Exporta i desa": the five export buttons ("export-pdf", "export-excel", "export-csv",
// "export-esfera", "export-handover"), all disabled while an export runs.
class ExportCard : public ReportSectionCard {
    Q_OBJECT
public:
    struct Actions {
        std::function<void()> groupPdf;
        std::function<void(QWidget* button, ExportFormat format)> exportGrades;
        std::function<void()> esfera;
        std::function<void()> handover;
    };
    ExportCard(bool exporting, Actions actions, QWidget* parent = nullptr);

    void setExporting(bool exporting);
    const QList<QPushButton*>& buttons() const { return m_buttons; }

private:
    QList<QPushButton*> m_buttons;
};

// The heading "<n> alumnes" and one tile per student with term data ("student-tile-<id>"); a tile
// opens the student's page.
QWidget* studentTiles(AppScope& scope, const GroupTermResults& results, QWidget* parent = nullptr);

// "Punts +3" and the like: the attendance and points line of a student's tile.
QString studentTileSubtitle(std::optional<double> attendanceRate, int netPoints);

} // namespace brevalo
