#pragma once

// Small views shared by the competency pages: one criterion line, a menu button and the meta row.

#include "ui/theme.h"
#include "ui/widgets/screen_parts.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <utility>

class QLayout;
class QToolButton;

namespace brevalo {

// The code in bold in the primary colour (a column of 40 pixels up to 40 % of the width), the
// text beside it and an optional menu button at the end.
class CriterionLine : public QWidget {
    Q_OBJECT
public:
    CriterionLine(const QString& code, const QString& text, QWidget* menu = nullptr,
                  QWidget* parent = nullptr);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* m_code;
};

// A "more" button with a popup of entries (text, symbol, object name, action); `danger` entries
// have their icon in the error colour.
struct MenuEntry {
    QString text;
    QString symbol;
    QString objectName;
    std::function<void()> run;
    bool danger = false;
};
QToolButton* menuButton(const QString& tooltip, const QList<MenuEntry>& entries, QWidget* parent,
                        const QString& objectName);

// A 16-pixel icon and a short text in small secondary text; `highlighted` puts the icon in the
// primary colour.
QWidget* metaItem(const QString& symbol, const QString& text, bool highlighted, QWidget* parent);

// "CE1 · description", or the code alone when the description is empty.
QString codeTitle(const QString& code, const QString& description);
// The same as rich text with the code in bold.
QString codeTitleHtml(const QString& code, const QString& description);

} // namespace brevalo
