/*
 * Draws text, shapes and photos into a single PDF through the libharu C library. The constructor
 * opens the document and loads four faces; beginPage then has to come before the first drawing
 * call, because every y coordinate is flipped against the height it stores, and save ends the
 * work. The library reports failures through a callback that only records them, so drawing calls
 * carry on silently until check turns the recorded error into an exception. Methods that change
 * line or clip settings bracket themselves with a graphics state save and restore, so those
 * settings don't reach later drawing.
 */
#include "formats/pdf/pdf_canvas.h"

#include "base/app_error.h"

#include <QBuffer>
#include <QImageWriter>

#include <hpdf.h>
#include <hpdf_doc.h>
#include <hpdf_objects.h>

#include <cmath>
#include <cstdio>
#include <string>

namespace brevalo {

namespace {

// Bézier handle length of a quarter circle.
constexpr double kKappa = 0.5522847498;

void onError(HPDF_STATUS error, HPDF_STATUS detail, void* data) {
    // The writer is C: never unwind through it. Keep the first error; callers check.
    auto* slot = static_cast<std::pair<HPDF_STATUS, HPDF_STATUS>*>(data);
    if (slot->first == 0)
        *slot = {error, detail};
}

// The writer's UTF-8 faces carry a character-id map where readers look for the text's Unicode
// map, so copying or searching their text fails in some readers. Their codes are the UTF-16
// units themselves: the right map is the identity, written as ranges of 256 codes.
void giveIdentityUnicodeMap(HPDF_Doc doc, HPDF_Font font) {
    // A bfrange block may hold at most 100 entries, hence the blocks. Leaving out the 8 surrogate
    // rows makes 248 ranges, written as blocks of 100, 100 and 48. The row for 0x41 reads <4100>
    // <41FF> <4100>, so each code maps to itself.
    std::string ranges;
    std::string block;
    int inBlock = 0;
    for (int high = 0; high < 256; ++high) {
        if (high >= 0xD8 && high <= 0xDF)
            continue; // surrogates are never codes of their own
        char line[32];
        std::snprintf(line, sizeof line, "<%02X00> <%02XFF> <%02X00>\n", high, high, high);
        block += line;
        if (++inBlock == 100) {
            ranges += "100 beginbfrange\n" + block + "endbfrange\n";
            block.clear();
            inBlock = 0;
        }
    }
    if (inBlock > 0)
        ranges += std::to_string(inBlock) + " beginbfrange\n" + block + "endbfrange\n";
    const std::string cmap = "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
                             "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
                             "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
                             "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n" +
                             ranges + "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
    // Creating the stream with the document's cross-reference table makes it an object of that
    // document, which frees it; nothing is released here.
    HPDF_Dict stream = HPDF_DictStream_New(doc->mmgr, doc->xref);
    if (!stream)
        return;
    HPDF_Stream_WriteStr(stream->stream, cmap.c_str());
    HPDF_Dict_Add(font, "ToUnicode", stream);
}

} // namespace

struct PdfCanvas::Impl {
    HPDF_Doc doc = nullptr;
    HPDF_Page page = nullptr;
    // The constructor gives the writer the address of this field, so it must stay put as long as
    // the document lives. Impl sits on the heap behind a unique_ptr, which guarantees that.
    std::pair<HPDF_STATUS, HPDF_STATUS> error{0, 0};
    // Taken from the regular face alone and applied to the text of all four, so a theme has to be
    // wholly built in or wholly embedded.
    bool unicode = false;
    HPDF_Font faces[4] = {};
    // Ascent and descent are fractions of the font size, both counted as positive distances from
    // the baseline.
    double ascent[4] = {};
    double descent[4] = {};
    // Width grows linearly with the size, so one entry serves every size of the same text. Entries
    // stay until the canvas is destroyed.
    QHash<QString, double> widths[4]; // width of a text at size 1, per face

