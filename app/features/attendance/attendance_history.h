#pragma once

#include "features/attendance/attendance_values.h"
#include "state/shared_values.h"
#include "ui/widgets/page_scaffold.h"

#include <QCoroTask>

class QStackedWidget;
class QTabBar;

namespace brevalo {

class AsyncValueView;
class GroupAppBarTitle;
class TermSelectorButton;

// One entry of the by-day list: a month heading ("2025-03") or a day.
struct HistoryEntry {
    std::optional<QString> month;
    std::optional<DayCounts> day;
    bool operator==(const HistoryEntry&) const = default;
};
// The days newest first, each month's days under its heading.
QList<HistoryEntry> historyEntries(const QList<DayCounts>& days);

// A group's attendance looked back on ("attendance-history"): every day with marks by month, to
// open in the tab or to clear with an undo; and each student's counts over the group's term.
class AttendanceHistoryScreen : public PageScaffold {
    Q_OBJECT
public:
    AttendanceHistoryScreen(AppScope& scope, qint64 groupId, QWidget* parent = nullptr);
    ~AttendanceHistoryScreen() override;

    int currentTab() const;
    void setCurrentTab(int index);
    bool mostAbsencesFirst() const { return m_mostAbsencesFirst; }
    // The day that shows as selected: the tab's chosen day, else today.
    QString selectedDay() const;

    QCoro::Task<void> clearDay(DayCounts day);
    void openDay(const QString& day);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refreshTermSelector();
    void refreshByDay();
    void refreshByStudent();
    void followSummaries();
    QWidget* buildDays(const QList<DayCounts>& days);
    QWidget* buildStudents(const QList<Student>& students, const QMap<qint64, AttendanceSummary>& summaries);

    AppScope& m_scope;
    qint64 m_groupId;
    AppScope::Handle<GroupValue> m_group;
    AppScope::Handle<AttendanceDayCountsValue> m_counts;
    AppScope::Handle<AttendanceDayValue> m_day;
    AppScope::Handle<GroupTermValue> m_term;
    AppScope::Handle<GroupTermCourseValue> m_termCourse;
    AppScope::Handle<StudentsValue> m_students;
    AppScope::Handle<AttendanceSummariesValue> m_summaries;
    bool m_mostAbsencesFirst = false;

    GroupAppBarTitle* m_title;
    TermSelectorButton* m_termSelector;
    QTabBar* m_tabs;
    QStackedWidget* m_pages;
    AsyncValueView* m_byDay;
    AsyncValueView* m_byStudent;
};

} // namespace brevalo
