#pragma once

#include "domain/attendance_rules.h"

#include <QColor>
#include <QWidget>

class QPainter;

namespace brevalo {

// The colour of a status (grey when unmarked).
QColor attendanceColor(MaybeStatus status);
// The text colour on a solid status background: white on dark colours, black at 87 % otherwise.
QColor attendanceOnColor(MaybeStatus status);
// Status text on the page in the current theme.
QColor attendanceInk(MaybeStatus status);
// The material symbol of a status: check, close, schedule.
QString attendanceSymbol(AttendanceStatus status);

// One segment of a present / absent / late choice (`index` 0, 1, 2 from the left), rounded with
// `radius` on the outer side: filled in the status colour when chosen, tinted under the pointer or
// the focus, outlined (primary and thicker with the focus).
void paintAttendanceSegment(QPainter& p, const QRectF& box, double radius, int index, AttendanceStatus status,
                            bool checked, bool hovered, bool focused);

// A small rounded label in a status colour: solid (status colour, on-colour text) or tinted
// (14 % of the colour, ink text).
class AttendancePill : public QWidget {
    Q_OBJECT
public:
    AttendancePill(MaybeStatus status, const QString& text, bool solid, QWidget* parent = nullptr);
    QString text() const { return m_text; }
    bool solid() const { return m_solid; }
    MaybeStatus status() const { return m_status; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QFont pillFont() const;
    MaybeStatus m_status;
    QString m_text;
    bool m_solid;
};

} // namespace brevalo
