/*
 * Lays out a table as a header followed by its rows, each measured into a block that can paint
 * itself later. The column widths are worked out first from the available width and shared by the
 * header and all rows, which is what keeps the columns aligned. The table can be taken as separate
 * slices, one per row with the header attached for repeating, or as a single block, which is those
 * same slices stacked.
 */
#include "formats/pdf/pdf_layout.h"

#include <algorithm>

namespace brevalo {

namespace {

// ---- table ----------------------------------------------------------------------------------

class TableNode : public PdfNode {
public:
    TableNode(std::vector<PdfColumnWidth> columns, std::vector<PdfNodePtr> header,
              std::vector<std::vector<PdfNodePtr>> rows, PdfTableStyle style)
        : m_columns(std::move(columns)), m_header(std::move(header)), m_rows(std::move(rows)),
          m_style(std::move(style)) {}

    PdfLaid layout(PdfCanvas& canvas, double maxWidth) const override {
        std::vector<PdfSlice> parts = slices(canvas, maxWidth);
        double height = 0;
        std::vector<std::pair<double, PdfLaid>> placed;
        for (PdfSlice& s : parts) {
            // The top is stored before the height grows: slices of 20, 15 and 15 points start at
            // 0, 20 and 35, and the block is 50 high.
            placed.emplace_back(height, s.laid);
            height += s.laid.height;
        }
        return PdfLaid{maxWidth, height, [placed](PdfCanvas& c, double x, double y) {
                           for (const auto& [top, laid] : placed)
                               laid.paint(c, x, y + top);
                       }};
    }

    std::vector<PdfSlice> slices(PdfCanvas& canvas, double width) const override {
        const std::vector<double> widths = columnWidths(width);
        std::vector<PdfSlice> out;
        // All rows point at this one laid header, so it is measured once however many rows there
        // are.
        auto header =
            std::make_shared<const PdfLaid>(rowLaid(canvas, m_header, widths, width, m_style.headerFill));
        PdfSlice head{*header};
        // A header without rows has nothing to stay with, so the flag is set just when a row
        // follows.
        head.keepWithNext = !m_rows.empty();
        out.push_back(head);
        for (const auto& row : m_rows) {
            // An invalid colour tells rowLaid to paint no background.
            PdfSlice s{rowLaid(canvas, row, widths, width, QColor())};
            s.repeatHeader = header;
            out.push_back(std::move(s));
        }
        return out;
    }

private:
    // Fixed columns keep their value and flexible ones divide the rest by share. In a width of
    // 300, a fixed 60 with shares 1 and 2 leaves 240, giving 60, 80 and 160. When the fixed
    // columns use up the width, flexible ones get 0.
    std::vector<double> columnWidths(double width) const {
        double fixed = 0;
        double shares = 0;
        for (const PdfColumnWidth& c : m_columns)
            (c.flex ? shares : fixed) += c.value;
        const double free = std::max(0.0, width - fixed);
        std::vector<double> widths;
        for (const PdfColumnWidth& c : m_columns)
            widths.push_back(c.flex ? (shares > 0 ? free * c.value / shares : 0) : c.value);
        return widths;
    }

    PdfLaid rowLaid(PdfCanvas& canvas, const std::vector<PdfNodePtr>& cells,
                    const std::vector<double>& widths, double width, const QColor& fill) const {
        std::vector<PdfLaid> laid;
        double height = 0;
        // The widths decide the number of cells: a short row ends in blank cells, and cells beyond
        // the last column are ignored.
        for (size_t i = 0; i < widths.size(); ++i) {
            if (i < cells.size() && cells[i]) {
                laid.push_back(cells[i]->layout(canvas, widths[i]));
                height = std::max(height, laid.back().height);
            } else {
                // The empty block keeps the indexes of laid and widths in step; it has no paint
                // function, which is why painting tests for one.
                laid.push_back(PdfLaid{});
            }
        }
        const PdfStroke rule = m_style.rule;
        // The rule lies inside the row's height, so the next row starts below it.
        const double total = height + rule.width;
        return PdfLaid{width, total,
                       [laid, widths, fill, rule, width, height](PdfCanvas& c, double x, double y) {
                           // The background goes first because later drawing covers it.
                           if (fill.isValid())
                               c.fillRect(x, y, width, height, fill);
                           double left = x;
                           for (size_t i = 0; i < laid.size(); ++i) {
                               if (laid[i].paint)
                                   laid[i].paint(c, left, y);
                               // Moves by the column's width, not the cell's own, so a narrow cell
                               // does not shift its neighbours.
                               left += widths[i];
                           }
                           if (rule.width > 0)
                               c.fillRect(x, y + height, width, rule.width, rule.color);
                       }};
    }

    std::vector<PdfColumnWidth> m_columns;
    std::vector<PdfNodePtr> m_header;
    std::vector<std::vector<PdfNodePtr>> m_rows;
    PdfTableStyle m_style;
};

} // namespace

PdfNodePtr pdfTable(std::vector<PdfColumnWidth> columns, std::vector<PdfNodePtr> header,
                    std::vector<std::vector<PdfNodePtr>> rows, PdfTableStyle style) {
    return std::make_shared<TableNode>(std::move(columns), std::move(header), std::move(rows),
                                       std::move(style));
}

} // namespace brevalo
