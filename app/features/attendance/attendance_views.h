#pragma once

#include "data/tables/tables.h"
#include "domain/attendance_rules.h"

#include <QAbstractButton>
#include <QDate>
#include <QFrame>
#include <QPointer>
#include <QWidget>

#include <array>

class QLabel;
class QPushButton;
class QTimer;
class QToolButton;
class QVariantAnimation;

namespace brevalo {

class AppScope;
class AttendancePill;
class ElidedLabel;
class StudentAvatar;

// The height of a grid card: 78 plus 42 per unit of text scale (120 at the normal scale).
int attendanceCardExtent(double textScale);
// The same for the text scale of the app's body font.
int attendanceCardExtent();

// The date picker's bounds: 1 January two years before today's year to 31 December two years
// after; the picker starts on the shown day moved into them.
struct DatePickerRange {
    QDate first;
    QDate last;
    QDate start;
};
DatePickerRange attendancePickerRange(const QString& shownDay, const QString& today);

// Previous day, the shown day (opens the date picker) and next day ("attendance-day-prev",
// "attendance-day-label", "attendance-day-next"). The arrows skip weekends, the picker does not.
class AttendanceDaySelector : public QFrame {
    Q_OBJECT
public:
    AttendanceDaySelector(const QString& day, const QString& today, QWidget* parent = nullptr);
    void setDays(const QString& day, const QString& today);
    QString labelText() const;

Q_SIGNALS:
    void daySelected(const QString& day);

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void pick();
    void elideLabel();

    QString m_day;
    QString m_today;
    QToolButton* m_prev;
    QPushButton* m_label;
    QToolButton* m_next;
};

// An icon and a wrapping line of small text in the muted colour.
class AttendanceInfoLine : public QWidget {
    Q_OBJECT
public:
    AttendanceInfoLine(const QString& text, const QString& symbol, QWidget* parent = nullptr);
    QString text() const;

private:
    QLabel* m_text;
};

// Four pills of equal width: presents, absences, lates and unmarked, each with its count.
class AttendanceSummaryBar : public QWidget {
    Q_OBJECT
public:
    explicit AttendanceSummaryBar(const AttendanceCounts& counts, QWidget* parent = nullptr);
    void setCounts(const AttendanceCounts& counts);
    AttendanceCounts counts() const { return m_counts; }

private:
    AttendanceCounts m_counts;
    std::array<QWidget*, 4> m_pills{};
};

// What a card or a row shows of one student's mark.
struct StudentMarkView {
    MaybeStatus status;
    bool justified = false;
    bool hasNote = false;
    bool operator==(const StudentMarkView&) const = default;
};

// One student in the grid ("attendance-card-<id>"): a tap cycles the status, a long press (or a
// right click, the menu key, Shift+F10) opens more options.
class StudentAttendanceCard : public QAbstractButton {
    Q_OBJECT
public:
    StudentAttendanceCard(AppScope* scope, const Student& student, const StudentMarkView& mark,
                          QWidget* parent = nullptr);
    void setMark(const StudentMarkView& mark);
    const StudentMarkView& mark() const { return m_mark; }
    bool showsBadge() const;
    bool showsJustified() const;
    QColor borderColor() const { return m_border; }
    double borderWidth() const { return m_mark.status ? 1.5 : 1.0; }
    QSize sizeHint() const override;

Q_SIGNALS:
    void longPressed();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void place();
    void refresh(bool animate);
    void targetColours(QColor& fill, QColor& border) const;

    Student m_student;
    StudentMarkView m_mark;
    StudentAvatar* m_avatar;
    QWidget* m_badge;
    AttendancePill* m_justified;
    QColor m_fill;
    QColor m_border;
    QVariantAnimation* m_animation;
    QTimer* m_pressTimer;
    bool m_longPressed = false;
};

// One student in the list ("attendance-row-<id>"): P, F and R ("attendance-choice-<id>-p", -f,
// -r); tapping the selected one removes the mark. A tap on the row (or Enter) opens more options.
class AttendanceListRow : public QWidget {
    Q_OBJECT
public:
    AttendanceListRow(AppScope* scope, const Student& student, const StudentMarkView& mark,
                      QWidget* parent = nullptr);
    void setMark(const StudentMarkView& mark);
    const StudentMarkView& mark() const { return m_mark; }
    QString nameText() const;
    bool showsJustified() const;
    bool showsNote() const;
    QAbstractButton* choiceButton(AttendanceStatus status) const;

Q_SIGNALS:
    void chosen(brevalo::MaybeStatus status);
    void opened();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void refresh(bool animate);

    Student m_student;
    StudentMarkView m_mark;
    QWidget* m_name;
    QWidget* m_details;
    AttendancePill* m_justified;
    QWidget* m_note;
    std::array<QAbstractButton*, 3> m_choices{};
    QColor m_stripe;
    QVariantAnimation* m_animation;
};

} // namespace brevalo
