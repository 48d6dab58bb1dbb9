/*
 * Draws the header row of the grades grid: coloured block bands above one cell per column, with
 * separate side headers for the names and the final mark. setColumns replaces the columns together
 * with everything derived from them, while setOffset only moves the view; painting, hit tests,
 * tooltips and label queries all compute positions from that same column width and offset. The
 * header does not scroll itself: wheel and keyboard emit scrollRequested, and the view moves once
 * setOffset is called. Presses and keys leave as tapped or longPressed with a column index.
 */
#include "features/grades/grid_header.h"

#include "base/format.h"
#include "domain/day_format.h"
#include "features/grades/grid_header_accessible.h"
#include "l10n/app_localizations.h"
#include "ui/style.h"
#include "ui/theme.h"
#include "ui/widgets/symbols.h"

#include <QAccessible>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTextLayout>
#include <QToolTip>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace brevalo {

namespace {

QFont headerFont(QFont font, double px, int weight) {
    // Pixel sizes are whole numbers and halves round away from zero, so 11.5 becomes 12 and 10.5
    // becomes 11. The lower bound is there because Qt rejects a size of 0.
    font.setPixelSize(qMax(1, int(std::lround(px))));
    font.setWeight(QFont::Weight(weight));
    return font;
}

// Up to `lines` lines of `text` wrapped in `width`, the last cut with an ellipsis; `cut` tells
// whether anything was left out.
QStringList wrapped(const QString& text, const QFont& font, int width, int lines, bool* cut = nullptr) {
    QStringList out;
    QTextLayout layout(text, font);
    layout.beginLayout();
    int start = 0;
    bool elided = false;
    while (out.size() < lines) {
        // An invalid line means the text has run out, so a short text returns fewer lines than
        // allowed and is not marked as cut.
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        const int len = line.textLength();
        if (out.size() == lines - 1) {
            // The last allowed line takes all the remaining text, not just what the layout put on
            // it; otherwise elidedText would have nothing to shorten and the loss would go
            // unnoticed.
            const QString rest = text.mid(start);
            out << QFontMetrics(font).elidedText(rest, Qt::ElideRight, width);
            elided = out.last() != rest;
            break;
        }
        // Trimming drops the space at the wrap, but start moves by the untrimmed length: if
        // "Examen final" breaks after "Examen ", the line is "Examen" and the next one starts at
        // 7.
        out << text.mid(start, len).trimmed();
        start += len;
    }
    layout.endLayout();
    if (cut != nullptr)
        *cut = elided;
    return out;
}

constexpr double kBandFontPx = 11;
constexpr double kBandMinFontPx = 9;

// The label of a block's band in `width`: whole in the band's type when it fits, else in smaller
// type down to 9 px, else the name cut and the weight kept whole, else cut at the end.
struct BandLabel {
    QFont font;
    QString text;
    bool cut = false;
};

BandLabel fitBandLabel(const GradeCategory& category, const QFont& base, double width) {
    const QString weight = QStringLiteral(" · ") + formatWeight(category.weight);
    const QString full = category.name + weight;
    BandLabel out{headerFont(base, kBandFontPx, 700), full, false};
    for (double px = kBandFontPx; px >= kBandMinFontPx; px -= 0.5) {
        // The font is stored before it is measured, so when no size fits, the loop leaves the 9 px
        // font in place and the cutting below measures with it.
        out.font = headerFont(base, px, 700);
        if (QFontMetricsF(out.font).horizontalAdvance(full) <= width)
            return out;
    }
    const QFontMetricsF fm(out.font);
    out.cut = true;
    // The weight's width is set aside first and the name gets what is left; in a very narrow band
    // this can be negative, and then the whole label is cut instead.
    const double room = width - fm.horizontalAdvance(weight);
    // A name cut down to the bare ellipsis is one character long, which is why the test below asks
    // for more than one.
    const QString name = fm.elidedText(category.name, Qt::ElideRight, room);
    // Keep the weight only beside at least a letter of the name.
    if (room > 0 && name.size() > 1)
        out.text = name + weight;
    else
        out.text = fm.elidedText(full, Qt::ElideRight, width);
    return out;
}

} // namespace