    // Regular is 0, bold 1, italic 2 and bold italic 3. The face list in the constructor must keep
    // this order.
    static int index(const PdfTextStyle& s) { return (s.bold ? 1 : 0) + (s.italic ? 2 : 0); }

    // Without Unicode faces each UTF-16 unit gives exactly one byte, and a unit above 0xFF becomes
    // a question mark, so a surrogate pair would print as two.
    QByteArray encode(const QString& text) const {
        if (unicode)
            return text.toUtf8();
        QByteArray bytes(text.size(), Qt::Uninitialized);
        for (qsizetype i = 0; i < text.size(); ++i) {
            const char16_t u = text[i].unicode();
            bytes[i] = char(u <= 0xFF ? u : '?');
        }
        return bytes;
    }

    // Info entries are written as Unicode whatever the faces are: a viewer shows them in its own
    // font, so a name in any script stays whole. The writer turns each character into one UTF-16
    // unit: characters beyond 16 bits are left out.
    void setInfo(HPDF_InfoType type, const QString& text) {
        const QString safe =
            pdfText(text, GlyphTest([](char32_t c) { return c <= 0xFFFF && !QChar::isSurrogate(c); }));
        // The current encoder decides how the writer reads the info string. It is switched for
        // this one call and then put back, and it relies on the constructor having enabled the UTF
        // encodings.
        HPDF_SetCurrentEncoder(doc, "UTF-8");
        HPDF_SetInfoAttr(doc, type, safe.toUtf8().constData());
        HPDF_SetCurrentEncoder(doc, "WinAnsiEncoding");
    }

