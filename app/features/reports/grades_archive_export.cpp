/*
 * Runs one export from start to finish: the archive is built under a progress dialog, then its
 * bytes go to the sharing step under a name derived from the school year. Control leaves early
 * when the widget is gone or nothing was built, and exceptions from either step end as a snack.
 */
#include "features/reports/grades_archive_export.h"

#include "data/reports/grades_archive.h"
#include "domain/school_year.h"
#include "features/reports/share_file.h"
#include "formats/export/safe_file_name.h"
#include "l10n/app_localizations.h"
#include "l10n/friendly_error.h"
#include "state/app_scope.h"
#include "ui/feedback.h"
#include "ui/widgets/progress_dialog.h"

#include <QCoroFuture>
#include <QPointer>
#include <QWidget>

#include <optional>

namespace brevalo {

namespace {

const QString kZipMimeType = QStringLiteral("application/zip");

} // namespace

QString gradesArchiveFileName(int schoolYear) {
    return safeFileName(QStringLiteral("Notes - ") + courseLabel(schoolYear)) + QStringLiteral(".zip");
}

QCoro::Task<void> exportGradesArchive(QWidget* context, AppScope& scope) {
    // Both are weak pointers because the widget and its messenger can be destroyed while the
    // coroutine is suspended.
    QPointer<QWidget> self(context);
    QPointer<SnackMessenger> snacks = messengerOf(context);
    const AppLocalizations& l10n = catalan();
    const int schoolYear = scope.currentSchoolYear();
    AppDatabase* database = &scope.database();
    try {
        // The lambda's captures live in the closure, not in the coroutine frame, so the closure
        // has to outlast the task it starts.
        std::function<QCoro::Task<std::optional<QByteArray>>()> making =
            [database, &l10n]() -> QCoro::Task<std::optional<QByteArray>> {
            auto building = buildGradesArchive(*database, l10n);
            co_return co_await building;
        };
        auto waiting = runWithProgress(context, QStringLiteral("Preparant les notes de tots els grups…"),
                                       std::move(making));
        const std::optional<QByteArray> archive = co_await waiting;
        if (!self)
            co_return;
        if (!archive) {
            showSnackOn(snacks, QStringLiteral("No hi ha notes per exportar: cap grup no té activitats, "
                                               "punts ni assistència en cap trimestre."));
            co_return;
        }
        const QString fileName = gradesArchiveFileName(schoolYear);
        // The subject is the file name less its last four characters: "Notes - 2024-25.zip" gives
        // "Notes - 2024-25".
        auto sharing = shareFileBytes(self.data(), *archive, fileName, kZipMimeType,
                                      fileName.chopped(int(QStringLiteral(".zip").size())));
        co_await sharing;
    } catch (...) {
        if (snacks)
            showSnackOn(snacks, l10n.reportsExportError(friendlyError(std::current_exception(), l10n)));
    }
}

} // namespace brevalo
