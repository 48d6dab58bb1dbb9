/*
 * Picks the Catalan sentence for a sync state or failure and keeps no sync state of its own. For
 * the issue line, syncStatusIssueText first asks syncShowsDetail whether the detail counts, then
 * tests it for a Google setup error, and otherwise hands over to syncIssueText. The switches have
 * no default, so a compiler that warns about unhandled enumerators can point at a new one; cases
 * that break reach the general sentence at the end.
 */
#include "features/sync/sync_texts.h"

#include "base/support_address.h"
#include "data/drive/drive_exception.h"
#include "data/drive/google_auth.h"

#include <QLocale>
#include <QRegularExpression>
#include <QTextBoundaryFinder>

namespace brevalo {

namespace {

// " Escriu-nos a <address> i copia-hi el detall d'aquí sota." (the sentence is left out when no
// address is built in).
QString writeToUs(const QString& lead) {
    // An empty result drops the lead too, so the caller's text must still be complete without it.
    const QString address = supportAddress();
    if (address.isEmpty())
        return {};
    return lead + address + QStringLiteral(" i copia-hi el detall d'aquí sota.");
}

} // namespace

QString syncNoticeText(SyncNotice kind) {
    switch (kind) {
    case SyncNotice::dataSkipped: {
        const QString lead = QStringLiteral(
            "Algunes dades no han pogut passar d'un aparell a l'altre. A l'aparell on es van posar no "
            "s'han esborrat. Comprova que tots els aparells tenen la versió més nova de Brevalo");
        const QString write = writeToUs(QStringLiteral(" i, si torna a passar, escriu-nos a "));
        // The lead has no full stop because the invitation may continue the sentence. With an
        // address the full stop comes from writeToUs, without one it is added here.
        return lead + (write.isEmpty() ? QStringLiteral(".") : write);
    }
    case SyncNotice::rubricKept:
        return QStringLiteral(
            "S'ha conservat una rúbrica que s'havia esborrat, perquè alguna activitat encara la fa "
            "servir. Si no la vols, fes que cap activitat no la faci servir i després torna-la a "
            "esborrar.");
    case SyncNotice::termKept:
        return QStringLiteral(
            "S'ha conservat un trimestre que s'havia esborrat en un altre aparell, perquè en aquest "
            "hi havies posat blocs, activitats o notes després. Si no el vols, mira'n el contingut i "
            "torna'l a esborrar (Ajustos, apartat Trimestres).");
    case SyncNotice::dailyBlockConverted:
        return QStringLiteral(
            "En un grup hi havia dos blocs d'actitud amb punts al mateix trimestre (s'havien creat "
            "en dos aparells). Només n'hi pot haver un, i l'altre ha passat a ser un bloc normal: "
            "revisa la fórmula del trimestre dels grups on fas servir els punts d'actitud.");
    case SyncNotice::clockAhead:
        return QStringLiteral(
            "Hi ha canvis amb una hora més avançada que la d'aquest aparell: algun aparell (potser "
            "aquest) té la data o l'hora mal posades. Comprova-les a tots, perquè un canvi antic no "
            "passi per davant d'un de més nou.");
    case SyncNotice::brokenStateReplaced:
        break;
    }
    // The text for brokenStateReplaced. It ends in a full stop, so the invitation follows as a
    // sentence of its own and can be empty without leaving a gap.
    return QStringLiteral(
               "Les dades de la sincronia que hi havia al Drive s'havien fet malbé i s'han substituït per "
               "les d'aquest aparell (se n'ha guardat una còpia al Drive). No s'ha perdut res, però potser "
               "torna a sortir alguna cosa que havies esborrat en un altre aparell: si en veus alguna, "
               "torna-la a esborrar.") +
           writeToUs(QStringLiteral(" Si torna a passar, escriu-nos a "));
}

// Pending photos are counted outside the map: an empty map with pendingPhotos at 1 still gives
// true.
bool syncHasNotices(const SyncStatus& status) {
    return !status.notices.isEmpty() || status.pendingPhotos > 0;
}

QString syncLastText(const std::optional<QDateTime>& last, const QDateTime& now) {
    if (!last)
        return QStringLiteral("Encara no s'ha sincronitzat");
    const qint64 seconds = last->secsTo(now);
    // A last sync later than now, as after the clock was set back, gives negative seconds and also
    // lands here.
    if (seconds < 60)
        return QStringLiteral("Sincronitzat fa un moment");
    if (seconds < 3600) {
        // Whole minutes, rounded down: 119 seconds give 1 and 3599 give 59. The hour is tested
        // before the date, so a sync at 23:50 read at 0:10 still says 20 minutes.
        const qint64 minutes = seconds / 60;
        return minutes == 1 ? QStringLiteral("Sincronitzat fa 1 minut")
                            : QStringLiteral("Sincronitzat fa %1 minuts").arg(minutes);
    }
    // Days are compared in local time, since the UTC date can differ from the one on the reader's
    // clock. A sync at 8:05 read at 10:30 the same day shows 8:05; one at 23:30 read at 0:45 shows
    // its day and month too.
    const QDateTime localLast = last->toLocalTime();
    const QDateTime localNow = now.toLocalTime();
    const QLocale ca(QLocale::Catalan);
    const QString when = localLast.date() == localNow.date()
                             ? localLast.toString(QStringLiteral("H:mm"))
                             : ca.toString(localLast, QStringLiteral("d MMM, HH:mm"));
    return QStringLiteral("Última sincronia: ") + when;
}

// A missing issue equals neither value, so it gives false without a check of its own. A detail of
// white space alone counts as none.
bool syncShowsDetail(const SyncStatus& status) {
    return (status.issue == SyncIssue::connectFailed || status.issue == SyncIssue::failed) && status.detail &&
           !status.detail->trimmed().isEmpty();
}

std::optional<QString> syncIssueText(const std::optional<SyncIssue>& issue) {
    if (!issue)
        return std::nullopt;
    switch (*issue) {
    case SyncIssue::offline:
        return QStringLiteral("Sense connexió: es tornarà a provar sol.");
    case SyncIssue::needsReconnect:
        return QStringLiteral("Google demana tornar a connectar el compte.");
    case SyncIssue::storageFull:
        return QStringLiteral(
            "El teu Google Drive és ple: allibera'n espai perquè s'hi puguin desar els canvis.");
    case SyncIssue::newerVersion:
        return QStringLiteral("Un altre aparell té una versió més nova de Brevalo: actualitza aquesta per "
                              "continuar sincronitzant.");
    case SyncIssue::connectFailed:
        return QStringLiteral("No s'ha pogut connectar amb Google. Torna-ho a provar.");
    case SyncIssue::driveErased:
        return QStringLiteral(
            "Les dades del Drive s'han esborrat des d'un altre aparell, i aquest s'ha desconnectat. "
            "Les seves dades continuen aquí: si el tornes a connectar, es tornaran a pujar al Drive.");
    case SyncIssue::failed:
        break;
    }
    return QStringLiteral("No s'ha pogut sincronitzar. Es tornarà a provar.");
}

std::optional<QString> syncStatusIssueText(const SyncStatus& status) {
    // This goes first because the sentences for connectFailed and failed speak of trying again,
    // which would mislead here. Once syncShowsDetail is true, the detail is known to be set and
    // not blank.
    if (syncShowsDetail(status) && isGoogleSetupError(status.detail))
        return QStringLiteral(
                   "Hi ha un problema entre Brevalo i Google que no s'arreglarà tornant-ho a provar.") +
               writeToUs(QStringLiteral(" Escriu-nos a "));
    return syncIssueText(status.issue);
}

QString syncDetailText(const QString& detail) {
    static const QRegularExpression space(QStringLiteral("\\s+"));
    QString text = detail;
    text.replace(space, QStringLiteral(" "));
    text = text.trimmed();
    // Counted in user-perceived characters, never cutting one in two.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    // count is in characters as the reader sees them, while cut is an offset into the UTF-16 text,
    // which left needs. The gap between the two limits leaves slightly long details whole: 450
    // characters stay as they are, 601 become the first 300 and the ellipsis. A count above 600
    // has passed 300, so cut is set by then.
    int count = 0;
    qsizetype cut = -1;
    while (finder.toNextBoundary() != -1) {
        ++count;
        if (count == 300)
            cut = finder.position();
    }
    if (count > 600)
        return text.left(cut) + QChar(u'…');
    return text;
}

// Throws the stored exception again to learn its type. The pointer must hold an exception, as
// rethrowing an empty one is undefined behaviour. A DriveException with another problem leaves its
// handler without returning and gets the general sentence.
QString driveEraseFailedMessage(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const DriveException& e) {
        if (e.problem() == DriveProblem::offline)
            return QStringLiteral(
                "No s'han pogut esborrar les dades del Drive: comprova la connexió i torna-ho a provar.");
        if (e.problem() == DriveProblem::unauthorized)
            return QStringLiteral(
                "No s'han pogut esborrar les dades del Drive: Google demana tornar a connectar el "
                "compte. Torna'l a connectar i torna-ho a provar.");
    } catch (...) {
        // Any other failure gets the general sentence below.
    }
    return QStringLiteral("No s'han pogut esborrar les dades del Drive. Torna-ho a provar.");
}

