#pragma once

#include "features/attendance/attendance_values.h"
#include "state/shared_values.h"
#include "ui/widgets/page_scaffold.h"

#include <QAbstractButton>
#include <QCoroTask>
#include <QHash>
#include <QPointer>

#include <array>

class QAction;
class QGridLayout;
class QLabel;
class QProgressBar;
class QScrollArea;
class QToolButton;

namespace brevalo {

class AsyncValueView;
class AttendanceDayNotes;
class AttendanceDaySelector;
class AttendanceInfoLine;
class AttendanceListRow;
class AttendanceSummaryBar;
class GroupAppBarTitle;
class OldCourseStrip;
class SnackMessenger;
class StudentAttendanceCard;

// Taking one day's attendance of a group ("attendance-tab"): the day, the list (morning or
// afternoon for a group with two), a summary, and the students as rows with P, F and R or as cards
// that change status with each tap. Marks show at once and are written in the background; the
// page then follows the stored data.
class AttendanceTab : public PageScaffold {
    Q_OBJECT
public:
    AttendanceTab(AppScope& scope, qint64 groupId, QWidget* parent = nullptr);
    ~AttendanceTab() override;

    qint64 groupId() const { return m_groupId; }
    QString shownDay() const;
    int shownSession() const;
    bool twoSessions() const;
    bool loading() const;
    AttendanceCounts counts() const;
    // The status shown for a student: the optimistic mark over the stored one.
    MaybeStatus statusOf(qint64 studentId) const;
    QPushButton* markAllButton() const { return m_fab; }

    // The page's actions, as the controls run them (also for tests).
    QCoro::Task<void> cycle(qint64 studentId);
    QCoro::Task<void> choose(qint64 studentId, MaybeStatus status);
    QCoro::Task<void> openOptions(qint64 studentId);
    QCoro::Task<void> markAll();
    QCoro::Task<void> copy();
    QCoro::Task<void> setTwoSessions(bool on);
    void selectDay(std::optional<QString> day);

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void buildHeader();
    void followRecords();
    void recordsChanged();
    void refreshAll();
    void refreshStrip();
    void refreshBody();
    void refreshHeader();
    void fitHeader();
    void refreshMarks();
    void refreshFab();
    QWidget* buildDayView(const QList<Student>& students);
    QWidget* buildStudents(const QList<Student>& students, QWidget* parent);
    void showRecordsError();
    SnackMessenger* messenger() const;
    QString dayNow();
    const QMap<qint64, AttendanceRecord>& storedRecords() const;
    std::optional<Student> studentById(qint64 id) const;
    QCoro::Task<std::optional<QMap<qint64, AttendanceRecord>>> marksFor(QString day);
    // Each student's status in the marks.
    static QHash<qint64, AttendanceStatus> statusesOf(const QMap<qint64, AttendanceRecord>& marks);
    // The list's stored marks of `day`, read now; none once the page has gone. Throws what the
    // read throws.
    QCoro::Task<std::optional<QMap<qint64, AttendanceRecord>>> readMarks(QString day, int session);
    QCoro::Task<bool> setStatus(QString day, int session, qint64 studentId, MaybeStatus status);
    // Reads the shown list again when a mark written here is not what the page's data shows, and
    // forgets the mark if a later write replaced it.
    QCoro::Task<void> checkSettledMarks();
    void showCleared(const Student& student, const AttendanceRecord& removed);

    AppScope& m_scope;
    qint64 m_groupId;
    AppScope::Handle<GroupValue> m_group;
    AppScope::Handle<StudentsValue> m_students;
    AppScope::Handle<AttendanceDayValue> m_day;
    AppScope::Handle<AttendanceTwoSessionsValue> m_two;
    AppScope::Handle<AttendanceSessionValue> m_session;
    AppScope::Handle<GroupTermCourseValue> m_termCourse;
    AppScope::Handle<AttendanceDayRecordsValue> m_records;
    AppScope::Handle<AttendanceDayRecordsValue> m_otherRecords;
    QMap<qint64, AttendanceRecord> m_lastRecords;
    std::array<OptimisticMarks, 2> m_optimistic;
    bool m_checkingSettled = false;
    bool m_checkSettledAgain = false;
    bool m_busy = false;
    // What the students area was built for; a change of any of these builds it again.
    QList<Student> m_builtStudents;
    std::optional<AttendanceViewMode> m_builtMode;
    bool m_builtLow = false;

    GroupAppBarTitle* m_title;
    QToolButton* m_viewButton;
    QToolButton* m_historyButton;
    QToolButton* m_menuButton;
    QAction* m_twoSessionsAction;
    OldCourseStrip* m_strip;
    AsyncValueView* m_body;
    QPushButton* m_fab;
    QPointer<QWidget> m_header;
    QPointer<QScrollArea> m_headerScroll; // a tall page's header, as high as what it shows
    AttendanceDaySelector* m_selector = nullptr;
    QWidget* m_sessionChoice = nullptr;
    std::array<QAbstractButton*, 2> m_sessionButtons{};
    QPushButton* m_todayChip = nullptr;
    AttendanceInfoLine* m_weekend = nullptr;
    AttendanceInfoLine* m_outside = nullptr;
    AttendanceDayNotes* m_notes = nullptr;
    AttendanceSummaryBar* m_summary = nullptr;
    QPushButton* m_copyButton = nullptr;
    QLabel* m_hint = nullptr;
    QGridLayout* m_hintPlace = nullptr; // the copy button's place, shared with the hint
    QProgressBar* m_progress = nullptr;
    QHash<qint64, QPointer<StudentAttendanceCard>> m_cards;
    QHash<qint64, QPointer<AttendanceListRow>> m_rows;
};

} // namespace brevalo
