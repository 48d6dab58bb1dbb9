/*
 * Builds a row of icon and text in one theme colour role. The role, not a fixed colour, is handed
 * to both labels, and the text doubles as the widget's accessible name.
 */
#include "ui/widgets/inline_note.h"

#include "ui/widgets/card.h"
#include "ui/widgets/screen_parts.h"
#include "ui/widgets/symbols.h"

#include <QHBoxLayout>
#include <QLabel>

namespace brevalo {

InlineNote::InlineNote(const QString& text, const QString& symbol, QColor ColorScheme::*color,
                       QWidget* parent, const QString& objectName)
    : QWidget(parent) {
    if (!objectName.isEmpty())
        setObjectName(objectName);
    QColor ColorScheme::*role = color ? color : &ColorScheme::onSurfaceVariant;
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 4, 0, 4);
    row->setSpacing(8);
    m_icon = new QLabel(this);
    m_icon->setFixedSize(18, 18);
    // Symbol and role are captured by value and the theme is looked up inside, so each run paints
    // the icon in the colours current at that moment.
    followTheme(m_icon, [symbol, role](QWidget* w) {
        static_cast<QLabel*>(w)->setPixmap(
            symbolIcon(symbol, currentTheme().scheme.*role, 18).pixmap(18, 18));
    });
    row->addWidget(m_icon, 0, Qt::AlignTop);
    m_text = textLabel(text, {.style = &TextStyles::bodySmall, .color = role}, this);
    m_text->setObjectName(objectName.isEmpty() ? QString() : objectName + QStringLiteral("-text"));
    row->addWidget(m_text, 1, Qt::AlignTop);
    setAccessibleName(text);
}

QString InlineNote::text() const {
    return m_text->text();
}

// The accessible name must change along with the label, or screen readers would keep the old note.
void InlineNote::setText(const QString& text) {
    m_text->setText(text);
    setAccessibleName(text);
}

} // namespace brevalo
