/*
 * Turns a tree of immutable nodes into sizes and paint closures. Layout goes down the tree with a
 * maximum width and comes back up as PdfLaid values; a container wraps the closures of its
 * children in one that adds their offsets, so nothing is drawn until the outermost closure is
 * called with a position. The closures capture copies, so they stay valid after the nodes are
 * gone. The other path is slices(), for content that may break across pages: a column strings
 * together the slices of its children, gaps and keep nodes set flags on theirs, and the remaining
 * nodes here fall back to a single slice. The classes are private to this source and are reached
 * through the factory functions at its end.
 */
#include "formats/pdf/pdf_layout.h"

#include "formats/pdf/pdf_layout_support.h"

#include <algorithm>
#include <numeric>

namespace brevalo {

namespace {

using namespace layout;

// ---- simple blocks --------------------------------------------------------------------------

class GapNode : public PdfNode {
public:
    explicit GapNode(double height) : m_height(height) {}
    // The width is 0, so a gap never widens a fit column, and there is no paint function: whoever
    // paints a child must test for that first.
    PdfLaid layout(PdfCanvas&, double) const override { return PdfLaid{0, m_height, {}}; }
    std::vector<PdfSlice> slices(PdfCanvas& canvas, double width) const override {
        PdfSlice s{layout(canvas, width)};
        // layout() cannot carry this flag, which is why the gap builds its slice itself.
        s.dropAtBreak = true;
        return {s};
    }

private:
    double m_height;
};

// Takes all the width it is offered, so a rule inside a fit column stretches that column to the
// full width.
class RuleNode : public PdfNode {
public:
    RuleNode(double thickness, QColor color) : m_thickness(thickness), m_color(color) {}
    PdfLaid layout(PdfCanvas&, double maxWidth) const override {
        const double t = m_thickness;
        const QColor color = m_color;
        return PdfLaid{maxWidth, t,
                       [=](PdfCanvas& c, double x, double y) { c.fillRect(x, y, maxWidth, t, color); }};
    }

private:
    double m_thickness;
    QColor m_color;
};

// Does not override slices(), so even a breakable child becomes one unbroken slice once it is
// padded. The child must not be null.
class PaddingNode : public PdfNode {
public:
    PaddingNode(PdfNodePtr child, PdfInsets insets) : m_child(std::move(child)), m_insets(insets) {}
    PdfLaid layout(PdfCanvas& canvas, double maxWidth) const override {
        const PdfInsets in = m_insets;
        // Insets wider than the room leave the child a width of 0, not a negative one. The result
        // can then be wider than maxWidth: with 50 offered and insets of 30 on both sides it is at
        // least 60.
        PdfLaid inner = m_child->layout(canvas, std::max(0.0, maxWidth - in.left - in.right));
        auto paint = std::move(inner.paint);
        return PdfLaid{inner.width + in.left + in.right, inner.height + in.top + in.bottom,
                       [paint, in](PdfCanvas& c, double x, double y) {
                           // Calling an empty std::function throws, and a gap has no paint.
                           if (paint)
                               paint(c, x + in.left, y + in.top);
                       }};
    }

private:
    PdfNodePtr m_child;
    PdfInsets m_insets;
};

class AlignNode : public PdfNode {
public:
    AlignNode(PdfNodePtr child, PdfAlign align) : m_child(std::move(child)), m_align(align) {}
    PdfLaid layout(PdfCanvas& canvas, double maxWidth) const override {
        PdfLaid inner = m_child->layout(canvas, maxWidth);
        const double dx = alignOffset(m_align, maxWidth, inner.width);
        // Reports the full width, not the child's, so a parent that aligns this node again adds no
        // second offset.
        return shifted(std::move(inner), dx, maxWidth);
    }

private:
    PdfNodePtr m_child;
    PdfAlign m_align;
};

// Serves both keep rules: without m_withNext the child is one slice, with it the child may still
// break but its slices are tied together.
class KeepNode : public PdfNode {
public:
    KeepNode(PdfNodePtr child, bool withNext) : m_child(std::move(child)), m_withNext(withNext) {}
    PdfLaid layout(PdfCanvas& canvas, double maxWidth) const override {
        return m_child->layout(canvas, maxWidth);
    }
    std::vector<PdfSlice> slices(PdfCanvas& canvas, double width) const override {
        // The base version calls layout() of this node, so the child's own slices are never asked
        // for.
        if (!m_withNext)
            return PdfNode::slices(canvas, width);
        std::vector<PdfSlice> out = m_child->slices(canvas, width);
        // The last slice is marked as well, and that mark is what ties the child to the block
        // after it; the marks on the others hold the child's own slices to each other.
        for (PdfSlice& s : out)
            s.keepWithNext = true;
        return out;
    }

private:
    PdfNodePtr m_child;
    bool m_withNext;
};

// Ignores the width offered, so the caller has to choose a size that fits.
class PaintNode : public PdfNode {
public:
    PaintNode(double w, double h, std::function<void(PdfCanvas&, double, double)> paint)
        : m_width(w), m_height(h), m_paint(std::move(paint)) {}
    PdfLaid layout(PdfCanvas&, double) const override { return PdfLaid{m_width, m_height, m_paint}; }

private:
    double m_width;
    double m_height;
    std::function<void(PdfCanvas&, double, double)> m_paint;
};

// ---- column ---------------------------------------------------------------------------------

class ColumnNode : public PdfNode {
public:
    ColumnNode(std::vector<PdfNodePtr> children, PdfAlign align, bool fit)
        : m_children(std::move(children)), m_align(align), m_fit(fit) {}

