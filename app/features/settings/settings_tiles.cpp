/*
 * Builds the rows and dialog frames that settings pages are put together from. The tile builders
 * return the control that callers talk to, while the frame builders return layouts for callers to
 * fill. A dialog takes its outer column from settingsDialogLayout first, then adds the scroll area
 * from dialogColumn to it, since dialogColumn puts that area in no layout itself.
 */
#include "features/settings/settings_tiles.h"

#include "ui/widgets/card.h"
#include "ui/widgets/screen_parts.h"
#include "ui/widgets/sheet_scroll.h"
#include "ui/widgets/symbols.h"

#include <QButtonGroup>
#include <QDialog>
#include <QLabel>
#include <QRadioButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace brevalo {

namespace {

QLabel* tileSymbolLabel(const QString& symbol, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setFixedSize(24, 24);
    // The pixmap is drawn in the theme's colour, so it is set in the theme callback; `symbol` is
    // captured by value to outlive this call.
    followTheme(label, [symbol](QWidget* w) {
        static_cast<QLabel*>(w)->setPixmap(
            symbolIcon(symbol, currentTheme().scheme.onSurfaceVariant, 24).pixmap(24, 24));
    });
    return label;
}

} // namespace

ListTile* settingsTile(const QString& symbol, const QString& title, const QString& subtitle, bool chevron,
                       const QString& objectName, QWidget* parent) {
    auto* tile = new ListTile(title, subtitle, parent);
    tile->setObjectName(objectName);
    // Long explanations wrap instead of running off the card.
    if (auto* label = tile->findChild<QLabel*>(QStringLiteral("tile-subtitle")))
        label->setWordWrap(true);
    if (auto* label = tile->findChild<QLabel*>(QStringLiteral("tile-title")))
        label->setWordWrap(true);
    tile->setLeading(tileSymbolLabel(symbol, tile));
    if (chevron)
        tile->setTrailing(tileSymbolLabel(QStringLiteral("chevron_right"), tile));
    return tile;
}

// Returns the radio and not its row: the row is the radio's parentWidget(), and that is what
// belongs in the caller's layout.
QRadioButton* radioTile(const QString& title, const QString& subtitle, const QString& objectName,
                        QButtonGroup* group, QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* column = new QVBoxLayout(row);
    column->setContentsMargins(16, 6, 16, 6);
    column->setSpacing(0);
    auto* radio = new QRadioButton(title, row);
    radio->setObjectName(objectName);
    radio->setMinimumHeight(36);
    radio->setCursor(Qt::PointingHandCursor);
    // Qt's automatic exclusivity covers only radios with the same parent, and here each sits in
    // its own row, so the group is what unchecks the others.
    group->addButton(radio);
    column->addWidget(radio);
    if (!subtitle.isEmpty()) {
        auto* label = textLabel(
            subtitle, {.style = &TextStyles::bodySmall, .color = &ColorScheme::onSurfaceVariant}, row);
        label->setContentsMargins(28, 0, 0, 0);
        column->addWidget(label);
        radio->setAccessibleDescription(subtitle);
    }
    return radio;
}

QVBoxLayout* settingsDialogLayout(QDialog* dialog, const QString& objectName) {
    dialog->setObjectName(objectName);
    dialog->setModal(true);
    dialog->setMinimumWidth(380);
    dialog->setMaximumWidth(560);
    auto* outer = new QVBoxLayout(dialog);
    outer->setContentsMargins(24, 24, 24, 20);
    outer->setSpacing(16);
    return outer;
}

DialogColumn dialogColumn(QDialog* dialog) {
    DialogColumn out;
    out.scroll = new QScrollArea(dialog);
    out.scroll->setFrameShape(QFrame::NoFrame);
    out.scroll->setWidgetResizable(true);
    out.scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    out.body = new QWidget();
    out.column = new QVBoxLayout(out.body);
    out.column->setContentsMargins(0, 0, 0, 0);
    out.column->setSpacing(0);
    // setWidget takes ownership of the parentless body. Its layout must already be installed by
    // then, or Qt would not show the content.
    out.scroll->setWidget(out.body);
    keepClearOfScrollBar(out.scroll);
    return out;
}

} // namespace brevalo
