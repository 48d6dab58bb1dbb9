#pragma once

#include "formats/class_list/student_names.h"
#include "state/shared_values.h"
#include "ui/widgets/page_scaffold.h"

#include <QCoroTask>
#include <QList>
#include <QPointer>

class QLineEdit;
class QMenu;
class QStackedWidget;
class QToolButton;

namespace brevalo {

class AsyncValueView;
class GroupAppBarTitle;
class SnackMessenger;

// The students whose name, written "First Last" or "Last, First", contains the query once both
// are folded; all of them for a blank query. List order is kept.
QList<Student> filterStudents(const QList<Student>& students, const QString& query);

// The group's students: list or gallery, search, adding one or many, deleting.
class StudentsTab : public PageScaffold {
    Q_OBJECT
public:
    StudentsTab(AppScope& scope, qint64 groupId, QWidget* parent = nullptr);

    qint64 groupId() const { return m_groupId; }
    bool searchOpen() const { return m_searchOpen; }
    bool galleryShown() const { return m_gallery; }

    // Adds the parsed students that are not in the group yet and says so, with "Desfés".
    QCoro::Task<void> addParsed(QList<ParsedStudent> students);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void subscribe();
    void refresh();
    void refreshBar();
    void rebuildContent();
    QWidget* buildContent(const QList<Student>& students);
    void openSearch();
    void closeSearch();
    SnackMessenger* messenger() const;

    QCoro::Task<void> push(QString target, bool showSnack);
    QCoro::Task<void> addMany();
    QCoro::Task<void> deleteStudent(Student student);
    void onStudentMenu(const Student& student, int item);
    // After an add, the focus goes to the first of the new students once the list shows them.
    void focusAddedStudents();

    AppScope& m_scope;
    qint64 m_groupId;
    AppScope::Handle<StudentsValue> m_students;
    AppScope::Handle<GroupValue> m_group;
    bool m_searchOpen = false;
    bool m_gallery = false;
    QList<qint64> m_focusAdded; // students just added, for the focus

    GroupAppBarTitle* m_title;
    QStackedWidget* m_titleStack;
    QLineEdit* m_search;
    QToolButton* m_closeSearch;
    QToolButton* m_searchButton;
    QToolButton* m_viewButton;
    QToolButton* m_importButton;
    QToolButton* m_menuButton;
    QToolButton* m_clearButton;
    QPushButton* m_fab;
    AsyncValueView* m_body;
};

} // namespace brevalo
