/*
 * Pushes a live group's heading into a title, once at the call and again on each change.
 */
#include "features/group/group_title.h"

#include "base/live.h"
#include "ui/widgets/group_views.h"

namespace brevalo {

void followGroupTitle(GroupAppBarTitle* title, Live<std::optional<ClassGroup>>& group) {
    const auto show = [title, live = &group] {
        if (live->hasValue() && live->value()->has_value()) {
            const ClassGroup& g = **live->value();
            title->setGroup(GroupHeading{g.name, g.subject, QColor::fromRgba(QRgb(quint32(g.color)))});
        } else {
            title->setGroup(std::nullopt);
        }
    };
    // With the title as context object, the connection ends when the title is destroyed.
    QObject::connect(&group, &LiveBase::changed, title, show);
    show();
}

} // namespace brevalo
