#pragma once

#include "data/tables/tables.h"

#include <QCoroTask>
#include <QDialog>
#include <QWidget>

#include <functional>
#include <optional>

namespace brevalo {

// The four tools under the groups ("tool-rubrics", "tool-competencies", "tool-reports",
// "tool-backup"): one under the other with one column, two per row otherwise.
class ToolsRow : public QWidget {
    Q_OBJECT
public:
    ToolsRow(int columns, QList<ClassGroup> currentGroups, QWidget* parent = nullptr);
    // Places the tiles for the home page's columns.
    void setColumns(int columns);

private:
    QList<QWidget*> m_tiles;
    int m_perRow = 0;
};

// Asks which current group a tool is for ("pick-group-sheet", rows "pick-group-<id>").
class PickGroupSheet : public QDialog {
    Q_OBJECT
public:
    PickGroupSheet(const QString& question, const QList<ClassGroup>& groups, QWidget* parent = nullptr);
    std::optional<qint64> chosen() const { return m_chosen; }
    // At least 420 wide where there is room; narrower in a narrow window, which it must not outgrow.
    QSize sizeHint() const override;

private:
    std::optional<qint64> m_chosen;
};

// Opens a tool that works on one group: none offered says so, one is taken without asking, more
// are offered in the sheet; then pushes the route for the chosen id.
QCoro::Task<void> openGroupTool(QWidget* context, QList<ClassGroup> groups,
                                std::function<QString(qint64)> route, QString question);

} // namespace brevalo
