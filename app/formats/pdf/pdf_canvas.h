#pragma once

#include "formats/pdf/pdf_fonts.h"

#include <QByteArray>
#include <QColor>
#include <QHash>
#include <QImage>
#include <QPointF>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

namespace brevalo {

struct PdfTextStyle {
    double size = 10;
    bool bold = false;
    bool italic = false;
    QColor color = QColor(0x21, 0x21, 0x21);
};

struct PdfStroke {
    double width = 1;
    QColor color = Qt::black;
    std::vector<unsigned> dash; // on, off lengths in points; empty for a solid line
};

// One PDF document on the PDF writer, with the four faces of its theme loaded. Coordinates are
// points from the top left corner of the current page. Text handed in must already suit the
// faces (see pdfText): the built-in ones take one WinAnsi byte per character.
class PdfCanvas {
public:
    explicit PdfCanvas(const PdfTheme& theme);
    ~PdfCanvas();
    PdfCanvas(const PdfCanvas&) = delete;
    PdfCanvas& operator=(const PdfCanvas&) = delete;

    void setTitle(const QString& title);
    void setAuthor(const QString& author);

    // Width of the text in points.
    double textWidth(const QString& text, const PdfTextStyle& style);
    // Distance from the top of a line box of `lineHeight` × size to the baseline.
    double baselineOffset(const PdfTextStyle& style, double lineHeight);

    void beginPage(double width, double height);
    double pageHeight() const { return m_pageHeight; }

    void drawText(double x, double baseline, const QString& text, const PdfTextStyle& style);
    void fillRect(double x, double y, double w, double h, const QColor& color);
    // A rounded rectangle filled and/or stroked (`fill` invalid: no fill; stroke width 0: none).
    void roundedRect(double x, double y, double w, double h, double radius, const QColor& fill,
                     const PdfStroke& stroke);
    void line(double x1, double y1, double x2, double y2, const PdfStroke& stroke);
    void polyline(const std::vector<QPointF>& points, const PdfStroke& stroke);
    void fillCircle(double cx, double cy, double r, const QColor& color);
    // The image scaled to cover the square or rectangle, optionally clipped to the inscribed circle.
    void drawImage(const QImage& image, double x, double y, double w, double h, bool clipCircle);
    // What `paint` draws, scaled by `factor` about the point (x, y).
    void scaled(double x, double y, double factor, const std::function<void()>& paint);

    // The finished document; throws FormatFailure when the PDF writer reported an error.
    QByteArray save();

    // Throws when the PDF writer reported an error so far.
    void check();

private:
    struct Impl;
    std::unique_ptr<Impl> m;
    double m_pageHeight = 0;
};

} // namespace brevalo
