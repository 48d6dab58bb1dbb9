#include "formats/student_photo.h"

#include "base/app_error.h"

#include <QBuffer>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QPromise>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace brevalo {

namespace {

// Decoded size bound for one photo, in MiB: a 48-megapixel photo still fits.
constexpr int kDecodeLimitMb = 256;

[[noreturn]] void notAnImage() {
    throw FormatFailure(QStringLiteral("No és una imatge que se sàpiga llegir"));
}

// A fresh image holding only the pixels: no text chunks, no colour profile, nothing to embed.
QImage pixelsOnly(const QImage& image) {
    QImage out(image.size(), image.format());
    const qsizetype line = std::min(image.bytesPerLine(), out.bytesPerLine());
    for (int y = 0; y < image.height(); ++y)
        std::memcpy(out.scanLine(y), image.constScanLine(y), size_t(line));
    return out;
}

} // namespace

namespace student_photo_detail {

QImage onWhite(const QImage& image) {
    if (!image.hasAlphaChannel())
        return image;
    QImage out(image.size(), QImage::Format_RGB888);
    out.fill(Qt::white);
    QPainter painter(&out);
    painter.drawImage(0, 0, image);
    painter.end();
    return out;
}

} // namespace student_photo_detail

QByteArray shrinkStudentPhoto(const QByteArray& bytes) {
    QImageReader::setAllocationLimit(kDecodeLimitMb);
    QBuffer input;
    input.setData(bytes);
    if (!input.open(QIODevice::ReadOnly))
        notAnImage();
    QImageReader reader(&input);
    reader.setDecideFormatFromContent(true);
    // Turns and mirrors the pixels as the orientation tag says.
    reader.setAutoTransform(true);
    // A big photo is decoded at a fraction of its size where the codec can (JPEG scales while
    // decoding): still twice the stored size, so the final smooth shrink keeps its quality.
    const QSize full = reader.size();
    const int fullLonger = std::max(full.width(), full.height());
    if (full.isValid() && fullLonger > 4 * kStudentPhotoMaxSide &&
        reader.supportsOption(QImageIOHandler::ScaledSize)) {
        const double scale = 2.0 * kStudentPhotoMaxSide / fullLonger;
        reader.setScaledSize(QSize(std::max(1, int(std::lround(full.width() * scale))),
                                   std::max(1, int(std::lround(full.height() * scale)))));
    }
    QImage image;
    if (!reader.read(&image) || image.isNull())
        notAnImage();

    image = student_photo_detail::onWhite(image);

    const int longer = std::max(image.width(), image.height());
    if (longer > kStudentPhotoMaxSide) {
        const double scale = double(kStudentPhotoMaxSide) / longer;
        // std::lround rounds halves away from zero.
        const int width = std::max(1, int(std::lround(image.width() * scale)));
        const int height = std::max(1, int(std::lround(image.height() * scale)));
        image = image.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    // Colour tables and deep formats would not survive the plain pixel copy.
    if (image.format() != QImage::Format_RGB888 && image.format() != QImage::Format_RGB32 &&
        image.format() != QImage::Format_Grayscale8)
        image = image.convertToFormat(QImage::Format_RGB32);
    image = pixelsOnly(image);

    QByteArray out;
    QBuffer output(&out);
    output.open(QIODevice::WriteOnly);
    QImageWriter writer(&output, "jpeg");
    writer.setQuality(kStudentPhotoQuality);
    if (!writer.write(image))
        throw FormatFailure(QStringLiteral("No s'ha pogut desar la imatge: ") + writer.errorString());
    return out;
}

QFuture<QByteArray> shrinkStudentPhotoAsync(const QByteArray& bytes) {
    return QtConcurrent::run([bytes](QPromise<QByteArray>& promise) {
        try {
            promise.addResult(shrinkStudentPhoto(bytes));
        } catch (...) {
            promise.setException(std::current_exception());
        }
    });
}

} // namespace brevalo
