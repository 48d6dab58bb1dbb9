#pragma once

#include "data/repositories/group_courses.h"
#include "data/tables/tables.h"
#include "features/groups/backup_reminder.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QScrollArea>

#include <functional>
#include <optional>

namespace brevalo {

class AppScope;

// The groups of the home page by section, each in the order of the list.
struct HomeSections {
    QList<ClassGroup> current;
    QList<ClassGroup> archived;
    // Earlier school years that hold groups, newest first.
    QList<std::pair<int, QList<ClassGroup>>> earlier;
    bool operator==(const HomeSections&) const = default;
};

// A group whose data places it before the current school year goes to that year's section,
// archived or not; every other group is current or archived by its flag.
HomeSections partitionGroups(const QList<ClassGroup>& groups, const QHash<qint64, GroupCourses>& courses,
                             int currentSchoolYear);

// Columns of the home page's grids for the width the body has.
int homeColumns(int width);
// The width of each card of a grid.
int homeCardWidth(int width, int columns);
// "Curs 2023-24 (1 grup)", "Curs 2023-24 (3 grups)".
QString earlierCourseTitle(int schoolYear, int groups);

// The scrolling body of the home page with groups: the reminder, the sections and the tools. It
// keeps the open state of its folded sections and its scroll position across rebuilds.
class HomeBody : public QScrollArea {
    Q_OBJECT
public:
    HomeBody(AppScope& scope, QWidget* parent = nullptr);

    struct Input {
        QList<ClassGroup> groups;
        QHash<qint64, GroupCourses> courses;
        QMap<qint64, int> counts;
        std::optional<BackupReminder> reminder;
        int currentSchoolYear = 0;
    };
    void rebuild(const Input& input);
    int columns() const { return m_columns; }
    // The section under `key` ("archivedGroups", "courseGroups2023") is open.
    bool isOpen(const QString& key) const { return m_open.value(key, false); }
    void setOpen(const QString& key, bool open);

    // Builds the cards left for after the first frame now.
    void finishCards();

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void build();
    int firstFrameCards(int scroll, QWidget* content) const;

    struct Shown {
        HomeSections sections;
        QMap<qint64, int> counts;
        std::optional<BackupReminder> reminder;
        int currentSchoolYear = 0;
        bool operator==(const Shown&) const = default;
    };

    AppScope& m_scope;
    Input m_input;
    Shown m_shown;
    QList<QPointer<QWidget>> m_grids; // the card grids of the current content
    QPointer<QWidget> m_partialGrid;  // the grid whose last cards come after the first frame
    QHash<QString, bool> m_open;
    int m_columns = 0;
};

} // namespace brevalo
