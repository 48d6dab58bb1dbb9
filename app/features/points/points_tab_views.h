#pragma once

#include "data/tables/tables.h"

#include <QAbstractButton>
#include <QColor>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QHBoxLayout;
class QScrollArea;
class QTimer;
class QVariantAnimation;

namespace brevalo {

class AppScope;
class ElidedLabel;
class PointsBadge;

// One student of the points grid ("points-student-<id>"): avatar, name and term total. A press
// taps it, a press held for half a second (or Shift+Enter) is a long press. Each `pulse` plays a
// 450 ms swell with the value given, from the start.
class StudentPointCard : public QWidget {
    Q_OBJECT
public:
    StudentPointCard(AppScope& scope, const Student& student, QWidget* parent = nullptr);

    qint64 studentId() const { return m_student.id; }
    const Student& student() const { return m_student; }
    void setStudent(const Student& student, const QString& displayName);
    void setTotal(long long total);
    long long total() const { return m_total; }
    QString displayName() const { return m_displayName; }
    // The outline takes the burst reason's colour in burst mode.
    void setBurstColor(std::optional<QColor> color);
    std::optional<QColor> burstColor() const { return m_burst; }
    // Where the grid puts the card; a pulse swells it about the cell's centre.
    void setCell(const QRect& cell);
    void pulse(long long value);
    int pulseCount() const { return m_pulses; }
    bool isPulsing() const;

Q_SIGNALS:
    void tapped();
    void longPressed();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void place();
    void refreshName();

    Student m_student;
    QString m_displayName;
    long long m_total = 0;
    std::optional<QColor> m_burst;
    QRect m_cell;
    int m_pulses = 0;
    long long m_lastValue = 0;
    double m_swell = 0; // sin(π t) while the pulse runs
    QVariantAnimation* m_animation;
    QTimer* m_longPress;
    bool m_longPressed = false;
    QWidget* m_overlay;
    ElidedLabel* m_name;
    PointsBadge* m_badge;
};

// The grid of cards: cells at most `maxCell` wide, as tall as the text size asks.
class StudentPointGrid : public QWidget {
    Q_OBJECT
public:
    explicit StudentPointGrid(QWidget* parent = nullptr);
    void setCards(const QList<StudentPointCard*>& cards);
    void setMaxCellWidth(int width);
    int maxCellWidth() const { return m_maxCell; }
    int cellHeight() const;
    int columnsFor(int width) const;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void place();
    QList<QPointer<StudentPointCard>> m_cards;
    int m_maxCell = 150;
};

// A reason chip ("points-reason-<id>"): its emoji, label and value; tinted when selected.
class ReasonChip : public QAbstractButton {
    Q_OBJECT
public:
    ReasonChip(const PointReason& reason, bool selected, QWidget* parent = nullptr);
    const PointReason& reason() const { return m_reason; }
    bool isSelected() const { return m_selected; }
    void setSelected(bool selected);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    PointReason m_reason;
    bool m_selected;
};

// The hint above the grid ("points-mode-hint"): how to give points, or the burst reason with the
// button that leaves burst mode ("points-exit-burst").
class ModeHint : public QWidget {
    Q_OBJECT
public:
    explicit ModeHint(QWidget* parent = nullptr);
    void setBurst(const std::optional<PointReason>& reason);
    QString text() const;

Q_SIGNALS:
    void exitPressed();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::optional<PointReason> m_burst;
    QLabel* m_icon;
    QLabel* m_text;
    QAbstractButton* m_exit;
};

// An information card: a warning or a card with an action on the tertiary container, or a plain
// muted line.
class InfoCard : public QWidget {
    Q_OBJECT
public:
    InfoCard(const QString& symbol, const QString& text, bool warning, const QString& actionText = {},
             std::function<void()> action = {}, QWidget* parent = nullptr);
    QString text() const;
    bool isWarning() const { return m_warning; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_warning;
    bool m_boxed;
    QLabel* m_text;
};

// The bar at the bottom of a narrow points tab ("points-today-bar"): how many points were given
// today and, from one, "Mostra'l" or "Mostra'ls".
class TodayBar : public QAbstractButton {
    Q_OBJECT
public:
    explicit TodayBar(QWidget* parent = nullptr);
    void setCount(int count);
    int count() const { return m_count; }
    QString summary() const;
    QString showText() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_count = 0;
};

} // namespace brevalo