// The widest preset is tested first, and a width under 420 keeps the struct's own defaults.
GradebookDims GradebookDims::forWidth(double width, double textScale) {
    GradebookDims d;
    if (width >= 720) {
        d = {220, 76, 112, true, 16, 76};
    } else if (width >= 420) {
        d = {168, 68, 104, true, 14, 76};
    }
    // Set after the presets so that it applies to every width. The scale is held between 1.0 and
    // 1.3: a text scale of 1.5 gives 76 * 1.3 = 98.8, which setColumns rounds up to 99.
    d.headerHeight = 76 * std::clamp(textScale, 1.0, 1.3);
    return d;
}

// Tells how far a band's label slides right to stay in view once the band's left edge has scrolled
// away. The slide stops 96 px before the band's end: for a band from 0 of width 208, an offset of
// 50 shifts by 50 and an offset of 200 by only 112. A band of 96 px or less never shifts, which
// also keeps the clamp's upper bound above its lower one.
double bandLabelShift(double bandStart, double bandWidth, double scrollOffset) {
    if (bandWidth <= 96)
        return 0;
    return std::clamp(scrollOffset - bandStart, 0.0, bandWidth - 96);
}

// ---- column header ----------------------------------------------------------------------------------

GridColumnHeader::GridColumnHeader(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("gradebook-column-header"));
    setFocusPolicy(Qt::StrongFocus);
    // Each column is a part of its own for a screen reader: known before anything asks for the
    // header's accessible part, which is made once.
    installGridHeaderAccessibility();
    setAccessibleName(QStringLiteral("Activitats"));
    m_longPress.setSingleShot(true);
    m_longPress.setInterval(kLongPressMs);
    // Marking the press as fired stops mouseReleaseEvent from also emitting tapped when the button
    // comes up.
    connect(&m_longPress, &QTimer::timeout, this, [this] {
        if (m_pressed < 0)
            return;
        m_longFired = true;
        Q_EMIT longPressed(m_pressed);
    });
}

void GridColumnHeader::setColumns(const QList<GradebookColumn>& columns, const GradebookDims& dims) {
    // Compared before the old list is overwritten, so that assistive tools hear of a reorder only
    // when the columns really differ.
    const bool changed = columns != m_columns;
    m_columns = columns;
    // The cached titles are keyed by column index, and the same index may now stand for another
    // column.
    m_titleLines.clear();
    m_spans = categorySpans(columns);
    m_dims = dims;
    // The focus stays on a real column when the list shrinks. With no columns it is 0, not -1, so
    // code that uses it must also check it against the size.
    m_focus = std::clamp(m_focus, 0, qMax(0, int(columns.size()) - 1));
    setFixedHeight(int(std::ceil(dims.headerHeight)) + kGridBandHeight);
    update();
    if (changed && QAccessible::isActive()) {
        QAccessibleEvent event(this, QAccessible::ObjectReorder);
        QAccessible::updateAccessibility(&event);
    }
}

void GridColumnHeader::setOffset(int offset) {
    if (offset == m_offset)
        return;
    m_offset = offset;
    update();
}

int GridColumnHeader::contentWidth() const {
    return int(m_columns.size()) * m_dims.columnWidth;
}

int GridColumnHeader::columnAt(int x) const {
    // With 104 px columns and an offset of 150, x = 70 gives 220 / 104 = 2. The division truncates
    // toward zero, so a slightly negative position would also yield 0; the test below rejects it.
    // qMax avoids dividing by zero before the dimensions are set.
    const int c = (x + m_offset) / qMax(1, m_dims.columnWidth);
    return x + m_offset >= 0 && c < m_columns.size() ? c : -1;
}

