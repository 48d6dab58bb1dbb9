#pragma once

#include "formats/pdf/pdf_canvas.h"

#include <QImage>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

namespace brevalo {

// Blocks of a PDF page laid out top-down: texts that wrap, rows and columns, boxes, tables whose
// header row repeats on every page they run onto, images and free drawings. A node is an
// immutable description; laying it out at a width gives its size and how to paint it.

enum class PdfAlign { start, center, end };

struct PdfInsets {
    double left = 0;
    double top = 0;
    double right = 0;
    double bottom = 0;

    static PdfInsets all(double v) { return {v, v, v, v}; }
    static PdfInsets symmetric(double horizontal, double vertical) {
        return {horizontal, vertical, horizontal, vertical};
    }
};

// A node laid out: its size and how to paint it with its top left corner at (x, y).
struct PdfLaid {
    double width = 0;
    double height = 0;
    std::function<void(PdfCanvas&, double x, double y)> paint;
};

// One slice of a flow that a page break may fall before.
struct PdfSlice {
    PdfLaid laid;
    bool dropAtBreak = false;  // a gap: not carried to the top of a new page
    bool keepWithNext = false; // never left alone at the bottom of a page
    // Painted again at the top of a page this slice opens (a table's header row).
    std::shared_ptr<const PdfLaid> repeatHeader;
};

class PdfNode {
public:
    virtual ~PdfNode() = default;
    // Lays the node out no wider than `maxWidth`.
    virtual PdfLaid layout(PdfCanvas& canvas, double maxWidth) const = 0;
    // The slices it may be broken into across pages; by default the node is one slice.
    virtual std::vector<PdfSlice> slices(PdfCanvas& canvas, double width) const;
};
using PdfNodePtr = std::shared_ptr<const PdfNode>;

// --- Text ----------------------------------------------------------------------------------------

struct PdfSpan {
    QString text;
    PdfTextStyle style;
};

struct PdfTextOptions {
    PdfAlign align = PdfAlign::start;
    // Each line is a slice of its own, so a long text continues on the next page.
    bool breakable = false;
    // Kept on one line, the sizes scaled down (never up) until it fits the width.
    bool shrinkToFit = false;
    double lineHeight = 1.2; // times the largest size on the line
};

// Wrapped text made of spans; lines break at spaces and line feeds, and a word longer than the
// width is broken between characters. Left-aligned text is as wide as its longest line; centred
// or right-aligned text takes the whole width.
PdfNodePtr pdfRichText(QList<PdfSpan> spans, PdfTextOptions options = {});
PdfNodePtr pdfLabel(const QString& text, const PdfTextStyle& style, PdfTextOptions options = {});

// --- Structure -----------------------------------------------------------------------------------

// Vertical space; dropped when a page break falls on it.
PdfNodePtr pdfGap(double height);
// The node never broken across pages.
PdfNodePtr pdfKeepTogether(PdfNodePtr child);
// The node kept on the page of what follows it (a title over its table).
PdfNodePtr pdfKeepWithNext(PdfNodePtr child);
// A horizontal line across the width.
PdfNodePtr pdfRule(double thickness, const QColor& color);
PdfNodePtr pdfPadding(PdfNodePtr child, PdfInsets insets);
// The child placed at the start, centre or end of the whole width.
PdfNodePtr pdfAlign(PdfNodePtr child, PdfAlign align);
// A drawing of a fixed size.
PdfNodePtr pdfPaint(double width, double height, std::function<void(PdfCanvas&, double x, double y)> paint);
// A drawing as wide as it is given, of a fixed height; the painter gets the width.
PdfNodePtr pdfStretchPaint(double height,
                           std::function<void(PdfCanvas&, double x, double y, double width)> paint);
// The image scaled to cover the rectangle, optionally clipped to the inscribed circle.
PdfNodePtr pdfImage(QImage image, double width, double height, bool clipCircle);

// Children one under the other, each laid out at the full width and placed by `align`. In a
// flow the column breaks between (and inside) its children.
PdfNodePtr pdfColumn(std::vector<PdfNodePtr> children, PdfAlign align = PdfAlign::start);
// A column as wide as its widest child.
PdfNodePtr pdfFitColumn(std::vector<PdfNodePtr> children, PdfAlign align = PdfAlign::start);

struct PdfRowItem {
    enum class Kind { fixed, flex, content };
    PdfNodePtr node;
    Kind kind = Kind::content;
    double value = 0; // width in points (fixed) or share (flex)

    static PdfRowItem fixed(PdfNodePtr node, double width) { return {std::move(node), Kind::fixed, width}; }
    static PdfRowItem flex(PdfNodePtr node, double share = 1) { return {std::move(node), Kind::flex, share}; }
    static PdfRowItem content(PdfNodePtr node) { return {std::move(node), Kind::content, 0}; }
    // Empty space of a fixed width.
    static PdfRowItem space(double width) { return fixed(nullptr, width); }
};

enum class PdfVAlign { top, center };

// Children side by side: fixed ones at their width, content ones as wide as they need, flexible
// ones sharing what is left. With a flexible child the row takes the whole width.
PdfNodePtr pdfRow(std::vector<PdfRowItem> items, PdfVAlign align = PdfVAlign::top);

struct PdfBoxStyle {
    PdfInsets padding;
    QColor fill;         // invalid: no fill
    PdfStroke border{0}; // width 0: no border
    double radius = 0;
    double leftBar = 0; // a bar of this width along the left side
    QColor leftBarColor;
    std::optional<double> width;  // else the whole width
    std::optional<double> height; // else as tall as the content
};
PdfNodePtr pdfBox(PdfNodePtr child, PdfBoxStyle style);

// --- Tables --------------------------------------------------------------------------------------

struct PdfColumnWidth {
    bool flex = true;
    double value = 1;
    static PdfColumnWidth fixed(double points) { return {false, points}; }
    static PdfColumnWidth share(double factor) { return {true, factor}; }
};

struct PdfTableStyle {
    QColor headerFill;
    PdfStroke rule{0.5, Qt::gray};
};

// A table over the whole width: cells aligned to the top, the header row filled and repeated at
// the top of every page the table runs onto, a rule under every row, no vertical lines. Fixed
// columns keep their width; flexible ones share the rest by their factors.
PdfNodePtr pdfTable(std::vector<PdfColumnWidth> columns, std::vector<PdfNodePtr> header,
                    std::vector<std::vector<PdfNodePtr>> rows, PdfTableStyle style);

} // namespace brevalo
