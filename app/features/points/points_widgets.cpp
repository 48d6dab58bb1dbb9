/*
 * Colours, shows and picks point values, and shows the snack that can undo a change. The sign of a
 * value decides its colour, and the selector passes that colour to the chosen segment as ink. The
 * selector keeps the value and the segments: a press changes its state, refresh pushes that state
 * to the segments, and valueChosen tells the outside. Its layout depends on the width of the
 * application window, so it watches that window for resizes from the moment it is shown.
 */
#include "features/points/points_widgets.h"

#include "base/format.h"
#include "domain/points.h"
#include "ui/desktop_conventions.h"
#include "ui/error_reporting.h"
#include "ui/feedback.h"
#include "ui/style.h"
#include "ui/theme.h"
#include "ui/widgets/snack_bar.h"

#include <QDialog>
#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QStyleOptionFocusRect>
#include <QVBoxLayout>

namespace brevalo {

namespace {

const QColor kNegative = QColor::fromRgba(0xFFC62828);
const QColor kZero = QColor::fromRgba(0xFF9E9E9E);
const QColor kPositive = QColor::fromRgba(0xFF2E7D32);

// Window width below which the values split into two rows; 520 itself still gives one row.
constexpr int kOneRowWidth = 520;

// Only positive values need a sign added, as QString::number writes the minus itself: 3 gives
// "+3", 0 gives "0", -2 gives "-2".
QString segmentLabel(int value) {
    return value > 0 ? QStringLiteral("+%1").arg(value) : QString::number(value);
}

} // namespace

// Zero has the same grey in both brightnesses. The other two colours are used as they are in light
// and blended 0.4 of the way to white in dark.
QColor pointsColor(long long value, Brightness brightness) {
    if (value == 0)
        return kZero;
    const QColor base = value < 0 ? kNegative : kPositive;
    if (brightness == Brightness::light)
        return base;
    return AppColors::lerp(base, QColor::fromRgba(0xFFFFFFFF), 0.4);
}

// Reads the theme at the moment of the call, so whoever keeps the result must ask again when the
// theme changes.
QColor pointsColorOf(long long value) {
    return pointsColor(value, currentTheme().brightness);
}

// ---- PointsBadge ----------------------------------------------------------------------------------

PointsBadge::PointsBadge(long long value, bool large, QWidget* parent)
    : QWidget(parent), m_value(value), m_large(large) {
    setObjectName(QStringLiteral("points-badge"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(text());
}

void PointsBadge::setValue(long long value) {
    if (value == m_value)
        return;
    m_value = value;
    setAccessibleName(text());
    // The size policy is fixed, so a longer or shorter number gets its new width only when the
    // layout asks for the hint again.
    updateGeometry();
    update();
}

QString PointsBadge::text() const {
    return formatPoints(m_value);
}

QFont PointsBadge::badgeFont() const {
    // The app's type (Roboto) has tabular figures by default: totals one under another line up.
    QFont f = font();
    f.setPixelSize(m_large ? 20 : 14);
    f.setWeight(QFont::Bold);
    return f;
}

QSize PointsBadge::sizeHint() const {
    const QFontMetrics metrics(badgeFont());
    const int padX = m_large ? 14 : 10;
    const int padY = m_large ? 6 : 3;
    // The minimum keeps short values from giving a narrow badge. In the small size a text 10 wide
    // needs 30 and gets 36, while one 30 wide gets 50.
    const int w = std::max(metrics.horizontalAdvance(text()) + 2 * padX, m_large ? 56 : 36);
    return QSize(w, metrics.height() + 2 * padY);
}

void PointsBadge::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor c = color();
    const double radius = m_large ? 12 : 10;
    // Half a pixel inwards, so that the 1 px outline falls on whole pixels and is not cut off at
    // the widget's edge.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(withAlpha(c, 0.5), 1));
    p.setBrush(withAlpha(c, 0.12));
    p.drawRoundedRect(box, radius, radius);
    p.setFont(badgeFont());
    p.setPen(c);
    p.drawText(rect(), Qt::AlignCenter, text());
}

// ---- PointValueSelector ---------------------------------------------------------------------------

PointValueSegment::PointValueSegment(int value, QWidget* parent) : QAbstractButton(parent), m_value(value) {
    setObjectName(QStringLiteral("point-value-%1").arg(value));
    setText(segmentLabel(value));
    setAccessibleName(segmentLabel(value));
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setMinimumSize(48, 48);
}

// No ink is stored as an invalid colour, which paintEvent tests for: a selected segment without
// ink is painted like an unselected one.
void PointValueSegment::setSelected(bool selected, std::optional<QColor> ink) {
    m_selected = selected;
    m_ink = ink.value_or(QColor());
    update();
}

QSize PointValueSegment::sizeHint() const {
    return QSize(56, 48);
}

void PointValueSegment::paintEvent(QPaintEvent*) {
    const AppTheme& theme = currentTheme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The selection tint goes before the hover tint, so hovering over the chosen value does not
    // change it.
    if (m_selected && m_ink.isValid())
        p.fillRect(rect(), withAlpha(m_ink, 0.18));
    else if (underMouse())
        p.fillRect(rect(), withAlpha(theme.scheme.onSurface, 0.06));
    QFont f = theme.text.labelLarge;
    f.setWeight(QFont::Bold);
    p.setFont(f);
    p.setPen(m_selected && m_ink.isValid() ? m_ink : theme.scheme.onSurface);
    p.drawText(rect(), Qt::AlignCenter, text());
    if (hasFocus()) {
        p.setPen(QPen(theme.scheme.primary, 2));
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRectF(rect()).adjusted(2, 2, -2, -2));
    }
}

namespace {

// A row of segments inside one rounded outline, with hairlines between them.
class SegmentRow : public QWidget {
public:
    explicit SegmentRow(QWidget* parent) : QWidget(parent) {
        auto* layout = new QHBoxLayout(this);
        // The margin keeps the segments off the outline, and the spacing of 1 leaves the gap in
        // which paintEvent draws each hairline.
        layout->setContentsMargins(1, 1, 1, 1);
        layout->setSpacing(1);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const AppTheme& theme = currentTheme();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        const double r = box.height() / 2;
        QPainterPath clip;
        clip.addRoundedRect(box, r, r);
        p.setClipPath(clip);
        p.setPen(Qt::NoPen);
        for (int i = 0; i + 1 < layout()->count(); ++i) {
            const QRect g = layout()->itemAt(i)->geometry();
            // QRect::right() is the last column inside the segment, so one more is the gap: a
            // segment at x 1 and 48 wide ends at 48 and its hairline is at 49. The loop stops
            // before the last item, which has no neighbour.
            p.fillRect(QRect(g.right() + 1, 0, 1, height()), theme.scheme.outline);
        }
        // The outline runs along the clip path itself, so clipping would cut away the outer half
        // of its stroke.
        p.setClipping(false);
        p.setPen(QPen(theme.scheme.outline, 1));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(box, r, r);
    }
};

} // namespace

// Climbs from a dialog to the window of its parent, through nested dialogs too, so that content in
// a narrow dialog still follows the application's width. A dialog without a parent gives its own
// width, and a null widget gives 0.
int appWindowWidth(const QWidget* widget) {
    const QWidget* top = widget ? widget->window() : nullptr;
    while (top && qobject_cast<const QDialog*>(top) && top->parentWidget())
        top = top->parentWidget()->window();
    return top ? top->width() : 0;
}

PointValueSelector::PointValueSelector(int value, QWidget* parent) : QWidget(parent), m_value(value) {
    setObjectName(QStringLiteral("point-value-selector"));
    choiceGroup(this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    m_negative = new SegmentRow(this);
    m_positive = new SegmentRow(this);
    column->addWidget(m_negative);
    column->addWidget(m_positive);
    for (const int v : kPointValues) {
        auto* segment = new PointValueSegment(v, this);
        connect(segment, &QAbstractButton::clicked, this, [this, segment] { press(segment); });
        m_segments.push_back(segment);
    }
    // The segments still hang on the selector itself here; arrange moves them into the rows. The
    // selector may not be in its final window yet, so showEvent arranges again.
    arrange();
    refresh();
    // The chosen value is inked in its colour of the theme.
    connect(&ThemeSignals::instance(), &ThemeSignals::changed, this, &PointValueSelector::refresh);
}

// Null for a value that has no segment, that is, one not in kPointValues.
PointValueSegment* PointValueSelector::segment(int value) const {
    for (PointValueSegment* s : m_segments)
        if (s->value() == value)
            return s;
    return nullptr;
}

// Sets the value without emitting valueChosen, and brings the highlight back if a press had
// emptied it.
void PointValueSelector::setValue(int value) {
    m_value = value;
    m_selectionEmptied = false;
    refresh();
}

// Pressing the highlighted value only removes the highlight: m_value stays and nothing is emitted.
// With 2 chosen, a first press on 2 leaves no segment lit, and a second lights it again and emits
// valueChosen(2).
void PointValueSelector::press(PointValueSegment* segment) {
    if (segment->value() == m_value && !m_selectionEmptied) {
        m_selectionEmptied = true;
        refresh();
        return;
    }
    m_value = segment->value();
    m_selectionEmptied = false;
    refresh();
    Q_EMIT valueChosen(m_value);
}

void PointValueSelector::refresh() {
    const QColor ink = pointsColorOf(m_value);
    for (PointValueSegment* s : m_segments) {
        const bool selected = !m_selectionEmptied && s->value() == m_value;
        s->setSelected(selected, selected ? std::optional<QColor>(ink) : std::nullopt);
    }
}

void PointValueSelector::arrange() {
    const int width = appWindowWidth(this);
    // A width of 0 means that no window was found and counts as wide. So 519 gives two rows, while
    // 520 and 0 give one.
    const bool twoRows = width > 0 && width < kOneRowWidth;
    // Resizes come in long runs, so the segments move only when the number of rows changes.
    // m_arranged lets the first pass through, when there is no earlier layout to compare with.
    if (m_arranged && twoRows == m_twoRows)
        return;
    m_arranged = true;
    m_twoRows = twoRows;
    // Out of both rows first, so that each row takes its values in order.
    for (PointValueSegment* s : m_segments)
        if (s->parentWidget() && s->parentWidget()->layout())
            s->parentWidget()->layout()->removeWidget(s);
    for (PointValueSegment* s : m_segments) {
        // In one row all values share m_negative. In two, the values above zero go to m_positive
        // and zero stays with the negative ones.
        QWidget* row = (twoRows && s->value() > 0) ? m_positive : m_negative;
        if (s->parentWidget() != row)
            s->setParent(row);
        row->layout()->addWidget(s);
        // setParent hides a widget, so a segment that changed rows must be shown again.
        s->show();
    }
    m_positive->setVisible(twoRows);
}

// The window is certain only once the widget is shown, and it can differ from one showing to the
// next. The filter therefore moves from the old window to the new one, found by the same climb as
// in appWindowWidth.
void PointValueSelector::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    QWidget* top = window();
    while (top && qobject_cast<QDialog*>(top) && top->parentWidget())
        top = top->parentWidget()->window();
    if (top != m_watchedWindow) {
        if (m_watchedWindow)
            m_watchedWindow->removeEventFilter(this);
        m_watchedWindow = top;
        if (top)
            top->installEventFilter(this);
    }
    arrange();
}

bool PointValueSelector::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_watchedWindow && event->type() == QEvent::Resize)
        arrange();
    // The resize is only observed; the base call lets it go on to the window.
    return QWidget::eventFilter(watched, event);
}

// ---- snacks ---------------------------------------------------------------------------------------

void showPointsSnackOn(SnackMessenger* messenger, const QString& message, std::function<void()> onUndo) {
    if (messenger == nullptr)
        return;
    std::optional<SnackAction> action;
    // An empty function gives a snack without the undo button.
    if (onUndo)
        action = SnackAction{QStringLiteral("Desfés"), std::move(onUndo)};
    showSnackOn(messenger, message, std::move(action));
}

void showPointsSnack(const QWidget* context, const QString& message, std::function<void()> onUndo) {
    // The messenger found from the context comes first, then the application's own. If both are
    // null, nothing is shown.
    SnackMessenger* messenger = SnackMessenger::of(context);
    if (messenger == nullptr)
        messenger = appMessenger();
    showPointsSnackOn(messenger, message, std::move(onUndo));
}

} // namespace brevalo

#include "l10n/app_localizations.h"
#include "l10n/friendly_error.h"

namespace brevalo {

// The exception is taken by value and moved on, so a caller that still needs it keeps its own
// copy.
QString pointsFailureText(std::exception_ptr failure, const AppLocalizations& l10n) {
    return friendlyError(FailureRef(std::move(failure)), l10n);
}

} // namespace brevalo
