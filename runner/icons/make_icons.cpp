// Draws the program's icon at every size it ships in, and the Windows icon holding the 256 px PNG
// as it is. Not part of the build; run once when the picture changes:
//   g++ -std=c++20 -fPIC make_icons.cpp -o make_icons $(pkg-config --cflags --libs Qt6Gui)
//   QT_QPA_PLATFORM=offscreen ./make_icons ../../assets/fonts/roboto/Roboto-Bold.ttf .
//   mv brevalo.ico ../windows/
#include <QFile>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    const int id = QFontDatabase::addApplicationFont(argv[1]);
    const QString family = QFontDatabase::applicationFontFamilies(id).value(0);
    const QString out = argv[2];
    for (int size : {16, 24, 32, 48, 64, 128, 256}) {
        QImage img(size, size, QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::transparent);
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(size / 256.0, size / 256.0);
        // An indigo tile, a white B and a teal tick on it.
        QPainterPath tile;
        tile.addRoundedRect(QRectF(8, 8, 240, 240), 52, 52);
        p.fillPath(tile, QColor(0x39, 0x49, 0xAB));
        QFont f(family);
        f.setWeight(QFont::Bold);
        f.setPixelSize(196);
        p.setFont(f);
        p.setPen(Qt::white);
        p.drawText(QRectF(8, 0, 220, 256), Qt::AlignCenter, QStringLiteral("B"));
        p.setBrush(QColor(0x00, 0x89, 0x7B));
        p.setPen(QPen(Qt::white, 10));
        p.drawEllipse(QPointF(188, 188), 50, 50);
        QPainterPath tick;
        tick.moveTo(164, 190);
        tick.lineTo(182, 208);
        tick.lineTo(214, 170);
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(Qt::white, 14, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPath(tick);
        p.end();
        img.convertToFormat(QImage::Format_ARGB32)
            .save(QStringLiteral("%1/brevalo-%2.png").arg(out).arg(size));
    }
    // The Windows icon: one 256 px entry holding the 256 px PNG as it is.
    QFile png(out + QStringLiteral("/brevalo-256.png"));
    png.open(QIODevice::ReadOnly);
    const QByteArray bytes = png.readAll();
    QByteArray ico;
    auto u16 = [&](quint16 v) {
        ico.append(char(v & 0xFF));
        ico.append(char(v >> 8));
    };
    auto u32 = [&](quint32 v) {
        u16(v & 0xFFFF);
        u16(v >> 16);
    };
    u16(0);
    u16(1);
    u16(1);
    ico.append(char(0));
    ico.append(char(0));
    ico.append(char(0));
    ico.append(char(0));
    u16(1);
    u16(32);
    u32(bytes.size());
    u32(6 + 16);
    ico.append(bytes);
    QFile f(out + QStringLiteral("/brevalo.ico"));
    f.open(QIODevice::WriteOnly);
    f.write(ico);
}
