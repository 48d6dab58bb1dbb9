/*
 * Shows the grades grid as three table views side by side over one model: the names, the scrolling
 * cells and the final scores, with separate header widgets above. One delegate paints all three,
 * taking its texts and pixmaps from GridPaintCache. The vertical offset is copied among the views,
 * the horizontal one between the cells and their header. Clicks and keys end in activate(),
 * clear() or the undo callback, which tell the owner what was asked; the marks themselves change
 * when the owner calls setData() again. Sizes come from GradebookDims and are applied on a resize
 * or a model reset.
 */
#include "features/grades/grid_view.h"

#include "base/format.h"
#include "base/text.h"
#include "domain/qualitative_level.h"
#include "l10n/app_localizations.h"
#include "ui/desktop_conventions.h"
#include "ui/focus_keeper.h"
#include "ui/style.h"
#include "ui/theme.h"
#include "ui/widgets/card.h"
#include "ui/widgets/score_badge.h"
#include "ui/widgets/symbols.h"

#include <QApplication>
#include <QBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>

#include <cmath>

namespace brevalo {

namespace {

constexpr int kGridBottomInset = 88;

// The average row's colour wins over the striping. A scheme may leave the container colours unset;
// an invalid colour then gives way to the plain surface.
QColor rowColour(const ColorScheme& s, bool average, bool even) {
    if (average)
        return s.surfaceContainerHigh.isValid() ? s.surfaceContainerHigh : s.surface;
    if (even)
        return s.surface;
    return s.surfaceContainerLow.isValid() ? s.surfaceContainerLow : s.surface;
}

QColor pointsColour(const ColorScheme& s, int points) {
    if (points < 0)
        return s.error;
    if (points == 0)
        return s.onSurfaceVariant;
    return QColor::fromRgba(0xFF2E7D32);
}

// A table view whose empty space under the rows can be set from outside: room for the floating
// button over the last rows.
class GridTableView : public QTableView {
public:
    using QTableView::QTableView;
    // The value is kept as well as applied, because updateGeometries() has to put it back after
    // each layout.
    void setBottomInset(int inset) {
        m_inset = inset;
        keepInset();
    }
    // A letter or a digit typed on a cell never looks for a row that starts with it: the focus
    // would jump to another student, and the next Delete would clear that student's mark.
    void keyboardSearch(const QString&) override {}

protected:
    // The table sets its margins for its own headers on every layout, which would drop the inset.
    void updateGeometries() override {
        // The order matters: the base class resets the margins, the inset goes back in, and then
        // the range is measured on the viewport that results.
        QTableView::updateGeometries();
        keepInset();
        fitVerticalRange();
    }

private:
    void keepInset() {
        // Setting the margins lays the view out again, so margins that are already right are left
        // alone.
        if (viewportMargins() != QMargins(0, 0, 0, m_inset))
            setViewportMargins(0, 0, 0, m_inset);
    }
    // The table measured its scroll range on the viewport without the inset (it had just dropped
    // it), and a viewport resized while hidden is not measured again: the last rows would stay
    // under the strip. The range is that of the viewport the rows are shown in.
    void fitVerticalRange() {
        // Scrolling is per pixel, so the range is in pixels too: rows 1000 long in a viewport 600
        // high give 0 to 400. Rows that all fit give 0 to 0.
        const int shown = viewport()->height();
        QScrollBar* bar = verticalScrollBar();
        bar->setPageStep(shown);
        bar->setRange(0, qMax(0, verticalHeader()->length() - shown));
    }
    int m_inset = 0;
};

// Makes one of the three views with the same fixed row height and the same inset. The rows line up
// across the views because of that; a height changed in one view alone would break the shared
// vertical offset.
GridTableView* makeView(QWidget* parent, const QString& name) {
    auto* view = new GridTableView(parent);
    view->setObjectName(name);
    view->horizontalHeader()->hide();
    view->verticalHeader()->hide();
    view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    view->verticalHeader()->setDefaultSectionSize(kGridRowHeight);
    view->verticalHeader()->setMinimumSectionSize(kGridRowHeight);
    view->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Lets a column be as narrow as the dims ask instead of being widened to the style's minimum.
    view->horizontalHeader()->setMinimumSectionSize(1);
    view->setShowGrid(false);
    view->setFrameShape(QFrame::NoFrame);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->setSelectionBehavior(QAbstractItemView::SelectItems);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Per pixel in both directions: the header takes the horizontal bar's value as its offset, and
    // the inset's range is computed in pixels.
    view->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    view->setWordWrap(false);
    // Tab leaves the table for the next widget instead of walking through the cells; the arrow
    // keys do that.
    view->setTabKeyNavigation(false);
    view->setMouseTracking(true);
    view->setBottomInset(kGridBottomInset);
    return view;
}

} // namespace

// ---- delegate ------------------------------------------------------------------------------------------

GradebookCellDelegate::GradebookCellDelegate(const GradebookGridModel* model, QObject* parent)
    : QStyledItemDelegate(parent), m_model(model) {}

// Stores the sizes without repainting; applyDims() updates the viewports once everything is in
// place.
void GradebookCellDelegate::setDims(const GradebookDims& dims) {
    m_dims = dims;
}

void GradebookCellDelegate::setPhotos(const QHash<qint64, QByteArray>& photos) {
    m_photos = photos;
}

QSize GradebookCellDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const {
    return QSize(m_dims.columnWidth, kGridRowHeight);
}

// Draws in the caller's pen. The painter gets the same font the text was laid out in, or
// QStaticText would have to lay it out again. A text 20 wide in a cell 60 wide starts 20 from the
// left; one wider than the cell is not cut and sticks out equally on both sides.
void GradebookCellDelegate::drawCentred(QPainter* p, const QRectF& r, GridInk ink,
                                        const QString& text) const {
    if (text.isEmpty())
        return;
    GridPaintCache& cache = GridPaintCache::instance();
    const QStaticText& laid = cache.text(ink, text);
    const QSizeF size = laid.size();
    p->setFont(cache.font(ink));
    p->drawStaticText(
        QPointF(r.left() + (r.width() - size.width()) / 2, r.top() + (r.height() - size.height()) / 2), laid);
}

void GradebookCellDelegate::paint(QPainter* p, const QStyleOptionViewItem& option,
                                  const QModelIndex& index) const {
    // Comes before any drawing: the cache has no fonts until its first call, and after a theme
    // change it would still hold the old texts and pixmaps.
    GridPaintCache::instance().followTheme();
    const ColorScheme& s = currentTheme().scheme;
    const int row = index.row();
    const int column = index.column();
    const bool average = m_model->isAverageRow(row);
    // The average row is kept apart from the student rows, so rowData() must not be asked for it:
    // its row number is one past the end of that list.
    const bool even = !average && m_model->rowData(row).even;
    p->save();
    p->fillRect(option.rect, rowColour(s, average, even));
    if (m_model->isNameColumn(column))
        paintName(p, option.rect, row);
    else if (m_model->isFinalColumn(column))
        paintFinal(p, option.rect, row);
    else
        paintCell(p, option.rect, row, column);
    // Laid over the finished content, so the pointer tints the text and the badge too; the focus
    // ring goes on top of it.
    if (option.state & QStyle::State_MouseOver && !average)
        p->fillRect(option.rect, withAlpha(s.onSurface, 0.04));
    if (option.state & QStyle::State_HasFocus) {
        p->setPen(QPen(s.primary, 2));
        p->setBrush(Qt::NoBrush);
        // A pen 2 wide is centred on its line. Pulled in by 1, the ring of a cell from 0 to 60
        // covers 0 to 2 and 58 to 60, and none of it spills into a neighbour.
        p->drawRect(QRectF(option.rect).adjusted(1, 1, -1, -1));
    }
    p->restore();
}

void GradebookCellDelegate::paintName(QPainter* p, const QRect& r, int row) const {
    GridPaintCache& cache = GridPaintCache::instance();
    const ColorScheme& s = currentTheme().scheme;
    const bool average = m_model->isAverageRow(row);
    // The average row has no avatar, so its label gets a slightly wider left margin.
    const QRect inner = r.adjusted(average ? 12 : 8, 0, -8, 0);
    const GridInk ink = average ? GridInk::average : GridInk::name;
    int textLeft = inner.left();
    if (!average) {
        // The student's photo, or the initials on the student's colour.
        const Student& student = m_model->rowData(row).student;
        const qreal dpr = p->device() ? p->device()->devicePixelRatioF() : 1.0;
        const QPixmap& picture = cache.avatar(student, m_dims.avatarRadius, m_photos.value(student.id), dpr);
        const QSizeF side = picture.deviceIndependentSize();
        // QRect::center() rounds down, hence the + 1: in a row 48 high from 0 the centre is 23,
        // and a picture 32 high starts at 23 - 16 + 1 = 8, leaving 8 above and below.
        p->drawPixmap(QPointF(inner.left(), r.center().y() - side.height() / 2 + 1), picture);
        textLeft = int(inner.left() + side.width()) + 8;
    }
    // This width is part of the cached name's key, so a name column of another width gets its
    // names cut afresh.
    const QRect textRect(textLeft, r.top() + 4, inner.right() - textLeft, r.height() - 8);
    // Two lines at most, the second cut with an ellipsis.
    const QStaticText& lines = cache.nameLines(ink, m_model->cellText(row, 0), textRect.width());
    p->setFont(cache.font(ink));
    p->setPen(s.onSurface);
    const QSizeF size = lines.size();
    p->drawStaticText(QPointF(textRect.left(), textRect.top() + (textRect.height() - size.height()) / 2),
                      lines);
}

void GradebookCellDelegate::paintFinal(QPainter* p, const QRect& r, int row) const {
    const ColorScheme& s = currentTheme().scheme;
    p->fillRect(QRect(r.left(), r.top(), 1, r.height()), s.outlineVariant);
    const bool average = m_model->isAverageRow(row);
    const GridRowData& data = average ? m_model->averageRow() : m_model->rowData(row);
    const GradeScale scale = m_model->results()->scale();
    const std::optional<QString> level = ScoreBadge::levelCodeFor(data.finalScore, scale, m_dims.showLevel);
    // The average row is not marked as incomplete, whatever its data says.
    const bool incomplete = !average && data.partial;
    const QRect inner = r.adjusted(5, 0, -4, 0);
    // A grid shows few distinct badges: each is laid out and rendered once, then drawn as a pixmap.
    const qreal dpr = p->device() ? p->device()->devicePixelRatioF() : 1.0;
    const QPixmap& badge = GridPaintCache::instance().badge(
        GridBadgeLook{data.finalScore, level, scale, incomplete, inner.width()}, dpr);
    const QSizeF size = badge.deviceIndependentSize();
    // Cutting to whole numbers keeps the pixmap off half positions, where it would be blurred: 70
    // of room and a badge 45 wide give 12.5, drawn at 12.
    p->drawPixmap(QPointF(inner.left() + int((inner.width() - size.width()) / 2),
                          r.top() + int((r.height() - size.height()) / 2)),
                  badge);
}

void GradebookCellDelegate::paintCell(QPainter* p, const QRect& r, int row, int column) const {
    const AppTheme& theme = currentTheme();
    const ColorScheme& s = theme.scheme;
    const GradebookColumn& c = m_model->gridColumn(column);
    const bool average = m_model->isAverageRow(row);
    const GridRowData& data = average ? m_model->averageRow() : m_model->rowData(row);
    // The cells run parallel to the grid columns, and model column 0 is the name, so model column
    // 1 is cell 0.
    const GridCell& cell = data.cells.at(column - 1);
    // The tint is nearly transparent and goes over the row colour, so the striping still shows in
    // the block columns.
    if (c.kind != GradebookColumnKind::activity)
        p->fillRect(r, withAlpha(blockColor(c.categoryIndex), 0.06));
    p->fillRect(QRect(r.left(), r.top(), 1, r.height()),
                m_model->startsBlock(column) ? withAlpha(s.outline, 0.6) : withAlpha(s.outlineVariant, 0.35));

    if (const auto* view = std::get_if<GradeCellView>(&cell)) {
        p->setPen(scoreTextColor(theme, view->colorScore));
        drawCentred(p, r, GridInk::grade, view->text);
        // The marks sit inside the focus ring (2 wide at the edge) and clear of the block border.
        constexpr double kInset = 6;
        p->setRenderHint(QPainter::Antialiasing);
        // QRect::right() is the last pixel inside, hence the + 1. In a cell from 0 to 60 the
        // symbol spans 60 - 6 - 11 = 43 to 54, and the comment dot below spans 48 to 54 in the
        // upper corner.
        if (view->partial)
            paintSymbol(p, QStringLiteral("schedule"),
                        QRectF(r.right() + 1 - kInset - 11, r.bottom() + 1 - kInset - 11, 11, 11),
                        s.onSurfaceVariant);
        if (view->hasComment) {
            p->setPen(Qt::NoPen);
            p->setBrush(s.primary);
            p->drawEllipse(QRectF(r.right() + 1 - kInset - 6, r.top() + kInset, 6, 6));
        }
        return;
    }
    // Past the return above the cell holds one of the other two alternatives, so the second
    // std::get cannot throw.
    const std::optional<double> score = std::holds_alternative<BlockCell>(cell)
                                            ? std::get<BlockCell>(cell)
                                            : std::get<PointsCell>(cell).first;
    // In the average row a points cell skips this branch and shows its score alone, centred like a
    // block score.
    if (std::holds_alternative<PointsCell>(cell) && !average) {
        const int points = std::get<PointsCell>(cell).second;
        const int h1 = GridPaintCache::instance().lineHeight(GridInk::block);
        const int h2 = GridPaintCache::instance().lineHeight(GridInk::points);
        // The two lines are centred as one block: in a row 48 high, lines of 19 and 15 start at 7
        // and at 26.
        const int top = r.top() + (r.height() - h1 - h2) / 2;
        p->setPen(scoreTextColor(theme, score));
        drawCentred(p, QRect(r.left(), top, r.width(), h1), GridInk::block, formatScore(score));
        p->setPen(pointsColour(s, points));
        drawCentred(p, QRect(r.left(), top + h1, r.width(), h2), GridInk::points, formatPoints(points));
        return;
    }
    p->setPen(scoreTextColor(theme, score));
    drawCentred(p, r, GridInk::block, formatScore(score));
}

// ---- table ---------------------------------------------------------------------------------------------

GradebookTable::GradebookTable(Callbacks callbacks, QWidget* parent)
    : QWidget(parent), m_callbacks(std::move(callbacks)), m_model(new GradebookGridModel(this)),
      m_delegate(new GradebookCellDelegate(m_model, this)) {
    // Puts together the headers, the divider and the three views, then connects their scrolling,
    // clicks and keys. The column widths are not set here: they wait for the first model reset or
    // resize, which runs applyDims().
    setObjectName(QStringLiteral("gradebook-table"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    auto* headerRow = new QHBoxLayout();
    headerRow->setSpacing(0);
    m_nameHeader = new GridSideHeader(false, this);
    m_header = new GridColumnHeader(this);
    m_finalHeader = new GridSideHeader(true, this);
    headerRow->addWidget(m_nameHeader);
    headerRow->addWidget(m_header, 1);
    headerRow->addWidget(m_finalHeader);
    outer->addLayout(headerRow);
    auto* divider = new QWidget(this);
    divider->setFixedHeight(1);
    divider->setObjectName(QStringLiteral("gradebook-divider"));
    divider->setAutoFillBackground(true);
    setThemeBackground(divider, &ColorScheme::outlineVariant);
    outer->addWidget(divider);

    auto* body = new QHBoxLayout();
    body->setSpacing(0);
    m_names = makeView(this, QStringLiteral("gradebook-names"));
    m_cells = makeView(this, QStringLiteral("gradebook-cells"));
    m_final = makeView(this, QStringLiteral("gradebook-final"));
    // With one model for the three, a row number means the same student in each. applyDims() hides
    // in each view the columns that belong to the others.
    for (QTableView* view : {m_names, m_cells, m_final}) {
        view->setModel(m_model);
        view->setItemDelegate(m_delegate);
        view->installEventFilter(this);
        view->viewport()->installEventFilter(this);
    }
    // A hidden scroll bar still keeps its value and reports changes, so the side views take part
    // in the vertical sync. With no focus on the sides, the keyboard works on the cells alone.
    for (QTableView* side : {m_names, m_final}) {
        side->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        side->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        side->setFocusPolicy(Qt::NoFocus);
    }
    m_cells->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_cells->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The side columns leave room for the cells' horizontal scroll bar, so the rows stay aligned;
    // a bar that floats over the cells (the app's own style) takes no room, and the side columns
    // keep the cells' inset, or their last row would end higher than the cells' and stay cut.
    connect(m_cells->horizontalScrollBar(), &QScrollBar::rangeChanged, this, [this](int, int max) {
        QScrollBar* bar = m_cells->horizontalScrollBar();
        const bool takesRoom = bar->style()->styleHint(QStyle::SH_ScrollBar_Transient, nullptr, bar) == 0;
        // A bar 12 high that takes room gives the sides 88 + 12 = 100 at the bottom. A maximum of
        // 0 means there is nothing to scroll and no bar, so they go back to 88.
        const int extra = max > 0 && takesRoom ? bar->sizeHint().height() : 0;
        for (QTableView* side : {m_names, m_final})
            static_cast<GridTableView*>(side)->setBottomInset(kGridBottomInset + extra);
    });
    m_cells->setAccessibleName(QStringLiteral("Notes"));
    // The cells stand between the frozen columns and under the header: the ring stays inside them.
    m_cells->setProperty("brevaloFocusInside", true);
    // However the tab is reached, it starts on the first mark.
    markStart(m_cells);
    body->addWidget(m_names);
    body->addWidget(m_cells, 1);
    body->addWidget(m_final);
    outer->addLayout(body, 1);

    // One vertical offset for the three views; one horizontal offset for the cells and the header.
    for (QTableView* view : {m_names, m_cells, m_final})
        connect(view->verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
            // Each setValue() below can emit valueChanged and come back here. Without the flag, a
            // view with a shorter range would clamp the value and push its own back to the others.
            if (m_syncing)
                return;
            m_syncing = true;
            for (QTableView* other : {m_names, m_cells, m_final})
                other->verticalScrollBar()->setValue(value);
            m_syncing = false;
        });
    connect(m_cells->horizontalScrollBar(), &QScrollBar::valueChanged, m_header,
            &GridColumnHeader::setOffset);
    // The header asks and does not scroll itself: the bar limits the offset to its range, and its
    // valueChanged then moves the header.
    connect(m_header, &GridColumnHeader::scrollRequested, this,
            [this](int offset) { m_cells->horizontalScrollBar()->setValue(offset); });
    connect(m_header, &GridColumnHeader::tapped, this, [this](int c) { tapHeader(c, false); });
    connect(m_header, &GridColumnHeader::longPressed, this, [this](int c) { tapHeader(c, true); });
    for (QTableView* view : {m_names, m_cells, m_final})
        connect(view, &QAbstractItemView::clicked, this,
                [this](const QModelIndex& index) { activate(index.row(), index.column()); });
    // A reset can change the number of columns, so hiding and widths are applied anew. The views
    // were given the model earlier, so their own handling of the reset runs before this.
    connect(m_model, &QAbstractItemModel::modelReset, this, &GradebookTable::applyDims);
    m_dims = GradebookDims::forWidth(width());
}

// Photos show in the name column alone, so the other two views need no repaint.
void GradebookTable::setPhotos(const QHash<qint64, QByteArray>& photos) {
    m_delegate->setPhotos(photos);
    m_names->viewport()->update();
}

void GradebookTable::setData(const GroupTermResults& results, const QList<GradebookColumn>& columns) {
    // Equal results change no row: the model compares them row by row and announces nothing.
    const bool sameColumns = m_model->columns() == columns;
    const QModelIndex current = m_cells->currentIndex();
    m_model->setData(results, columns);
    m_nameHeader->setTexts(catalan().studentsCount(int(results.students.size())));
    m_finalHeader->setTexts(QStringLiteral("Nota"), results.term.name);
    if (!sameColumns) // a mark changes rows only: the header stays as painted
        m_header->setColumns(columns, m_dims);
    // A reset clears the current cell. It is put back by position, not by student: row 4, column 3
    // comes back if the new grid has more than 4 rows and more than 3 columns.
    if (!m_cells->currentIndex().isValid() && current.isValid() && current.row() < m_model->rowCount() &&
        current.column() < m_model->columnCount())
        m_cells->setCurrentIndex(m_model->index(current.row(), current.column()));
    updateTabStops();
}

// A table with no mark to move over (no activity, no student) and a header with no column are no
// Tab stops: the focus would land on an empty box.
void GradebookTable::updateTabStops() {
    // The name and final columns make two on their own, so more than two means at least one column
    // in the middle.
    const bool columns = m_model->columnCount() > 2;
    m_header->setFocusPolicy(columns ? Qt::StrongFocus : Qt::NoFocus);
    m_cells->setFocusPolicy(columns && m_model->rowCount() > 0 ? Qt::StrongFocus : Qt::NoFocus);
}

// Applies m_dims to the delegate, the views and the headers. Each view has all the model's columns
// and shows its own: out of 7, the names view keeps 0, the final one 6 and the cells 1 to 5.
void GradebookTable::applyDims() {
    m_delegate->setDims(m_dims);
    m_names->setFixedWidth(m_dims.nameWidth);
    m_nameHeader->setFixedWidth(m_dims.nameWidth);
    m_final->setFixedWidth(m_dims.finalWidth);
    m_finalHeader->setFixedWidth(m_dims.finalWidth);
    const int columns = m_model->columnCount();
    for (int c = 0; c < columns; ++c) {
        const bool name = c == 0;
        const bool final = c == columns - 1;
        m_names->setColumnHidden(c, !name);
        m_final->setColumnHidden(c, !final);
        m_cells->setColumnHidden(c, name || final);
        if (name)
            m_names->setColumnWidth(c, m_dims.nameWidth);
        else if (final)
            m_final->setColumnWidth(c, m_dims.finalWidth);
        else
            m_cells->setColumnWidth(c, m_dims.columnWidth);
    }
    m_header->setColumns(m_model->columns(), m_dims);
    // The side headers copy the column header's height, so they come after it has received its
    // columns.
    for (QWidget* side : {static_cast<QWidget*>(m_nameHeader), static_cast<QWidget*>(m_finalHeader)})
        side->setFixedHeight(m_header->height());
    // The bar reports its value when it moves, which it may not have done here, so the header is
    // given the offset directly.
    m_header->setOffset(m_cells->horizontalScrollBar()->value());
    for (QTableView* view : {m_names, m_cells, m_final})
        view->viewport()->update();
    updateTabStops();
}

void GradebookTable::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const GradebookDims dims = GradebookDims::forWidth(width());
    // Equal dims are not enough to stop: the constructor sets m_dims without applying them, and
    // the name view's width shows whether that has happened.
    if (dims == m_dims && m_names->width() == dims.nameWidth)
        return;
    m_dims = dims;
    applyDims();
}

// `column` counts from 0 in the list of grid columns, without the name column, unlike the model
// column that activate() and clear() take. A long press on a category does nothing.
void GradebookTable::tapHeader(int column, bool longPress) {
    const GradebookColumn& c = m_model->columns().at(column);
    if (c.kind == GradebookColumnKind::activity) {
        const auto& callback = longPress ? m_callbacks.onActivityLongPress : m_callbacks.onActivityTap;
        if (callback)
            callback(*c.activity);
        return;
    }
    if (!longPress && m_callbacks.onCategoryTap)
        m_callbacks.onCategoryTap(c.category);
}

// Shared by clicks in the three views and by Enter and Space in the cells. The average row and
// rows out of range are ignored, and so is a callback that was not set.
void GradebookTable::activate(int row, int column) {
    if (row < 0 || m_model->isAverageRow(row) || row >= m_model->studentCount())
        return;
    // A copy: a callback may lead to new results in the model, which would replace the row a
    // reference points into.
    const Student student = m_model->rowData(row).student;
    if (m_model->isNameColumn(column) || m_model->isFinalColumn(column)) {
        if (m_callbacks.onStudentTap)
            m_callbacks.onStudentTap(student);
        return;
    }
    const GradebookColumn& c = m_model->gridColumn(column);
    // An activity cell reports the student with the activity, while a points cell acts like a tap
    // on the student. Cells of other kinds do nothing.
    if (c.kind == GradebookColumnKind::activity) {
        if (m_callbacks.onCellTap)
            m_callbacks.onCellTap(student, *c.activity);
    } else if (c.kind == GradebookColumnKind::points) {
        if (m_callbacks.onStudentTap)
            m_callbacks.onStudentTap(student);
    }
}

// Asks the owner to clear the mark through onCellClear; the cell changes when new results arrive.
// Names, final scores, averages and block cells are ignored.
void GradebookTable::clear(int row, int column) {
    if (row < 0 || m_model->isAverageRow(row) || row >= m_model->studentCount() ||
        m_model->isNameColumn(column) || m_model->isFinalColumn(column))
        return;
    const GradebookColumn& c = m_model->gridColumn(column);
    if (c.kind == GradebookColumnKind::activity && m_callbacks.onCellClear)
        m_callbacks.onCellClear(m_model->rowData(row).student, *c.activity);
}

void GradebookTable::setUndoPending(bool pending) {
    // The qualification is needed: inside this class the bare name means this method. With no undo
    // callback nothing is marked as pending, so Ctrl+Z is left to others.
    brevalo::setUndoPending(m_cells, pending && m_callbacks.onUndoKey);
}

// Sees the keys before the cells view does. Returning true ends the event, so a handled key does
// not also reach the table's own navigation; the rest passes through.
bool GradebookTable::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_cells && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        const QModelIndex current = m_cells->currentIndex();
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter || key->key() == Qt::Key_Space) &&
            current.isValid()) {
            activate(current.row(), current.column());
            return true;
        }
        // The keypad modifier is masked out, so Delete on the numeric keypad counts as well, while
        // Shift or Ctrl with Delete does not clear a mark.
        if (key->key() == Qt::Key_Delete && (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier &&
            current.isValid()) {
            clear(current.row(), current.column());
            return true;
        }
        // The key is taken only while an undo is pending; otherwise it goes on to whatever else
        // handles Ctrl+Z.
        if (key->key() == Qt::Key_Z && (key->modifiers() & ~Qt::KeypadModifier) == Qt::ControlModifier &&
            isUndoPending(m_cells) && m_callbacks.onUndoKey) {
            m_callbacks.onUndoKey();
            return true;
        }
        // Home and End stay among the middle columns (the side columns are hidden in this view).
    }
    // Column 1 is the first one after the name, and it is a middle column only when there are more
    // than two. The event is not consumed, so the view still handles the focus itself.
    if (watched == m_cells && event->type() == QEvent::FocusIn && !m_cells->currentIndex().isValid() &&
        m_model->rowCount() > 0 && m_model->columnCount() > 2)
        m_cells->setCurrentIndex(m_model->index(0, 1));
    return QWidget::eventFilter(watched, event);
}

} // namespace brevalo
