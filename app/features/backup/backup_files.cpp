/*
 * Moves backup files between the app and the system's dialogs, and words the question put to the
 * user before a restore. Sharing and picking are coroutines that suspend while a dialog is open,
 * and both report a user who backs out through their result, not by an exception. The confirmation
 * takes a summary already read from a backup, turns it into text and returns the user's answer; it
 * restores nothing itself.
 */
#include "features/backup/backup_files.h"

#include "domain/day_format.h"
#include "formats/backup/backup_error.h"
#include "l10n/app_localizations.h"
#include "platform/native_services.h"
#include "state/app_scope.h"
#include "ui/feedback.h"
#include "ui/share_files.h"

#include <QFileInfo>

namespace brevalo {

// The bytes and the name are taken by value so that they live in the coroutine frame while the
// share is pending.
QCoro::Task<bool> BackupFiles::share(QByteArray bytes, QString fileName, QWidget* origin) {
    const SaveResult result = co_await shareBytesAsFile(bytes, fileName, QStringLiteral("application/zip"),
                                                        QStringLiteral("Còpia de seguretat de Brevalo"),
                                                        std::nullopt, std::nullopt, origin);
    // Every status other than dismissed counts as shared.
    co_return result.status != SaveResult::Status::dismissed;
}

// Empty when no file was chosen; throws when there are no native services or the file is over the
// limit.
QCoro::Task<std::optional<QByteArray>> BackupFiles::pick(QWidget* parent) {
    NativeServices* services = NativeServices::instance();
    if (!services)
        throw NativeChannelFailure(QStringLiteral("unavailable"), QStringLiteral("No open dialog"));
    const std::optional<QString> path =
        co_await services->chooseOpenFile(parent, QStringLiteral("Tria la còpia que vols restaurar"), {});
    if (!path || path->isEmpty())
        co_return std::nullopt;
    // A file of exactly kMaxPickedBytes still passes, and so does a path that doesn't exist, which
    // is left to readPickedFile.
    const QFileInfo info(*path);
    // A file that big is no backup; it is refused before it is read into memory.
    if (info.exists() && info.size() > kMaxPickedBytes) {
        // Has to come before the throw, which ends the coroutine.
        co_await clearPickerLeftovers();
        throw BackupException(BackupError::notABackup);
    }
    co_return co_await readPickedFile(*path);
}

// The reference is to an object held through the scope, so don't keep it longer than that.
BackupFiles& backupFiles(AppScope& scope) {
    return *scope.local<BackupFilesHolder>().files;
}

QString backupConfirmMessage(const AppLocalizations& l10n, const BackupSummary& summary,
                             const std::optional<QString>& lastParagraph) {
    // Date and time both come from this local value, so they agree near midnight: 23:30 UTC shows
    // as 00:30 of the next day at UTC+1.
    const QDateTime local = summary.exportedAt.toLocalTime();
    QString text = l10n.backupSummaryDate(formatDayShort(local.date().toString(QStringLiteral("yyyy-MM-dd"))),
                                          local.toString(QStringLiteral("HH:mm")));
    text += QLatin1Char('\n') + l10n.backupSummaryGroups(summary.groups) + QStringLiteral(" · ") +
            l10n.backupSummaryStudents(summary.students) + QStringLiteral(" · ") +
            l10n.backupSummaryGrades(summary.grades);
    if (summary.unreadablePhotos > 0)
        text += QLatin1Char('\n') + l10n.backupSummaryUnreadablePhotos(summary.unreadablePhotos);
    // Only a missing paragraph gets the warning about replacing all data; an empty string would be
    // kept as it is.
    text += QStringLiteral("\n\n") + lastParagraph.value_or(QStringLiteral(
                                         "Se substituiran totes les dades actuals d'aquest dispositiu. Si no "
                                         "n'estàs segur, fes abans una còpia de les dades actuals."));
    return text;
}

QCoro::Task<bool> confirmBackupRestore(QWidget* context, BackupSummary summary, bool merges) {
    // Left empty for a replacing restore, so that backupConfirmMessage falls back to its own
    // warning.
    const std::optional<QString> last =
        merges ? std::optional<QString>(QStringLiteral("Tornarà tot el que s'hagi esborrat des d'aquell "
                                                       "moment, a tots els aparells. El que s'hagi "
                                                       "afegit o canviat després es conserva."))
               : std::nullopt;
    const QString message = backupConfirmMessage(catalan(), summary, last);
    const QString button = merges ? QStringLiteral("Restaura aquesta còpia")
                                  : QStringLiteral("Substitueix totes les dades actuals");
    co_return co_await confirmDialog(context, button, QStringLiteral("Vols restaurar aquesta còpia?"),
                                     !merges, message);
}

} // namespace brevalo
