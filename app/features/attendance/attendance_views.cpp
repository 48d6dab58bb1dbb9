/*
 * Draws the attendance page's controls and turns taps and keys into signals: the day selector with
 * its date picker, the info line, the summary pills, and a student as a card or a list row. These
 * widgets write no data. A card or row shows the mark view it was given, and a tap leaves the
 * shown status as it is until the owner answers with setMark. setMark leads to refresh, which
 * updates the texts and child widgets and fades the colours that paintEvent uses.
 */
#include "features/attendance/attendance_views.h"

#include "domain/days.h"
#include "features/attendance/attendance_style.h"
#include "features/students/student_photo_follower.h"
#include "l10n/app_localizations.h"
#include "state/app_scope.h"
#include "state/shared_values.h"
#include "ui/open_dialog.h"
#include "ui/press_guard.h"
#include "ui/style.h"
#include "ui/theme.h"
#include "ui/widgets/card.h"
#include "ui/widgets/group_views.h"
#include "ui/widgets/page_scaffold.h"
#include "ui/widgets/score_badge.h"
#include "ui/widgets/screen_parts.h"
#include "ui/widgets/symbols.h"

#include <QCalendarWidget>
#include <QContextMenuEvent>
#include <QDialog>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QTextCharFormat>
#include <QTimer>
#include <QToolButton>
#include <QVariantAnimation>
#include <QVBoxLayout>

