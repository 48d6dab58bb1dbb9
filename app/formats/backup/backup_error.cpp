/*
 * Gives each reason a backup cannot be used its name, its exception and its Catalan text. The
 * exception's message is put together once, at construction, from the kind's name and the text of
 * the cause. findBackupException goes the other way: it peels wrappers off a failure until the
 * exception shows, so that its kind can pick the text for the user.
 */
#include "formats/backup/backup_error.h"

namespace brevalo {

QString backupErrorName(BackupError kind) {
    switch (kind) {
    case BackupError::notABackup:
        return QStringLiteral("notABackup");
    case BackupError::newerVersion:
        return QStringLiteral("newerVersion");
    case BackupError::corrupt:
        return QStringLiteral("corrupt");
    case BackupError::restoreFailed:
        return QStringLiteral("restoreFailed");
    case BackupError::predatesSync:
        return QStringLiteral("predatesSync");
    }
    // Reached only by a value outside the enum; with no default case, compilers can warn when a
    // new kind has no name here.
    return {};
}

namespace {

// The type behind an exception_ptr shows only by rethrowing it, so the handlers sort the cause and
// the first that matches gives the text.
QString causeText(const std::exception_ptr& cause) {
    if (!cause)
        return QStringLiteral("null");
    try {
        std::rethrow_exception(cause);
    } catch (const Failure& f) {
        return f.typeName() + QStringLiteral(": ") + f.message();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown");
    }
}

} // namespace

// The base is built before the members, so causeText reads the cause before it is moved into
// m_cause. For corrupt without a cause the message is "BackupException(corrupt: null)".
BackupException::BackupException(BackupError kind, std::exception_ptr cause)
    : Failure(QStringLiteral("BackupException(") + backupErrorName(kind) + QStringLiteral(": ") +
              causeText(cause) + QLatin1Char(')')),
      m_kind(kind), m_cause(std::move(cause)) {}

QString BackupException::toString() const {
    return message();
}

std::optional<BackupException> findBackupException(const std::exception_ptr& failure) {
    std::exception_ptr current = failure;
    // Looks at eight exceptions at most: one under seven wrappers is found, one under eight is
    // not. A null cause ends the search too.
    for (int step = 0; step < 8 && current; ++step) {
        try {
            std::rethrow_exception(current);
        } catch (const BackupException& e) {
            return e;
        } catch (const WrappingFailure& w) {
            current = w.cause();
        } catch (...) {
            return std::nullopt;
        }
    }
    return std::nullopt;
}

// Each text promises that nothing was changed, so a kind may only be reported while the stored
// data is still as it was.
QString backupErrorMessage(const AppLocalizations& /*l10n*/, BackupError kind) {
    switch (kind) {
    case BackupError::notABackup:
        return QStringLiteral("Aquest fitxer no és una còpia de Brevalo. No s'ha canviat res.");
    case BackupError::newerVersion:
        return QStringLiteral(
            "Aquesta còpia és d'una versió més nova de l'app. Actualitza l'app i torna-ho a "
            "provar. No s'ha canviat res.");
    case BackupError::corrupt:
        return QStringLiteral("El fitxer està malmès o incomplet. No s'ha canviat res.");
    case BackupError::restoreFailed:
        return QStringLiteral("Les dades de la còpia no s'han pogut desar. No s'ha canviat res.");
    case BackupError::predatesSync:
        return QStringLiteral(
            "Aquesta còpia és d'una versió de Brevalo d'abans de la sincronia. Si la restauressis amb la "
            "sincronia connectada, tots els grups, alumnes i notes quedarien repetits a tots els aparells. "
            "Per restaurar-la, primer desconnecta la sincronia (a Ajustos, apartat Sincronia): llavors la "
            "còpia substituirà les dades d'aquest aparell. Després no tornis a connectar aquest aparell al "
            "mateix Drive, perquè també ho repetiria tot. No s'ha canviat res.");
    }
    return {};
}

} // namespace brevalo
