/*
 * Turns an attendance status into colours and a symbol name, and paints pills and choice segments
 * with them. The fill colour is the base: its luminance decides the text colour on it, and the ink
 * of a marked status starts from it too. An empty status is valid for the colours and the pill,
 * while symbols and segments need a real one.
 */
#include "features/attendance/attendance_style.h"

#include "ui/style.h"
#include "ui/theme.h"

#include <QPainter>
#include <QPainterPath>

namespace brevalo {

namespace {

// Whether text on the colour should be light: the toolkit's usual estimate from luminance.
bool isDarkColor(const QColor& color) {
    // Solved for l, the limit is about 0.337: the root of 0.15 is 0.387, less 0.05.
    const double l = AppColors::relativeLuminance(color);
    return (l + 0.05) * (l + 0.05) <= 0.15;
}

} // namespace

QColor attendanceColor(MaybeStatus status) {
    if (!status)
        return QColor::fromRgba(0xFF9E9E9E);
    switch (*status) {
    case AttendanceStatus::present:
        return QColor::fromRgba(0xFF2E7D32);
    case AttendanceStatus::absent:
        return QColor::fromRgba(0xFFC62828);
    case AttendanceStatus::late:
        return QColor::fromRgba(0xFFF9A825);
    }
    return {};
}

QColor attendanceOnColor(MaybeStatus status) {
    if (isDarkColor(attendanceColor(status)))
        return Qt::white;
    return QColor(0, 0, 0, 222);
}

QColor attendanceInk(MaybeStatus status) {
    const AppTheme& theme = currentTheme();
    // Has to come first, because the late test below dereferences the status.
    if (!status)
        return theme.scheme.onSurfaceVariant.isValid() ? theme.scheme.onSurfaceVariant
                                                       : theme.scheme.onSurface;
    if (theme.isDark())
        return AppColors::lerp(attendanceColor(status), Qt::white, 0.3);
    if (*status == AttendanceStatus::late)
        return QColor::fromRgba(0xFF8A6500);
    return attendanceColor(status);
}

QString attendanceSymbol(AttendanceStatus status) {
    switch (status) {
    case AttendanceStatus::present:
        return QStringLiteral("check");
    case AttendanceStatus::absent:
        return QStringLiteral("close");
    case AttendanceStatus::late:
        return QStringLiteral("schedule");
    }
    return {};
}

AttendancePill::AttendancePill(MaybeStatus status, const QString& text, bool solid, QWidget* parent)
    : QWidget(parent), m_status(status), m_text(text), m_solid(solid) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(text);
}

QFont AttendancePill::pillFont() const {
    // The app's type (Roboto) has tabular figures by default: counts one under another line up.
    QFont f = font();
    f.setPixelSize(12);
    f.setBold(true);
    return f;
}

// Leaves 6 px on each side of the centred text: 20 px of text gives a pill 32 px wide. paintEvent
// has to draw with the same pillFont, or the text may not fit.
QSize AttendancePill::sizeHint() const {
    const QFontMetrics fm(pillFont());
    return QSize(fm.horizontalAdvance(m_text) + 12, fm.height() + 2);
}

void AttendancePill::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(m_solid ? attendanceColor(m_status) : withAlpha(attendanceColor(m_status), 0.14));
    p.drawRoundedRect(QRectF(rect()), 8, 8);
    p.setFont(pillFont());
    p.setPen(m_solid ? attendanceOnColor(m_status) : attendanceInk(m_status));
    p.drawText(rect(), Qt::AlignCenter, m_text);
}

void paintAttendanceSegment(QPainter& p, const QRectF& box, double radius, int index, AttendanceStatus status,
                            bool checked, bool hovered, bool focused) {
    const AppTheme& theme = currentTheme();
    QPainterPath path;
    const double r = radius;
    if (index == 0) {
        path.moveTo(box.right(), box.top());
        path.lineTo(box.left() + r, box.top());
        // The arc's rectangle is as high as the box, so the side is half an ellipse, a true
        // semicircle only when the radius is half the height.
        path.arcTo(QRectF(box.left(), box.top(), 2 * r, box.height()), 90, 180);
        path.lineTo(box.right(), box.bottom());
        path.closeSubpath();
    } else if (index == 2) {
        path.moveTo(box.left(), box.top());
        path.lineTo(box.right() - r, box.top());
        // The negative sweep runs clockwise from top to bottom, over the right side.
        path.arcTo(QRectF(box.right() - 2 * r, box.top(), 2 * r, box.height()), 90, -180);
        path.lineTo(box.left(), box.bottom());
        path.closeSubpath();
    } else {
        path.addRect(box);
    }
    if (checked)
        p.fillPath(path, attendanceColor(status));
    else if (hovered || focused)
        p.fillPath(path, withAlpha(theme.scheme.onSurface, 0.08));
    // Drawn after the fill to stay visible on it. The pen is centred on the path, so half its
    // width falls outside the box, and it stays set on the painter afterwards.
    p.setPen(QPen(focused ? theme.scheme.primary : theme.scheme.outline, focused ? 2 : 1));
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
}

} // namespace brevalo
