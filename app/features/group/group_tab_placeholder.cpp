#include "features/group/group_tab_placeholder.h"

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
    connect(m_group.get(), &LiveBase::changed, this, &GroupTabPlaceholder::follow);
    follow();
}

void GroupTabPlaceholder::follow() {
    if (m_group->hasValue() && m_group->value()->has_value()) {
        const ClassGroup& group = **m_group->value();
        m_title->setGroup(
            GroupHeading{group.name, group.subject, QColor::fromRgba(QRgb(quint32(group.color)))});
    } else {
        m_title->setGroup(std::nullopt);
    }
}

} // namespace brevalo
