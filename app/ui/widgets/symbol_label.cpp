/*
 * Makes a fixed square label whose pixmap is set by a followTheme callback, reading the role's
 * colour from the current theme at each run.
 */
#include "ui/widgets/symbol_label.h"

#include "ui/widgets/card.h"
#include "ui/widgets/symbols.h"

#include <QLabel>

namespace brevalo {

QLabel* symbolLabel(const QString& symbol, QColor ColorScheme::*role, int size, QWidget* parent) {
    auto* icon = new QLabel(parent);
    icon->setFixedSize(size, size);
    // Captured by copy, since the callback outlives this call.
    followTheme(icon, [symbol, role, size](QWidget* w) {
        static_cast<QLabel*>(w)->setPixmap(
            symbolIcon(symbol, currentTheme().scheme.*role, size).pixmap(size, size));
    });
    return icon;
}

} // namespace brevalo