QString restoreSyncFailedMessage(const SyncStatus& status) {
    // A status with no issue set is treated as failed and gets the general sentence.
    switch (status.issue.value_or(SyncIssue::failed)) {
    case SyncIssue::needsReconnect:
    case SyncIssue::connectFailed:
        return QStringLiteral(
            "Abans de restaurar cal sincronitzar, però Google demana tornar a connectar el compte. "
            "Torna'l a connectar a l'apartat Sincronia dels Ajustos i després restaura la còpia.");
    case SyncIssue::storageFull:
        return QStringLiteral("Abans de restaurar cal sincronitzar, però el teu Google Drive és ple. "
                              "Allibera'n espai i torna-ho a provar.");
    case SyncIssue::newerVersion:
        return QStringLiteral(
            "Abans de restaurar cal sincronitzar, però un altre aparell té una versió més nova de "
            "Brevalo. Actualitza aquesta i torna-ho a provar.");
    case SyncIssue::driveErased:
        return QStringLiteral(
            "No s'ha restaurat res: les dades del Drive s'han esborrat des d'un altre aparell, i "
            "aquest s'ha desconnectat. Si ara la tornes a restaurar, la còpia substituirà les dades "
            "d'aquest aparell.");
    case SyncIssue::offline:
    case SyncIssue::failed:
        break;
    }
    return QStringLiteral("Abans de restaurar cal sincronitzar, i ara no s'ha pogut. Comprova la connexió i "
                          "torna-ho a provar.");
}

} // namespace brevalo
