/*
 * Draws the pieces of a points screen: a card per student laid out in a grid, chips for reasons, a
 * hint line, notes and a bar with today's count. The widgets take their state through setters or
 * constructors and report presses by signals or a callback; they award no points themselves. The
 * grid works out a resting cell for each card, and the card derives its real geometry from that
 * cell and from how far its pulse has swollen. A pulse runs from the animation through the swell
 * to the card's geometry and the overlay on top. Sizes are computed by hand in several places, so
 * size hints and painting have to change together.
 */
#include "features/points/points_tab_views.h"

#include "base/format.h"
#include "features/points/points_widgets.h"
#include "features/students/students_tab_views.h"
#include "l10n/app_localizations.h"
#include "ui/press_guard.h"
#include "ui/style.h"
#include "ui/theme.h"
#include "ui/widgets/card.h"
#include "ui/widgets/group_views.h"
#include "ui/widgets/score_badge.h"
#include "ui/widgets/screen_parts.h"
#include "ui/widgets/symbol_label.h"
#include "ui/widgets/symbols.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVariantAnimation>
#include <QVBoxLayout>

#include <cmath>
#include <numbers>

namespace brevalo {

namespace {

// The swell follows half a sine wave over this time, so it peaks at 225 ms.
constexpr int kPulseMs = 450;
constexpr int kGridSpacing = 8;

// What a pulse draws over its card; it never takes a press.
class PulseOverlay : public QWidget {
public:
    // Both values are read through callbacks at each paint, so the overlay keeps no copy that
    // could fall behind the card. The callbacks capture the card, which is also the parent and so
    // owns the overlay.
    PulseOverlay(std::function<double()> swell, std::function<long long()> value, QWidget* parent)
        : QWidget(parent), m_swell(std::move(swell)), m_value(std::move(value)) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const double s = m_swell();
        // At rest the swell is 0 and the overlay stays invisible, though it covers the whole card.
        if (s <= 0)
            return;
        const QColor color = pointsColorOf(m_value());
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        // The tint fades through its alpha, reaching 0.22 at the peak. The painter's opacity is
        // set further down, for the text alone; set before this, it would fade the tint twice.
        p.setBrush(withAlpha(color, 0.22 * s));
        p.drawRoundedRect(QRectF(rect()), 18, 18);
        QFont f = font();
        f.setPixelSize(18);
        f.setWeight(QFont::ExtraBold);
        p.setFont(f);
        p.setOpacity(s);
        p.setPen(color);
        const QString text = formatPoints(m_value());
        // The text ends 8 pixels from the right edge, and the 2 extra pixels leave room for
        // rounding in the measured width.
        const int w = QFontMetrics(f).horizontalAdvance(text) + 2;
        p.drawText(QRect(width() - 8 - w, 4, w, QFontMetrics(f).height()), Qt::AlignRight | Qt::AlignTop,
                   text);
    }

private:
    std::function<double()> m_swell;
    std::function<long long()> m_value;
};

// Factor for the two text lines in cellHeight(); at 1.0 they count with their plain pixel heights.
double textScale() {
    return 1.0;
}

} // namespace

// ---- StudentPointCard ---------------------------------------------------------------------------------

StudentPointCard::StudentPointCard(AppScope& scope, const Student& student, QWidget* parent)
    : QWidget(parent), m_student(student) {
    setObjectName(QStringLiteral("points-student-%1").arg(student.id));
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    // Makes Qt repaint the card when the pointer enters or leaves, which paintEvent needs because
    // it draws the hover layer from underMouse().
    setAttribute(Qt::WA_Hover);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(8, 10, 8, 10);
    column->setSpacing(6);
    column->addWidget(liveStudentAvatar(scope, student, 26, this), 0, Qt::AlignHCenter);
    m_name = new ElidedLabel(QString(), this);
    m_name->setObjectName(QStringLiteral("points-student-name"));
    m_name->setAlignment(Qt::AlignCenter);
    m_name->setFont(currentTheme().text.labelLarge);
    column->addWidget(m_name);
    m_badge = new PointsBadge(0, false, this);
    column->addWidget(m_badge, 0, Qt::AlignHCenter);
    column->addStretch(1);

    // The overlay stays out of the column layout, so place() has to give it its size and stacking.
    m_overlay = new PulseOverlay([this] { return m_swell; }, [this] { return m_lastValue; }, this);
    m_animation = new QVariantAnimation(this);
    m_animation->setStartValue(0.0);
    m_animation->setEndValue(1.0);
    m_animation->setDuration(kPulseMs);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& t) {
        // Progress 0 gives 0, 0.5 gives 1 and 1 gives about 0 again, so one run both grows and
        // shrinks the card.
        m_swell = std::sin(std::numbers::pi * t.toDouble());
        place();
    });
    connect(m_animation, &QVariantAnimation::finished, this, [this] {
        // The sine of pi in floating point is a tiny positive number, not 0. Setting the exact
        // value lets the overlay stop painting and puts the card back on its cell.
        m_swell = 0;
        place();
    });
    m_longPress = new QTimer(this);
    m_longPress->setSingleShot(true);
    m_longPress->setInterval(kLongPressMs);
    connect(m_longPress, &QTimer::timeout, this, [this] {
        // Set before the signal goes out, so that the release that ends this press does not count
        // as a tap as well.
        m_longPressed = true;
        Q_EMIT longPressed();
    });
    refreshName();
}

