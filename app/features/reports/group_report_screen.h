#pragma once

#include "features/reports/group_report_parts.h"
#include "state/shared_values.h"
#include "ui/widgets/page_scaffold.h"

#include <QCoroTask>
#include <QPointer>

#include <memory>

class QStackedWidget;

namespace brevalo {

class ElidedLabel;
class TermSelectorButton;

// The "Informes" page of a group for the term its pages show ("group-report-screen"): the
// summary, the exports and the students, side by side from 840 px on.
class GroupReportScreen : public PageScaffold {
    Q_OBJECT
public:
    GroupReportScreen(AppScope& scope, qint64 groupId, QWidget* parent = nullptr);

    // "loading", "error", "noTerm", "noGroup", "noStudents" or "content".
    QString bodyState() const { return m_bodyState; }
    bool exporting() const { return m_exporting; }
    // Whether the content stands in two panes.
    bool wide() const { return m_wide; }

    QCoro::Task<void> exportGrades(QPointer<QWidget> button, ExportFormat format);
    QCoro::Task<void> openGroupPdf();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void refresh();
    void followResults(const Term& term);
    void refreshResults();
    void showState(const QString& state, QWidget* view);
    void showContent(std::shared_ptr<const GroupTermResults> results);
    void arrange();
    void setExporting(bool exporting);
    void refreshTitle();

    AppScope& m_scope;
    qint64 m_groupId;
    AppScope::Handle<GroupValue> m_group;
    AppScope::Handle<GroupTermValue> m_term;
    AppScope::Handle<GroupTermResultsValue> m_results;
    GroupTermResultsValue::Key m_resultsKey{0, 0};
    std::shared_ptr<const GroupTermResults> m_shown;
    QString m_bodyState;
    bool m_exporting = false;
    bool m_refreshPending = false;
    bool m_wide = false;

    ElidedLabel* m_groupName;
    TermSelectorButton* m_termSelector;
    QStackedWidget* m_stack;
    QPointer<QWidget> m_stateView;
    // The three parts of the content and what holds them in the current arrangement.
    QPointer<QWidget> m_summary;
    QPointer<ExportCard> m_exports;
    QPointer<QWidget> m_students;
};

} // namespace brevalo
