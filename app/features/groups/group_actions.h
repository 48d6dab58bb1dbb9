#pragma once

#include "data/tables/tables.h"

#include <QCoroTask>
#include <QPushButton>

#include <functional>
#include <memory>
#include <optional>

namespace brevalo {

class AppScope;
template <class T> class Live;

// Pushes `location` on the router of `context` without waiting for the page to close.
void pushRoute(QWidget* context, const QString& location);

// Asks, deletes the group and says so (no undo). True only when the group was deleted.
QCoro::Task<bool> confirmDeleteGroup(QWidget* context, AppScope& scope, ClassGroup group);
// Sets the archived flag and offers "Desfés".
QCoro::Task<void> setGroupArchived(QWidget* context, AppScope& scope, ClassGroup group, bool archived);
// Moves a group of an earlier school year into the current one and offers "Desfés".
QCoro::Task<void> continueGroupThisCourse(QWidget* context, AppScope& scope, ClassGroup group);
// Opens the new-group form; completes when it closes.
QCoro::Task<void> openNewGroup(QWidget* context);

// The handover notes of a group, for a school year (none for the current one): the handover page,
// or what a test installs in its place.
using HandoverOpener =
    std::function<QCoro::Task<void>(QWidget* context, qint64 groupId, std::optional<int> course)>;
void setHandoverOpener(HandoverOpener opener);
QCoro::Task<void> openGroupHandover(QWidget* context, qint64 groupId, std::optional<int> course);

// "Continua amb aquest grup aquest curs" ("continue-group"): disabled while the group is not
// loaded or does not exist.
class ContinueGroupButton : public QPushButton {
    Q_OBJECT
public:
    ContinueGroupButton(AppScope& scope, qint64 groupId, bool filled, QWidget* parent = nullptr);

private:
    void follow();

    AppScope& m_scope;
    std::shared_ptr<Live<std::optional<ClassGroup>>> m_group;
};

} // namespace brevalo