QList<double> GridColumnHeader::bandLabelLefts() const {
    QList<double> out;
    double start = 0;
    for (const CategorySpan& span : m_spans) {
        const double w = span.count * m_dims.columnWidth;
        // Uses the same 6 px inset and the same shift as paintEvent, so these positions match the
        // drawn labels; change both together.
        out << start - m_offset + 6 + bandLabelShift(start, w, m_offset);
        start += w;
    }
    return out;
}

QString GridColumnHeader::headerTitle(int column) const {
    const GradebookColumn& c = m_columns.at(column);
    return c.activity ? c.activity->name : c.category.name;
}

QStringList GridColumnHeader::headerDetails(int column) const {
    const GradebookColumn& c = m_columns.at(column);
    const QString weight = formatNumber(c.category.weight) + kNoBreakSpace + QStringLiteral("%");
    switch (c.kind) {
    case GradebookColumnKind::activity: {
        // The day always comes first. A rubric adds its word, and another activity adds its
        // maximum only when that is not 10, so an ordinary activity out of 10 shows the day alone.
        QStringList details{formatDayCompact(c.activity->day)};
        if (c.activity->type == ActivityType::rubric)
            details << QStringLiteral("Rúbrica");
        else if (c.activity->maxScore != 10)
            details << catalan().gradebookOutOfShort(formatNumber(c.activity->maxScore));
        return details;
    }
    case GradebookColumnKind::category:
        return {weight};
    case GradebookColumnKind::points:
        return {weight, QStringLiteral("punts")};
    }
    return {};
}

QString GridColumnHeader::columnLabel(int column) const {
    const GradebookColumn& c = m_columns.at(column);
    switch (c.kind) {
    case GradebookColumnKind::activity:
        return c.activity->name;
    case GradebookColumnKind::category:
        return QStringLiteral("Nota del bloc: ") + c.category.name;
    case GradebookColumnKind::points:
        return c.category.name + QStringLiteral(": punts");
    }
    return {};
}

QRect GridColumnHeader::columnRect(int column) const {
    // In widget coordinates, below the band. The rectangle is not clipped: with an offset of 150,
    // column 0 starts at -150.
    return QRect(column * m_dims.columnWidth - m_offset, kGridBandHeight, m_dims.columnWidth,
                 height() - kGridBandHeight);
}

void GridColumnHeader::announceFocusedColumn() {
    if (!QAccessible::isActive() || m_focus < 0 || m_focus >= m_columns.size())
        return;
    QAccessibleEvent event(this, QAccessible::Focus);
    // The child number is the column index, so the event names the focused column and not the
    // header as a whole.
    event.setChild(m_focus);
    QAccessible::updateAccessibility(&event);
}

