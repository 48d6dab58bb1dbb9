#pragma once

#include <QString>

class QButtonGroup;
class QDialog;
class QRadioButton;
class QScrollArea;
class QVBoxLayout;
class QWidget;

namespace brevalo {

class ListTile;

// A list tile led by a symbol, with a chevron at its end when it opens a page.
ListTile* settingsTile(const QString& symbol, const QString& title, const QString& subtitle, bool chevron,
                       const QString& objectName, QWidget* parent);

// A radio choice with an optional subtitle, in `group`.
QRadioButton* radioTile(const QString& title, const QString& subtitle, const QString& objectName,
                        QButtonGroup* group, QWidget* parent);

// Names a settings dialog, makes it modal, 380 to 560 wide, and answers its outer column.
QVBoxLayout* settingsDialogLayout(QDialog* dialog, const QString& objectName);

// The scrolling content of a dialog: a frameless area with one column as tall as its content.
struct DialogColumn {
    QScrollArea* scroll = nullptr;
    QWidget* body = nullptr;
    QVBoxLayout* column = nullptr;
};
DialogColumn dialogColumn(QDialog* dialog);

} // namespace brevalo