namespace brevalo {

namespace {

constexpr int kAnimationMs = 150;

// A null scope gives an avatar that does not follow the stored photo.
StudentAvatar* avatarFor(AppScope* scope, const Student& s, double radius, QWidget* parent) {
    auto* avatar = new StudentAvatar(s.id, s.firstName, s.lastName, radius, parent);
    if (scope)
        followStudentPhoto(*scope, s.id, avatar);
    return avatar;
}

// A circle in the status colour with the status icon, ringed in the surface colour.
class StatusBadge : public QWidget {
public:
    explicit StatusBadge(QWidget* parent) : QWidget(parent) {
        setFixedSize(22, 22);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    void setStatus(MaybeStatus status) {
        m_status = status;
        setVisible(status.has_value());
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        if (!m_status)
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(currentTheme().scheme.surface, 2));
        p.setBrush(attendanceColor(m_status));
        // The circle is 20 wide and its pen 2, so it reaches from 0 to 22, exactly the widget's
        // fixed size, and the ring is not cut.
        p.drawEllipse(QRectF(1, 1, 20, 20));
        paintSymbol(&p, attendanceSymbol(*m_status), QRectF(4, 4, 14, 14), attendanceOnColor(m_status));
    }

private:
    MaybeStatus m_status;
};

// A note icon with its screen-reader label.
QLabel* noteIcon(QWidget* parent) {
    auto* icon = new QLabel(parent);
    // The pixmap is a finished image in one colour, so it has to be made anew when the theme
    // changes.
    followTheme(icon, [](QWidget* w) {
        static_cast<QLabel*>(w)->setPixmap(
            symbolIcon(QStringLiteral("sticky_note_2"), currentTheme().scheme.onSurfaceVariant, 16)
                .pixmap(16, 16));
    });
    icon->setAccessibleName(QStringLiteral("Té una observació"));
    icon->setToolTip(QStringLiteral("Té una observació"));
    icon->setFixedSize(16, 16);
    return icon;
}

// One pill of the summary bar: the count above its label, tinted in the status colour.
class SummaryPill : public QWidget {
public:
    SummaryPill(MaybeStatus status, const QString& label, QWidget* parent)
        : QWidget(parent), m_status(status), m_label(label) {
        setMinimumHeight(56);
        // The width hint is ignored so that the four pills, added with equal stretch, share the
        // bar evenly whatever their labels.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        setAccessibleName(label);
    }
    void setCount(int count) {
        m_count = count;
        setAccessibleName(catalan().attendanceSummaryItem(m_label, count));
        update();
    }
    QSize sizeHint() const override { return QSize(72, 56); }

protected:
    void paintEvent(QPaintEvent*) override {
        const AppTheme& theme = currentTheme();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(withAlpha(attendanceColor(m_status), 0.12));
        p.drawRoundedRect(QRectF(rect()), 12, 12);
        const QColor ink = attendanceInk(m_status);
        QFont count = theme.text.titleLarge;
        count.setBold(true);
        count.setStyleStrategy(QFont::PreferAntialias);
        p.setFont(count);
        p.setPen(ink);
        p.drawText(QRect(0, 6, width(), 26), Qt::AlignCenter, QString::number(m_count));
        QFont label = theme.text.labelSmall;
        // Scaled down to fit on one line.
        const int room = width() - 8;
        const int wanted = QFontMetrics(label).horizontalAdvance(m_label);
        // An 11 px label that wants 80 px in a room of 60 becomes 11 * 60 / 80 = 8 px. The size
        // stops at 7, so in a very narrow pill the label can still be wider than its room.
        if (wanted > room && room > 0)
            label.setPixelSize(std::max(7, label.pixelSize() * room / wanted));
        p.setFont(label);
        p.drawText(QRect(4, 32, width() - 8, 18), Qt::AlignCenter, m_label);
    }

private:
    MaybeStatus m_status;
    QString m_label;
    int m_count = 0;
};

// One segment of the P / F / R choice.
class ChoiceSegment : public QAbstractButton {
public:
    ChoiceSegment(AttendanceStatus status, int index, QWidget* parent)
        : QAbstractButton(parent), m_status(status), m_index(index) {
        setText(attendanceLetter(status));
        setToolTip(attendanceLabel(status));
        setAccessibleName(attendanceLabel(status));
        setCheckable(true);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        setFixedSize(44, 40);
    }
    // A click must not check the segment by itself: the row's refresh sets it from the mark, so
    // the three letters cannot disagree with the status shown.
    void nextCheckState() override {} // the row decides

protected:
    void paintEvent(QPaintEvent*) override {
        const AppTheme& theme = currentTheme();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        paintAttendanceSegment(p, box, 20, m_index, m_status, isChecked(), underMouse(), hasFocus());
        QFont f = theme.text.labelLarge;
        f.setBold(true);
        p.setFont(f);
        p.setPen(isChecked() ? attendanceOnColor(m_status) : theme.scheme.onSurface);
        p.drawText(rect(), Qt::AlignCenter, text());
    }

private:
    AttendanceStatus m_status;
    int m_index;
};

// The first name in bold and the last name after it, on one line that ends in "…" when short.
class RowName : public QWidget {
public:
    RowName(const QString& first, const QString& last, QWidget* parent)
        : QWidget(parent), m_first(first), m_last(last) {
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        setFixedHeight(QFontMetrics(boldFont()).height() + 2);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    QString text() const { return m_last.isEmpty() ? m_first : m_first + u' ' + m_last; }

protected:
    // Draws the last name in the room that the first leaves. When the first name had to be cut,
    // the last is left out, so the line has at most one ellipsis.
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setPen(currentTheme().scheme.onSurface);
        const QFontMetrics bold(boldFont());
        p.setFont(boldFont());
        const QString first = bold.elidedText(m_first, Qt::ElideRight, width());
        p.drawText(QRect(0, 0, width(), height()), Qt::AlignLeft | Qt::AlignVCenter, first);
        if (m_last.isEmpty() || first != m_first)
            return;
        // Measured in bold and with the space, as the first name was drawn: 60 px used of 100
        // leave 40 for the last name.
        const int used = bold.horizontalAdvance(m_first + u' ');
        const QFont plain = currentTheme().text.bodyLarge;
        p.setFont(plain);
        p.drawText(QRect(used, 0, width() - used, height()), Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetrics(plain).elidedText(m_last, Qt::ElideRight, std::max(0, width() - used)));
    }

private:
    static QFont boldFont() {
        QFont f = currentTheme().text.bodyLarge;
        f.setBold(true);
        return f;
    }
    QString m_first;
    QString m_last;
};

QColor animated(const QColor& from, const QColor& to, double t) {
    return AppColors::lerp(from, to, t);
}

} // namespace

int attendanceCardExtent(double textScale) {
    return int(std::lround(78 + 42 * textScale));
}

// Takes the scale from the body font in use, with 14 px as 1, so a 21 px font gives 1.5. QFontInfo
// reports the size of the font really matched, even if it was asked for in points.
int attendanceCardExtent() {
    return attendanceCardExtent(QFontInfo(currentTheme().text.bodyMedium).pixelSize() / 14.0);
}

// Whole years around today: for a today in 2024, from 1 January 2022 to 31 December 2026. A shown
// day outside that range, such as one in 2020, starts the picker at the nearest end, here 1
// January 2022.
DatePickerRange attendancePickerRange(const QString& shownDay, const QString& today) {
    const int year = parseDayKeyDate(today).year();
    DatePickerRange range{QDate(year - 2, 1, 1), QDate(year + 2, 12, 31), parseDayKeyDate(shownDay)};
    range.start = std::clamp(range.start, range.first, range.last);
    return range;
}

// ---- day selector ---------------------------------------------------------------------------------

AttendanceDaySelector::AttendanceDaySelector(const QString& day, const QString& today, QWidget* parent)
    : QFrame(parent) {
    setObjectName(QStringLiteral("attendance-day-selector"));
    const AppTheme& theme = currentTheme();
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(4, 4, 4, 4);
    row->setSpacing(4);
    m_prev = appBarAction(QStringLiteral("chevron_left"), QStringLiteral("Dia anterior"),
                          QStringLiteral("attendance-day-prev"), this);
    m_next = appBarAction(QStringLiteral("chevron_right"), QStringLiteral("Dia següent"),
                          QStringLiteral("attendance-day-next"), this);
    m_label = pushButton(
        QString(),
        {.kind = ButtonKind::text, .symbol = QStringLiteral("calendar_today"), .ink = &ColorScheme::primary},
        this, QStringLiteral("attendance-day-label"));
    QFont bold = theme.text.titleSmall;
    bold.setBold(true);
    m_label->setFont(bold);
    m_label->setMinimumSize(48, 48);
    m_label->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    followTheme(m_label, [](QWidget* w) {
        w->setStyleSheet(
            QStringLiteral("QPushButton { color: %1; }").arg(currentTheme().scheme.onSurface.name()));
    });
    row->addWidget(m_prev);
    row->addWidget(m_label, 1);
    row->addWidget(m_next);
    // The arrows ask for a day worked out from m_day and change nothing here; the selector moves
    // when its owner calls setDays.
    connect(m_prev, &QToolButton::clicked, this, [this] { Q_EMIT daySelected(previousWeekday(m_day)); });
    connect(m_next, &QToolButton::clicked, this, [this] { Q_EMIT daySelected(nextWeekday(m_day)); });
    connect(m_label, &QPushButton::clicked, this, &AttendanceDaySelector::pick);
    // The layout gives the button its width after this constructor, and may change it later, so
    // the text is cut anew on the button's own resize events.
    m_label->installEventFilter(this);
    setDays(day, today);
}

bool AttendanceDaySelector::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_label && event->type() == QEvent::Resize)
        elideLabel();
    return QFrame::eventFilter(watched, event);
}

