#pragma once

#include "base/app_error.h"

#include <QString>

#include <exception>
#include <optional>

namespace brevalo {

class AppLocalizations;

// Why a backup could not be read or restored, in this order.
enum class BackupError { notABackup, newerVersion, corrupt, restoreFailed, predatesSync };

// "notABackup", "newerVersion", ...
QString backupErrorName(BackupError kind);

// A backup file that cannot be used. The underlying failure travels as `cause` and is never shown
// to the user: screens show `backupErrorMessage` of the kind.
class BackupException : public Failure {
public:
    explicit BackupException(BackupError kind, std::exception_ptr cause = nullptr);
    BackupError kind() const { return m_kind; }
    const std::exception_ptr& cause() const { return m_cause; }
    QString typeName() const override { return QStringLiteral("BackupException"); }
    // "BackupException(<kind>: <cause>)"
    QString toString() const;

private:
    BackupError m_kind;
    std::exception_ptr m_cause;
};

// The BackupException inside a failure that may have come through the database worker's or the
// state container's wrappers; none when it is some other failure.
std::optional<BackupException> findBackupException(const std::exception_ptr& failure);

// The Catalan text of each kind; every one ends in "No s'ha canviat res.".
QString backupErrorMessage(const AppLocalizations& l10n, BackupError kind);

} // namespace brevalo
