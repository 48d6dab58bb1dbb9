#pragma once

// Photos as the program stores them: real JPEGs, which every photo check reads.

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QRandomGenerator>

#include <algorithm>

namespace brevalo::test {

// A `side` x `side` JPEG whose file is brought to `size` bytes (when that is more than the image
// alone takes) by comment segments of random bytes, which do not compress, like a photo's.
inline QByteArray jpegPhoto(int size, quint32 seed, int side = 8) {
    QRandomGenerator random(seed);
    QImage image(side, side, QImage::Format_RGB32);
    image.fill(QColor::fromRgb(random.generate()));
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 80);
    QByteArray padding;
    qsizetype missing = size - jpeg.size();
    while (missing >= 5) {
        // Marker, two length bytes that count themselves, then the comment.
        const qsizetype body = std::min<qsizetype>(missing - 4, 65533);
        padding += char(0xFF);
        padding += char(0xFE);
        padding += char((body + 2) >> 8);
        padding += char((body + 2) & 0xFF);
        QByteArray comment(body, Qt::Uninitialized);
        for (char& c : comment)
            c = char(random.bounded(256));
        padding += comment;
        missing -= body + 4;
    }
    return jpeg.left(2) + padding + jpeg.mid(2);
}

// A plain `width` x `height` JPEG of one colour.
inline QByteArray jpegOfSize(int width, int height, QColor fill = Qt::darkCyan) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(fill);
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 90);
    return out;
}

} // namespace brevalo::test
