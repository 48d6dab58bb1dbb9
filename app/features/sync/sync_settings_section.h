#pragma once

#include "ui/desktop_conventions.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>

class QVBoxLayout;

namespace brevalo {

class SyncController;

// The settings section "Sincronia" ("sync-section"): the connection and the last sync, the
// issue, the notices, and connect, cancel, disconnect, sync now and erasing the Drive data.
class SyncSettingsSection : public QWidget {
    Q_OBJECT
public:
    // `now` is the clock of the last-sync line (the system's by default).
    explicit SyncSettingsSection(SyncController& controller, std::function<QDateTime()> now = {},
                                 QWidget* parent = nullptr);

    void rebuild();

private:
    void buildContent();
    QCoro::Task<void> askDisconnect();
    QCoro::Task<void> askErase();

    QPointer<SyncController> m_controller;
    std::function<QDateTime()> m_now;
    QVBoxLayout* m_body;
    QWidget* m_content = nullptr;
    RebuildFocus m_focus;
};

} // namespace brevalo
