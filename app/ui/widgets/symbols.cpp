#include "ui/widgets/symbols.h"

#include "ui/theme.h"
#include "ui/widgets/icons.h"

#include "base/assets.h"

#include <QDir>
#include <QFontDatabase>
#include <QIconEngine>
#include <QPainter>
#include <QPixmap>

namespace brevalo {

void loadAppFonts() {
    static const bool loaded = [] {
        // The system's fonts are read first: an app font added after them takes the place of a
        // system copy of the same family (say, a compressed web font of the icons that would be
        // unpacked at every start); added before, the system copy wins.
        QFontDatabase::families();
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
                                 [=](QPainter* p, const QRectF& r) { paintSymbol(p, name, r, color); });
}

namespace {

// Draws through the one-colour icon of the role's colour in the theme of the moment.
class ThemedSymbolEngine : public QIconEngine {
public:
    ThemedSymbolEngine(QString name, QColor ColorScheme::*role, int size)
        : m_name(std::move(name)), m_role(role), m_size(size) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
        current().paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return current().pixmap(size, 1.0, mode, state);
    }
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return current().actualSize(size, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override {
        return current().availableSizes(mode, state);
    }
    QIconEngine* clone() const override { return new ThemedSymbolEngine(m_name, m_role, m_size); }
    QString key() const override { return QStringLiteral("brevalo-themed-symbol"); }

private:
    QIcon current() const { return symbolIcon(m_name, currentTheme().scheme.*m_role, m_size); }

    QString m_name;
    QColor ColorScheme::*m_role;
    int m_size;
};

} // namespace

QIcon symbolIcon(const QString& name, QColor ColorScheme::*role, int size) {
    return QIcon(new ThemedSymbolEngine(name, role, size));
}

} // namespace brevalo