// The object name keeps the id given to the constructor, so this is for newer data of the same
// student, not for handing the card to another one.
void StudentPointCard::setStudent(const Student& student, const QString& displayName) {
    m_student = student;
    m_displayName = displayName;
    refreshName();
}

void StudentPointCard::setTotal(long long total) {
    m_total = total;
    m_badge->setValue(total);
    refreshName();
}

// The accessible name joins the name and the total, which is why both setters end here. The
// visible name is elided by its label, while the accessible one stays whole.
void StudentPointCard::refreshName() {
    m_name->setFullText(m_displayName);
    setAccessibleName(
        AppLocalizations::of(this).pointsStudentSemantics(m_displayName, formatPoints(m_total)));
}

// A colour puts the card in burst mode and gives it a 2 pixel border in that colour; an empty
// value restores the thin outline.
void StudentPointCard::setBurstColor(std::optional<QColor> color) {
    m_burst = color;
    // In burst mode each tap gives the reason once more.
    pressesRepeat(this, color.has_value());
    update();
}

// The cell is the resting place and is kept apart from geometry(), which changes during a pulse.
// Scaling the current geometry instead would add up from frame to frame.
void StudentPointCard::setCell(const QRect& cell) {
    m_cell = cell;
    place();
}

bool StudentPointCard::isPulsing() const {
    return m_animation->state() == QAbstractAnimation::Running;
}

void StudentPointCard::pulse(long long value) {
    ++m_pulses;
    m_lastValue = value;
    // start() does nothing on a running animation, so a second award within the 450 ms needs the
    // stop to begin again from 0. Stopping midway does not emit finished.
    m_animation->stop();
    m_animation->start();
    // A swollen card reaches beyond its cell, so it goes above its siblings in the grid.
    raise();
}

// Fits the card to its cell, grown about the centre by up to 7 percent. A cell of 100 by 134
// becomes 107 by about 143.4 at the peak, and with no swell the result is the cell itself.
void StudentPointCard::place() {
    // Until the grid has assigned a cell the rectangle is invalid, and the card keeps the geometry
    // it has.
    if (!m_cell.isValid())
        return;
    const double scale = 1 + 0.07 * m_swell;
    const QSizeF size(m_cell.width() * scale, m_cell.height() * scale);
    // Taken from a QRectF because QRect::center() rounds to whole pixels, which would shift the
    // card even at rest.
    const QPointF centre = QRectF(m_cell).center();
    setGeometry(
        QRectF(centre.x() - size.width() / 2, centre.y() - size.height() / 2, size.width(), size.height())
            .toRect());
    m_overlay->setGeometry(rect());
    m_overlay->raise();
    // The swell can change without the rounded size changing, so the repaint is asked for
    // explicitly.
    m_overlay->update();
    update();
}

void StudentPointCard::paintEvent(QPaintEvent*) {
    const AppTheme& theme = currentTheme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Half a pixel of inset puts a 1 pixel outline on whole pixels inside the widget.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(m_burst.value_or(theme.scheme.outlineVariant), m_burst ? 2 : 1));
    p.setBrush(theme.scheme.surfaceContainerLow);
    p.drawRoundedRect(box, 18, 18);
    if (underMouse() || hasFocus())
        paintHoverLayer(p, box, 18);
    if (hasFocus()) {
        p.setPen(QPen(theme.scheme.primary, 2));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(box.adjusted(1.5, 1.5, -1.5, -1.5), 17, 17);
    }
}