    PdfLaid layout(PdfCanvas& canvas, double maxWidth) const override {
        std::vector<std::pair<double, PdfLaid>> placed;
        double height = 0;
        double widest = 0;
        // Each child is stored with the height reached before it, which is its top: heights of 10,
        // 5 and 20 give tops of 0, 10 and 15 and a total of 35.
        for (const PdfNodePtr& child : m_children) {
            PdfLaid laid = child->layout(canvas, maxWidth);
            placed.emplace_back(height, laid);
            height += laid.height;
            widest = std::max(widest, laid.width);
        }
        const PdfAlign align = m_align;
        // Children are aligned inside this width when painted. In a fit column the widest child
        // therefore sits at offset 0 and the narrower ones move relative to it.
        const double width = m_fit ? widest : maxWidth;
        return PdfLaid{width, height, [placed, align, width](PdfCanvas& c, double x, double y) {
                           for (const auto& [top, laid] : placed)
                               if (laid.paint)
                                   laid.paint(c, x + alignOffset(align, width, laid.width), y + top);
                       }};
    }

    // Used instead of layout() when the column stands in a flow. Nested columns flatten into one
    // list, because each child is asked for its own slices, and alignment is worked out against
    // the full width.
    std::vector<PdfSlice> slices(PdfCanvas& canvas, double width) const override {
        std::vector<PdfSlice> out;
        for (const PdfNodePtr& child : m_children) {
            for (PdfSlice& s : child->slices(canvas, width)) {
                const double dx = alignOffset(m_align, width, s.laid.width);
                // Only the laid part is replaced, so dropAtBreak, keepWithNext and repeatHeader
                // pass through unchanged. The offset is taken first, since the move empties
                // s.laid.
                s.laid = shifted(std::move(s.laid), dx, width);
                out.push_back(std::move(s));
            }
        }
        return out;
    }

private:
    std::vector<PdfNodePtr> m_children;
    PdfAlign m_align;
    bool m_fit;
};

// ---- row ------------------------------------------------------------------------------------

class RowNode : public PdfNode {
public:
    RowNode(std::vector<PdfRowItem> items, PdfVAlign align) : m_items(std::move(items)), m_align(align) {}

