#include "program_icon.h"

#include <QApplication>
#include <QIconEngine>
#include <QImageReader>
#include <QPainter>
#include <QPixmap>
#include <QStyle>
#include <QStyleOption>

#include <array>

namespace brevalo {

namespace {

constexpr std::array kSizes{16, 24, 32, 48, 64, 128, 256};

// Reads the shipped pictures as PNG, each when first asked for. Given a file name alone, the
// toolkit loads every image plugin at start to ask whether one of them reads it better.
class ProgramIconEngine final : public QIconEngine {
public:
    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override {
        // Never larger than asked, nor than the largest picture shipped.
        const QSize shipped(pick(size), pick(size));
        return shipped.boundedTo(size) == shipped ? shipped : shipped.scaled(size, Qt::KeepAspectRatio);
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        if (size.isEmpty())
            return {};
        const int side = pick(size);
        QPixmap& shipped = m_read[index(side)];
        if (shipped.isNull()) {
            QImageReader reader(QStringLiteral(":/brevalo/icons/brevalo-%1.png").arg(side), "png");
            reader.setAutoDetectImageFormat(false);
            shipped = QPixmap::fromImage(reader.read());
        }
        const QSize target = actualSize(size, mode, state);
        QPixmap shown = shipped.size() == target
                            ? shipped
                            : shipped.scaled(target, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        if (mode != QIcon::Normal && qApp && !shown.isNull()) {
            QStyleOption option;
            option.palette = QGuiApplication::palette();
            if (QStyle* style = QApplication::style())
                return style->generatedIconPixmap(mode, shown, &option);
        }
        return shown;
    }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
        const QPixmap shown = pixmap(rect.size() * painter->device()->devicePixelRatio(), mode, state);
        painter->drawPixmap(rect, shown);
    }

    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override {
        QList<QSize> sizes;
        for (int side : kSizes)
            sizes.append(QSize(side, side));
        return sizes;
    }

    QIconEngine* clone() const override { return new ProgramIconEngine(*this); }
    QString key() const override { return QStringLiteral("brevalo-program"); }

private:
    // The smallest shipped size that covers the request, or the largest.
    static int pick(const QSize& size) {
        const int wanted = qMax(size.width(), size.height());
        for (int side : kSizes)
            if (side >= wanted)
                return side;
        return kSizes.back();
    }
    static std::size_t index(int side) {
        for (std::size_t i = 0; i < kSizes.size(); ++i)
            if (kSizes[i] == side)
                return i;
        return kSizes.size() - 1;
    }

    std::array<QPixmap, kSizes.size()> m_read;
};

} // namespace

QIcon programIcon() {
    return QIcon(new ProgramIconEngine());
}

} // namespace brevalo