void StudentPointCard::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        // Each left press starts afresh: the flag is cleared and the timer restarted, and
        // whichever comes first, timeout or release, decides between long press and tap.
        m_longPressed = false;
        m_longPress->start();
    }
    QWidget::mousePressEvent(event);
}

void StudentPointCard::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return QWidget::mouseReleaseEvent(event);
    m_longPress->stop();
    // Releasing outside the card cancels the tap, as with an ordinary button.
    if (!m_longPressed && rect().contains(event->position().toPoint()))
        Q_EMIT tapped();
    m_longPressed = false;
}

void StudentPointCard::keyPressEvent(QKeyEvent* event) {
    const bool activate =
        event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space;
    // Tested before the plain keys, since a Shift press also satisfies activate and would
    // otherwise be sent as a tap. With the Menu key below, this gives the keyboard a way to the
    // long press.
    if (activate && (event->modifiers() & Qt::ShiftModifier)) {
        Q_EMIT longPressed();
        return;
    }
    if (activate) {
        Q_EMIT tapped();
        return;
    }
    if (event->key() == Qt::Key_Menu) {
        Q_EMIT longPressed();
        return;
    }
    QWidget::keyPressEvent(event);
}

void StudentPointCard::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    update();
}

void StudentPointCard::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    update();
}

// ---- StudentPointGrid ---------------------------------------------------------------------------------

StudentPointGrid::StudentPointGrid(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("points-grid"));
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // Lets a parent layout ask heightForWidth(), as the number of rows depends on the width.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

// The order of the list is the order on screen. Cards missing from the new list are neither hidden
// nor deleted here; that is left to the caller.
void StudentPointGrid::setCards(const QList<StudentPointCard*>& cards) {
    m_cards.clear();
    for (StudentPointCard* card : cards) {
        if (card->parentWidget() != this)
            card->setParent(this);
        // setParent() hides a widget, so a card just adopted must be shown again.
        card->show();
        m_cards.append(card);
    }
    updateGeometry();
    place();
}

void StudentPointGrid::setMaxCellWidth(int width) {
    if (width == m_maxCell)
        return;
    m_maxCell = width;
    updateGeometry();
    place();
}

// Gives 20 + 92 + 22 = 134 pixels at a text scale of 1. Cells have this height whatever their
// width.
int StudentPointGrid::cellHeight() const {
    return int(std::round(20 * textScale() + 92 + 22 * textScale()));
}

// Rounds up, so that cells never get wider than m_maxCell. With a maximum of 120 and a width of
// 600, 576 are usable after the side margins, 584 / 128 is 4.56, and 5 columns result. There is at
// least one column, even at width 0.
int StudentPointGrid::columnsFor(int width) const {
    const int usable = std::max(1, width - 24);
    return std::max(1, int(std::ceil(double(usable + kGridSpacing) / double(m_maxCell + kGridSpacing))));
}

int StudentPointGrid::heightForWidth(int width) const {
    const int columns = columnsFor(width);
    // Division rounded up: 11 cards in 5 columns take 15 / 5 = 3 rows.
    const int rows = (int(m_cards.size()) + columns - 1) / columns;
    // 8 pixels above and 16 below, then the rows with a gap between each two. Three rows need 24 +
    // 402 + 16 = 442; with no cards the test avoids a negative gap and leaves 24.
    return 8 + 16 + (rows == 0 ? 0 : rows * cellHeight() + (rows - 1) * kGridSpacing);
}

QSize StudentPointGrid::sizeHint() const {
    return QSize(600, heightForWidth(600));
}

void StudentPointGrid::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    place();
}

// Must use the same columns, margins and cell height as heightForWidth(), or the last rows would
// not fit the height the layout grants.
void StudentPointGrid::place() {
    const int count = columnsFor(width());
    const int usable = width() - 24;
    // Whole pixels only: 5 columns in 576 give 544 / 5 = 108, and the 4 pixels left over stay at
    // the right.
    const int cell = std::max(1, (usable - (count - 1) * kGridSpacing) / count);
    int i = 0;
    for (const QPointer<StudentPointCard>& card : m_cards) {
        // A deleted card leaves a null pointer behind. It is skipped without advancing i, so the
        // following cards close the gap.
        if (!card)
            continue;
        const int row = i / count;
        const int column = i % count;
        // With 5 columns of 108, the card at index 7 falls in row 1, column 2, at x = 12 + 2 * 116
        // = 244 and y = 8 + 142 = 150.
        card->setCell(QRect(12 + column * (cell + kGridSpacing), 8 + row * (cellHeight() + kGridSpacing),
                            cell, cellHeight()));
        ++i;
    }
}

