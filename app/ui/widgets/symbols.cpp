#include "ui/widgets/symbols.h"

#include "ui/widgets/icons.h"

#include "base/assets.h"

#include <QDir>
#include <QFontDatabase>
#include <QPainter>
#include <QPixmap>

namespace brevalo {

void loadAppFonts() {
    static const bool loaded = [] {
        const QString fonts = resolveAssetPath(QStringLiteral("assets/fonts"));
        for (const QString& file :
             {QStringLiteral("material-icons/MaterialIcons-Regular.ttf"),
              QStringLiteral("roboto/Roboto-Regular.ttf"), QStringLiteral("roboto/Roboto-Medium.ttf"),
              QStringLiteral("roboto/Roboto-Bold.ttf"), QStringLiteral("roboto/Roboto-Italic.ttf")})
            QFontDatabase::addApplicationFont(QDir(fonts).filePath(file));
        return true;
    }();
    (void)loaded;
}

QString symbolFamily() {
    loadAppFonts();
    return QStringLiteral("Material Icons");
}

void paintSymbol(QPainter* painter, const QString& name, const QRectF& rect, const QColor& color) {
    QFont font(symbolFamily());
    font.setPixelSize(int(std::min(rect.width(), rect.height())));
    font.setStyleStrategy(QFont::PreferAntialias);
    painter->save();
    painter->setRenderHint(QPainter::TextAntialiasing);
    painter->setFont(font);
    painter->setPen(color);
    painter->drawText(rect, Qt::AlignCenter, name);
    painter->restore();
}

QIcon symbolIcon(const QString& name, const QColor& color, int size) {
    return cachedIconFromPainter(QStringLiteral("symbol:%1:%2").arg(name, color.name(QColor::HexArgb)), size,
                                 [&](QPainter* p, const QRectF& r) { paintSymbol(p, name, r, color); });
}

} // namespace brevalo