void GridColumnHeader::paintEvent(QPaintEvent*) {
    const AppTheme& theme = currentTheme();
    const ColorScheme& s = theme.scheme;
    QPainter p(this);
    p.fillRect(rect(), s.surface);
    const int cw = m_dims.columnWidth;
    const int top = kGridBandHeight;
    const int h = height() - top;

    // Bands.
    double start = 0;
    for (const CategorySpan& span : m_spans) {
        // A band outside the widget is not drawn, but its width is still added to start below, or
        // the bands after it would slide left.
        const double w = span.count * cw;
        const QRectF band(start - m_offset, 0, w, kGridBandHeight);
        if (band.right() >= 0 && band.left() <= width()) {
            const QColor colour = blockColor(span.categoryIndex);
            p.fillRect(band, withAlpha(colour, 0.22));
            p.fillRect(QRectF(band.left(), band.bottom() - 2, w, 2), colour);
            p.fillRect(QRectF(band.left(), 0, 1, kGridBandHeight), s.outline);
            const double shift = bandLabelShift(start, w, m_offset);
            // Leaves 6 px at both sides and keeps clear of the 2 px stripe at the bottom. Its
            // width is the band's less 12 and the shift, the figure that bandLabelCut and
            // bandLabelText compute again.
            const QRectF textRect = band.adjusted(6 + shift, 0, -6, -2);
            const BandLabel label = fitBandLabel(span.category, theme.text.labelSmall, textRect.width());
            p.setFont(label.font);
            p.setPen(s.onSurface);
            p.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft, label.text);
        }
        start += w;
    }

    // Header cells.
    const QFont detailFont = headerFont(theme.text.labelSmall, 10.5, 400);
    for (int i = 0; i < m_columns.size(); ++i) {
        const QRect cell(i * cw - m_offset, top, cw, h);
        if (cell.right() < 0 || cell.left() > width())
            continue;
        const GradebookColumn& c = m_columns[i];
        const bool activity = c.kind == GradebookColumnKind::activity;
        const QColor colour = blockColor(c.categoryIndex);
        p.fillRect(cell, withAlpha(colour, activity ? 0.07 : 0.16));
        // The first column of a block gets the strong outline and the others a faint one, decided
        // by comparing block ids with the column to the left.
        const bool blockStart = i == 0 || m_columns[i - 1].category.id != c.category.id;
        p.fillRect(QRect(cell.left(), cell.top(), 1, cell.height()),
                   blockStart ? s.outline : withAlpha(s.outlineVariant, 0.5));

        const QFont title = titleFont(i);
        const QFontMetrics tm(title);
        const QRect inner = cell.adjusted(4, 4, -4, -4);
        p.setFont(title);
        p.setPen(s.onSurface);
        // The inner width is the column width less 8, as in focusedTextCut, so both use the same
        // cache entry. The reference points into that cache and is read before the next column is
        // looked up.
        const QStringList& lines = titleLines(i, title, inner.width()).lines;
        int y = inner.top();
        for (const QString& line : lines) {
            p.drawText(QRect(inner.left(), y, inner.width(), tm.height()), Qt::AlignHCenter | Qt::AlignTop,
                       line);
            y += int(tm.height() * 1.05);
        }
        const QStringList details = headerDetails(i);
        const QFontMetrics dm(detailFont);
        const int lineH = int(std::ceil(10.5 * 1.2));
        p.setFont(detailFont);
        // The details are stacked up from the bottom edge. A line is 13 px high, so with
        // inner.bottom() at 95 two lines start at 70 and end exactly at 95; the + 1 is needed
        // because QRect's bottom is the last row inside.
        int dy = inner.bottom() - lineH * int(details.size()) + 1;
        for (int d = 0; d < details.size(); ++d) {
            QRect line(inner.left(), dy, inner.width(), lineH);
            const bool last = d == details.size() - 1;
            QString symbol;
            if (last && c.kind == GradebookColumnKind::activity && c.activity->type == ActivityType::rubric)
                symbol = QStringLiteral("checklist");
            else if (last && c.kind == GradebookColumnKind::category)
                symbol = QStringLiteral("functions");
            else if (last && c.kind == GradebookColumnKind::points)
                symbol = QStringLiteral("thumbs_up_down");
            // The 13 px are the 11 px symbol and a 2 px gap, taken off before the text is cut.
            // Symbol and text are then centred as one: in 96 px, a 43 px text makes 56 and starts
            // 20 px in.
            QString text =
                dm.elidedText(details[d], Qt::ElideRight, inner.width() - (symbol.isEmpty() ? 0 : 13));
            const int tw = dm.horizontalAdvance(text) + (symbol.isEmpty() ? 0 : 13);
            int x = line.left() + (line.width() - tw) / 2;
            if (!symbol.isEmpty()) {
                paintSymbol(&p, symbol, QRectF(x, line.top() + (lineH - 11) / 2.0, 11, 11),
                            s.onSurfaceVariant);
                x += 13;
            }
            p.setPen(s.onSurfaceVariant);
            p.drawText(QRect(x, line.top(), tw, lineH), Qt::AlignLeft | Qt::AlignVCenter, text);
            dy += lineH;
        }
        // Drawn last so that nothing in the cell covers it, and inset so that the 2 px pen stays
        // within the cell.
        if (hasFocus() && i == m_focus) {
            p.setPen(QPen(s.primary, 2));
            p.setBrush(Qt::NoBrush);
            p.drawRect(cell.adjusted(1, 1, -2, -2));
        }
    }
}

