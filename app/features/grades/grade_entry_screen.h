#pragma once

#include "data/repositories/grade_actions.h"
#include "features/grades/grade_rows.h"
#include "features/grades/grades_values.h"
#include "state/shared_values.h"
#include "ui/feedback.h"
#include "ui/widgets/page_scaffold.h"

#include <QHash>
#include <QPointer>

class QVBoxLayout;

namespace brevalo {

class AsyncValueView;
class ElidedLabel;

// Grades one activity student after student ("grade-entry-screen"): a statistics card, then one
// row per student, an inline field for a numeric activity or a row that opens the rubric
// assessment. It closes itself when the activity is deleted, handing on the deletion's snack.
class GradeEntryScreen : public PageScaffold {
    Q_OBJECT
public:
    GradeEntryScreen(AppScope& scope, qint64 groupId, qint64 activityId, QWidget* parent = nullptr);
    ~GradeEntryScreen() override;

    // "loading", "error", "gone" or "present".
    QString activityState() const { return m_activityState; }
    // "loading", "error", "notFound", "noStudents" or "list".
    QString bodyState() const { return m_bodyState; }
    QString subtitle() const;
    GradeEntryStats* stats() const { return m_stats; }
    NumericGradeRow* numericRow(qint64 studentId) const;
    RubricGradeRow* rubricRow(qint64 studentId) const;

    QCoro::Task<void> rowAction(qint64 studentId, GradeRowAction action);
    QCoro::Task<void> fillBlanks();

private:
    void refreshActivity();
    void refreshResults();
    void buildPage(const ActivityWithCategory& activity);
    void showBody(const QString& state, QWidget* widget);
    // The body shows only `widget` from now on.
    void replaceBody(QWidget* widget);
    void updateRows(const GroupTermResults& results);
    void focusNext(qint64 studentId);
    // Once the list is first built: the focus goes to the first student's mark.
    void focusFirstRow();
    std::optional<PiMark> piMark(const GroupTermResults& results, const Student& student);
    QCoro::Task<void> choosePi(qint64 studentId);
    QCoro::Task<void> savePi(qint64 studentId, QSet<qint64> chosen);
    void scheduleClose();
    // The title, the edit button and the menu: shown only while the activity is.
    void showAppBarContent(bool shown);
    bool isCurrentRoute() const;
    void snack(const QString& text, std::optional<SnackAction> action = std::nullopt);
    std::optional<Student> studentOf(qint64 id) const;
    const GroupTermResults* results() const;

    AppScope& m_scope;
    qint64 m_groupId;
    qint64 m_activityId;
    GradeActions m_actions;
    AppScope::Handle<ActivityWithCategoryValue> m_activity;
    AppScope::Handle<GroupTermResultsValue> m_results;
    std::optional<ActivityWithCategory> m_shownActivity;
    bool m_shown = false;
    bool m_closeScheduled = false;
    std::optional<PopSnack> m_pendingSnack;
    QString m_activityState;
    QString m_bodyState;

    ElidedLabel* m_title = nullptr;
    ElidedLabel* m_subtitle = nullptr;
    QWidget* m_titleWidget = nullptr;
    QToolButton* m_edit = nullptr;
    QToolButton* m_more = nullptr;
    AsyncValueView* m_body = nullptr;
    QPointer<QWidget> m_list;
    QPointer<QWidget> m_shownBody;
    QVBoxLayout* m_rowsLayout = nullptr;
    GradeEntryStats* m_stats = nullptr;
    QList<qint64> m_rowOrder;
    // The kind of mark and the maximum the rows were made for: rows take and check marks by them.
    std::pair<ActivityType, double> m_rowsShape{};
    QHash<qint64, QPointer<QWidget>> m_rows;
    bool m_listFocused = false;
};

} // namespace brevalo
