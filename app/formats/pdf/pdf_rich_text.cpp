/*
 * Breaks styled spans into lines and gives them as one block or, when breakable, as one slice per
 * line. Both paths first run breakLines, which settles the font sizes, gathers words and pending
 * spaces and fills the lines; laidOf then turns a range of lines into a size and a paint closure.
 * The styles that breakLines hands back must go with its lines, since runs refer to them by span
 * index and they may be scaled down.
 */
#include "formats/pdf/pdf_layout.h"
#include "formats/pdf/pdf_layout_support.h"

#include <algorithm>

namespace brevalo {

namespace {

using namespace layout;

// ---- text -----------------------------------------------------------------------------------

struct Run {
    // Text of a single style, drawn with one call.
    QString text;
    // Index into both the node's spans and the style list made from them, which keep the same
    // order.
    int span = 0;
    // Distance from the left edge of the line, before the line itself is aligned.
    double x = 0;
};

struct Line {
    std::vector<Run> runs;
    double width = 0;
    double height = 0;
    // Measured down from the top of the line, and shared by its runs so that mixed sizes stand on
    // one baseline.
    double baseline = 0;
};

class TextNode : public PdfNode {
public:
    TextNode(QList<PdfSpan> spans, PdfTextOptions options) : m_spans(std::move(spans)), m_options(options) {}

    PdfLaid layout(PdfCanvas& canvas, double maxWidth) const override {
        std::vector<PdfTextStyle> styles;
        const std::vector<Line> lines = breakLines(canvas, maxWidth, styles);
        return laidOf(lines, 0, lines.size(), maxWidth, styles);
    }

    // A start-aligned slice is as wide as its own line, not as the longest line of the text.
    std::vector<PdfSlice> slices(PdfCanvas& canvas, double width) const override {
        if (!m_options.breakable)
            return PdfNode::slices(canvas, width);
        std::vector<PdfTextStyle> styles;
        const std::vector<Line> lines = breakLines(canvas, width, styles);
        std::vector<PdfSlice> out;
        for (size_t i = 0; i < lines.size(); ++i)
            out.push_back(PdfSlice{laidOf(lines, i, i + 1, width, styles)});
        return out;
    }

private:
    // A stretch without spaces or line feeds. It can span several styles, so a word that is half
    // bold is still never split at the change of style.
    struct Word {
        std::vector<Run> fragments; // x unused
        double width = 0;
    };

    std::vector<PdfTextStyle> stylesScaled(PdfCanvas& canvas, double maxWidth) const {
        std::vector<PdfTextStyle> styles;
        for (const PdfSpan& s : m_spans)
            styles.push_back(s.style);
        if (m_options.shrinkToFit) {
            double natural = 0;
            // Line feeds are measured as spaces, so the width is that of the whole text set in one
            // row.
            for (const PdfSpan& s : m_spans)
                natural +=
                    canvas.textWidth(QString(s.text).replace(QLatin1Char('\n'), QLatin1Char(' ')), s.style);
            if (natural > maxWidth && natural > 0) {
                // Text that needs 250 in a width of 200 gives 0.8, so a size of 10 becomes 8. One
                // factor for all spans keeps their proportions.
                const double k = maxWidth / natural;
                for (PdfTextStyle& st : styles)
                    st.size *= k;
            }
        }
        return styles;
    }

