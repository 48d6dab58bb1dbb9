/*
 * Composes the messages about deleting terms, changing their dates, doubtful terms and undoing
 * defaults. The functions gather lines or parts, leave out zero counts and join the rest, with
 * plural and joinParts for numbers and lists. Where there is nothing to report,
 * termDateChangeMessage gives an empty string and termsDefaultsUndoKept no value.
 */
#include "features/terms/terms_messages.h"

#include "domain/school_year.h"
#include "l10n/app_localizations.h"

#include <QStringList>

namespace brevalo {

namespace {

// one is a complete text with its number, while other starts with a space and gets the number in
// front: with "1 punt" and " punts", 1 gives "1 punt" and 3 gives "3 punts".
QString plural(int n, const QString& one, const QString& other) {
    return n == 1 ? one : QString::number(n) + other;
}

// "a", "a i b", "a, b i c".
QString joinParts(const QStringList& parts) {
    // One part comes back as it is, and an empty list gives an empty string; last below needs at
    // least one part.
    if (parts.size() <= 1)
        return parts.join(QString());
    return parts.mid(0, parts.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(" i ") + parts.last();
}

} // namespace

QString termDeleteMessage(const AppLocalizations& l10n, const TermUsage& usage) {
    const QString closing = QStringLiteral("Aquesta acció no es pot desfer.");
    // groupCount is not tested: a term with groups but no content still gets this short message.
    if (usage.categoryCount == 0 && usage.activityCount == 0 && usage.gradeCount == 0 &&
        usage.commentCount == 0)
        return QStringLiteral("Aquest trimestre encara no té fórmula, activitats ni notes.") +
               QStringLiteral("\n\n") + closing;
    QStringList lines{l10n.termsDeleteBody(usage.groupCount)};
    const QString bullet = QStringLiteral("• ");
    if (usage.categoryCount > 0)
        lines << bullet + l10n.termsDeleteCategories(usage.categoryCount);
    if (usage.activityCount > 0)
        lines << bullet + l10n.termsDeleteActivities(usage.activityCount);
    if (usage.gradeCount > 0)
        lines << bullet + l10n.termsDeleteGrades(usage.gradeCount);
    if (usage.commentCount > 0)
        lines << bullet + l10n.termsDeleteComments(usage.commentCount);
    // The empty entry becomes a blank line between the list and the closing sentence.
    lines << QString() << closing;
    return lines.join(QLatin1Char('\n'));
}

QString termDateChangeMessage(const AppLocalizations& l10n, const DateChangeImpact& impact,
                              std::optional<int> finishedCourse) {
    QStringList lines;
    if (finishedCourse)
        lines << l10n.termsImpactFinishedCourse(courseLabel(*finishedCourse));
    if (!impact.groups.isEmpty()) {
        lines << QStringLiteral(
            "Amb les dates noves, aquestes dades canvien de trimestre, i també les notes i "
            "els informes que en depenen:");
        for (const GroupDateImpact& group : impact.groups) {
            // A group with 3 points and 1 attendance record reads "3 punts i 1 marca
            // d'assistència".
            QStringList parts;
            if (group.pointEvents > 0)
                parts << plural(group.pointEvents, QStringLiteral("1 punt"), QStringLiteral(" punts"));
            if (group.attendanceRecords > 0)
                parts << plural(group.attendanceRecords, QStringLiteral("1 marca d'assistència"),
                                QStringLiteral(" marques d'assistència"));
            if (group.activities > 0)
                parts << plural(group.activities, QStringLiteral("1 activitat queda fora de les dates"),
                                QStringLiteral(" activitats queden fora de les dates"));
            lines << QStringLiteral("• ") + group.groupName + QStringLiteral(": ") + joinParts(parts);
        }
    }
    return lines.join(QLatin1Char('\n'));
}

QString termsDoubtsList(const QList<CourseTermsDoubt>& doubts) {
    QStringList items;
    for (const CourseTermsDoubt& doubt : doubts) {
        const QString item = doubt.groupName + QStringLiteral(", ") + doubt.termName + QStringLiteral(" (") +
                             courseLabel(doubt.course) + QLatin1Char(')');
        // Doubts that read the same are listed once, at their first place. The comparison is on
        // the finished text, so two groups with the same name, term and course share one entry.
        if (!items.contains(item))
            items << item;
    }
    return items.join(QStringLiteral(", "));
}

std::optional<QString> termsDefaultsUndoKept(const DefaultTermsUndoKept& kept) {
    if (kept.isEmpty())
        return std::nullopt;
    // With changedAgain at 2 and holdingData at 1 the two parts are joined by " i "; with one of
    // them at zero the other stands alone.
    QStringList parts;
    if (kept.changedAgain > 0)
        parts << (kept.changedAgain == 1
                      ? QStringLiteral("1 trimestre que has tornat a canviar es queda com l'has deixat")
                      : QString::number(kept.changedAgain) +
                            QStringLiteral(
                                " trimestres que has tornat a canviar es queden com els has deixat"));
    if (kept.holdingData > 0)
        parts << (kept.holdingData == 1
                      ? QStringLiteral("1 trimestre nou es queda perquè ja té dades")
                      : QString::number(kept.holdingData) +
                            QStringLiteral(" trimestres nous es queden perquè ja tenen dades"));
    return QStringLiteral("S'han tornat a posar les dates d'abans, però ") + joinParts(parts) +
           QLatin1Char('.');
}

} // namespace brevalo
