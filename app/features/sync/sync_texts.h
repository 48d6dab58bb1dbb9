#pragma once

// What the teacher reads about synchronisation: notice texts, the last-sync line, the issue line
// and the failure texts of erasing and restoring.

#include "features/sync/sync_status.h"

#include <exception>

namespace brevalo {

class AppLocalizations;

QString syncNoticeText(SyncNotice kind);
bool syncHasNotices(const SyncStatus& status);
QString syncLastText(const std::optional<QDateTime>& last, const QDateTime& now);
bool syncShowsDetail(const SyncStatus& status);
// None when there is no issue.
std::optional<QString> syncIssueText(const std::optional<SyncIssue>& issue);
std::optional<QString> syncStatusIssueText(const SyncStatus& status);
// White space folded; over 600 characters cut to 300 and "…".
QString syncDetailText(const QString& detail);
QString driveEraseFailedMessage(const std::exception_ptr& error);
QString restoreSyncFailedMessage(const SyncStatus& status);

} // namespace brevalo
