/*
 * Composes the shared pieces of settings pages from cards, themed labels and buttons. Each
 * constructor builds its whole layout at once, and the widgets keep pointers only to the parts
 * read or extended later. Children handed in become part of the Qt widget tree, which then owns
 * them.
 */
#include "ui/widgets/settings_widgets.h"

#include "domain/day_format.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/screen_parts.h"
#include "ui/widgets/symbol_label.h"
#include "ui/widgets/symbols.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace brevalo {

SettingsSectionTitle::SettingsSectionTitle(const QString& text, QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 24, 20, 8);
    m_label = sectionHeading(text, this, QString());
    layout->addWidget(m_label);
}

QString SettingsSectionTitle::text() const {
    return m_label->text();
}

SettingsGroup::SettingsGroup(QList<QWidget*> children, QMargins outer, QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(outer);
    auto* card = new Card(this);
    // No side margins, so that rows reach the card's edges; 4 pixels keep the first and last off
    // its top and bottom.
    card->contentLayout()->setContentsMargins(0, 4, 0, 4);
    card->contentLayout()->setSpacing(0);
    // Must be set before the loop below, because `addChild` uses it.
    m_column = card->contentLayout();
    layout->addWidget(card);
    for (QWidget* child : children)
        addChild(child);
}

void SettingsGroup::addChild(QWidget* child) {
    // The layout also gives the child a new parent inside the card, which deletes it along with
    // the group.
    m_column->addWidget(child);
}

MaxWidth::MaxWidth(QWidget* child, int maxWidth, QWidget* parent) : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    child->setParent(this);
    child->setMaximumWidth(maxWidth);
    // The child alone has a stretch factor, so it grows to its maximum before the two spacers get
    // anything. With a maximum of 720, a width of 600 goes wholly to the child, and a width of
    // 1000 leaves 140 on each side.
    row->addStretch(0);
    row->addWidget(child, 1, Qt::AlignTop);
    row->addStretch(0);
    row->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
}

IconParagraph::IconParagraph(const QString& symbol, const QString& text, QColor ColorScheme::*role,
                             QWidget* parent)
    : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 6, 0, 6);
    row->setSpacing(12);
    row->addWidget(symbolLabel(symbol, role, 20, this), 0, Qt::AlignTop);
    // Wraps through the default of `TextLook`; the stretch below gives it all the width the icon
    // leaves.
    m_text = textLabel(text, {.color = &ColorScheme::onSurface}, this);
    row->addWidget(m_text, 1);
}

QString IconParagraph::text() const {
    return m_text->text();
}

QString backupMomentText(const QDateTime& moment) {
    // Converted before the day is taken, so that day and hour agree: 23:30 UTC on 2 February is
    // 00:30 on 3 February one hour further east.
    const QDateTime local = moment.toLocalTime();
    const QString key = local.date().toString(QStringLiteral("yyyy-MM-dd"));
    // "dilluns, 3 de febrer del 2025" and "Dilluns, 3 de febrer" give the weekday and the day.
    const QString weekday = formatDayLong(key).section(QStringLiteral(", "), 0, 0);
    // Everything after the first comma, here "3 de febrer". The weekday comes from the long form
    // instead, where it is in lower case, and the year there is left behind.
    const QString dayMonth = formatDayHeading(key).section(QStringLiteral(", "), 1);
    return weekday + QLatin1Char(' ') + dayMonth + QStringLiteral(", ") +
           local.toString(QStringLiteral("HH:mm"));
}

BackupEntryTile::BackupEntryTile(const QDateTime& moment, std::function<void()> onRestore, QWidget* parent)
    : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 8, 16, 4);
    row->setSpacing(16);
    auto* icon = new QLabel(this);
    icon->setFixedSize(24, 24);
    setThemeIcon(icon, AppIcon::history, &ColorScheme::onSurfaceVariant, 24);
    row->addWidget(icon, 0, Qt::AlignTop);
    // Has no parent yet; `addLayout` at the end puts it under the row.
    auto* column = new QVBoxLayout();
    column->setSpacing(2);
    m_title = textLabel(backupMomentText(moment),
                        {.style = &TextStyles::bodyLarge, .color = &ColorScheme::onSurface}, this,
                        QStringLiteral("backup-entry-title"));
    column->addWidget(m_title);
    m_restore = pushButton(QStringLiteral("Restaura"), {.kind = ButtonKind::text, .minHeight = 40}, this,
                           QStringLiteral("backup-entry-restore"));
    m_restore->setEnabled(bool(onRestore));
    // Calling an empty function would throw, so nothing is connected without an action. The lambda
    // keeps its own copy, since the parameter ends with the constructor.
    if (onRestore)
        connect(m_restore, &QPushButton::clicked, this, [onRestore] { onRestore(); });
    column->addWidget(m_restore, 0, Qt::AlignLeft);
    row->addLayout(column, 1);
}

QString BackupEntryTile::title() const {
    return m_title->text();
}

} // namespace brevalo
