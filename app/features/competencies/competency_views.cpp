/*
 * Builds the small widgets the competency pages share and joins a competency's code with its
 * description, as plain or rich text. Icons are drawn inside followTheme callbacks, which hold
 * copies of what they need, so they can be drawn again in the colours of a new theme. Menu entries
 * run from the event loop, not from inside the menu's own signal.
 */
#include "features/competencies/competency_views.h"

#include "ui/widgets/card.h"
#include "ui/widgets/screen_parts.h"
#include "ui/widgets/symbols.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QToolButton>

#include <algorithm>

namespace brevalo {

CriterionLine::CriterionLine(const QString& code, const QString& text, QWidget* menu, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("criterion-line"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 4, 0, 4);
    row->setSpacing(8);
    m_code = textLabel(code, {.color = &ColorScheme::primary, .wrap = true, .bold = true}, this,
                       QStringLiteral("criterion-line-code"));
    m_code->setMinimumWidth(40);
    row->addWidget(m_code, 0, Qt::AlignTop);
    row->addWidget(textLabel(text, {}, this, QStringLiteral("criterion-line-text")), 1, Qt::AlignTop);
    // The line takes over the menu as its child. Without one the text takes the rest of the row.
    if (menu) {
        menu->setParent(this);
        row->addWidget(menu, 0, Qt::AlignTop);
    }
}

void CriterionLine::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // At a width of 500 the cap is 200, so a code that asks for 65 pixels gets a minimum of 65 and
    // a maximum of 200. At a width of 80 the 40 % would be 32, so the cap stays at 40. Taking the
    // smaller of cap and hint keeps the minimum from passing the maximum.
    const int cap = std::max(40, int(width() * 0.4));
    m_code->setMaximumWidth(cap);
    m_code->setMinimumWidth(std::min(cap, std::max(40, m_code->sizeHint().width())));
}

QToolButton* menuButton(const QString& tooltip, const QList<MenuEntry>& entries, QWidget* parent,
                        const QString& objectName) {
    auto* button = new QToolButton(parent);
    button->setObjectName(objectName);
    button->setAutoRaise(true);
    button->setFixedSize(40, 40);
    button->setToolTip(tooltip);
    button->setAccessibleName(tooltip);
    button->setCursor(Qt::PointingHandCursor);
    auto* menu = new QMenu(button);
    menu->setObjectName(objectName + QStringLiteral("-popup"));
    QList<std::pair<QAction*, MenuEntry>> actions;
    for (const MenuEntry& entry : entries) {
        QAction* action = menu->addAction(entry.text);
        action->setObjectName(entry.objectName);
        // Queued so that the click is fully handled before the entry runs, since an entry may
        // rebuild the page and delete this button. With the button as context, a call still
        // pending when it is deleted is dropped.
        QObject::connect(action, &QAction::triggered, button, entry.run, Qt::QueuedConnection);
        actions.append({action, entry});
    }
    // The copied list holds bare QAction pointers. They stay valid because the menu owns the
    // actions and the button owns the menu.
    followTheme(button, [actions](QWidget* b) {
        static_cast<QToolButton*>(b)->setIcon(
            symbolIcon(QStringLiteral("more_vert"), &ColorScheme::onSurfaceVariant, 24));
        for (const auto& [action, entry] : actions)
            action->setIcon(symbolIcon(
                entry.symbol, entry.danger ? &ColorScheme::error : &ColorScheme::onSurfaceVariant, 20));
    });
    // A plain button that opens the menu: no drop-down arrow beside the icon.
    QObject::connect(button, &QToolButton::clicked, menu,
                     [button, menu] { menu->popup(button->mapToGlobal(QPoint(0, button->height()))); });
    return button;
}

QWidget* metaItem(const QString& symbol, const QString& text, bool highlighted, QWidget* parent) {
    auto* item = new QWidget(parent);
    auto* row = new QHBoxLayout(item);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    auto* icon = new QLabel(item);
    icon->setFixedSize(16, 16);
    followTheme(icon, [symbol, highlighted](QWidget* w) {
        const ColorScheme& s = currentTheme().scheme;
        static_cast<QLabel*>(w)->setPixmap(
            symbolIcon(symbol, highlighted ? s.primary : s.outline, 16).pixmap(16, 16));
    });
    row->addWidget(icon);
    row->addWidget(textLabel(
        text, {.style = &TextStyles::bodySmall, .color = &ColorScheme::onSurfaceVariant, .wrap = false}, item,
        QStringLiteral("meta-text")));
    return item;
}

QString codeTitle(const QString& code, const QString& description) {
    if (description.isEmpty())
        return code;
    return code + QStringLiteral(" · ") + description;
}

QString codeTitleHtml(const QString& code, const QString& description) {
    // Code and description are escaped separately, so only the tag added here acts as markup and a
    // "<" in the text shows as typed.
    const QString bold = QStringLiteral("<b>%1</b>").arg(code.toHtmlEscaped());
    if (description.isEmpty())
        return bold;
    return bold + QStringLiteral(" · ") + description.toHtmlEscaped();
}

} // namespace brevalo
