#pragma once

// Small views the student page's cards share: list rows, collapsible rows, the wrapping row of
// figures and icons in a theme colour.

#include <QColor>
#include <QLabel>
#include <QList>
#include <QWidget>

#include <functional>

class QVBoxLayout;

namespace brevalo {

class ListTile;

// A list row of a card whose title and subtitle wrap onto further lines.
ListTile* sectionTile(const QString& title, const QString& subtitle, QWidget* parent = nullptr);

// A row that opens and closes the rows under it: the arrow leads the row; a click, Enter or Space
// on the row toggles it.
class CollapsibleTile : public QWidget {
    Q_OBJECT
public:
    CollapsibleTile(ListTile* header, QWidget* content, bool expanded, QWidget* parent = nullptr);
    bool isExpanded() const { return m_expanded; }
    void setExpanded(bool expanded);
    ListTile* header() const { return m_header; }
    QWidget* content() const { return m_content; }

Q_SIGNALS:
    void expandedChanged(bool expanded);

private:
    void refreshArrow();
    ListTile* m_header;
    QWidget* m_content;
    QLabel* m_arrow;
    bool m_expanded;
};

// A column of rows without margins.
QWidget* sectionColumn(QWidget* parent, int spacing = 0, QVBoxLayout** layout = nullptr);

// Figures side by side, 24 px apart, wrapping onto lines 12 px apart.
QWidget* statRow(const QList<QWidget*>& stats, QWidget* parent);

// An icon of the symbol font whose colour follows the theme.
QLabel* symbolLabel(const QString& symbol, std::function<QColor()> color, int size, QWidget* parent);

// The green, red and amber of the report figures.
inline const QColor kReportGreen{0x2E, 0x7D, 0x32};
inline const QColor kReportRed{0xC6, 0x28, 0x28};
inline const QColor kReportAmber{0xF9, 0xA8, 0x25};

} // namespace brevalo
