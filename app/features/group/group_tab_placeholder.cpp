/*
 * Builds a page with an icon and label as its body and an app bar title that follows the watched
 * group.
 */
#include "features/group/group_tab_placeholder.h"

#include "features/group/group_title.h"
#include "state/shared_values.h"
#include "ui/widgets/empty_state.h"
#include "ui/widgets/group_views.h"

namespace brevalo {

GroupTabPlaceholder::GroupTabPlaceholder(AppScope& scope, qint64 groupId, const QString& name,
                                         const QString& label, const QString& symbol, QWidget* parent)
    : PageScaffold(QString(), false, parent), m_group(scope.watch<GroupValue>(groupId)) {
    setObjectName(QStringLiteral("group-tab-") + name);
    m_title = new GroupAppBarTitle(std::nullopt, label, this);
    appBar()->setTitleWidget(m_title);
    setBody(new EmptyState(symbol, label));
    // The live value is held in m_group, so the title goes on following it after the constructor
    // returns.
    followGroupTitle(m_title, *m_group);
}

} // namespace brevalo