    // Widths are settled in order of how little they can give: fixed items first, then content
    // items, then flexible ones. With 500 offered, a fixed item of 100, a content item that needs
    // 80 and shares of 1 and 3, the remaining 320 is split into 80 and 240.
    PdfLaid layout(PdfCanvas& canvas, double maxWidth) const override {
        const size_t n = m_items.size();
        std::vector<std::optional<PdfLaid>> laid(n);
        std::vector<double> widths(n, 0);
        double used = 0;
        double shares = 0;
        for (size_t i = 0; i < n; ++i) {
            const PdfRowItem& item = m_items[i];
            if (item.kind == PdfRowItem::Kind::fixed) {
                widths[i] = item.value;
                used += item.value;
            } else if (item.kind == PdfRowItem::Kind::flex) {
                shares += item.value;
            }
        }
        for (size_t i = 0; i < n; ++i) {
            if (m_items[i].kind == PdfRowItem::Kind::content && m_items[i].node) {
                // Each content item is offered what the fixed items and the content items before
                // it have left, so the order of the items matters when room is short.
                laid[i] = m_items[i].node->layout(canvas, std::max(0.0, maxWidth - used));
                widths[i] = laid[i]->width;
                used += widths[i];
            }
        }
        // When the other items already fill the row, flexible items get a width of 0 and not a
        // negative one.
        const double free = std::max(0.0, maxWidth - used);
        for (size_t i = 0; i < n; ++i)
            if (m_items[i].kind == PdfRowItem::Kind::flex && shares > 0)
                widths[i] = free * m_items[i].value / shares;
        double height = 0;
        for (size_t i = 0; i < n; ++i) {
            // Fixed and flexible nodes are laid out only now that their widths are known; content
            // nodes already were in the second pass. Items without a node stay empty and add no
            // height.
            if (!laid[i] && m_items[i].node)
                laid[i] = m_items[i].node->layout(canvas, widths[i]);
            if (laid[i])
                height = std::max(height, laid[i]->height);
        }
        // Without shares the row is only as wide as its items, so a parent can align it.
        const double total = shares > 0 ? maxWidth : std::accumulate(widths.begin(), widths.end(), 0.0);
        const PdfVAlign align = m_align;
        return PdfLaid{total, height, [laid, widths, align, height](PdfCanvas& c, double x, double y) {
                           double left = x;
                           for (size_t i = 0; i < laid.size(); ++i) {
                               if (laid[i] && laid[i]->paint) {
                                   // A child 10 high in a row 30 high is moved down by 10.
                                   const double dy =
                                       align == PdfVAlign::center ? (height - laid[i]->height) / 2 : 0;
                                   laid[i]->paint(c, left, y + dy);
                               }
                               // Advances for empty items too, which is how a space item separates
                               // its neighbours.
                               left += widths[i];
                           }
                       }};
    }

private:
    std::vector<PdfRowItem> m_items;
    PdfVAlign m_align;
};

// ---- box ------------------------------------------------------------------------------------

class BoxNode : public PdfNode {
public:
    BoxNode(PdfNodePtr child, PdfBoxStyle style) : m_child(std::move(child)), m_style(std::move(style)) {}

