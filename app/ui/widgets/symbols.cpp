#include "ui/widgets/symbols.h"

#include "ui/theme.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/symbol_codepoints.h"

#include "base/assets.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QGlyphRun>
#include <QHash>
#include <QIconEngine>
#include <QPainter>
#include <QPixmap>
#include <QRawFont>
#include <QTextLayout>
#include <QThread>

#include <optional>

namespace brevalo {

void loadAppFonts() {
    static const bool loaded = [] {
        // The system's fonts are read first: an app font added after them takes the place of a
        // system copy of the same family (say, a compressed web font of the icons that would be
        // unpacked at every start); added before, the system copy wins.
        QFontDatabase::families();
        const QString fonts = resolveAssetPath(QStringLiteral("assets/fonts"));
        // Each font is mapped once and added from its bytes, which the font database keeps
        // reading for the program's life: so the files stay open and are never let go. Added by
        // path, a font was opened, mapped and unmapped by the query that names it, and mapped
        // again for every face drawn; an unmapping beside the database's threads stops every
        // core to flush it.
        static auto* mappedFonts = new QList<QFile*>();
        for (const QString& name :
             {QStringLiteral("material-icons/MaterialIcons-Regular.ttf"),
              QStringLiteral("roboto/Roboto-Regular.ttf"), QStringLiteral("roboto/Roboto-Medium.ttf"),
              QStringLiteral("roboto/Roboto-Bold.ttf"), QStringLiteral("roboto/Roboto-Italic.ttf")}) {
            const QString path = QDir(fonts).filePath(name);
            auto* file = new QFile(path);
            const uchar* bytes = file->open(QIODevice::ReadOnly) ? file->map(0, file->size()) : nullptr;
            if (bytes == nullptr) {
                delete file;
                QFontDatabase::addApplicationFont(path);
                continue;
            }
            mappedFonts->append(file);
            QFontDatabase::addApplicationFontFromData(
                QByteArray::fromRawData(reinterpret_cast<const char*>(bytes), qsizetype(file->size())));
        }
        return true;
    }();
    (void)loaded;
}

QString symbolFamily() {
    loadAppFonts();
    return QStringLiteral("Material Icons");
}

namespace {

// The symbol font at a size, drawn as all text is (unhinted): the glyph cache and the drawing
// without it must match to the pixel.
QFont symbolFontAt(int pixelSize) {
    QFont font(symbolFamily());
    font.setPixelSize(std::max(1, pixelSize));
    font.setStyleStrategy(QFont::PreferAntialias);
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

// The symbol font's glyph for each name, and the font at each pixel size. A name is a ligature:
// shaping it on every paint, and matching the font anew for every pixel size, cost more than
// drawing the glyph. So a name's glyph is found once, by its code point where the program knows
// it and else by shaping, and each size is a copy of the face loaded once.
// Kept for the interface's thread only, whose fonts they are, and let go of before the
// application takes its fonts down.
class SymbolGlyphs {
public:
    static SymbolGlyphs* forThisThread() {
        const QCoreApplication* app = QCoreApplication::instance();
        if (app == nullptr || QThread::currentThread() != app->thread())
            return nullptr;
        if (s_glyphs == nullptr) {
            s_glyphs = new SymbolGlyphs();
            qAddPostRoutine([] {
                delete s_glyphs;
                s_glyphs = nullptr;
            });
        }
        return s_glyphs;
    }

    // No glyph for a name the font does not make into one.
    std::optional<quint32> glyph(const QString& name) {
        if (auto it = m_glyphs.constFind(name); it != m_glyphs.cend())
            return *it;
        // A name whose code point is known is looked up in the face's map of characters; shaping
        // the ligature runs through every ligature of the font.
        if (const std::optional<char32_t> codepoint = symbolCodepoint(name)) {
            if (!m_face.isValid()) {
                const QRawFont face = QRawFont::fromFont(m_font);
                if (face.familyName() == symbolFamily())
                    m_face = face;
            }
            const QList<quint32> glyphs =
                m_face.isValid() ? m_face.glyphIndexesForString(QString::fromUcs4(&*codepoint, 1))
                                 : QList<quint32>();
            if (glyphs.size() == 1 && glyphs.first() != 0) {
                m_glyphs.insert(name, glyphs.first());
                return glyphs.first();
            }
        }
        return shaped(name);
    }

    // The glyph the font makes of the name by shaping it, as a line of text would.
    std::optional<quint32> shaped(const QString& name) {
        QTextLayout layout(name, m_font);
        layout.beginLayout();
        layout.createLine();
        layout.endLayout();
        std::optional<quint32> found;
        const QList<QGlyphRun> runs = layout.glyphRuns();
        if (runs.size() == 1 && runs.first().glyphIndexes().size() == 1 &&
            runs.first().rawFont().familyName() == symbolFamily()) {
            found = runs.first().glyphIndexes().first();
            if (!m_face.isValid())
                m_face = runs.first().rawFont();
        }
        m_glyphs.insert(name, found);
        return found;
    }

    QRawFont font(int pixelSize) {
        if (auto it = m_sizes.constFind(pixelSize); it != m_sizes.cend())
            return *it;
        QRawFont sized = m_face;
        sized.setPixelSize(pixelSize);
        return *m_sizes.insert(pixelSize, sized);
    }

private:
    SymbolGlyphs() : m_font(symbolFontAt(kShapingSize)) {}

    static constexpr int kShapingSize = 24;
    static inline SymbolGlyphs* s_glyphs = nullptr;
    QFont m_font;
    QRawFont m_face;
    QHash<QString, std::optional<quint32>> m_glyphs;
    QHash<int, QRawFont> m_sizes;
};

} // namespace

void paintSymbol(QPainter* painter, const QString& name, const QRectF& rect, const QColor& color) {
    const int pixelSize = int(std::min(rect.width(), rect.height()));
    painter->save();
    painter->setRenderHint(QPainter::TextAntialiasing);
    painter->setPen(color);
    SymbolGlyphs* glyphs = SymbolGlyphs::forThisThread();
    if (const std::optional<quint32> glyph = glyphs != nullptr ? glyphs->glyph(name) : std::nullopt;
        glyph && pixelSize > 0) {
        const QRawFont font = glyphs->font(pixelSize);
        const QList<QPointF> advances = font.advancesForGlyphIndexes({*glyph});
        const qreal advance = advances.isEmpty() ? 0 : advances.first().x();
        // Centred as the text would be: its advance across, its ascent and descent down.
        const QPointF origin(rect.left() + (rect.width() - advance) / 2,
                             rect.top() + (rect.height() - font.ascent() - font.descent()) / 2 +
                                 font.ascent());
        QGlyphRun run;
        run.setRawFont(font);
        run.setGlyphIndexes({*glyph});
        run.setPositions({QPointF(0, 0)});
        painter->drawGlyphRun(origin, run);
    } else {
        painter->setFont(symbolFontAt(pixelSize));
        painter->drawText(rect, Qt::AlignCenter, name);
    }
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
