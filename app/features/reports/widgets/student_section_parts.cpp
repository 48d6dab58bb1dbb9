/*
 * Makes the small pieces the student page's cards are put together from. Most are functions that
 * return a new widget under the given parent. CollapsibleTile takes over a header row and a
 * content widget; a click on the header goes through setExpanded, which changes the flag, shows or
 * hides the content, redraws the arrow and then emits expandedChanged.
 */
#include "features/reports/widgets/student_section_parts.h"

#include "ui/style.h"
#include "ui/theme.h"
#include "ui/widgets/card.h"
#include "ui/widgets/flow_layout.h"
#include "ui/widgets/symbols.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace brevalo {

ListTile* sectionTile(const QString& title, const QString& subtitle, QWidget* parent) {
    auto* tile = new ListTile(title, subtitle, parent);
    tile->titleLabel()->setWordWrap(true);
    tile->subtitleLabel()->setWordWrap(true);
    tile->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    tile->setProperty("brevaloFocusRadius", 12);
    // Read out as one phrase, such as "Maths. 7,5"; with no subtitle the full stop would be left
    // dangling.
    tile->setAccessibleName(subtitle.isEmpty() ? title : title + QStringLiteral(". ") + subtitle);
    return tile;
}

CollapsibleTile::CollapsibleTile(ListTile* header, QWidget* content, bool expanded, QWidget* parent)
    : QWidget(parent), m_header(header), m_content(content), m_expanded(expanded) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    header->setParent(this);
    header->setClickable(true);
    m_arrow = new QLabel(header);
    m_arrow->setFixedSize(24, 24);
    header->setLeading(m_arrow);
    column->addWidget(header);
    content->setParent(this);
    column->addWidget(content);
    connect(header, &ListTile::clicked, this, [this] { setExpanded(!m_expanded); });
    followTheme(this, [this](QWidget*) { refreshArrow(); });
    // m_expanded already holds the constructor's argument, so setExpanded would return early here;
    // content and arrow are set directly and no expandedChanged goes out.
    m_content->setVisible(m_expanded);
    refreshArrow();
}

void CollapsibleTile::setExpanded(bool expanded) {
    // Callers may repeat the current state without causing a second expandedChanged.
    if (expanded == m_expanded)
        return;
    m_expanded = expanded;
    m_content->setVisible(expanded);
    refreshArrow();
    Q_EMIT expandedChanged(expanded);
}

void CollapsibleTile::refreshArrow() {
    const QString symbol = m_expanded ? QStringLiteral("expand_more") : QStringLiteral("chevron_right");
    m_arrow->setPixmap(symbolIcon(symbol, currentTheme().scheme.onSurfaceVariant, 24).pixmap(24, 24));
    // The arrow is only a picture, so the open or closed state is also put into words for screen
    // readers.
    m_header->setAccessibleDescription(m_expanded ? QStringLiteral("Desplegat") : QStringLiteral("Plegat"));
}

QWidget* sectionColumn(QWidget* parent, int spacing, QVBoxLayout** layout) {
    auto* column = new QWidget(parent);
    auto* rows = new QVBoxLayout(column);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(spacing);
    if (layout)
        *layout = rows;
    return column;
}

QWidget* statRow(const QList<QWidget*>& stats, QWidget* parent) {
    auto* row = new QWidget(parent);
    row->setObjectName(QStringLiteral("report-stat-row"));
    auto* flow = new FlowLayout(row, 24, 12);
    for (QWidget* stat : stats) {
        stat->setParent(row);
        flow->addWidget(stat);
    }
    return row;
}

QLabel* symbolLabel(const QString& symbol, std::function<QColor()> color, int size, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setFixedSize(size, size);
    // color is a function rather than a value, so each run asks it for the colour of the theme
    // then in use.
    followTheme(label, [symbol, color = std::move(color), size](QWidget* w) {
        static_cast<QLabel*>(w)->setPixmap(symbolIcon(symbol, color(), size).pixmap(size, size));
    });
    return label;
}

} // namespace brevalo
