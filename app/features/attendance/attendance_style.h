#pragma once

#include "domain/attendance_rules.h"

#include <QColor>
#include <QWidget>

namespace brevalo {

// The colour of a status (grey when unmarked).
QColor attendanceColor(MaybeStatus status);
// The text colour on a solid status background: white on dark colours, black at 87 % otherwise.
QColor attendanceOnColor(MaybeStatus status);
// Status text on the page in the current theme.
QColor attendanceInk(MaybeStatus status);
// The material symbol of a status: check, close, schedule.
QString attendanceSymbol(AttendanceStatus status);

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
