#pragma once

#include "base/live.h"
#include "features/groups/edit/students_from_group.h"
#include "state/shared_values.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QWidget>

#include <optional>

class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace brevalo {

class AsyncValueView;
class PageScaffold;

// One part of the list of groups: a past school year, or (none) this one.
struct PickGroupSection {
    std::optional<int> course;
    QList<ClassGroup> groups;
    bool operator==(const PickGroupSection&) const = default;
};

// Past school years newest first, then this school year's groups when there are any. A group with
// no entry, or whose school year is `currentYear` or later, counts as this year's.
QList<PickGroupSection> pickGroupSections(const QList<ClassGroup>& groups,
                                          const QHash<qint64, GroupCourses>& courses, int currentYear);
// How a group of a section is named: with its school year for a past one.
QString pickGroupLabel(const ClassGroup& group, const std::optional<int>& course);

// "D'on són els alumnes?": every group, archived ones too, by school year. Pops with the
// StudentsFromGroup that the students page gave.
class PickGroupPage : public QWidget {
    Q_OBJECT
public:
    explicit PickGroupPage(AppScope& scope, QWidget* parent = nullptr);

private:
    void followGroups();
    void rebuild();
    QCoro::Task<void> open(ClassGroup group, QString label);

    AppScope& m_scope;
    PageScaffold* m_page;
    AsyncValueView* m_view;
    Live<QList<ClassGroup>> m_groups;
    Live<QMap<qint64, int>> m_counts;
};

// The students of one group, all ticked at first; pops with a StudentsFromGroup.
class PickStudentsPage : public QWidget {
    Q_OBJECT
public:
    PickStudentsPage(AppScope& scope, qint64 groupId, QString label, QWidget* parent = nullptr);

    // The ids of the listed students that are ticked, in list order.
    QList<qint64> tickedIds() const;

private:
    void follow();
    void rebuild();
    void updateButton();

    AppScope& m_scope;
    qint64 m_groupId;
    QString m_label;
    AppScope::Handle<StudentsValue> m_students;
    QList<AppScope::Handle<StudentPhotoValue>> m_photos;
    QSet<qint64> m_unticked;
    AsyncValueView* m_view;
    QPushButton* m_import;
};

} // namespace brevalo
