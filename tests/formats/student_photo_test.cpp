#include "formats/student_photo.h"

#include "base/app_error.h"
#include "support/wait.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>

#include <zlib.h>

using namespace brevalo;

namespace {

QByteArray encode(const QImage& image, const char* format) {
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    EXPECT_TRUE(writer.write(image)) << writer.errorString().toStdString();
    return out;
}

QImage decode(const QByteArray& bytes, QByteArray* format = nullptr) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(false);
    if (format)
        *format = reader.format();
    return reader.read();
}

// An EXIF block (APP1) with only an orientation tag, put right after the JPEG start marker.
QByteArray withOrientation(const QByteArray& jpeg, quint16 orientation) {
    QByteArray tiff("II*\0\x08\0\0\0", 8);
    tiff += QByteArray("\x01\0", 2);                   // one entry
    tiff += QByteArray("\x12\x01\x03\0\x01\0\0\0", 8); // 0x0112, SHORT, count 1
    tiff += char(orientation & 0xFF);
    tiff += QByteArray("\0\0\0", 3);
    tiff += QByteArray("\0\0\0\0", 4); // no next IFD
    const QByteArray payload = QByteArray("Exif\0\0", 6) + tiff;
    const int length = int(payload.size()) + 2;
    QByteArray app1("\xFF\xE1", 2);
    app1 += char(length >> 8);
    app1 += char(length & 0xFF);
    app1 += payload;
    return jpeg.left(2) + app1 + jpeg.mid(2);
}

bool near(QRgb a, QColor b, int tolerance = 24) {
    return std::abs(qRed(a) - b.red()) <= tolerance && std::abs(qGreen(a) - b.green()) <= tolerance &&
           std::abs(qBlue(a) - b.blue()) <= tolerance;
}

QImage solid(int w, int h, QColor color = QColor(40, 120, 200)) {
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(color);
    return image;
}

} // namespace

TEST(StudentPhotoTest, SizesAfterShrinking) {
    const struct {
        int w, h;
        int expectedW, expectedH;
    } cases[] = {
        {4000, 3000, 512, 384}, {300, 200, 300, 200}, {512, 300, 512, 300}, {300, 512, 300, 512},
        {5000, 3, 512, 1},      {3, 5000, 1, 512},    {1025, 10, 512, 5}, // 4.995 rounds to 5
    };
    for (const auto& c : cases) {
        QByteArray format;
        const QImage out = decode(shrinkStudentPhoto(encode(solid(c.w, c.h), "png")), &format);
        EXPECT_EQ(format, "jpeg") << c.w << "x" << c.h;
        EXPECT_EQ(out.size(), QSize(c.expectedW, c.expectedH)) << c.w << "x" << c.h;
        EXPECT_TRUE(near(out.pixel(out.width() / 2, out.height() / 2), QColor(40, 120, 200)));
    }
}

// A JPEG large enough to be decoded at a fraction of its size is still rounded once, from its
// own size, also when it is turned upright.
TEST(StudentPhotoTest, LargeJpegsAreRoundedOnceFromTheirOwnSize) {
    const struct {
        int w, h;
        quint16 orientation;
        QSize expected;
    } cases[] = {
        {5120, 1003, 1, QSize(512, 100)}, // 100.3 after one rounding; 101 after two
        {5120, 1003, 6, QSize(100, 512)}, {4000, 3000, 1, QSize(512, 384)},
        {2049, 1001, 1, QSize(512, 250)}, // 250.1
        {2060, 1031, 1, QSize(512, 256)}, // 256.25
    };
    for (const auto& c : cases) {
        const QByteArray jpeg = withOrientation(encode(solid(c.w, c.h), "jpeg"), c.orientation);
        EXPECT_EQ(decode(shrinkStudentPhoto(jpeg)).size(), c.expected)
            << c.w << "x" << c.h << " orientation " << c.orientation;
    }
}

// The toolkit's bound on decoded images is process-wide: shrinking on a worker leaves it as it
// was set at start, and checks its own bound.
TEST(StudentPhotoTest, ShrinkingLeavesTheProcessWideBoundAlone) {
    const int before = QImageReader::allocationLimit();
    QImageReader::setAllocationLimit(300);
    auto shrinking = shrinkStudentPhotoAsync(encode(solid(900, 600), "jpeg"));
    test::await(shrinking);
    EXPECT_EQ(QImageReader::allocationLimit(), 300);
    QImageReader::setAllocationLimit(before);

    EXPECT_TRUE(fitsDecodeLimit(QSize(8192, 8192), 256));
    EXPECT_FALSE(fitsDecodeLimit(QSize(8192, 8193), 256));
    EXPECT_TRUE(fitsDecodeLimit(QSize(), 1));
}