// ---- ReasonChip ---------------------------------------------------------------------------------------

ReasonChip::ReasonChip(const PointReason& reason, bool selected, QWidget* parent)
    : QAbstractButton(parent), m_reason(reason), m_selected(selected) {
    setObjectName(QStringLiteral("points-reason-%1").arg(reason.id));
    setText(reason.label);
    // A click does not toggle the chip. Its look changes through setSelected(), so the owner
    // decides which reason is active.
    setCheckable(false);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    setAccessibleName(reason.label + QStringLiteral(" ") + formatPoints(reason.value));
    // As the button is not checkable, it has no checked state to announce; the description carries
    // the selection instead.
    setAccessibleDescription(selected ? QStringLiteral("Seleccionat") : QString());
}

void ReasonChip::setSelected(bool selected) {
    if (m_selected == selected)
        return;
    m_selected = selected;
    setAccessibleDescription(selected ? QStringLiteral("Seleccionat") : QString());
    update();
}

// Adds up the same parts that paintEvent lays out: 12 on the left, 26 for an emoji if there is
// one, the label with its two spaces, the bold points and 14 on the right. A change in one needs
// the same change in the other.
QSize ReasonChip::sizeHint() const {
    const AppTheme& theme = currentTheme();
    QFont bold = theme.text.labelLarge;
    bold.setWeight(QFont::Bold);
    const QString emoji = m_reason.emoji.trimmed();
    int w = 12 +
            QFontMetrics(theme.text.labelLarge).horizontalAdvance(m_reason.label + QStringLiteral("  ")) +
            QFontMetrics(bold).horizontalAdvance(formatPoints(m_reason.value)) + 14;
    if (!emoji.isEmpty())
        w += 26;
    return QSize(w, 36);
}

void ReasonChip::paintEvent(QPaintEvent*) {
    const AppTheme& theme = currentTheme();
    const QColor color = pointsColorOf(m_reason.value);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The box is drawn 5 pixels lower in height than the widget, 31 of 36, while the full height
    // still takes presses.
    const QRectF box = QRectF(rect()).adjusted(0.5, 2.5, -0.5, -2.5);
    p.setPen(QPen(m_selected ? color : theme.scheme.outlineVariant, m_selected ? 1.5 : 1));
    p.setBrush(m_selected ? withAlpha(color, 0.16) : QColor(Qt::transparent));
    p.drawRoundedRect(box, 8, 8);
    if (underMouse() || hasFocus())
        paintHoverLayer(p, box, 8);
    if (hasFocus()) {
        p.setPen(QPen(theme.scheme.primary, 2));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(box.adjusted(1, 1, -1, -1), 7, 7);
    }
    int x = 12;
    const QString emoji = m_reason.emoji.trimmed();
    if (!emoji.isEmpty()) {
        QFont f = font();
        f.setPixelSize(16);
        p.setFont(f);
        p.setPen(theme.scheme.onSurface);
        // The emoji gets a 24 pixel box starting 2 pixels early, from 10 to 34, and the label
        // follows at 38.
        p.drawText(QRect(x - 2, 0, 24, height()), Qt::AlignCenter, emoji);
        x += 26;
    }
    p.setFont(theme.text.labelLarge);
    p.setPen(theme.scheme.onSurface);
    // The two trailing spaces are the gap before the points, so they must be part of the measured
    // width.
    const QString label = m_reason.label + QStringLiteral("  ");
    const int labelWidth = QFontMetrics(theme.text.labelLarge).horizontalAdvance(label);
    p.drawText(QRect(x, 0, labelWidth, height()), Qt::AlignVCenter | Qt::AlignLeft, label);
    QFont bold = theme.text.labelLarge;
    bold.setWeight(QFont::Bold);
    p.setFont(bold);
    p.setPen(color);
    p.drawText(QRect(x + labelWidth, 0, width() - x - labelWidth, height()), Qt::AlignVCenter | Qt::AlignLeft,
               formatPoints(m_reason.value));
}

// ---- ModeHint -----------------------------------------------------------------------------------------

