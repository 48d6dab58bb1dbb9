#pragma once

#include "features/grades/grades_values.h"
#include "features/grades/grid_columns.h"
#include "state/shared_values.h"
#include "ui/widgets/page_scaffold.h"

#include <QPointer>

class QMenu;
class QScrollArea;
class QVBoxLayout;

namespace brevalo {

class AsyncValueView;
class GradebookList;
class GradebookTable;
class GroupAppBarTitle;
class TermSelectorButton;

// A strip over the grid: a warning (error-container colours, bold title) or a hint.
class InfoStrip : public QWidget {
    Q_OBJECT
public:
    InfoStrip(const QString& symbol, const QString& title, std::optional<QString> message,
              std::optional<QString> actionLabel, std::function<void()> action, bool warning,
              QWidget* parent = nullptr);
    QString title() const { return m_title; }
    bool isWarning() const { return m_warning; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_title;
    bool m_warning;
};

// The "Notes" tab of a group ("gradebook-tab"): the current term's grades as a grid or a list of
// students, with the empty states and the strips that guide the teacher.
class GradebookTab : public PageScaffold {
    Q_OBJECT
public:
    GradebookTab(AppScope& scope, qint64 groupId, QWidget* parent = nullptr);

    qint64 groupId() const { return m_groupId; }
    GradebookTable* table() const;
    GradebookList* list() const;
    QList<InfoStrip*> strips() const;
    QPushButton* newActivityButton() const { return m_fab; }
    // The entries of the "Més opcions" menu as they stand now.
    QMenu* menu() const { return m_menu; }
    // The state the body shows: "noTerm", "termsLoading", "loading", "error", "notFound",
    // "pastCourse", "noBlocks", "noStudents" or "content".
    QString bodyState() const { return m_state; }

    void openCell(const Student& student, const Activity& activity);
    // Clears the student's mark of the activity, with "Desfés" (a rubric assessment is confirmed
    // first and cannot be undone).
    QCoro::Task<void> clearCell(Student student, Activity activity);

private:
    void refresh();
    void refreshHeader();
    void refreshMenu();
    void watchResults(std::optional<qint64> termId);
    void showState(const QString& state, QWidget* widget);
    void showContent(const GroupTermResults& results);
    void showStrips(const GroupTermResults& results);
    // Hands the group's photos to the grid now and on every change.
    void followPhotos();
    GradebookTable* makeTable();
    void prepareTable();
    void push(const QString& location);
    void pushShowingSnackTo(const QString& location);
    std::optional<Term> shownTerm() const;

    AppScope& m_scope;
    qint64 m_groupId;
    GradebookViewNotifier& m_view;
    AppScope::Handle<GroupValue> m_group;
    AppScope::Handle<GroupTermValue> m_term;
    AppScope::Handle<GroupTermCourseValue> m_termCourse;
    AppScope::Handle<GroupTermResultsValue> m_results;
    std::optional<qint64> m_resultsTerm;
    AppScope::Handle<GroupPhotosValue> m_photos;
    // Counts the results' changes, so that other refreshes leave the grid and the list alone.
    quint64 m_resultsVersion = 0;
    std::optional<std::pair<quint64, bool>> m_fed; // the version and the blocks setting shown
    // The grid's columns and what they were built from: a mark keeps them.
    struct BuiltColumns {
        QList<Activity> activities;
        QList<GradeCategory> categories;
        bool showCategories = false;
        QList<GradebookColumn> columns;
    };
    std::optional<BuiltColumns> m_columns;

    GroupAppBarTitle* m_title;
    TermSelectorButton* m_termSelector;
    QMenu* m_menu;
    QPushButton* m_fab = nullptr;
    QWidget* m_host;
    QVBoxLayout* m_hostLayout;
    QPointer<QWidget> m_shown;
    QString m_state;
    // The content while it is shown: strips over the grid or the list.
    QPointer<QWidget> m_content;
    QPointer<QVBoxLayout> m_stripsLayout;
    QPointer<QScrollArea> m_stripsArea;
    QPointer<GradebookTable> m_table;
    QPointer<GradebookTable> m_spareTable; // built while loading, not shown yet
    QPointer<GradebookList> m_list;
    // The grid's clears on their way, oldest first: whether Ctrl+Z asked for each to be undone as
    // soon as it is written (its snack is not there yet).
    QList<std::shared_ptr<bool>> m_pendingClears;
    void updateUndoPending();
};

} // namespace brevalo