    PdfLaid layout(PdfCanvas& canvas, double maxWidth) const override {
        const PdfBoxStyle st = m_style;
        // A set width is an upper wish: it shrinks to the room there is.
        const double width = st.width ? std::min(*st.width, maxWidth) : maxWidth;
        // A box 200 wide with padding of 10 left and right and a bar of 4 leaves the child 176.
        const double innerWidth = std::max(0.0, width - st.padding.left - st.padding.right - st.leftBar);
        // A box without a child is allowed; it is then as tall as its vertical padding or its set
        // height.
        PdfLaid inner = m_child ? m_child->layout(canvas, innerWidth) : PdfLaid{};
        // A set height replaces the measured one and does not rescale the child.
        const double height = st.height.value_or(inner.height + st.padding.top + st.padding.bottom);
        auto paint = std::move(inner.paint);
        return PdfLaid{width, height, [st, paint, width, height](PdfCanvas& c, double x, double y) {
                           // Painted from back to front: the background and border, the bar over
                           // them, the child last.
                           c.roundedRect(x, y, width, height, st.radius, st.fill, st.border);
                           if (st.leftBar > 0)
                               c.fillRect(x, y, st.leftBar, height, st.leftBarColor);
                           if (paint)
                               paint(c, x + st.leftBar + st.padding.left, y + st.padding.top);
                       }};
    }

private:
    PdfNodePtr m_child;
    PdfBoxStyle m_style;
};

// ---- image ----------------------------------------------------------------------------------

class ImageNode : public PdfNode {
public:
    ImageNode(QImage image, double w, double h, bool circle)
        : m_image(std::move(image)), m_width(w), m_height(h), m_circle(circle) {}
    PdfLaid layout(PdfCanvas&, double) const override {
        // QImage shares its pixels between copies, so the closure keeps the image alive without
        // duplicating it.
        const QImage image = m_image;
        const double w = m_width;
        const double h = m_height;
        const bool circle = m_circle;
        return PdfLaid{w, h,
                       [=](PdfCanvas& c, double x, double y) { c.drawImage(image, x, y, w, h, circle); }};
    }

private:
    QImage m_image;
    double m_width;
    double m_height;
    bool m_circle;
};

} // namespace

// A node that does not override this is never split, whatever it contains.
std::vector<PdfSlice> PdfNode::slices(PdfCanvas& canvas, double width) const {
    return {PdfSlice{layout(canvas, width)}};
}

PdfNodePtr pdfGap(double height) {
    return std::make_shared<GapNode>(height);
}

// Shares its class with pdfKeepWithNext; the flag decides between one slice and tied slices.
PdfNodePtr pdfKeepTogether(PdfNodePtr child) {
    return std::make_shared<KeepNode>(std::move(child), false);
}

PdfNodePtr pdfKeepWithNext(PdfNodePtr child) {
    return std::make_shared<KeepNode>(std::move(child), true);
}

PdfNodePtr pdfRule(double thickness, const QColor& color) {
    return std::make_shared<RuleNode>(thickness, color);
}

PdfNodePtr pdfPadding(PdfNodePtr child, PdfInsets insets) {
    return std::make_shared<PaddingNode>(std::move(child), insets);
}

PdfNodePtr pdfAlign(PdfNodePtr child, PdfAlign align) {
    return std::make_shared<AlignNode>(std::move(child), align);
}

// The painter may run long after this returns, and more than once, so whatever it captures by
// reference must live that long.
PdfNodePtr pdfPaint(double width, double height, std::function<void(PdfCanvas&, double, double)> paint) {
    return std::make_shared<PaintNode>(width, height, std::move(paint));
}

PdfNodePtr pdfStretchPaint(double height, std::function<void(PdfCanvas&, double, double, double)> paint) {
    class StretchNode : public PdfNode {
    public:
        StretchNode(double h, std::function<void(PdfCanvas&, double, double, double)> p)
            : m_height(h), m_paint(std::move(p)) {}
        PdfLaid layout(PdfCanvas&, double maxWidth) const override {
            auto paint = m_paint;
            // The closure holds the width of its own layout, so one node laid out at two widths
            // paints each at the right one.
            return PdfLaid{maxWidth, m_height,
                           [paint, maxWidth](PdfCanvas& c, double x, double y) { paint(c, x, y, maxWidth); }};
        }

    private:
        double m_height;
        std::function<void(PdfCanvas&, double, double, double)> m_paint;
    };
    return std::make_shared<StretchNode>(height, std::move(paint));
}

PdfNodePtr pdfImage(QImage image, double width, double height, bool clipCircle) {
    return std::make_shared<ImageNode>(std::move(image), width, height, clipCircle);
}

// Differs from pdfFitColumn only in the width that layout() reports and aligns within.
PdfNodePtr pdfColumn(std::vector<PdfNodePtr> children, PdfAlign align) {
    return std::make_shared<ColumnNode>(std::move(children), align, false);
}

PdfNodePtr pdfFitColumn(std::vector<PdfNodePtr> children, PdfAlign align) {
    return std::make_shared<ColumnNode>(std::move(children), align, true);
}

PdfNodePtr pdfRow(std::vector<PdfRowItem> items, PdfVAlign align) {
    return std::make_shared<RowNode>(std::move(items), align);
}

PdfNodePtr pdfBox(PdfNodePtr child, PdfBoxStyle style) {
    return std::make_shared<BoxNode>(std::move(child), std::move(style));
}

} // namespace brevalo
