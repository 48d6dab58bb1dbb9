/*
 * Builds a paged document in two passes. The add methods only measure content and record where it
 * goes on each page, with nothing drawn yet; finish then creates the real pages and paints them,
 * when the total page count is known. Headers and footers are therefore laid out twice, first for
 * their height and later with the final numbers. Both passes use the same canvas, so measured and
 * painted text share the same fonts.
 */
#include "formats/pdf/pdf_document.h"

#include "base/app_error.h"

namespace brevalo {

namespace {

// Absorbs rounding in the summed heights, so content that exactly fills a page isn't pushed off
// it.
constexpr double kEpsilon = 1e-6;

double bodyWidth(const PdfPageTheme& theme) {
    return theme.width - theme.margins.left - theme.margins.right;
}

} // namespace

PdfDocumentWriter::PdfDocumentWriter(const PdfTheme& theme) : m_canvas(std::make_unique<PdfCanvas>(theme)) {}

PdfDocumentWriter::~PdfDocumentWriter() = default;

void PdfDocumentWriter::setTitle(const QString& title) {
    m_canvas->setTitle(title);
}

void PdfDocumentWriter::setAuthor(const QString& author) {
    m_canvas->setAuthor(author);
}

void PdfDocumentWriter::addFlow(const PdfPageTheme& theme, const PdfNodePtr& body, PdfPagePart header,
                                PdfPagePart footer) {
    const double width = bodyWidth(theme);
    const std::vector<PdfSlice> slices = body ? body->slices(*m_canvas, width) : std::vector<PdfSlice>{};

    double y = 0;
    double pageTop = 0;
    double bottom = 0;
    bool fresh = true; // nothing of the body on the page yet
    const auto newPage = [&] {
        Page page{theme, header, footer, {}};
        // The total isn't known yet, so the current page poses as the last one. A header or footer
        // must keep the same height when finish passes the real total, or the body would no longer
        // fit between them.
        const PdfPageInfo info{int(m_pages.size()), int(m_pages.size()) + 1};
        y = theme.margins.top;
        if (header)
            if (PdfNodePtr node = header(info))
                y += node->layout(*m_canvas, width).height;
        pageTop = y;
        bottom = theme.height - theme.margins.bottom;
        if (footer)
            if (PdfNodePtr node = footer(info))
                bottom -= node->layout(*m_canvas, width).height;
        m_pages.push_back(std::move(page));
        fresh = true;
    };
    const auto place = [&](const PdfLaid& laid) {
        // A slice taller than the page (a table row whose cell holds pages of text) would run off
        // its foot and lose the rest: it is shrunk to the room the page has.
        const double room = bottom - y;
        if (laid.height > room + kEpsilon && room > 0 && laid.paint) {
            // A slice 1400 high with 700 points of room gets k 0.5. Width and height shrink
            // together, and the slice then fills the page exactly.
            const double k = room / laid.height;
            PdfLaid shrunk{laid.width * k, room, [k, paint = laid.paint](PdfCanvas& c, double x, double top) {
                               c.scaled(x, top, k, [&] { paint(c, x, top); });
                           }};
            m_pages.back().items.push_back(Placed{theme.margins.left, y, std::move(shrunk)});
            y += room;
        } else {
            m_pages.back().items.push_back(Placed{theme.margins.left, y, laid});
            y += laid.height;
        }
        fresh = false;
    };

    // Opened before the loop, so an empty or null body still yields one page with its header and
    // footer.
    newPage();
    for (size_t i = 0; i < slices.size(); ++i) {
        const PdfSlice& s = slices[i];
        if (fresh && s.dropAtBreak)
            continue;
        // A slice kept with the next one needs room for the whole chain up to the first slice
        // that is not; a chain taller than a page is let go.
        double need = s.laid.height;
        // Heights of 20, 20 and 100, the first two kept with the next, need 140 points together
        // before the first may be placed.
        for (size_t j = i; j + 1 < slices.size() && slices[j].keepWithNext; ++j)
            need += slices[j + 1].laid.height;
        if (need > bottom - pageTop)
            need = s.laid.height;
        // A fresh page never breaks again, because a new one would offer no more room; place
        // shrinks the slice instead.
        if (!fresh && y + need > bottom + kEpsilon) {
            newPage();
            // A slice marked this way vanishes at the break, so it doesn't open the new page.
            if (s.dropAtBreak)
                continue;
            if (s.repeatHeader)
                place(*s.repeatHeader);
        }
        place(s.laid);
    }
}

// Centres the content between the margins in both directions. The page has no header or footer but
// still counts in the numbering.
void PdfDocumentWriter::addCenteredPage(const PdfPageTheme& theme, const PdfNodePtr& content) {
    const double width = bodyWidth(theme);
    const PdfLaid laid = content->layout(*m_canvas, width);
    const double height = theme.height - theme.margins.top - theme.margins.bottom;
    Page page{theme, {}, {}, {}};
    page.items.push_back(Placed{theme.margins.left + (width - laid.width) / 2,
                                theme.margins.top + (height - laid.height) / 2, laid});
    m_pages.push_back(std::move(page));
}

// The caller's fonts are replaced when loading fails, so text prepared with them afterwards suits
// the faces the writer really has. A failure with the built-in fonts goes on to the caller.
std::unique_ptr<PdfDocumentWriter> openDocumentWriter(PdfFonts& fonts) {
    if (!fonts.isBuiltIn()) {
        try {
            return std::make_unique<PdfDocumentWriter>(fonts.theme);
        } catch (const Failure&) {
            // Fonts never stop a document.
            fonts = PdfFonts::builtIn();
        }
    }
    return std::make_unique<PdfDocumentWriter>(fonts.theme);
}

// Paints each page in the order header, body, footer. The footer is measured again so that its
// lower edge rests on the bottom margin.
QByteArray PdfDocumentWriter::finish() {
    const int count = pageCount();
    for (int i = 0; i < count; ++i) {
        const Page& page = m_pages[size_t(i)];
        const double width = bodyWidth(page.theme);
        const PdfPageInfo info{i, count};
        m_canvas->beginPage(page.theme.width, page.theme.height);
        if (page.header)
            if (PdfNodePtr node = page.header(info)) {
                const PdfLaid laid = node->layout(*m_canvas, width);
                if (laid.paint)
                    laid.paint(*m_canvas, page.theme.margins.left, page.theme.margins.top);
            }
        for (const Placed& item : page.items)
            if (item.laid.paint)
                item.laid.paint(*m_canvas, item.x, item.y);
        if (page.footer)
            if (PdfNodePtr node = page.footer(info)) {
                const PdfLaid laid = node->layout(*m_canvas, width);
                if (laid.paint)
                    laid.paint(*m_canvas, page.theme.margins.left,
                               page.theme.height - page.theme.margins.bottom - laid.height);
            }
        // Checking after every page stops at the first one that failed, before more pages are
        // painted.
        m_canvas->check();
    }
    return m_canvas->save();
}

} // namespace brevalo
