#pragma once

#include "domain/points.h"
#include "features/points/points_values.h"
#include "state/shared_values.h"
#include "ui/widgets/page_scaffold.h"

#include <QCoroTask>
#include <QHash>
#include <QPointer>

#include <optional>

class QScrollArea;
class QHBoxLayout;
class QVBoxLayout;

namespace brevalo {

class AsyncValueView;
class GroupAppBarTitle;
class InfoCard;
class ModeHint;
class OldCourseStrip;
class StudentPointCard;
class StudentPointGrid;
class TermSelectorButton;
class TodayBar;
class TodayPointsList;

// Where today's points count against the term the tab shows.
enum class TodayTermNotice { none, otherTerm, noTerm };

TodayTermNotice todayTermNotice(const std::optional<Term>& shown, const std::optional<Term>& today);

// The "Punts" tab of a group ("points-tab"): a card per student with the term's total; a tap opens
// the student's sheet, and a reason chip first turns on burst mode, in which each tap gives that
// reason at once. Today's points are listed beside the grid from 840 pixels, behind a bar below.
class PointsTab : public PageScaffold {
    Q_OBJECT
public:
    PointsTab(AppScope& scope, qint64 groupId, QWidget* parent = nullptr);

    qint64 groupId() const { return m_groupId; }
    std::optional<qint64> burstReasonId() const { return m_burst; }
    bool isWide() const { return m_wide; }
    StudentPointCard* card(qint64 studentId) const;
    QList<InfoCard*> infoCards() const;

    void toggleBurst(qint64 reasonId);
    void exitBurst();
    void refreshBurst();
    QCoro::Task<void> give(Student student, QString displayName, PointChoice choice);
    QCoro::Task<void> openSheet(Student student);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void subscribeStudents();
    void followTerm();
    void refreshAll();
    void refreshHeader();
    void refreshBody();
    void buildMain();
    void refreshChips();
    void refreshHint();
    void refreshInfo();
    void refreshCards();
    void refreshTotals();
    void refreshToday();
    void refreshLayout();
    std::optional<PointReason> burstReason() const;
    std::optional<Term> shownTerm() const;
    void tapCard(qint64 studentId);
    void pushLocation(const QString& location);

    AppScope& m_scope;
    qint64 m_groupId;
    std::optional<qint64> m_burst;
    bool m_wide = false;

    AppScope::Handle<StudentsValue> m_students;
    AppScope::Handle<GroupValue> m_group;
    AppScope::Handle<GroupTermValue> m_term;
    AppScope::Handle<GroupTermCourseValue> m_termCourse;
    AppScope::Handle<PointReasonsValue> m_reasons;
    AppScope::Handle<GroupPointsInRangeValue> m_termPoints;
    AppScope::Handle<GroupPointsInRangeValue> m_todayPoints;
    AppScope::Handle<PointsTermCategoriesValue> m_categories;
    std::optional<std::tuple<qint64, QString, QString>> m_followedTerm;
    QString m_followedDay;

    GroupAppBarTitle* m_title;
    TermSelectorButton* m_termSelector;
    OldCourseStrip* m_strip;
    AsyncValueView* m_body;
    QPointer<QWidget> m_main;
    QPointer<QWidget> m_chipsRow;
    QHBoxLayout* m_chipsLayout = nullptr;
    QPointer<ModeHint> m_hint;
    QPointer<QWidget> m_info;
    QVBoxLayout* m_infoLayout = nullptr;
    QPointer<StudentPointGrid> m_grid;
    QPointer<QWidget> m_divider;
    QPointer<TodayPointsList> m_todayList;
    QPointer<TodayBar> m_todayBar;
    QHash<qint64, QPointer<StudentPointCard>> m_cards;
};

} // namespace brevalo