    void setFill(const QColor& c) { HPDF_Page_SetRGBFill(page, c.redF(), c.greenF(), c.blueF()); }
    void setStroke(const PdfStroke& s) {
        HPDF_Page_SetRGBStroke(page, s.color.redF(), s.color.greenF(), s.color.blueF());
        HPDF_Page_SetLineWidth(page, s.width);
        // A solid stroke leaves the dash setting as it finds it. That works because the callers
        // save the graphics state first and restore it afterwards, so an earlier dash pattern is
        // gone by then.
        if (!s.dash.empty()) {
            std::vector<HPDF_UINT16> pattern(s.dash.begin(), s.dash.end());
            HPDF_Page_SetDash(page, pattern.data(), HPDF_UINT(pattern.size()), 0);
        }
    }
};

PdfCanvas::PdfCanvas(const PdfTheme& theme) : m(std::make_unique<Impl>()) {
    // From here on the writer calls onError with the address of the error slot, so failures in the
    // font loading below are recorded too.
    m->doc = HPDF_New(&onError, &m->error);
    if (!m->doc)
        throw FormatFailure(QStringLiteral("The PDF writer could not start"));
    HPDF_SetCompressionMode(m->doc, HPDF_COMP_ALL);
    HPDF_SetCurrentEncoder(m->doc, "WinAnsiEncoding");
    const PdfFace* faces[4] = {&theme.regular, &theme.bold, &theme.italic, &theme.boldItalic};
    m->unicode = !theme.regular.isBuiltIn();
    // The UTF-8 encoder serves the embedded faces and the info entries of every document.
    HPDF_UseUTFEncodings(m->doc);
    for (int i = 0; i < 4; ++i) {
        const PdfFace& face = *faces[i];
        if (face.isBuiltIn()) {
            m->faces[i] = HPDF_GetFont(m->doc, face.name.toLatin1().constData(), "WinAnsiEncoding");
        } else {
            const QByteArray path = face.fontFile.toLocal8Bit();
            // HPDF_TRUE embeds the font in the file, so the reader's machine doesn't need it. The
            // call gives back the name under which the font is then requested, or null on failure.
            const char* name = HPDF_LoadTTFontFromFile(m->doc, path.constData(), HPDF_TRUE);
            m->faces[i] = name ? HPDF_GetFont(m->doc, name, "UTF-8") : nullptr;
            if (m->faces[i])
                giveIdentityUnicodeMap(m->doc, m->faces[i]);
        }
        // Checked for each face, so a failed load surfaces with the writer's own error code before
        // the metrics of a missing font are read. The null test after it covers a failure that
        // left no code.
        check();
        if (!m->faces[i])
            throw FormatFailure(QStringLiteral("The PDF writer could not load the font ") + face.name);
        // The writer gives metrics in thousandths of the font size, with the descent negative
        // below the baseline; the sign is turned here so the two can be added.
        m->ascent[i] = HPDF_Font_GetAscent(m->faces[i]) / 1000.0;
        m->descent[i] = -HPDF_Font_GetDescent(m->faces[i]) / 1000.0;
    }
}

PdfCanvas::~PdfCanvas() {
    if (m->doc)
        HPDF_Free(m->doc);
}

void PdfCanvas::setTitle(const QString& title) {
    m->setInfo(HPDF_INFO_TITLE, title);
}

void PdfCanvas::setAuthor(const QString& author) {
    m->setInfo(HPDF_INFO_AUTHOR, author);
}

// Measures the encoded bytes that drawText would print, so measured and drawn text agree. A text
// measuring 2500 thousandths is cached as 2.5 and comes out as 25 points at size 10.
double PdfCanvas::textWidth(const QString& text, const PdfTextStyle& style) {
    if (text.isEmpty())
        return 0;
    const int i = Impl::index(style);
    auto it = m->widths[i].constFind(text);
    if (it == m->widths[i].constEnd()) {
        const QByteArray bytes = m->encode(text);
        const HPDF_TextWidth w = HPDF_Font_TextWidth(
            m->faces[i], reinterpret_cast<const HPDF_BYTE*>(bytes.constData()), HPDF_UINT(bytes.size()));
        it = m->widths[i].insert(text, w.width / 1000.0);
    }
    return *it * style.size;
}

double PdfCanvas::baselineOffset(const PdfTextStyle& style, double lineHeight) {
    const int i = Impl::index(style);
    const double glyphs = m->ascent[i] + m->descent[i];
    return ((lineHeight - glyphs) / 2 + m->ascent[i]) * style.size;
}

void PdfCanvas::beginPage(double width, double height) {
    m->page = HPDF_AddPage(m->doc);
    HPDF_Page_SetWidth(m->page, width);
    HPDF_Page_SetHeight(m->page, height);
    // Every drawing method subtracts its y from this value, since PDF counts y upwards from the
    // bottom edge. A stale height would shift the whole page.
    m_pageHeight = height;
}

void PdfCanvas::drawText(double x, double baseline, const QString& text, const PdfTextStyle& style) {
    if (text.isEmpty())
        return;
    const QByteArray bytes = m->encode(text);
    HPDF_Page_BeginText(m->page);
    HPDF_Page_SetFontAndSize(m->page, m->faces[Impl::index(style)], style.size);
    m->setFill(style.color);
    // On a page 842 points high, a baseline 100 points from the top lands at 742.
    HPDF_Page_TextOut(m->page, x, m_pageHeight - baseline, bytes.constData());
    HPDF_Page_EndText(m->page);
}

void PdfCanvas::fillRect(double x, double y, double w, double h, const QColor& color) {
    if (w <= 0 || h <= 0)
        return;
    m->setFill(color);
    // The writer wants the lower left corner, so the height is subtracted as well: y 100 and h 20
    // on an 842 point page give 722.
    HPDF_Page_Rectangle(m->page, x, m_pageHeight - y - h, w, h);
    HPDF_Page_Fill(m->page);
}

void PdfCanvas::roundedRect(double x, double y, double w, double h, double radius, const QColor& fill,
                            const PdfStroke& stroke) {
    const bool doFill = fill.isValid();
    const bool doStroke = stroke.width > 0;
    if (!doFill && !doStroke)
        return;
    // The saved state confines the colours, line width and dash pattern to this shape.
    HPDF_Page_GSave(m->page);
    if (doFill)
        m->setFill(fill);
    if (doStroke)
        m->setStroke(stroke);
    // The stroke runs on the box's edge, inset by half its width so it stays inside.
    const double inset = doStroke ? stroke.width / 2 : 0;
    const double left = x + inset;
    const double right = x + w - inset;
    const double top = m_pageHeight - (y + inset);
    const double bottom = m_pageHeight - (y + h - inset);
    // The radius is cut to half the shorter side so opposite corners can't overlap, and never
    // falls below 0 when the stroke is wider than the box. A 20 by 10 box with a 2 point stroke
    // leaves 18 by 8, so a radius of 6 becomes 4.
    const double r = std::max(0.0, std::min({radius, (right - left) / 2, (top - bottom) / 2}));
    const double k = r * kKappa;
    HPDF_Page page = m->page;
    // The path runs clockwise from the top edge, one curve for each corner. Both handles of a
    // curve lie k from its ends along the adjoining edges, which makes the corner meet the
    // straight sides smoothly.
    HPDF_Page_MoveTo(page, left + r, top);
    HPDF_Page_LineTo(page, right - r, top);
    HPDF_Page_CurveTo(page, right - r + k, top, right, top - r + k, right, top - r);
    HPDF_Page_LineTo(page, right, bottom + r);
    HPDF_Page_CurveTo(page, right, bottom + r - k, right - r + k, bottom, right - r, bottom);
    HPDF_Page_LineTo(page, left + r, bottom);
    HPDF_Page_CurveTo(page, left + r - k, bottom, left, bottom + r - k, left, bottom + r);
    HPDF_Page_LineTo(page, left, top - r);
    HPDF_Page_CurveTo(page, left, top - r + k, left + r - k, top, left + r, top);
    HPDF_Page_ClosePath(page);
    if (doFill && doStroke)
        HPDF_Page_FillStroke(page);
    else if (doFill)
        HPDF_Page_Fill(page);
    else
        HPDF_Page_Stroke(page);
    HPDF_Page_GRestore(page);
}

void PdfCanvas::line(double x1, double y1, double x2, double y2, const PdfStroke& stroke) {
    polyline({QPointF(x1, y1), QPointF(x2, y2)}, stroke);
}

// Fewer than two points or no stroke width draws nothing. The round join keeps sharp bends from
// growing long spikes.
void PdfCanvas::polyline(const std::vector<QPointF>& points, const PdfStroke& stroke) {
    if (points.size() < 2 || stroke.width <= 0)
        return;
    HPDF_Page_GSave(m->page);
    m->setStroke(stroke);
    HPDF_Page_SetLineJoin(m->page, HPDF_ROUND_JOIN);
    HPDF_Page_MoveTo(m->page, points[0].x(), m_pageHeight - points[0].y());
    for (size_t i = 1; i < points.size(); ++i)
        HPDF_Page_LineTo(m->page, points[i].x(), m_pageHeight - points[i].y());
    HPDF_Page_Stroke(m->page);
    HPDF_Page_GRestore(m->page);
}

// The fill colour stays set afterwards; that does no harm because each filling method here sets
// its own colour before it paints.
void PdfCanvas::fillCircle(double cx, double cy, double r, const QColor& color) {
    m->setFill(color);
    HPDF_Page_Circle(m->page, cx, m_pageHeight - cy, r);
    HPDF_Page_Fill(m->page);
}

void PdfCanvas::drawImage(const QImage& image, double x, double y, double w, double h, bool clipCircle) {
    // Three pixels a point is sharp in print and keeps a photo small.
    const QSize target(std::max(1, int(std::lround(w * 3))), std::max(1, int(std::lround(h * 3))));
    // The middle of the image in the target's shape, then scaled: scaling the whole image to cover
    // first made a long thin photo gigabytes big.
    QRect middle(QPoint(0, 0), image.size());
    // Compares the two aspect ratios by cross multiplication, in 64 bits so large photos don't
    // overflow. A 4000 by 3000 image for a 300 by 300 target is the wider one, so a 3000 pixel
    // wide middle is cut starting at x 500; otherwise the top and bottom are trimmed.
    if (qint64(image.width()) * target.height() > qint64(target.width()) * image.height()) {
        const int width =
            std::max(1, int(std::lround(double(image.height()) * target.width() / target.height())));
        middle = QRect((image.width() - width) / 2, 0, width, image.height());
    } else {
        const int height =
            std::max(1, int(std::lround(double(image.width()) * target.height() / target.width())));
        middle = QRect(0, (image.height() - height) / 2, image.width(), height);
    }
    // The cut already has the target's shape, so ignoring the aspect ratio only absorbs rounding.
    // RGB888 drops the alpha channel, which JPEG can't hold.
    const QImage cropped = image.copy(middle)
                               .scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                               .convertToFormat(QImage::Format_RGB888);
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(85);
    if (!writer.write(cropped))
        throw FormatFailure(QStringLiteral("A photo could not be prepared for the PDF: ") +
                            writer.errorString());
    HPDF_Image pdfImage = HPDF_LoadJpegImageFromMem(
        m->doc, reinterpret_cast<const HPDF_BYTE*>(jpeg.constData()), HPDF_UINT(jpeg.size()));
    check();
    if (!pdfImage)
        throw FormatFailure(QStringLiteral("The PDF writer could not embed a photo"));
    HPDF_Page_GSave(m->page);
    // A clip can only be widened again by restoring the saved state, hence the bracket around it.
    // The clip takes effect when the path ends, and EndPath ends it without painting the circle.
    if (clipCircle) {
        HPDF_Page_Circle(m->page, x + w / 2, m_pageHeight - (y + h / 2), std::min(w, h) / 2);
        HPDF_Page_Clip(m->page);
        HPDF_Page_EndPath(m->page);
    }
    HPDF_Page_DrawImage(m->page, pdfImage, x, m_pageHeight - y - h, w, h);
    HPDF_Page_GRestore(m->page);
}

void PdfCanvas::scaled(double x, double y, double factor, const std::function<void()>& paint) {
    const double px = x;
    const double py = m_pageHeight - y;
    HPDF_Page_GSave(m->page);
    // The offsets keep the point (x, y) fixed: with px 100 and factor 0.5, 100 maps to 50 + 50 =
    // 100 and 300 maps to 150 + 50 = 200. The paint function goes on using ordinary page
    // coordinates.
    HPDF_Page_Concat(m->page, factor, 0, 0, factor, px * (1 - factor), py * (1 - factor));
    paint();
    HPDF_Page_GRestore(m->page);
}

// The error is not cleared, so once the writer has failed each later check throws the same first
// error.
void PdfCanvas::check() {
    if (m->error.first != 0) {
        const auto [error, detail] = m->error;
        throw FormatFailure(QStringLiteral("The PDF writer failed (error 0x%1, detail %2)")
                                .arg(quint32(error), 4, 16, QLatin1Char('0'))
                                .arg(quint32(detail)));
    }
}

QByteArray PdfCanvas::save() {
    // An error from earlier drawing is thrown here, before the document is written out.
    check();
    if (HPDF_SaveToStream(m->doc) != HPDF_OK)
        check();
    const HPDF_UINT32 size = HPDF_GetStreamSize(m->doc);
    QByteArray bytes(qsizetype(size), Qt::Uninitialized);
    // Goes in as the buffer's capacity and comes back as the number of bytes read, to which the
    // array is then cut.
    HPDF_UINT32 read = size;
    HPDF_ReadFromStream(m->doc, reinterpret_cast<HPDF_BYTE*>(bytes.data()), &read);
    check();
    bytes.resize(read);
    return bytes;
}

} // namespace brevalo
