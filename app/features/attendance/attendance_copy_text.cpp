/*
 * Turns attendance marks into one line of Catalan text for a day and group. Each list is reduced
 * to its absences and lates, with a late arrival's time picked out of the free-text note, and the
 * pieces are then joined behind the date and group name.
 */
#include "features/attendance/attendance_copy_text.h"

#include "domain/day_format.h"
#include "l10n/app_localizations.h"

#include <QRegularExpression>
#include <QStringList>

namespace brevalo {

namespace {

QString copyName(const Student& s) {
    const QString last = s.lastName.trimmed();
    const QString first = s.firstName.trimmed();
    return last.isEmpty() ? first : last + QStringLiteral(", ") + first;
}

QString listText(const AppLocalizations& l10n, const QMap<qint64, AttendanceRecord>& marks,
                 const QList<Student>& students) {
    // No marks at all means the roll was not taken, which reads differently from a roll with
    // nobody absent or late.
    if (marks.isEmpty())
        return QStringLiteral("Sense passar llista");
    QStringList absences;
    QStringList lates;
    // Walking the students keeps their order in the text; a mark whose student is not in the list
    // is left out.
    for (const Student& s : students) {
        const auto it = marks.constFind(s.id);
        if (it == marks.constEnd() || it->status == AttendanceStatus::present)
            continue;
        const QString name = copyName(s);
        if (it->status == AttendanceStatus::absent) {
            absences << (it->justified ? name + QStringLiteral(" (justificada)") : name);
            continue;
        }
        // Any status other than present or absent lands here as late. A justified one with the
        // note "8h05" gives "Puig, Marta (justificat, 8:05)".
        QStringList details;
        if (it->justified)
            details << QStringLiteral("justificat");
        if (const auto time = lateTimeOf(it->note))
            details << *time;
        lates << (details.isEmpty()
                      ? name
                      : name + QStringLiteral(" (") + details.join(QStringLiteral(", ")) + u')');
    }
    if (absences.isEmpty() && lates.isEmpty())
        return QStringLiteral("Cap falta ni retard");
    QStringList parts;
    // Names contain a comma themselves, so people are separated by semicolons.
    if (!absences.isEmpty())
        parts << l10n.attendanceCopyAbsences(absences.join(QStringLiteral("; ")));
    if (!lates.isEmpty())
        parts << l10n.attendanceCopyLates(lates.join(QStringLiteral("; ")));
    return parts.join(QStringLiteral(". "));
}

} // namespace

// Returns the first time in the note as H:MM, or nothing. Hours with minutes are tried before a
// bare hour. The lookarounds reject pieces of longer numbers: "12.05.2024" gives nothing, while
// "8:30." still matches. In the hour-only form a letter or digit after the h rules it out, so "2
// hores" is not a time.
std::optional<QString> lateTimeOf(const QString& note) {
    // Digits are ASCII only; "8H30" is not a time, "9H" is.
    static const QRegularExpression withMinutes(
        QStringLiteral("(?<![0-9:.])([01]?[0-9]|2[0-3])\\s?[:.h']\\s?([0-5][0-9])(?![0-9:.]*[0-9])"));
    static const QRegularExpression hourOnly(
        QStringLiteral("(?<![0-9:.])([01]?[0-9]|2[0-3])\\s?h(?![a-zà-ú0-9])"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
    if (const auto m = withMinutes.match(note); m.hasMatch())
        return QString::number(m.captured(1).toInt()) + u':' + m.captured(2);
    if (const auto m = hourOnly.match(note); m.hasMatch())
        return QString::number(m.captured(1).toInt()) + QStringLiteral(":00");
    return std::nullopt;
}

QString attendanceCopyText(const QString& day, const QString& groupName, const AppLocalizations& l10n,
                           const QList<QMap<qint64, AttendanceRecord>>& lists,
                           const QList<Student>& students) {
    QString body;
    // With two or more lists, the first is the morning and the second the afternoon; later ones
    // are ignored. A single list gets no session label, and no list reads as a roll not taken.
    if (lists.size() >= 2)
        body = l10n.attendanceCopySession(QStringLiteral("Matí"), listText(l10n, lists[0], students)) +
               QStringLiteral(" · ") +
               l10n.attendanceCopySession(QStringLiteral("Tarda"), listText(l10n, lists[1], students));
    else
        body = listText(l10n, lists.isEmpty() ? QMap<qint64, AttendanceRecord>() : lists[0], students);
    QStringList parts{formatDayShort(day)};
    if (!groupName.trimmed().isEmpty())
        parts << groupName.trimmed();
    // listText ends without a full stop, so the one added here closes the whole line.
    parts << body + u'.';
    return parts.join(QStringLiteral(" · "));
}

} // namespace brevalo