ModeHint::ModeHint(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("points-mode-hint"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 6, 4, 6);
    row->setSpacing(10);
    m_icon = new QLabel(this);
    m_icon->setFixedSize(20, 20);
    row->addWidget(m_icon, 0, Qt::AlignVCenter);
    m_text = new QLabel(this);
    m_text->setObjectName(QStringLiteral("points-mode-text"));
    m_text->setWordWrap(true);
    m_text->setFont(currentTheme().text.bodyMedium);
    // Three lines, the most the burst text takes, whatever the mode: entering or leaving burst mode
    // does not move the students' grid below under the pointer.
    m_text->setFixedHeight(3 * QFontMetrics(m_text->font()).lineSpacing() + 2);
    row->addWidget(m_text, 1);
    auto* exit = new QToolButton(this);
    exit->setObjectName(QStringLiteral("points-exit-burst"));
    exit->setToolTip(QStringLiteral("Surt del mode ràfega"));
    exit->setAccessibleName(QStringLiteral("Surt del mode ràfega"));
    exit->setAutoRaise(true);
    exit->setMinimumSize(48, 48);
    exit->setCursor(Qt::PointingHandCursor);
    m_exit = exit;
    // setBurst() hides this button outside burst mode. If its width went to the text then, the
    // words would wrap differently in each mode.
    keepPlaceWhenHidden(exit);
    row->addWidget(exit);
    connect(exit, &QToolButton::clicked, this, &ModeHint::exitPressed);
    // Comes after all three child widgets exist, because setBurst() writes to each of them.
    setBurst(std::nullopt);
    // The icon and the text colour are of the theme.
    followTheme(this, [this](QWidget*) { setBurst(m_burst); });
}

// An empty reason means the ordinary mode. The reason is kept because paintEvent and the theme
// callback need it later.
void ModeHint::setBurst(const std::optional<PointReason>& reason) {
    m_burst = reason;
    const AppTheme& theme = currentTheme();
    if (reason) {
        const QColor color = pointsColorOf(reason->value);
        m_icon->setPixmap(symbolIcon(QStringLiteral("bolt"), color, 20).pixmap(20, 20));
        m_text->setText(
            AppLocalizations::of(this).pointsHintBurst(formatPoints(reason->value), reason->label));
        // The cast holds because the constructor stores a QToolButton in m_exit.
        static_cast<QToolButton*>(m_exit)->setIcon(
            symbolIcon(QStringLiteral("close"), &ColorScheme::onSurface, 20));
    } else {
        m_icon->setPixmap(
            symbolIcon(QStringLiteral("touch_app"), theme.scheme.onSurfaceVariant, 20).pixmap(20, 20));
        m_text->setText(
            QStringLiteral("Toca un alumne per donar-li un punt. Si tries un motiu, el podràs donar a "
                           "molts alumnes seguits."));
    }
    QPalette palette = m_text->palette();
    // A QLabel draws its text with the WindowText role, so that is the one to change.
    palette.setColor(QPalette::WindowText, reason ? theme.scheme.onSurface : theme.scheme.onSurfaceVariant);
    m_text->setPalette(palette);
    m_exit->setVisible(reason.has_value());
    update();
}

QString ModeHint::text() const {
    return m_text->text();
}

void ModeHint::paintEvent(QPaintEvent*) {
    // The tinted box marks burst mode; otherwise the hint is bare text on the page.
    if (!m_burst)
        return;
    const QColor color = pointsColorOf(m_burst->value);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(withAlpha(color, 0.6), 1));
    p.setBrush(withAlpha(color, 0.10));
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
}

// ---- InfoCard -----------------------------------------------------------------------------------------

InfoCard::InfoCard(const QString& symbol, const QString& text, bool warning, const QString& actionText,
                   std::function<void()> action, QWidget* parent)
    : QWidget(parent), m_warning(warning), m_boxed(warning || bool(action)) {
    const AppTheme& theme = currentTheme();
    auto* row = new QHBoxLayout(this);
    row->setSpacing(m_boxed ? 12 : 8);
    row->setContentsMargins(m_boxed ? QMargins(16, 12, 12, 8) : QMargins(4, 2, 4, 2));
    const int size = m_boxed ? 24 : 16;
    row->addWidget(symbolLabel(symbol,
                               m_warning ? &ColorScheme::onTertiaryContainer : &ColorScheme::onSurfaceVariant,
                               size, this),
                   0, Qt::AlignTop);
    auto* column = new QVBoxLayout();
    column->setSpacing(4);
    m_text = new QLabel(text, this);
    m_text->setObjectName(QStringLiteral("info-card-text"));
    m_text->setWordWrap(true);
    m_text->setFont(m_boxed ? theme.text.bodyMedium : theme.text.bodySmall);
    setThemeTextColor(m_text, m_warning
                                  ? &ColorScheme::onTertiaryContainer
                                  : (m_boxed ? &ColorScheme::onSurface : &ColorScheme::onSurfaceVariant));
    column->addWidget(m_text);
    if (action) {
        QPushButton* button =
            pushButton(actionText, {.kind = ButtonKind::text}, this, QStringLiteral("info-card-action"));
        // Inside a dialog, an auto-default button could be pressed by Enter from another field.
        button->setAutoDefault(false);
        // The callback is moved away here, so it must not be used below; m_boxed already recorded
        // whether there was one. With the card as context, the connection ends when the card is
        // destroyed.
        connect(button, &QPushButton::clicked, this, std::move(action));
        column->addWidget(button, 0, Qt::AlignRight);
    }
    row->addLayout(column, 1);
}

