#pragma once

// The notices a sync run left, as the section and the notices dialog show them, and the one
// snack that announces new ones on whatever page is open.

#include "features/sync/sync_status.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>

class QLabel;
class QVBoxLayout;

namespace brevalo {

class SyncController;

// Takes a view that is rebuilt out of its column (deleted later) and forgets it.
void discardView(QVBoxLayout* column, QWidget*& view);

// "Detall: …" in small selectable text ("sync-detail").
QLabel* syncDetailLabel(const QString& detail, QWidget* parent);

// One paragraph per notice kind, the photos still to come, the detail of the technical messages
// and, with a dismiss action, "D'acord" ("sync-notices-ok").
class SyncNoticesView : public QWidget {
    Q_OBJECT
public:
    SyncNoticesView(const SyncStatus& status, std::function<void()> dismiss, QWidget* parent = nullptr);
};

// "Avisos de la sincronia": the notices of the controller's status, until "D'acord" dismisses
// them.
QCoro::Task<void> showSyncNoticesDialog(QWidget* context, SyncController& controller);

// Shows "La sincronia ha trobat una cosa que has de saber." once per new kind of notice (but
// `clockAhead`), for 6 s, with "Mostra" opening the notices dialog over the page open then.
class SyncNoticeAnnouncer : public QObject {
    Q_OBJECT
public:
    SyncNoticeAnnouncer(SyncController& controller, std::function<QWidget*()> currentContext,
                        QObject* parent = nullptr);

private:
    void announce(const QList<SyncNotice>& kinds);

    QPointer<SyncController> m_controller;
    std::function<QWidget*()> m_context;
};

} // namespace brevalo