const GridColumnHeader::TitleLines& GridColumnHeader::titleLines(int column, const QFont& font,
                                                                 int width) const {
    // Looking up a column for the first time creates an empty entry, and having no lines is what
    // marks it as not yet computed.
    TitleLines& entry = m_titleLines[column];
    const QString fontKey = font.key();
    // A theme change gives another font key and a resize another width, so either one rebuilds the
    // entry without the cache being cleared.
    if (entry.fontKey != fontKey || entry.width != width || entry.lines.isEmpty()) {
        entry.fontKey = fontKey;
        entry.width = width;
        entry.lines = wrapped(headerTitle(column), font, width, 2, &entry.cut);
    }
    return entry;
}

QFont GridColumnHeader::titleFont(int column) const {
    // Painting and focusedTextCut both take the font from here, so a title is judged as cut with
    // the same type it is drawn in.
    return headerFont(currentTheme().text.labelSmall, 11.5,
                      m_columns.at(column).kind == GradebookColumnKind::activity ? 600 : 800);
}

const CategorySpan* GridColumnHeader::spanOf(int column, double* start) const {
    int first = 0;
    for (const CategorySpan& span : m_spans) {
        // first counts the columns before this span. With spans of 3 and 2 columns, column 3 fails
        // 3 < 3, then passes 3 < 5 and starts at 3 column widths. The returned pointer refers to
        // m_spans and is valid only until setColumns runs; for a column past the end, start is
        // left untouched.
        if (column < first + span.count) {
            if (start != nullptr)
                *start = first * m_dims.columnWidth;
            return &span;
        }
        first += span.count;
    }
    return nullptr;
}

QString GridColumnHeader::bandText(const CategorySpan& span) {
    return span.category.name + QStringLiteral(" · ") + formatWeight(span.category.weight);
}

bool GridColumnHeader::bandLabelCut(int column) const {
    double start = 0;
    const CategorySpan* span = spanOf(column, &start);
    if (span == nullptr)
        return false;
    const double w = span->count * m_dims.columnWidth;
    // This is the room the label has at the present scroll position, so the answer can change with
    // the offset: two 104 px columns shifted by 50 leave 208 - 12 - 50 = 146.
    const double room = w - 12 - bandLabelShift(start, w, m_offset);
    return fitBandLabel(span->category, currentTheme().text.labelSmall, room).cut;
}

QString GridColumnHeader::bandLabelText(int column) const {
    double start = 0;
    const CategorySpan* span = spanOf(column, &start);
    if (span == nullptr)
        return {};
    const double w = span->count * m_dims.columnWidth;
    const double room = w - 12 - bandLabelShift(start, w, m_offset);
    return fitBandLabel(span->category, currentTheme().text.labelSmall, room).text;
}

QString GridColumnHeader::fullText(int column) const {
    if (column < 0 || column >= m_columns.size())
        return {};
    // One line each for the title, the details and, when the column has a span, the block with its
    // weight.
    QStringList lines{headerTitle(column), headerDetails(column).join(QStringLiteral(" · "))};
    if (const CategorySpan* span = spanOf(column))
        lines << bandText(*span);
    return lines.join(QLatin1Char('\n'));
}

QString GridColumnHeader::toolTipAt(const QPoint& pos) const {
    const int column = columnAt(pos.x());
    if (column < 0)
        return {};
    // Over the band only the block is described; below it, the whole column.
    if (pos.y() < kGridBandHeight) {
        const CategorySpan* span = spanOf(column);
        return span ? bandText(*span) : QString();
    }
    return fullText(column);
}

