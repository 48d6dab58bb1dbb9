#pragma once

#include "formats/pdf/pdf_layout.h"

#include <functional>
#include <memory>
#include <vector>

namespace brevalo {

struct PdfPageTheme {
    double width = 595.28; // A4 portrait
    double height = 841.89;
    PdfInsets margins{40, 36, 40, 32};
};

// Where a page lies when its header or footer is built: its index from 0 in the document and
// the document's page count (while the document is still being laid out, its present count).
struct PdfPageInfo {
    int pageIndex = 0;
    int pageCount = 0;
};

// Builds a running header or footer for a page; nullptr for none.
using PdfPagePart = std::function<PdfNodePtr(const PdfPageInfo&)>;

// A document laid out flow after flow. A flow is laid out at once, breaking its body across as
// many pages as it needs; headers and footers are built a first time to measure them and a
// second time when the document is written, so they can print final page counts.
class PdfDocumentWriter {
public:
    explicit PdfDocumentWriter(const PdfTheme& theme);
    ~PdfDocumentWriter();

    void setTitle(const QString& title);
    void setAuthor(const QString& author);

    int pageCount() const { return int(m_pages.size()); }
    PdfCanvas& canvas() { return *m_canvas; }

    void addFlow(const PdfPageTheme& theme, const PdfNodePtr& body, PdfPagePart header = {},
                 PdfPagePart footer = {});
    // One page with the content centred in its body.
    void addCenteredPage(const PdfPageTheme& theme, const PdfNodePtr& content);

    // Paints every page and gives the document's bytes.
    QByteArray finish();

private:
    struct Placed {
        double x;
        double y;
        PdfLaid laid;
    };
    struct Page {
        PdfPageTheme theme;
        PdfPagePart header;
        PdfPagePart footer;
        std::vector<Placed> items;
    };

    std::unique_ptr<PdfCanvas> m_canvas;
    std::vector<Page> m_pages;
};

// A writer for the fonts; when the PDF writer cannot take the embedded faces, `fonts` becomes the
// built-in family (so texts are sanitised for it) and the writer uses that.
std::unique_ptr<PdfDocumentWriter> openDocumentWriter(PdfFonts& fonts);

} // namespace brevalo
