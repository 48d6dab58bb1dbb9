#pragma once

#include "data/tables/tables.h"
#include "ui/widgets/page_scaffold.h"

#include <memory>
#include <optional>

namespace brevalo {

class AppScope;
class GroupAppBarTitle;
template <class T> class Live;

// The page of a tab whose screen is not part of this build: the group's title over the tab's
// icon and name ("group-tab-<name>").
class GroupTabPlaceholder : public PageScaffold {
    Q_OBJECT
public:
    GroupTabPlaceholder(AppScope& scope, qint64 groupId, const QString& name, const QString& label,
                        const QString& symbol, QWidget* parent = nullptr);

private:
    std::shared_ptr<Live<std::optional<ClassGroup>>> m_group;
    GroupAppBarTitle* m_title;
};

} // namespace brevalo