TEST(StudentPhotoTest, OrientationIsBakedAndNoMetadataIsKept) {
    // Top half red, bottom half blue as stored; the tag asks for a quarter turn clockwise.
    QImage stored(4000, 3000, QImage::Format_RGB32);
    stored.fill(Qt::blue);
    QPainter(&stored).fillRect(0, 0, 4000, 1500, Qt::red);
    const QByteArray jpeg = withOrientation(encode(stored, "jpeg"), 6);
    {
        QBuffer check;
        check.setData(jpeg);
        check.open(QIODevice::ReadOnly);
        QImageReader reader(&check);
        ASSERT_EQ(reader.transformation(), QImageIOHandler::TransformationRotate90);
    }

    const QByteArray out = shrinkStudentPhoto(jpeg);
    const QImage upright = decode(out);
    ASSERT_EQ(upright.size(), QSize(384, 512));
    // The stored top ends on the right.
    EXPECT_TRUE(near(upright.pixel(350, 256), Qt::red));
    EXPECT_TRUE(near(upright.pixel(30, 256), Qt::blue));
    EXPECT_FALSE(out.contains(QByteArray("Exif\0\0", 6)));
    QBuffer again;
    again.setData(out);
    again.open(QIODevice::ReadOnly);
    EXPECT_EQ(QImageReader(&again).transformation(), QImageIOHandler::TransformationNone);
}

TEST(StudentPhotoTest, TransparencyBecomesWhite) {
    QImage image(200, 100, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter(&image).fillRect(0, 0, 100, 100, QColor(0, 128, 0));
    image.setText(QStringLiteral("Author"), QStringLiteral("Algú"));
    const QByteArray out = shrinkStudentPhoto(encode(image, "png"));
    const QImage flat = decode(out);
    EXPECT_FALSE(flat.hasAlphaChannel());
    EXPECT_TRUE(near(flat.pixel(150, 50), Qt::white));
    EXPECT_TRUE(near(flat.pixel(50, 50), QColor(0, 128, 0)));
    EXPECT_FALSE(out.contains("Algú"));

    const QImage half = student_photo_detail::onWhite(QImage(QSize(2, 2), QImage::Format_ARGB32));
    EXPECT_FALSE(half.hasAlphaChannel());
}

// A small PNG whose header claims a huge size: decoding it would need gigabytes.
QByteArray hugePngHeader(quint32 side) {
    QByteArray png = encode(solid(4, 4), "png");
    // Signature (8), IHDR length (4) and type (4), then width and height.
    for (int i = 0; i < 4; ++i) {
        png[16 + i] = char((side >> (24 - 8 * i)) & 0xFF);
        png[20 + i] = char((side >> (24 - 8 * i)) & 0xFF);
    }
    const quint32 crc = quint32(crc32(0, reinterpret_cast<const Bytef*>(png.constData() + 12), 17));
    for (int i = 0; i < 4; ++i)
        png[29 + i] = char((crc >> (24 - 8 * i)) & 0xFF);
    return png;
}

TEST(StudentPhotoTest, BytesThatAreNoImageFail) {
    EXPECT_THROW(shrinkStudentPhoto(hugePngHeader(40000)), FormatFailure);

    for (const QByteArray& bytes :
         {QByteArray("Cognoms;Nom\nPuig;Anna\n"), QByteArray(), QByteArray("\x89PNG\r\n")}) {
        try {
            shrinkStudentPhoto(bytes);
            ADD_FAILURE() << "no failure for " << bytes.toStdString();
        } catch (const FormatFailure& e) {
            EXPECT_EQ(e.message(), QStringLiteral("No és una imatge que se sàpiga llegir"));
        }
    }
    EXPECT_THROW(test::await(shrinkStudentPhotoAsync("no")), FormatFailure);
    EXPECT_EQ(decode(test::await(shrinkStudentPhotoAsync(encode(solid(600, 600), "bmp")))).size(),
              QSize(512, 512));
}

namespace {

// A GIF whose header claims `side` x `side` pixels and whose picture data ends at once.
QByteArray bareGif(int side) {
    QByteArray gif("GIF89a");
    for (int i = 0; i < 2; ++i)
        gif += char(side & 0xFF), gif += char(side >> 8);
    gif += QByteArray("\x80\0\0\0\0\0\xff\xff\xff\x2c\0\0\0\0", 14);
    for (int i = 0; i < 2; ++i)
        gif += char(side & 0xFF), gif += char(side >> 8);
    gif += QByteArray("\0\x02\x01\x2c\0\x3b", 6);
    return gif;
}

} // namespace

// A photo from a backup or another device whose reader cannot shrink it as it reads is refused
// before it is decoded when it is far larger than a stored photo; one that the reader shrinks as it
// reads, or that the teacher picks, is still taken.
TEST(StudentPhotoTest, PhotosFromElsewhereTooLargeToDecodeShrunkAreRefused) {
    const int before = QImageReader::allocationLimit();
    setImageDecodeLimit();
    const struct {
        const char* what;
        QByteArray bytes;
        QSize stored; // empty: refused
    } cases[] = {
        {"a GIF of 4097 x 4096", bareGif(4097), QSize()},
        {"a GIF of 4096 x 4096", bareGif(4096), QSize(512, 512)},
        {"a JPEG of 8000 x 6000", encode(solid(8000, 6000), "jpeg"), QSize(512, 384)},
        {"a PNG of 6000 x 6000", encode(solid(6000, 6000), "png"), QSize(512, 512)},
    };
    for (const auto& c : cases) {
        try {
            EXPECT_EQ(decode(storableStudentPhoto(c.bytes)).size(), c.stored) << c.what;
        } catch (const FormatFailure& e) {
            EXPECT_TRUE(c.stored.isEmpty()) << c.what;
            EXPECT_EQ(e.message(), QStringLiteral("No és una imatge que se sàpiga llegir")) << c.what;
        }
    }
    EXPECT_EQ(decode(shrinkStudentPhoto(bareGif(8000))).size(), QSize(512, 512));
    QImageReader::setAllocationLimit(before);
}
