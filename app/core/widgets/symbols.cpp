/*
 * Draws icons as text in an icon font and turns them into QIcons. Asking for the font family loads
 * the bundled fonts first, so painting needs no separate setup call. Everything here needs a
 * running QGuiApplication, as Qt's font and pixmap classes do.
 */
#include "core/widgets/symbols.h"

#include "data/curriculum/curriculum_catalog.h"

#include <QDir>
#include <QFontDatabase>
#include <QPainter>
#include <QPixmap>

namespace brevalo {

void loadAppFonts() {
    // The static initialiser runs once per process, so repeated calls cost nothing and do not add
    // the fonts again.
    static const bool loaded = [] {
        const QString fonts = resolveAssetPath(QStringLiteral("assets/fonts"));
        for (const QString& file : {QStringLiteral("material-icons/MaterialIcons-Regular.ttf"),
                                    QStringLiteral("roboto/Roboto-Regular.ttf"),
                                    QStringLiteral("roboto/Roboto-Medium.ttf"), QStringLiteral("roboto/Roboto-Bold.ttf"),
                                    QStringLiteral("roboto/Roboto-Italic.ttf")})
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
    // The shorter side sets the glyph size: a 24 by 32 rectangle gives 24 pixels, centred below.
    font.setPixelSize(int(std::min(rect.width(), rect.height())));
    font.setStyleStrategy(QFont::PreferAntialias);
    painter->save();
    painter->setRenderHint(QPainter::TextAntialiasing);
    painter->setFont(font);
    painter->setPen(color);
    // The symbol's name is drawn as ordinary text; the font's ligatures turn it into a single
    // glyph.
    painter->drawText(rect, Qt::AlignCenter, name);
    painter->restore();
}

QIcon symbolIcon(const QString& name, const QColor& color, int size) {
    QIcon result;
    for (int scale : {1, 2}) {
        QPixmap pixmap(size * scale, size * scale);
        pixmap.fill(Qt::transparent);
        {
            QPainter painter(&pixmap);
            paintSymbol(&painter, name, QRectF(0, 0, size * scale, size * scale), color);
        }
        // Set only after painting, so the drawing above works in device pixels. For size 24 at
        // scale 2 the pixmap is 48 pixels wide and counts as 24 logical ones; setting the ratio
        // earlier would make the 48-unit rectangle twice too large.
        pixmap.setDevicePixelRatio(scale);
        result.addPixmap(pixmap);
    }
    return result;
}

} // namespace brevalo
