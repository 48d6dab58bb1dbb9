#pragma once

#include "base/live.h"
#include "data/repositories/formula_queries.h"

#include <QCoroTask>
#include <QPointer>
#include <QSet>
#include <QWidget>

#include "ui/widgets/page_scaffold.h"

#include <functional>
#include <memory>
#include <optional>

class QAction;
class QMenu;
class QToolButton;

namespace brevalo {

class AppScope;
class AsyncValueView;
class CategoryList;

// The formula of one group in one term ("formula-view"): the weight total, the blocks, and the
// menu ("formula-menu": "formula-menu-copy", "formula-menu-apply") with the formula actions, which
// run one at a time. A new term gives a new view.
class FormulaView : public PageScaffold {
    Q_OBJECT
public:
    static constexpr int kSidePanelWidth = 960;

    FormulaView(AppScope& scope, qint64 groupId, qint64 termId, QWidget* parent = nullptr);

    qint64 termId() const { return m_termId; }
    bool busy() const { return m_busy; }
    // The blocks as the list shows them.
    const QList<GradeCategory>& shown() const { return m_shown; }
    CategoryList* list() const;
    QAction* copyAction() const { return m_copy; }
    QAction* applyAction() const { return m_apply; }
    QToolButton* menuButton() const { return m_menuButton; }
    // Whether the how-it-works card stands beside the list.
    bool sidePanelShown() const { return m_wide; }

    // The actions of the page, also for tests.
    QCoro::Task<void> reorder(int from, int to);
    QCoro::Task<void> addBlock();
    QCoro::Task<void> editBlock(GradeCategory block);
    QCoro::Task<void> deleteBlock(GradeCategory block);
    QCoro::Task<void> runPreset(int index);
    QCoro::Task<void> runCopy();
    QCoro::Task<void> runApply();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QList<GradeCategory> visibleBlocks(const QList<GradeCategory>& live);
    void refresh();
    void rebuildContent();
    QWidget* buildList();
    QCoro::Task<void> run(const std::function<QCoro::Task<void>()>& action);

    AppScope& m_scope;
    qint64 m_groupId;
    qint64 m_termId;
    std::shared_ptr<Live<QList<GradeCategory>>> m_blocks;
    std::shared_ptr<Live<QMap<qint64, CategoryUsage>>> m_usage;

    bool m_busy = false;
    QSet<qint64> m_hidden;
    std::optional<QList<qint64>> m_pending;
    QList<GradeCategory> m_shown;
    bool m_wide = false;

    AsyncValueView* m_body;
    QWidget* m_content;
    QPointer<QWidget> m_inner;
    // The focus left the content and has found no control there yet (a busy list has none).
    bool m_refocus = false;
    QToolButton* m_menuButton;
    QMenu* m_menu;
    QAction* m_copy;
    QAction* m_apply;
    QWidget* m_fab;
};

// The page of the route "/groups/:groupId/formula" ("formula-screen"): the view of the term the
// group's pages show, or "No hi ha cap trimestre".
class FormulaScreen : public QWidget {
    Q_OBJECT
public:
    FormulaScreen(AppScope& scope, qint64 groupId, QWidget* parent = nullptr);

    FormulaView* view() const { return m_view; }

private:
    void follow();

    AppScope& m_scope;
    qint64 m_groupId;
    std::shared_ptr<Live<std::optional<Term>>> m_term;
    QPointer<FormulaView> m_view;
    QPointer<QWidget> m_noTerm;
};

} // namespace brevalo
