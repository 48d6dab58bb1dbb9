#include "features/students/students_tab.h"

#include "core/providers.h"

namespace brevalo {

StudentsTab::StudentsTab(AppScope& scope, qint64 groupId, QWidget* parent)
    : QWidget(parent), m_scope(scope), m_groupId(groupId) {
    setObjectName("students-tab");
}

} // namespace brevalo
