/*
 * Describes one moment of synchronisation as a plain value that can be copied and compared. A new
 * state comes from of, or from the const with-methods, which alter a copy and leave the original
 * untouched. Comparison takes in the notices and the pending photos as well as the phase and
 * issue.
 */
#pragma once

#include "data/sync/sync_merge_result.h"

#include <QDateTime>
#include <QMap>
#include <QStringList>

#include <optional>

namespace brevalo {

enum class SyncPhase { unavailable, starting, disconnected, idle, syncing, connecting };

enum class SyncIssue {
    offline,
    needsReconnect,
    storageFull,
    newerVersion,
    failed,
    connectFailed,
    driveErased
};

// Kind to message texts, in the kinds' order.
using SyncNoticeMap = QMap<SyncNotice, QStringList>;

struct SyncStatus {
    SyncPhase phase = SyncPhase::starting;
    std::optional<QString> account;
    std::optional<QDateTime> lastSyncAt;
    std::optional<SyncIssue> issue;
    std::optional<QString> detail;
    bool autoBackupFailed = false;
    SyncNoticeMap notices;
    int pendingPhotos = 0;

    static SyncStatus of(SyncPhase phase) {
        SyncStatus s;
        s.phase = phase;
        return s;
    }
    // The detail cannot outlast its issue: a null issue clears the detail even if newDetail is
    // given, and leaving newDetail out drops the previous one.
    SyncStatus withIssue(std::optional<SyncIssue> newIssue,
                         std::optional<QString> newDetail = std::nullopt) const {
        SyncStatus s = *this;
        s.issue = newIssue;
        s.detail = newIssue ? newDetail : std::nullopt;
        return s;
    }
    SyncStatus withPhase(SyncPhase newPhase) const {
        SyncStatus s = *this;
        s.phase = newPhase;
        return s;
    }
    bool operator==(const SyncStatus&) const = default;
};

} // namespace brevalo