QString InfoCard::text() const {
    return m_text->text();
}

void InfoCard::paintEvent(QPaintEvent*) {
    if (!m_boxed)
        return;
    const AppTheme& theme = currentTheme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // A warning stands out by its fill and has no outline, while a card with just an action has a
    // thin one.
    p.setPen(m_warning ? Qt::NoPen : QPen(theme.scheme.outlineVariant, 1));
    p.setBrush(m_warning ? theme.scheme.tertiaryContainer : theme.scheme.surfaceContainerLow);
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
}

// ---- TodayBar -----------------------------------------------------------------------------------------

TodayBar::TodayBar(QWidget* parent) : QAbstractButton(parent) {
    setObjectName(QStringLiteral("points-today-bar"));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Gives the bar its accessible name from the start, before any count arrives.
    setCount(0);
}

void TodayBar::setCount(int count) {
    m_count = count;
    // The second sentence and its separator are left out when there is nothing to show, so at 0
    // the summary is read alone.
    setAccessibleName(summary() + (showText().isEmpty() ? QString() : QStringLiteral(". ") + showText()));
    update();
}

QString TodayBar::summary() const {
    return AppLocalizations::of(this).pointsTodaySummary(m_count);
}

// Empty for a count below 1, which also tells paintEvent to give that space to the summary.
QString TodayBar::showText() const {
    return m_count >= 1 ? AppLocalizations::of(this).pointsTodayShow(m_count) : QString();
}

QSize TodayBar::sizeHint() const {
    return QSize(320, 56);
}

void TodayBar::paintEvent(QPaintEvent*) {
    const AppTheme& theme = currentTheme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), theme.scheme.surfaceContainer);
    p.fillRect(QRect(0, 0, width(), 1), theme.scheme.outlineVariant);
    if (underMouse() || hasFocus())
        paintHoverLayer(p, QRectF(rect()), 0);
    if (hasFocus()) {
        p.setPen(QPen(theme.scheme.primary, 2));
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRectF(rect()).adjusted(1, 1, -1, -1));
    }
    paintSymbol(&p, QStringLiteral("history"), QRectF(16, (height() - 24) / 2.0, 24, 24),
                theme.scheme.onSurfaceVariant);
    paintSymbol(&p, QStringLiteral("expand_less"), QRectF(width() - 16 - 24, (height() - 24) / 2.0, 24, 24),
                theme.scheme.primary);
    // Right limit for text, moving left as parts are placed: 16 margin, 24 icon and 12 gap. In a
    // bar 360 wide it starts at 308; a show text 60 wide moves it to 236, which leaves 236 - 52 =
    // 184 for the summary.
    int right = width() - 16 - 24 - 12;
    const QString show = showText();
    QFont bold = theme.text.labelLarge;
    bold.setWeight(QFont::Bold);
    if (!show.isEmpty()) {
        const int w = QFontMetrics(bold).horizontalAdvance(show) + 2;
        p.setFont(bold);
        p.setPen(theme.scheme.primary);
        p.drawText(QRect(right - w, 0, w, height()), Qt::AlignVCenter | Qt::AlignRight, show);
        right -= w + 12;
    }
    p.setFont(theme.text.bodyMedium);
    p.setPen(theme.scheme.onSurface);
    // The 52 on the left is again margin, icon and gap. In a very narrow bar the width stops at 0
    // instead of turning negative.
    p.drawText(QRect(52, 4, std::max(0, right - 52), height() - 8),
               Qt::AlignVCenter | Qt::AlignLeft | Qt::TextWordWrap, summary());
}

} // namespace brevalo
