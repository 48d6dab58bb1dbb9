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

// A reader of `bytes` held in `input`, its format told by the content, not by a name.
void openReader(QBuffer& input, QImageReader& reader, const QByteArray& bytes) {
    input.setData(bytes);
    if (!input.open(QIODevice::ReadOnly))
        notAnImage();
    reader.setDevice(&input);
    reader.setDecideFormatFromContent(true);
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

QSize shrunkSize(const QSize& size) {
    const int longer = std::max(size.width(), size.height());
    if (longer <= kStudentPhotoMaxSide)
        return size;
    const double scale = double(kStudentPhotoMaxSide) / longer;
    // std::lround rounds halves away from zero.
    return QSize(std::max(1, int(std::lround(size.width() * scale))),
                 std::max(1, int(std::lround(size.height() * scale))));
}

} // namespace student_photo_detail

bool fitsDecodeLimit(const QSize& size, int limitMb) {
    if (size.isEmpty())
        return true;
    // Four bytes a pixel, as the toolkit counts for its own bound.
    return qint64(size.width()) * size.height() * 4 <= qint64(limitMb) * 1024 * 1024;
}

void setImageDecodeLimit() {
    QImageReader::setAllocationLimit(kDecodeLimitMb);
}

QByteArray shrinkStudentPhoto(const QByteArray& bytes) {
    QBuffer input;
    QImageReader reader;
    openReader(input, reader, bytes);
    // Turns and mirrors the pixels as the orientation tag says.
    reader.setAutoTransform(true);
    const QSize full = reader.size();
    // The bound is checked here, per photo: the toolkit's own is process-wide and set once at start.
    if (full.isValid() && !fitsDecodeLimit(full, kDecodeLimitMb))
        notAnImage();
    // A big photo is decoded at a fraction of its size where the codec can (JPEG scales while
    // decoding): still twice the stored size, so the final smooth shrink keeps its quality.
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

    // The final size comes from the photo's own size, upright, so that a photo decoded at a
    // fraction is rounded once, as any other.
    QSize source = image.size();
    if (full.isValid()) {
        source = full;
        if (reader.transformation() & QImageIOHandler::TransformationRotate90)
            source.transpose();
    }
    const QSize target = student_photo_detail::shrunkSize(source);
    if (target != image.size())
        image = image.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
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

QByteArray storableStudentPhoto(const QByteArray& bytes) {
    if (bytes.size() <= kMaxKeptStudentPhotoBytes) {
        QBuffer input;
        QImageReader reader;
        openReader(input, reader, bytes);
        const QSize size = reader.size();
        if (reader.format() == "jpeg" && size.isValid() &&
            std::max(size.width(), size.height()) <= kStudentPhotoMaxSide) {
            // Decoded whole all the same: a header alone proves no image.
            QImage image;
            if (!reader.read(&image) || image.isNull())
                notAnImage();
            return bytes;
        }
    }
    return shrinkStudentPhoto(bytes);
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