bool GridColumnHeader::focusedTextCut() const {
    if (m_focus < 0 || m_focus >= m_columns.size())
        return false;
    // The 8 px are the 4 px margins that paintEvent leaves on each side of a cell.
    const int inner = m_dims.columnWidth - 8;
    return titleLines(m_focus, titleFont(m_focus), inner).cut || bandLabelCut(m_focus);
}

void GridColumnHeader::showFocusedText() {
    if (m_focus < 0 || m_focus >= m_columns.size())
        return;
    const QString text = fullText(m_focus);
    // What the header cuts short is read in full beside the focused column.
    // Shown from the event loop: the focus and key events being handled would hide it at once.
    QTimer::singleShot(0, this, [this, text] {
        // The cell is worked out when the timer runs, so it takes in any scrolling that happened
        // since the key press. If the focus has moved on by then, the text no longer matches and
        // the tooltip is hidden; the later request shows its own. Passing this as context drops
        // the call if the header is destroyed first.
        const QRect cell(m_focus * m_dims.columnWidth - m_offset, 0, m_dims.columnWidth, height());
        if (hasFocus() && focusedTextCut() && fullText(m_focus) == text)
            QToolTip::showText(mapToGlobal(cell.bottomLeft()), text, this, cell);
        else if (hasFocus())
            QToolTip::hideText();
    });
}

bool GridColumnHeader::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const QString text = toolTipAt(help->pos());
        if (text.isEmpty()) {
            QToolTip::hideText();
            // An ignored tooltip event goes on to the parent widget, which may have a tooltip of
            // its own.
            event->ignore();
        } else {
            QToolTip::showText(help->globalPos(), text, this);
        }
        return true;
    }
    return QWidget::event(event);
}

void GridColumnHeader::mousePressEvent(QMouseEvent* event) {
    const int c = columnAt(int(event->position().x()));
    // A press on the band or past the last column counts as no column and is left to the base
    // class.
    m_pressed = event->position().y() >= kGridBandHeight ? c : -1;
    m_longFired = false;
    if (m_pressed < 0) {
        QWidget::mousePressEvent(event);
        return;
    }
    m_focus = m_pressed;
    // The right button acts as a long press at once. Setting the flag and leaving the timer alone
    // keeps it from being reported twice.
    if (event->button() == Qt::RightButton) {
        m_longFired = true;
        Q_EMIT longPressed(m_pressed);
        return;
    }
    m_longPress.start();
    update();
}

void GridColumnHeader::mouseReleaseEvent(QMouseEvent* event) {
    m_longPress.stop();
    // Copied before the reset, because the test below still needs it. A tap requires the left
    // button, no long press so far and a release over the column where the press began, so
    // dragging away cancels it.
    const int pressed = m_pressed;
    m_pressed = -1;
    if (pressed >= 0 && !m_longFired && event->button() == Qt::LeftButton &&
        columnAt(int(event->position().x())) == pressed)
        Q_EMIT tapped(pressed);
}

void GridColumnHeader::wheelEvent(QWheelEvent* event) {
    const QPoint delta = event->angleDelta();
    // A horizontal delta wins over a vertical one, and half of it becomes pixels: from an offset
    // of 100, a notch of -120 asks for 160. No limits are applied here, so the request may be
    // negative or past the end.
    const int step = delta.x() != 0 ? delta.x() : delta.y();
    Q_EMIT scrollRequested(m_offset - step / 2);
    event->accept();
}

void GridColumnHeader::ensureVisible(int column) {
    const int cw = m_dims.columnWidth;
    // Scrolls by the least amount that shows the whole column. In a 300 px header with 104 px
    // columns at offset 0, column 3 ends at 416 and asks for 116; a column already in view asks
    // for nothing.
    if (column * cw < m_offset)
        Q_EMIT scrollRequested(column * cw);
    else if ((column + 1) * cw > m_offset + width())
        Q_EMIT scrollRequested((column + 1) * cw - width());
}