// The day in the room the button has now, with its icon and margins: cut at its end, never at both.
void AttendanceDaySelector::elideLabel() {
    const QString text = m_label->accessibleName();
    const QFontMetrics fm(m_label->font());
    // The full text goes in first because sizeHint has to measure it; a text cut last time would
    // make the difference wrong. A hint of 180 for a text of 130 means 50 for icon and margins, so
    // a button 150 wide shows 100 px of text.
    m_label->setText(text);
    const int chrome = m_label->sizeHint().width() - fm.horizontalAdvance(text);
    const QString shown = fm.elidedText(text, Qt::ElideRight, std::max(0, m_label->width() - chrome));
    if (shown != text)
        m_label->setText(shown);
}

void AttendanceDaySelector::setDays(const QString& day, const QString& today) {
    m_day = day;
    m_today = today;
    const QString text = attendanceDayLabel(catalan(), day, today);
    // The accessible name holds the whole text and must be set before elideLabel, which reads it
    // back from there.
    m_label->setAccessibleName(text);
    m_label->setToolTip(text);
    elideLabel();
}

QString AttendanceDaySelector::labelText() const {
    return m_label->accessibleName();
}

void AttendanceDaySelector::paintEvent(QPaintEvent*) {
    const AppTheme& theme = currentTheme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(theme.scheme.outlineVariant, 1));
    p.setBrush(theme.scheme.surfaceContainerLow);
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
}

