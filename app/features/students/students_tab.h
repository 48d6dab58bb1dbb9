#pragma once

#include <QWidget>

namespace brevalo {

class AppScope;

// The group's students: list or gallery, search, adding one or many, deleting.
class StudentsTab : public QWidget {
    Q_OBJECT
public:
    StudentsTab(AppScope& scope, qint64 groupId, QWidget* parent = nullptr);

private:
    AppScope& m_scope;
    qint64 m_groupId;
};

} // namespace brevalo