    // Reads the spans once from left to right. A word is held back until a space, a line feed or
    // the end closes it, and the spaces before it are held until it is known on which line it
    // lands. `styles` is filled first because the measuring below depends on it.
    std::vector<Line> breakLines(PdfCanvas& canvas, double maxWidth,
                                 std::vector<PdfTextStyle>& styles) const {
        styles = stylesScaled(canvas, maxWidth);
        const bool wrap = !m_options.shrinkToFit;
        std::vector<Line> lines;
        Line line;
        Word word;
        std::vector<Run> pendingSpaces;
        double pendingWidth = 0;
        int lastSpan = 0;
        bool wrapped = false; // the present line was opened by a wrap

        const auto measure = [&](const Run& r) { return canvas.textWidth(r.text, styles[size_t(r.span)]); };
        const auto append = [](std::vector<Run>& runs, const QString& text, int span) {
            if (!runs.empty() && runs.back().span == span)
                runs.back().text += text;
            else
                runs.push_back(Run{text, span, 0});
        };
        // Closes the present line and opens an empty one. Spaces still pending are thrown away, so
        // spaces at the end of a line count neither in its width nor in its alignment.
        const auto finishLine = [&](int spanForEmpty) {
            double height = 0;
            double baseline = 0;
            const auto consider = [&](int span) {
                const PdfTextStyle& st = styles[size_t(span)];
                height = std::max(height, st.size * m_options.lineHeight);
                baseline = std::max(baseline, canvas.baselineOffset(st, m_options.lineHeight));
            };
            // An empty line has no run to take a height from, so the given span lends its style
            // and a blank line keeps its height.
            if (line.runs.empty())
                consider(spanForEmpty);
            for (const Run& r : line.runs)
                consider(r.span);
            line.height = height;
            line.baseline = baseline;
            lines.push_back(std::move(line));
            line = Line{};
            pendingSpaces.clear();
            pendingWidth = 0;
        };
        const auto place = [&](const std::vector<Run>& fragments) {
            for (const Run& r : fragments) {
                const double w = measure(r);
                // Neighbours of the same span merge into one run, so a line in one style is a
                // single drawing call. A new run starts at the width reached so far.
                if (!line.runs.empty() && line.runs.back().span == r.span) {
                    line.runs.back().text += r.text;
                } else {
                    line.runs.push_back(Run{r.text, r.span, line.width});
                }
                line.width += w;
            }
        };
        const auto placeWord = [&]() {
            if (word.fragments.empty())
                return;
            // The spaces count only together with the word that follows them: a line at 90 with a
            // space of 3 and a word of 12 makes 105 and wraps at a width of 100, while the space
            // alone would not.
            if (wrap && !line.runs.empty() && line.width + pendingWidth + word.width > maxWidth + kEpsilon) {
                finishLine(lastSpan);
                wrapped = true;
            }
            // The line holds no word yet, at most the spaces of an indent.
            const bool opening = line.runs.empty();
            // Spaces after a wrap are dropped; those that open a paragraph stay (an indent).
            if (!line.runs.empty() || !wrapped)
                place(pendingSpaces);
            pendingSpaces.clear();
            pendingWidth = 0;
            if (wrap && opening && line.width + word.width > maxWidth + kEpsilon) {
                // A word wider than the line, or than what an indent leaves of it, is broken
                // between characters: it never runs past the edge.
                for (const Run& fragment : word.fragments) {
                    forEachChar(fragment.text, [&](const QString& ch) {
                        const double w = canvas.textWidth(ch, styles[size_t(fragment.span)]);
                        // Breaks only when the line already holds something, so each line takes at
                        // least one character. A width narrower than a single character thus still
                        // moves forward and makes no empty lines.
                        if (!line.runs.empty() && line.width + w > maxWidth + kEpsilon) {
                            finishLine(fragment.span);
                            wrapped = true;
                        }
                        place({Run{ch, fragment.span, 0}});
                    });
                }
            } else {
                place(word.fragments);
            }
            word = Word{};
            wrapped = false;
        };

        for (int s = 0; s < int(m_spans.size()); ++s) {
            const QString& text = m_spans[s].text;
            lastSpan = s;
            qsizetype i = 0;
            while (i < text.size()) {
                const QChar c = text[i];
                // Closes the line even when it is empty, so two line feeds in a row leave a blank
                // line between the texts around them.
                if (c == QLatin1Char('\n')) {
                    placeWord();
                    finishLine(s);
                    wrapped = false;
                    ++i;
                } else if (c == QLatin1Char(' ')) {
                    // A space ends the word before it, then waits in pendingSpaces; several in a
                    // row add up and keep their full width if a word follows on the same line.
                    placeWord();
                    const Run space{QStringLiteral(" "), s, 0};
                    append(pendingSpaces, space.text, s);
                    pendingWidth += measure(space);
                    ++i;
                } else {
                    qsizetype j = i;
                    while (j < text.size() && text[j] != QLatin1Char('\n') && text[j] != QLatin1Char(' '))
                        ++j;
                    const QString part = text.mid(i, j - i);
                    // Not placed yet, because the next span may go on with the same word.
                    append(word.fragments, part, s);
                    word.width += canvas.textWidth(part, styles[size_t(s)]);
                    i = j;
                }
            }
        }
        // The last word has no space or line feed after it to place it.
        placeWord();
        // A line feed at the very end adds no further blank line, while a span of empty text or
        // only spaces still gives one line with a height.
        if (!line.runs.empty() || lines.empty())
            finishLine(lastSpan);
        return lines;
    }

    template <typename Fn> static void forEachChar(const QString& text, Fn&& fn) {
        for (qsizetype i = 0; i < text.size(); ++i) {
            // A character outside the basic plane is two QChars in UTF-16, and cutting between
            // them would leave two halves that cannot be drawn. Such a pair is passed on whole and
            // the index moves by 2; a high surrogate at the very end goes alone.
            const qsizetype n = text[i].isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
            fn(text.mid(i, n));
            i += n - 1;
        }
    }

    PdfLaid laidOf(const std::vector<Line>& all, size_t from, size_t to, double maxWidth,
                   const std::vector<PdfTextStyle>& styles) const {
        // Copied, because the closure outlives the list made by breakLines.
        std::vector<Line> lines(all.begin() + qsizetype(from), all.begin() + qsizetype(to));
        double width = 0;
        double height = 0;
        for (const Line& l : lines) {
            width = std::max(width, l.width);
            height += l.height;
        }
        // Centred and end-aligned text needs the whole width to align in: lines of 120 and 80
        // centred in 200 start at 40 and 60. Text shrunk to fit stays as wide as it is drawn, so
        // its place is left to the parent.
        const bool fill = m_options.align != PdfAlign::start && !m_options.shrinkToFit;
        const double laidWidth = fill ? maxWidth : std::min(width, maxWidth);
        const PdfAlign align = m_options.align;
        return PdfLaid{laidWidth, height,
                       [lines, styles, align, laidWidth](PdfCanvas& c, double x, double y) {
                           double top = y;
                           for (const Line& l : lines) {
                               const double dx = alignOffset(align, laidWidth, l.width);
                               for (const Run& r : l.runs)
                                   c.drawText(x + dx + r.x, top + l.baseline, r.text, styles[size_t(r.span)]);
                               top += l.height;
                           }
                       }};
    }

    QList<PdfSpan> m_spans;
    PdfTextOptions m_options;
};

} // namespace

PdfNodePtr pdfRichText(QList<PdfSpan> spans, PdfTextOptions options) {
    return std::make_shared<TextNode>(std::move(spans), options);
}

PdfNodePtr pdfLabel(const QString& text, const PdfTextStyle& style, PdfTextOptions options) {
    return pdfRichText({PdfSpan{text, style}}, options);
}

} // namespace brevalo