// Opens the picker and returns at once; the result arrives through `finished`. The choice is sent
// as daySelected, like that of the arrows, so the owner has one path for a new day.
void AttendanceDaySelector::pick() {
    const DatePickerRange range = attendancePickerRange(m_day, m_today);
    auto* dialog = new QDialog(window());
    dialog->setObjectName(QStringLiteral("attendance-date-picker"));
    dialog->setWindowTitle(QStringLiteral("Tria el dia de la llista"));
    auto* column = new QVBoxLayout(dialog);
    column->addWidget(
        textLabel(QStringLiteral("Tria el dia de la llista"), {.style = &TextStyles::titleMedium}, dialog));
    auto* calendar = new QCalendarWidget(dialog);
    calendar->setObjectName(QStringLiteral("attendance-date-calendar"));
    calendar->setLocale(QLocale(QLocale::Catalan, QLocale::Spain));
    calendar->setFirstDayOfWeek(Qt::Monday);
    calendar->setDateRange(range.first, range.last);
    calendar->setSelectedDate(range.start);
    calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    QTextCharFormat todayFormat;
    todayFormat.setFontWeight(QFont::Bold);
    todayFormat.setForeground(currentTheme().scheme.primary);
    calendar->setDateTextFormat(parseDayKeyDate(m_today), todayFormat);
    column->addWidget(calendar);
    auto* buttons = new QDialogButtonBox(dialog);
    buttons->addButton(QStringLiteral("Cancel·la"), QDialogButtonBox::RejectRole);
    buttons->addButton(QStringLiteral("D'acord"), QDialogButtonBox::AcceptRole)
        ->setObjectName(QStringLiteral("attendance-date-ok"));
    connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    // Enter or a double click on a day accepts the dialog without the button.
    connect(calendar, &QCalendarWidget::activated, dialog, &QDialog::accept);
    column->addWidget(buttons);
    calendar->setFocus();
    QPointer<AttendanceDaySelector> self(this);
    QPointer<QDialog> guard(dialog);
    // The picked day reaches the selector only while it is still on screen.
    connect(dialog, &QDialog::finished, this, [self, guard, calendar](int result) {
        if (self && guard && result == QDialog::Accepted)
            Q_EMIT self->daySelected(dayKey(calendar->selectedDate()));
        if (guard)
            guard->deleteLater();
    });
    dialog->setWindowModality(Qt::WindowModal);
    dialog->open();
}

// ---- info line and summary ------------------------------------------------------------------------

AttendanceInfoLine::AttendanceInfoLine(const QString& text, const QString& symbol, QWidget* parent)
    : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(4, 0, 4, 0);
    row->setSpacing(8);
    auto* icon = new QLabel(this);
    icon->setFixedSize(16, 16);
    followTheme(icon, [symbol](QWidget* w) {
        static_cast<QLabel*>(w)->setPixmap(
            symbolIcon(symbol, currentTheme().scheme.onSurfaceVariant, 16).pixmap(16, 16));
    });
    // At the top, so that the icon stays by the first line when the text takes several.
    row->addWidget(icon, 0, Qt::AlignTop);
    m_text =
        textLabel(text, {.style = &TextStyles::bodySmall, .color = &ColorScheme::onSurfaceVariant}, this);
    row->addWidget(m_text, 1);
}

QString AttendanceInfoLine::text() const {
    return m_text->text();
}

