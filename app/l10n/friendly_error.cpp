/*
 * Turns a failure into a short Catalan phrase. friendlyError unwraps the failure and asks
 * knownErrorText for a phrase chosen by family and code; when there is none, it falls back to the
 * general text of AppLocalizations with a code that helps to identify the failure.
 */
#include "l10n/friendly_error.h"

#include "l10n/app_localizations.h"

namespace brevalo {

namespace {

// These phrases start in lower case and have no full stop because they are placed inside a longer
// sentence.
const QString busyPhrase = QStringLiteral("les dades estaven ocupades; torna-ho a provar d'aquí a un moment");
const QString storagePhrase = QStringLiteral("no s'ha pogut llegir o escriure a la memòria de l'aparell");
const QString noSpacePhrase = QStringLiteral("l'aparell no té espai lliure");
const QString connectionPhrase = QStringLiteral("no s'ha pogut connectar; mira la connexió a internet");

// Windows: ERROR_DISK_FULL and ERROR_HANDLE_DISK_FULL.
bool isNoSpaceCode(int osCode) {
    return osCode == 112 || osCode == 39;
}

} // namespace

std::optional<QString> knownErrorText(const FailureRef& failure, const AppLocalizations&) {
    const FailureFacts f = failureFacts(failure.unwrapped());
    switch (f.family) {
    case FailureFacts::Family::Sqlite:
        // The low byte of an extended SQLite code is its primary code, so variants share a case:
        // 517 & 0xff is 5, which is busy.
        switch (f.sqliteExtendedCode & 0xff) {
        case 5:
        case 6:
            return busyPhrase;
        case 8:
        case 10:
        case 11:
        case 14:
        case 26:
            return storagePhrase;
        case 13:
            return noSpacePhrase;
        default:
            return std::nullopt;
        }
    case FailureFacts::Family::FileSystem:
        // A full disk is tested first, so that its own phrase wins over the system's message;
        // without either, the general storage phrase is used.
        if (f.hasOsError && isNoSpaceCode(f.osCode))
            return noSpacePhrase;
        if (f.hasOsError && !f.osMessage.trimmed().isEmpty())
            return f.osMessage.trimmed();
        return storagePhrase;
    case FailureFacts::Family::Connection:
        return connectionPhrase;
    case FailureFacts::Family::App:
        return f.message;
    default:
        return std::nullopt;
    }
}

QString friendlyError(const FailureRef& failure, const AppLocalizations& l10n) {
    try {
        // Unwrapped here as well, so that the fallback code describes the inner failure and not
        // its wrapper.
        const FailureRef inner = failure.unwrapped();
        if (auto known = knownErrorText(inner, l10n))
            return *known;
        const FailureFacts f = failureFacts(inner);
        QString code = f.typeName;
        if (f.family == FailureFacts::Family::Sqlite)
            code = QString::number(f.sqliteExtendedCode);
        else if (f.family == FailureFacts::Family::NativeChannel)
            code = f.nativeCode;
        return l10n.errorUnexpected(code);
    } catch (...) {
        // Only a failure of the text work itself gets here; the phrase must still come.
        return l10n.errorUnexpected(QStringLiteral("?"));
    }
}

} // namespace brevalo
