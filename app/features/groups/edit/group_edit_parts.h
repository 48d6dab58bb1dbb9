#pragma once

#include "features/groups/edit/students_from_group.h"
#include "state/shared_values.h"

#include <QWidget>

#include <optional>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace brevalo {

// "Alumnes": the button that picks students from another group, or the card with the choice.
class ImportStudentsChoice : public QWidget {
    Q_OBJECT
public:
    explicit ImportStudentsChoice(QWidget* parent = nullptr);
    void setChoice(const std::optional<StudentsFromGroup>& choice);

Q_SIGNALS:
    void pickRequested();
    void clearRequested();

private:
    QWidget* m_body = nullptr;
    QVBoxLayout* m_layout;
};

// Archive or unarchive the group, or, for a group of an earlier school year, continue it in this
// one. Follows the group, today and the groups' school years.
class GroupArchiveButton : public QWidget {
    Q_OBJECT
public:
    GroupArchiveButton(AppScope& scope, qint64 groupId, QWidget* parent = nullptr);

Q_SIGNALS:
    // The wanted archived flag.
    void toggleRequested(bool archived);

private:
    void rebuild();

    AppScope& m_scope;
    qint64 m_groupId;
    AppScope::Handle<GroupValue> m_group;
    QWidget* m_body = nullptr;
    QVBoxLayout* m_layout;
    QString m_shown;
};

} // namespace brevalo
