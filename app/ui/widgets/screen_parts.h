#pragma once

#include "ui/style.h"
#include "ui/theme.h"

#include <QMargins>
#include <QString>

class QLabel;
class QLayout;
class QPushButton;
class QScrollArea;
class QVBoxLayout;
class QWidget;

namespace brevalo {

// How a label reads. The colour role is followed across theme switches; without one the label
// keeps its palette's text colour.
struct TextLook {
    QFont TextStyles::*style = &TextStyles::bodyMedium;
    QColor ColorScheme::*color = nullptr;
    bool wrap = true;
    bool bold = false;
    Qt::Alignment alignment = {}; // QLabel's own when none
};

QLabel* textLabel(const QString& text, const TextLook& look, QWidget* parent, const QString& objectName = {});

// Takes every item out of `layout`; its widgets go at once from the screen and later from memory
// (one of them may be running the signal that asked for this).
void clearLayout(QLayout* layout);

// Hidden, `w` keeps its room in the layout: what stands around it does not move when it comes and
// goes.
void keepPlaceWhenHidden(QWidget* w);

// The heading of a section of a list, announced as a heading.
QLabel* sectionHeading(const QString& text, QWidget* parent, const QString& objectName);

// How a push button looks. The symbol (none when empty) stands before the text in the ink of the
// kind, or in `ink` when given, which then colours the text as well; both follow theme switches.
struct ButtonLook {
    ButtonKind kind = ButtonKind::filled;
    QString symbol = {};
    int minHeight = 48;
    QColor ColorScheme::*ink = nullptr;
};

// A push button with the hand cursor.
QPushButton* pushButton(const QString& text, const ButtonLook& look, QWidget* parent,
                        const QString& objectName = {});

// How `scrollColumn` places its column on the scrolling page.
struct ColumnLook {
    int maxWidth = 720;
    QMargins margins{16, 16, 16, 16}; // around the column
    int spacing = 0;                  // between the column's widgets
    int minWidth = 0;                 // a narrower page scrolls sideways
    Qt::ScrollBarPolicy sideways = Qt::ScrollBarAsNeeded;
    // Whether the column takes the width up to `maxWidth`, or only what its widgets ask for.
    bool fill = true;
};

struct ScrollColumn {
    QScrollArea* scroll = nullptr;
    QWidget* column = nullptr;
    QVBoxLayout* layout = nullptr; // the column's, without margins of its own
};

// A frameless scrolling page with one column of widgets, centred on wide windows.
ScrollColumn scrollColumn(const ColumnLook& look, QWidget* parent = nullptr, const QString& objectName = {});

} // namespace brevalo
