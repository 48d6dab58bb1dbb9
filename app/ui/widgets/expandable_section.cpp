/*
 * Shows a header with a chevron button and, below it, content that folds away. The button and a
 * left click on the header both call setExpanded, which keeps the flag, the content's visibility
 * and the chevron in step before it emits expandedChanged. Header and content become children of
 * the section, which deletes them with itself.
 */
#include "ui/widgets/expandable_section.h"

#include "ui/theme.h"
#include "ui/widgets/card.h"
#include "ui/widgets/symbols.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QToolButton>
#include <QVBoxLayout>

namespace brevalo {

ExpandableSection::ExpandableSection(QWidget* header, QWidget* content, bool expanded, QWidget* parent)
    : QWidget(parent), m_header(header), m_content(content), m_expanded(expanded) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* row = new QHBoxLayout();
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    header->setParent(this);
    row->addWidget(header, 1);
    m_toggle = new QToolButton(this);
    m_toggle->setAutoRaise(true);
    m_toggle->setFixedSize(40, 40);
    m_toggle->setCursor(Qt::PointingHandCursor);
    m_toggle->setFocusPolicy(Qt::StrongFocus);
    row->addWidget(m_toggle, 0, Qt::AlignTop);
    column->addLayout(row);
    content->setParent(this);
    column->addWidget(content);
    header->installEventFilter(this);
    header->setCursor(Qt::PointingHandCursor);
    connect(m_toggle, &QToolButton::clicked, this, [this] { setExpanded(!m_expanded); });
    followTheme(this, [this](QWidget*) { updateChevron(); });
    // Set directly, since setExpanded returns early when the flag is unchanged; this way
    // construction emits no signal either.
    m_content->setVisible(m_expanded);
    updateChevron();
}

void ExpandableSection::setExpanded(bool expanded) {
    // A slot that answers expandedChanged by setting the same value again ends here instead of
    // looping.
    if (expanded == m_expanded)
        return;
    m_expanded = expanded;
    m_content->setVisible(expanded);
    updateChevron();
    Q_EMIT expandedChanged(expanded);
}

void ExpandableSection::updateChevron() {
    m_toggle->setIcon(symbolIcon(m_expanded ? QStringLiteral("expand_less") : QStringLiteral("expand_more"),
                                 &ColorScheme::onSurfaceVariant, 24));
    m_toggle->setToolTip(m_expanded ? QStringLiteral("Amaga") : QStringLiteral("Mostra"));
    m_toggle->setAccessibleName(m_toggle->toolTip());
}

bool ExpandableSection::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_header && event->type() == QEvent::MouseButtonRelease) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // Letting go outside the header after dragging off it does not toggle. A release that does
        // toggle is consumed, so the header itself never receives it.
        if (mouse->button() == Qt::LeftButton && m_header->rect().contains(mouse->position().toPoint())) {
            setExpanded(!m_expanded);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace brevalo
