#pragma once

#include "features/points/points_values.h"
#include "features/points/reason_list.h"
#include "ui/widgets/page_scaffold.h"

#include <QCoroTask>
#include <QFuture>
#include <QList>

#include <functional>
#include <optional>

namespace brevalo {

class AsyncValueView;

// The active reasons in the order shown: the live order, or the order just dragged into while its
// write runs (reasons missing from that order go last).
QList<PointReason> orderedActiveReasons(const QList<PointReason>& all,
                                        const std::optional<QList<qint64>>& pending);

// "Motius dels punts": the reasons shared by every group, to reorder, add, edit, archive, recover,
// delete, and the default reasons to bring back ("point-reasons-screen").
class PointReasonsScreen : public PageScaffold {
    Q_OBJECT
public:
    explicit PointReasonsScreen(AppScope& scope, QWidget* parent = nullptr);

    const std::optional<QList<qint64>>& pendingOrder() const { return m_pending; }
    ReasonTile* tile(qint64 reasonId) const;
    ReorderableReasons* activeList() const;
    QList<ReasonTile*> tiles() const;

    QCoro::Task<void> reorder(int from, int to);
    QCoro::Task<void> runAction(PointReason reason, ReasonAction action);
    QCoro::Task<void> add();
    QCoro::Task<void> restoreDefaults();

private:
    void subscribe();
    void refresh();
    QWidget* buildContent(const QList<PointReason>& all);
    QPushButton* restoreButton(QWidget* parent);
    // Runs one write; a failure shows "Error: …" on the page's messenger and answers false.
    QCoro::Task<bool> guarded(std::function<QFuture<void>()> write);

    AppScope& m_scope;
    AppScope::Handle<PointReasonsValue> m_reasons;
    std::optional<QList<qint64>> m_pending;
    AsyncValueView* m_body;
};

} // namespace brevalo
