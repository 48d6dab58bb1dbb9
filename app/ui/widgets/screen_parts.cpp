/*
 * Builds the labels, buttons and scrolling pages that screens are put together from, along with
 * two small layout helpers. Each builder takes a look struct, creates its widget under the given
 * parent and hands it back ready to place; an empty object name leaves the widget unnamed. Colours
 * are tied to the theme and follow a switch, while a label's font is copied from the theme current
 * at the call. Callers fill a page through the layout that `scrollColumn` returns.
 */
#include "ui/widgets/screen_parts.h"

#include "ui/widgets/card.h"
#include "ui/widgets/symbols.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace brevalo {

namespace {

// The colour the style draws a button's text in.
QColor kindInk(ButtonKind kind, const ColorScheme& s) {
    // There is no default label, so a compiler can warn when a kind is added without an ink.
    switch (kind) {
    case ButtonKind::filled:
        return s.onPrimary;
    case ButtonKind::destructive:
        return s.onError;
    case ButtonKind::tonal:
        return s.onSecondaryContainer;
    case ButtonKind::outlined:
    case ButtonKind::text:
        break;
    }
    return s.primary;
}

} // namespace

QLabel* textLabel(const QString& text, const TextLook& look, QWidget* parent, const QString& objectName) {
    auto* label = new QLabel(text, parent);
    // Texts hold what teachers typed: never markup (a caller that builds its own sets RichText).
    label->setTextFormat(Qt::PlainText);
    if (!objectName.isEmpty())
        label->setObjectName(objectName);
    // `look.style` is a pointer to member that picks one font of the theme. The font is a copy, so
    // making it bold leaves the theme's own style as it was.
    QFont font = currentTheme().text.*look.style;
    if (look.bold)
        font.setBold(true);
    label->setFont(font);
    label->setWordWrap(look.wrap);
    if (look.alignment)
        label->setAlignment(look.alignment);
    if (look.color)
        setThemeTextColor(label, look.color);
    return label;
}

QLabel* sectionHeading(const QString& text, QWidget* parent, const QString& objectName) {
    QLabel* label = textLabel(text,
                              {.style = &TextStyles::titleSmall,
                               .color = &ColorScheme::onSurfaceVariant,
                               .wrap = false,
                               .bold = true},
                              parent, objectName);
    label->setAccessibleName(text);
    label->setAccessibleDescription(QStringLiteral("Capçalera"));
    return label;
}

QPushButton* pushButton(const QString& text, const ButtonLook& look, QWidget* parent,
                        const QString& objectName) {
    auto* button = new QPushButton(text, parent);
    if (!objectName.isEmpty())
        button->setObjectName(objectName);
    button->setCursor(Qt::PointingHandCursor);
    button->setMinimumHeight(look.minHeight);
    button->setIconSize(QSize(20, 20));
    setButtonKind(button, look.kind);
    // With neither a symbol nor an ink of its own, the button takes all its colours from its kind
    // and needs no callback.
    if (look.symbol.isEmpty() && !look.ink)
        return button;
    // The look is captured by value: the callback runs again on later theme switches, when a
    // caller's temporary look is long gone.
    followTheme(button, [look](QWidget* w) {
        const ColorScheme& s = currentTheme().scheme;
        const QColor ink = look.ink ? s.*look.ink : kindInk(look.kind, s);
        // The property is set only for an ink of its own; otherwise the style picks the text
        // colour by kind, and `kindInk` gives the symbol the same one.
        if (look.ink)
            w->setProperty("brevaloTextColor", ink);
        if (!look.symbol.isEmpty())
            static_cast<QPushButton*>(w)->setIcon(symbolIcon(look.symbol, ink, 20));
        w->update();
    });
    return button;
}

ScrollColumn scrollColumn(const ColumnLook& look, QWidget* parent, const QString& objectName) {
    auto* scroll = new QScrollArea(parent);
    if (!objectName.isEmpty())
        scroll->setObjectName(objectName);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(look.sideways);
    // Created without a parent, because `setWidget` below takes ownership of it.
    auto* page = new QWidget();
    auto* row = new QHBoxLayout(page);
    row->setContentsMargins(look.margins);
    auto* column = new QWidget(page);
    // With the default look on a page 1000 wide, the margins leave 968; a filling column takes 720
    // of that and 124 stay free on each side of it.
    column->setMaximumWidth(look.maxWidth);
    if (look.minWidth > 0)
        column->setMinimumWidth(look.minWidth);
    // A filling column alone in its row takes the width up to its maximum, and the layout centres it
    // beyond; one as wide as its widgets ask stands between two stretches.
    if (look.fill) {
        row->addWidget(column);
    } else {
        row->addStretch(1);
        row->addWidget(column);
        row->addStretch(1);
    }
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(look.spacing);
    // Comes after the layouts are in place: a page that gets its layout only later may stay
    // invisible in the scroll area.
    scroll->setWidget(page);
    return {scroll, column, layout};
}

void keepPlaceWhenHidden(QWidget* w) {
    // Starts from the widget's present policy, so that only this flag changes.
    QSizePolicy policy = w->sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    w->setSizePolicy(policy);
}

void clearLayout(QLayout* layout) {
    // Taking item 0 moves the others down, so the index stays 0 until `takeAt` returns null on an
    // empty layout.
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        // The item belongs to the caller once taken. Deleting it does not delete the widget it
        // stood for, which is why that one is scheduled above.
        delete item;
    }
}

} // namespace brevalo
