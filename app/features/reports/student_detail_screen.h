#pragma once

#include "state/shared_values.h"
#include "ui/feedback.h"
#include "ui/widgets/page_scaffold.h"

#include <QCoroTask>
#include <QPointer>

#include <optional>

class QPushButton;
class QStackedWidget;
class QToolButton;

namespace brevalo {

class ElidedLabel;
class GroupAppBarTitle;
class StudentDetailBody;
class TermSelectorButton;

// The page of one student of a group for the term the group's pages show ("student-detail-screen"):
// the student's cards, the term selector, the edit button and the "Informe PDF" button. It closes
// itself once the student it showed is deleted, handing on the edit page's snack.
class StudentDetailScreen : public PageScaffold {
    Q_OBJECT
public:
    StudentDetailScreen(AppScope& scope, qint64 groupId, qint64 studentId, QWidget* parent = nullptr);

    // "loading", "error", "noStudent", "noTerm", "noGroup", "notInGroup" or "student".
    QString bodyState() const { return m_bodyState; }
    StudentDetailBody* body() const { return m_body; }
    QPushButton* pdfButton() const { return m_pdf; }

    // Saves the comment, then opens the preview of the student's report.
    QCoro::Task<void> openPdf();

private:
    QCoro::Task<void> editStudent();
    void refresh();
    void refreshAppBar(const std::optional<Student>& student);
    void followResults(const Term& term);
    void refreshResults();
    void showState(const QString& state, QWidget* view);
    void showError(std::exception_ptr error, std::function<void()> drop, std::function<void()> again);
    void subscribeStudent();
    void closeDeleted();
    bool isTopPage() const;
    std::optional<Student> currentStudent() const;
    std::optional<Term> currentTerm() const;

    AppScope& m_scope;
    qint64 m_groupId;
    qint64 m_studentId;
    AppScope::Handle<StudentValue> m_student;
    AppScope::Handle<GroupValue> m_group;
    AppScope::Handle<GroupTermValue> m_term;
    AppScope::Handle<GroupTermResultsValue> m_results;
    GroupTermResultsValue::Key m_resultsKey{0, 0};
    bool m_shown = false;
    bool m_closeScheduled = false;
    bool m_editOpen = false;
    bool m_openingPdf = false;
    std::optional<PopSnack> m_pendingSnack;
    QString m_bodyState;

    QStackedWidget* m_titles;
    ElidedLabel* m_plainTitle;
    QPointer<GroupAppBarTitle> m_groupTitle;
    QString m_titleName;
    QToolButton* m_edit;
    TermSelectorButton* m_termSelector;
    QPushButton* m_pdf;
    QStackedWidget* m_stack;
    QPointer<QWidget> m_stateView;
    StudentDetailBody* m_body;
};

} // namespace brevalo
