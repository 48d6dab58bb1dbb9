#include "formats/student_photo.h"

#include "base/app_error.h"

#include <QBuffer>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QPromise>
#include <QSemaphore>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace brevalo {

namespace {

// Decoded size bound for one photo, in MiB: a 48-megapixel photo still fits.
constexpr int kDecodeLimitMb = 256;

// What the pictures being decoded at once may take together, however many workers decode them:
// a backup's photos are decoded on every processor, and a picture that the reader cannot shrink
// as it reads costs its whole size. A picture that needs more than all of it is decoded alone.
constexpr qint64 kDecodeBudgetBytes = 256LL * 1024 * 1024;
constexpr qint64 kDecodeBudgetUnit = 64 * 1024;

// A picture from a backup or another device that the reader cannot shrink as it reads is refused
// past 64 times the pixels of a stored photo: the program stores none such, and decoding one
// costs its whole size.
constexpr qint64 kMaxUnscaledPixels = 4096LL * 4096;

// Holds a picture's share of the decoding budget, waiting for it, until it is let go.
class DecodeShare {
public:
    // The decoded picture and one copy of it (flattened on white, or turned into the format the
    // smooth shrink works in) at four bytes a pixel; an unknown size takes the whole budget.
    explicit DecodeShare(const QSize& decoded) {
        constexpr qint64 all = kDecodeBudgetBytes / kDecodeBudgetUnit;
        const qint64 bytes =
            decoded.isValid() ? 8 * qint64(decoded.width()) * decoded.height() : kDecodeBudgetBytes;
        m_units = int(std::clamp<qint64>((bytes + kDecodeBudgetUnit - 1) / kDecodeBudgetUnit, 1, all));
        budget().acquire(m_units);
    }
    ~DecodeShare() { budget().release(m_units); }
    DecodeShare(const DecodeShare&) = delete;
    DecodeShare& operator=(const DecodeShare&) = delete;

private:
    static QSemaphore& budget() {
        static QSemaphore units(int(kDecodeBudgetBytes / kDecodeBudgetUnit));
        return units;
    }
    int m_units = 0;
};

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

namespace {

// `fromElsewhere`: the picture comes from a backup or another device, not picked by the teacher.
QByteArray shrunkPhoto(const QByteArray& bytes, bool fromElsewhere) {
    QBuffer input;
    QImageReader reader;
    openReader(input, reader, bytes);
    // Turns and mirrors the pixels as the orientation tag says.
    reader.setAutoTransform(true);
    const QSize full = reader.size();
    // The bound is checked here, per photo: the toolkit's own is process-wide and set once at start.
    if (full.isValid() && !fitsDecodeLimit(full, kDecodeLimitMb))
        notAnImage();
    // A big photo is decoded at a fraction of its size where the codec can (JPEG and PNG scale
    // while decoding): still twice the stored size, so the final smooth shrink keeps its quality.
    const int fullLonger = std::max(full.width(), full.height());
    const bool scales = reader.supportsOption(QImageIOHandler::ScaledSize);
    QSize decoded = full;
    if (full.isValid() && fullLonger > 4 * kStudentPhotoMaxSide && scales) {
        const double scale = 2.0 * kStudentPhotoMaxSide / fullLonger;
        reader.setScaledSize(QSize(std::max(1, int(std::lround(full.width() * scale))),
                                   std::max(1, int(std::lround(full.height() * scale)))));
        // JPEG decodes in eighths of the full size, the nearest above the size asked for.
        decoded = reader.scaledSize() + QSize((full.width() + 7) / 8, (full.height() + 7) / 8);
    }
    if (fromElsewhere && full.isValid() && !scales &&
        qint64(full.width()) * full.height() > kMaxUnscaledPixels)
        notAnImage();
    const DecodeShare share(decoded);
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

} // namespace

QByteArray shrinkStudentPhoto(const QByteArray& bytes) {
    return shrunkPhoto(bytes, false);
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
            const DecodeShare share(size);
            QImage image;
            if (!reader.read(&image) || image.isNull())
                notAnImage();
            return bytes;
        }
    }
    return shrunkPhoto(bytes, true);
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