AttendanceSummaryBar::AttendanceSummaryBar(const AttendanceCounts& counts, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("attendance-summary"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    // This order, that of `names` and that of `values` in setCounts must agree: index 2, for
    // example, is late in all three.
    const std::pair<MaybeStatus, QString> pills[] = {{AttendanceStatus::present, QStringLiteral("Presents")},
                                                     {AttendanceStatus::absent, QStringLiteral("Faltes")},
                                                     {AttendanceStatus::late, QStringLiteral("Retards")},
                                                     {std::nullopt, QStringLiteral("Sense marcar")}};
    const char* names[] = {"present", "absent", "late", "unmarked"};
    for (int i = 0; i < 4; ++i) {
        auto* pill = new SummaryPill(pills[i].first, pills[i].second, this);
        pill->setObjectName(QStringLiteral("attendance-summary-") + QLatin1String(names[i]));
        row->addWidget(pill, 1);
        m_pills[i] = pill;
    }
    setCounts(counts);
}

void AttendanceSummaryBar::setCounts(const AttendanceCounts& counts) {
    m_counts = counts;
    const int values[] = {counts.present, counts.absent, counts.late, counts.unmarked};
    // The cast relies on the constructor, which puts a SummaryPill in each of the four places.
    for (int i = 0; i < 4; ++i)
        static_cast<SummaryPill*>(m_pills[i])->setCount(values[i]);
}

// ---- grid card ------------------------------------------------------------------------------------

StudentAttendanceCard::StudentAttendanceCard(AppScope* scope, const Student& student,
                                             const StudentMarkView& mark, QWidget* parent)
    : QAbstractButton(parent), m_student(student), m_mark(mark) {
    setObjectName(QStringLiteral("attendance-card-%1").arg(student.id));
    // Each tap steps the status on: two quick taps are two steps.
    pressesRepeat(this);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
    setFixedHeight(attendanceCardExtent());
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_avatar = avatarFor(scope, student, 24, this);
    // The avatar, the badge and the pill let presses through; otherwise a tap on one of them would
    // miss the card's press and timer handling.
    m_avatar->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_badge = new StatusBadge(this);
    m_justified = new AttendancePill(AttendanceStatus::absent, QStringLiteral("J"), true, this);
    m_justified->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_animation = new QVariantAnimation(this);
    m_animation->setDuration(kAnimationMs);
    m_animation->setStartValue(0.0);
    m_animation->setEndValue(1.0);
    m_pressTimer = new QTimer(this);
    m_pressTimer->setSingleShot(true);
    m_pressTimer->setInterval(kLongPressMs);
    // The button has been held long enough: setDown(false) ends its pressed look, and
    // m_longPressed makes mouseReleaseEvent keep the coming release from the base class.
    connect(m_pressTimer, &QTimer::timeout, this, [this] {
        m_longPressed = true;
        setDown(false);
        Q_EMIT longPressed();
    });
    // Called once the children and the animation exist, since refresh uses them. False puts the
    // first colours in place without a fade.
    refresh(false);
    // The fill and border are taken from the theme when the mark changes; a new theme retakes them.
    followTheme(this, [this](QWidget*) {
        // A running fade holds colours of the old theme and would write them over the new ones.
        m_animation->stop();
        targetColours(m_fill, m_border);
        update();
    });
}

// An equal mark returns early, so a repeated update does not restart the fade or rebuild the pill.
void StudentAttendanceCard::setMark(const StudentMarkView& mark) {
    if (mark == m_mark)
        return;
    m_mark = mark;
    refresh(true);
}

// Asked relative to the card, so the answer does not depend on whether the card itself is on
// screen.
bool StudentAttendanceCard::showsBadge() const {
    return m_badge->isVisibleTo(this);
}

bool StudentAttendanceCard::showsJustified() const {
    return m_justified->isVisibleTo(this);
}

QSize StudentAttendanceCard::sizeHint() const {
    return QSize(130, attendanceCardExtent());
}

// Gives the colours a fade ends on. Unmarked takes neutral theme colours. A status mixes 15
// percent of its colour into the surface, or 24 in a dark theme, and has a border of the same
// colour at 70 percent opacity.
void StudentAttendanceCard::targetColours(QColor& fill, QColor& border) const {
    const AppTheme& theme = currentTheme();
    if (!m_mark.status) {
        fill = theme.scheme.surfaceContainerLow;
        border = theme.scheme.outlineVariant;
        return;
    }
    const QColor color = attendanceColor(m_mark.status);
    fill = AppColors::lerp(theme.scheme.surface, color, theme.isDark() ? 0.24 : 0.15);
    border = withAlpha(color, 0.7);
}

// Brings the card in line with m_mark. A fade starts from the colours shown at this moment, so a
// tap in mid-fade goes on from there without a jump.
void StudentAttendanceCard::refresh(bool animate) {
    const QString label = catalan().attendanceStudentStatus(fullName(m_student),
                                                            attendanceLabel(m_mark.status, m_mark.justified));
    setAccessibleName(label);
    setAccessibleDescription(QStringLiteral("Més opcions"));
    setToolTip(label);
    static_cast<StatusBadge*>(m_badge)->setStatus(m_mark.status);
    // The J is for absent and late; a present or unmarked student shows none even if the flag is
    // set.
    const bool justified = m_mark.justified && m_mark.status && *m_mark.status != AttendanceStatus::present;
    if (justified) {
        // The pill is given its status when it is made, so a change from absent to late needs a
        // new one.
        delete m_justified;
        m_justified = new AttendancePill(m_mark.status, QStringLiteral("J"), true, this);
        m_justified->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    // This also shows a new pill: a child made after its parent was shown stays hidden until asked
    // to appear.
    m_justified->setVisible(justified);
    QColor fill, border;
    targetColours(fill, border);
    m_animation->stop();
    // Drops the lambda of the previous refresh, which would otherwise go on writing its own
    // colours beside the new one at every step.
    m_animation->disconnect(this);
    if (!animate || !m_fill.isValid()) {
        m_fill = fill;
        m_border = border;
    } else {
        const QColor fromFill = m_fill, fromBorder = m_border;
        connect(m_animation, &QVariantAnimation::valueChanged, this, [=, this](const QVariant& v) {
            m_fill = animated(fromFill, fill, v.toDouble());
            m_border = animated(fromBorder, border, v.toDouble());
            update();
        });
        m_animation->start();
    }
    // A pill that was just replaced has no position yet, so the children are placed here as well
    // as on resize.
    place();
    update();
}

void StudentAttendanceCard::place() {
    const int top = 12;
    m_avatar->move((width() - m_avatar->width()) / 2, top);
    // The badge hangs 6 px past the avatar's right edge and 4 below it. With an avatar 48 wide at
    // x 41, the 22 wide badge goes to 41 + 48 + 6 - 22 = 73.
    m_badge->move(m_avatar->x() + m_avatar->width() + 6 - m_badge->width(),
                  m_avatar->y() + m_avatar->height() + 4 - m_badge->height());
    m_badge->raise();
    m_justified->move(8, 8);
    m_justified->resize(m_justified->sizeHint());
}

void StudentAttendanceCard::resizeEvent(QResizeEvent* event) {
    QAbstractButton::resizeEvent(event);
    place();
}

void StudentAttendanceCard::paintEvent(QPaintEvent*) {
    const AppTheme& theme = currentTheme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double w = borderWidth();
    // A pen is centred on its path, so the box is inset by half the pen's width to keep the border
    // inside the card.
    const QRectF box = QRectF(rect()).adjusted(w / 2, w / 2, -w / 2, -w / 2);
    p.setPen(QPen(m_border, w));
    p.setBrush(m_fill);
    p.drawRoundedRect(box, 18, 18);
    if (underMouse() || hasFocus())
        paintHoverLayer(p, box, 18);
    if (hasFocus()) {
        p.setPen(QPen(theme.scheme.primary, 2));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(box.adjusted(1, 1, -1, -1), 17, 17);
    }
    if (m_mark.hasNote)
        paintSymbol(&p, QStringLiteral("sticky_note_2"), QRectF(width() - 24, 8, 16, 16),
                    theme.scheme.onSurfaceVariant);
    const int textTop = m_avatar->y() + m_avatar->height() + 8;
    QFont first = theme.text.bodyMedium;
    first.setBold(true);
    p.setFont(first);
    p.setPen(theme.scheme.onSurface);
    const QRect firstRect(6, textTop, width() - 12, QFontMetrics(first).height());
    p.drawText(
        firstRect, Qt::AlignHCenter | Qt::AlignTop,
        QFontMetrics(first).elidedText(m_student.firstName.trimmed(), Qt::ElideRight, firstRect.width()));
    const QFont last = theme.text.bodySmall;
    p.setFont(last);
    p.setPen(theme.scheme.onSurfaceVariant);
    const QRect lastRect(6, firstRect.bottom() + 2, width() - 12, QFontMetrics(last).height());
    p.drawText(lastRect, Qt::AlignHCenter | Qt::AlignTop,
               QFontMetrics(last).elidedText(m_student.lastName.trimmed(), Qt::ElideRight, lastRect.width()));
}

// Clears the flag first, so that an earlier long press cannot swallow this press's release. The
// timer runs for the left button only.
void StudentAttendanceCard::mousePressEvent(QMouseEvent* event) {
    m_longPressed = false;
    if (event->button() == Qt::LeftButton)
        m_pressTimer->start();
    QAbstractButton::mousePressEvent(event);
}

// A release before the timer ends is a plain tap and goes to the base class, which can emit
// clicked. After a long press it stops here, so opening the options does not also step the status.
void StudentAttendanceCard::mouseReleaseEvent(QMouseEvent* event) {
    m_pressTimer->stop();
    if (m_longPressed) {
        m_longPressed = false;
        event->accept();
        return;
    }
    QAbstractButton::mouseReleaseEvent(event);
}

void StudentAttendanceCard::contextMenuEvent(QContextMenuEvent* event) {
    event->accept();
    Q_EMIT longPressed();
}

// Keyboard ways to the same two actions: Menu or Shift+F10 for the options, Return or Enter for a
// tap. Space and the rest are left to QAbstractButton.
void StudentAttendanceCard::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Menu ||
        (event->key() == Qt::Key_F10 && event->modifiers() & Qt::ShiftModifier)) {
        Q_EMIT longPressed();
        return;
    }
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

// ---- list row -------------------------------------------------------------------------------------

AttendanceListRow::AttendanceListRow(AppScope* scope, const Student& student, const StudentMarkView& mark,
                                     QWidget* parent)
    : QWidget(parent), m_student(student), m_mark(mark) {
    setObjectName(QStringLiteral("attendance-row-%1").arg(student.id));
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    setMinimumHeight(60);
    setAccessibleName(fullName(student));
    auto* row = new QHBoxLayout(this);
    // The left margin of 17 is the 5 px stripe drawn by paintEvent plus 12, the same gap as the
    // row's spacing.
    row->setContentsMargins(17, 6, 12, 6);
    row->setSpacing(12);
    auto* avatar = avatarFor(scope, student, 18, this);
    row->addWidget(avatar);
    auto* texts = new QVBoxLayout();
    texts->setSpacing(2);
    texts->setContentsMargins(0, 0, 0, 0);
    m_name = new RowName(student.firstName.trimmed(), student.lastName.trimmed(), this);
    texts->addWidget(m_name);
    m_details = new QWidget(this);
    auto* details = new QHBoxLayout(m_details);
    details->setContentsMargins(0, 0, 0, 0);
    details->setSpacing(6);
    m_justified = new AttendancePill(AttendanceStatus::absent, QStringLiteral("J"), true, m_details);
    details->addWidget(m_justified);
    m_note = noteIcon(m_details);
    details->addWidget(m_note);
    details->addStretch(1);
    texts->addWidget(m_details);
    row->addLayout(texts, 1);
    auto* segments = new QHBoxLayout();
    segments->setSpacing(0);
    const AttendanceStatus statuses[] = {AttendanceStatus::present, AttendanceStatus::absent,
                                         AttendanceStatus::late};
    const char* suffix[] = {"p", "f", "r"};
    for (int i = 0; i < 3; ++i) {
        auto* segment = new ChoiceSegment(statuses[i], i, this);
        segment->setObjectName(
            QStringLiteral("attendance-choice-%1-%2").arg(student.id).arg(QLatin1String(suffix[i])));
        const AttendanceStatus status = statuses[i];
        // m_mark is read when the tap comes, not when the row is built. P on a present student
        // sends none; P on a late one sends present.
        connect(segment, &QAbstractButton::clicked, this, [this, status] {
            // Tapping the selected letter takes the mark away.
            Q_EMIT chosen(m_mark.status == status ? MaybeStatus() : MaybeStatus(status));
        });
        segments->addWidget(segment);
        // Stored by position, while choiceButton and refresh go by int(status), so the enum's
        // values must run present 0, absent 1, late 2.
        m_choices[i] = segment;
    }
    row->addLayout(segments);
    m_animation = new QVariantAnimation(this);
    m_animation->setDuration(kAnimationMs);
    m_animation->setStartValue(0.0);
    m_animation->setEndValue(1.0);
    refresh(false);
}

QString AttendanceListRow::nameText() const {
    const QString last = m_student.lastName.trimmed();
    return last.isEmpty() ? m_student.firstName.trimmed() : m_student.firstName.trimmed() + u' ' + last;
}

bool AttendanceListRow::showsJustified() const {
    return m_justified->isVisibleTo(this);
}

bool AttendanceListRow::showsNote() const {
    return m_note->isVisibleTo(this);
}

QAbstractButton* AttendanceListRow::choiceButton(AttendanceStatus status) const {
    return m_choices[int(status)];
}

void AttendanceListRow::setMark(const StudentMarkView& mark) {
    if (mark == m_mark)
        return;
    m_mark = mark;
    refresh(true);
}

// Brings the row in line with m_mark. The letters are checked from the mark here, since the
// segments do not check themselves.
void AttendanceListRow::refresh(bool animate) {
    for (int i = 0; i < 3; ++i)
        m_choices[i]->setChecked(m_mark.status && int(*m_mark.status) == i);
    const bool justified = m_mark.justified && m_mark.status && *m_mark.status != AttendanceStatus::present;
    if (justified) {
        auto* pill = new AttendancePill(m_mark.status, QStringLiteral("J"), true, m_details);
        static_cast<QHBoxLayout*>(m_details->layout())->replaceWidget(m_justified, pill);
        delete m_justified;
        m_justified = pill;
    }
    m_justified->setVisible(justified);
    m_note->setVisible(m_mark.hasNote);
    // With neither J nor note the whole line is hidden, so that it leaves no empty space under the
    // name.
    m_details->setVisible(justified || m_mark.hasNote);
    setAccessibleDescription(attendanceLabel(m_mark.status, m_mark.justified));
    const QColor target = m_mark.status ? attendanceColor(m_mark.status) : QColor(Qt::transparent);
    m_animation->stop();
    m_animation->disconnect(this);
    // The stripe colour is invalid only before the first refresh. Qt::transparent, used for
    // unmarked, is a valid colour, so later changes from it do fade.
    if (!animate || !m_stripe.isValid()) {
        m_stripe = target;
    } else {
        // Qt::transparent is black with alpha 0, and blending from it would pass through dark
        // tones. Starting from the target's own colour at alpha 0 lets the stripe fade in with its
        // hue unchanged.
        const QColor from = m_stripe.alpha() == 0 ? withAlpha(target, 0) : m_stripe;
        connect(m_animation, &QVariantAnimation::valueChanged, this, [=, this](const QVariant& v) {
            m_stripe = animated(from, target, v.toDouble());
            update();
        });
        m_animation->start();
    }
    update();
}

void AttendanceListRow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (underMouse() || hasFocus())
        paintHoverLayer(p, QRectF(rect()), 0);
    if (hasFocus()) {
        p.setPen(QPen(currentTheme().scheme.primary, 2));
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRectF(rect()).adjusted(1, 1, -1, -1));
    }
    if (m_stripe.alpha() > 0) {
        QPainterPath stripe;
        // Centred in the height: in a row 60 high the stripe runs from y 8 to 52.
        const QRectF r(0, (height() - 44) / 2.0, 5, 44);
        // The shape begins 4 px left of the clip set next, so its left corners fall outside and
        // only the right ones look rounded.
        stripe.addRoundedRect(r.adjusted(-4, 0, 0, 0), 4, 4);
        p.setClipRect(r);
        p.fillPath(stripe, m_stripe);
    }
}

// Opens on release and only inside the row, so dragging off it before letting go cancels.
void AttendanceListRow::mouseReleaseEvent(QMouseEvent* event) {
    if (rect().contains(event->position().toPoint()))
        Q_EMIT opened();
    QWidget::mouseReleaseEvent(event);
}

void AttendanceListRow::contextMenuEvent(QContextMenuEvent* event) {
    event->accept();
    Q_EMIT opened();
}

// Space opens the options here as Return does, while on a card it is left to the button as a tap.
void AttendanceListRow::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
    case Qt::Key_Menu:
        Q_EMIT opened();
        return;
    default:
        break;
    }
    // The row is one stop of the list: its letters choose as its P, F and R do.
    if ((event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        // With Ctrl, Alt or Shift held the key goes on to the base class; the keypad flag alone
        // does not count as a modifier.
        const int letters[] = {Qt::Key_P, Qt::Key_F, Qt::Key_R};
        for (int i = 0; i < 3; ++i)
            if (event->key() == letters[i]) {
                // Goes through click(), so the letter of the current status takes the mark away,
                // as a tap does.
                m_choices[i]->click();
                return;
            }
    }
    QWidget::keyPressEvent(event);
}

} // namespace brevalo
