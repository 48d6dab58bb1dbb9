#pragma once

#include "ui/theme.h"

#include <QWidget>

class QLabel;

namespace brevalo {

// One note of a form: an 18-pixel icon and a small text beside it, top-aligned, in the given
// colour of the theme (the muted text colour when none). Errors that block a form use the error
// colour; hints use none.
class InlineNote : public QWidget {
    Q_OBJECT
public:
    InlineNote(const QString& text, const QString& symbol, QColor ColorScheme::*color = nullptr,
               QWidget* parent = nullptr, const QString& objectName = {});

    QString text() const;
    void setText(const QString& text);

private:
    QLabel* m_icon;
    QLabel* m_text;
};

} // namespace brevalo