void GridColumnHeader::keyPressEvent(QKeyEvent* event) {
    // Without columns the clamp below would have an upper bound of -1, under its lower one, and
    // Enter would report a column that does not exist.
    if (m_columns.isEmpty()) {
        QWidget::keyPressEvent(event);
        return;
    }
    switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Right:
        m_focus = std::clamp(m_focus + (event->key() == Qt::Key_Left ? -1 : 1), 0, int(m_columns.size()) - 1);
        // Scrolling is requested first so that the tooltip and the accessibility event refer to
        // the column's new place.
        ensureVisible(m_focus);
        update();
        showFocusedText();
        announceFocusedColumn();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        // Shift with Enter or Space is the keyboard's long press, as is the Menu key.
        if (event->modifiers() & Qt::ShiftModifier)
            Q_EMIT longPressed(m_focus);
        else
            Q_EMIT tapped(m_focus);
        return;
    case Qt::Key_Menu:
        Q_EMIT longPressed(m_focus);
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

void GridColumnHeader::focusInEvent(QFocusEvent* event) {
    // The focused column may have been scrolled out of view while the focus was elsewhere.
    ensureVisible(m_focus);
    update();
    QWidget::focusInEvent(event);
    showFocusedText();
    announceFocusedColumn();
}

void GridColumnHeader::focusOutEvent(QFocusEvent* event) {
    update();
    QToolTip::hideText();
    QWidget::focusOutEvent(event);
}

// ---- side headers -------------------------------------------------------------------------------------

GridSideHeader::GridSideHeader(bool finalColumn, QWidget* parent) : QWidget(parent), m_final(finalColumn) {
    // The same class serves both ends of the header row; the flag picks the object name here and
    // the layout in paintEvent.
    setObjectName(finalColumn ? QStringLiteral("gradebook-final-header")
                              : QStringLiteral("gradebook-name-header"));
}

void GridSideHeader::setTexts(const QString& title, const QString& subtitle) {
    // Unchanged texts cause neither a repaint nor a change of the accessible name.
    if (title == m_title && subtitle == m_subtitle)
        return;
    m_title = title;
    m_subtitle = subtitle;
    setAccessibleName(subtitle.isEmpty() ? title : title + QStringLiteral(", ") + subtitle);
    update();
}

void GridSideHeader::paintEvent(QPaintEvent*) {
    const AppTheme& theme = currentTheme();
    const ColorScheme& s = theme.scheme;
    QPainter p(this);
    p.fillRect(rect(), s.surface);
    const QRect inner = rect().adjusted(m_final ? 8 : 12, 4, -8, -8);
    if (m_final) {
        p.fillRect(QRect(0, 0, 1, height()), s.outlineVariant);
        const QFont small = headerFont(theme.text.labelSmall, 11, 400);
        QFont bold = theme.text.labelLarge;
        bold.setBold(true);
        const QFontMetrics sm(small);
        p.setFont(small);
        p.setPen(s.onSurfaceVariant);
        // The final column is laid out from the bottom up: the subtitle takes the lowest line and
        // the title sits directly on top of it. Only the subtitle is shortened to the width.
        const QRect sub(inner.left(), inner.bottom() - sm.height(), inner.width(), sm.height());
        p.drawText(sub, Qt::AlignCenter, sm.elidedText(m_subtitle, Qt::ElideRight, inner.width()));
        p.setFont(bold);
        p.setPen(s.onSurface);
        const QFontMetrics bm(bold);
        p.drawText(QRect(inner.left(), sub.top() - bm.height(), inner.width(), bm.height()), Qt::AlignCenter,
                   m_title);
        return;
    }
    // The name column draws just its title; a subtitle given to it reaches only the accessible
    // name.
    p.setFont(theme.text.labelLarge);
    p.setPen(s.onSurfaceVariant);
    p.drawText(inner, Qt::AlignLeft | Qt::AlignBottom,
               QFontMetrics(theme.text.labelLarge).elidedText(m_title, Qt::ElideRight, inner.width()));
}

} // namespace brevalo
