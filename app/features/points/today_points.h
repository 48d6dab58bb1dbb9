#pragma once

#include "features/points/points_values.h"
#include "state/shared_values.h"
#include "ui/desktop_conventions.h"

#include <QCoroTask>
#include <QSet>
#include <QWidget>

#include <optional>

class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace brevalo {

class TwoLineLabel;

// "Punts d'avui" and today's date, following the day.
class TodayPointsHeader : public QWidget {
    Q_OBJECT
public:
    explicit TodayPointsHeader(AppScope& scope, QWidget* parent = nullptr);
    QString dateText() const;

private:
    QLabel* m_date;
};

// One point of today ("points-today-dismiss-<id>" around "points-today-<id>"): a drag from the end
// edge towards the start, or its delete button ("points-today-delete-<id>"), deletes it.
class TodayPointRow : public QWidget {
    Q_OBJECT
public:
    TodayPointRow(AppScope& scope, const PointEvent& point, const std::optional<Student>& student,
                  const QString& emoji, QWidget* parent = nullptr);
    const PointEvent& point() const { return m_point; }
    QString title() const;
    // The whole reason and time, even where the row shows them cut.
    QString subtitle() const;
    QSize sizeHint() const override;
    // A long reason wraps to a second line: the row is as tall as its content at its width.
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

Q_SIGNALS:
    void deleteRequested();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void placeContent();

    PointEvent m_point;
    QWidget* m_content;
    QLabel* m_title;
    TwoLineLabel* m_subtitle;
    std::optional<int> m_pressX;
    int m_offset = 0; // how far the row is dragged towards the start
};

// The group's points of today, newest first, each one deletable with "Desfés" ("today-points").
class TodayPointsList : public QWidget {
    Q_OBJECT
public:
    TodayPointsList(AppScope& scope, qint64 groupId, QWidget* parent = nullptr);

    const QSet<qint64>& hiddenIds() const { return m_hidden; }
    TodayPointRow* row(qint64 pointId) const;
    QCoro::Task<void> deletePoint(PointEvent point, QString studentName);

private:
    void follow();
    void rebuild();
    void buildBody();

    AppScope& m_scope;
    qint64 m_groupId;
    QString m_day;
    AppScope::Handle<GroupPointsInRangeValue> m_points;
    AppScope::Handle<StudentsValue> m_students;
    AppScope::Handle<PointReasonsValue> m_reasons;
    QSet<qint64> m_hidden;
    QScrollArea* m_scroll;
    QVBoxLayout* m_layout;
    QWidget* m_body = nullptr;
    RebuildFocus m_focus;
};

// Today's points of the group in a sheet that opens at 0.6 of the window's height and drags between
// 0.3 and 0.95; the messages of its deletions show on the sheet. Completes when it closes.
QCoro::Task<void> showTodayPointsSheet(QWidget* context, AppScope& scope, qint64 groupId);

} // namespace brevalo
