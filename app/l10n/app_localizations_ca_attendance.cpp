/*
 * Builds the Catalan sentences for attendance marks and behaviour points by joining fixed
 * fragments with the values the caller passes in. The methods read no member state and do not call
 * one another, so they can be called in any order. Text arguments go in exactly as received, which
 * leaves formatting of days, names and signed points to the caller. Where a number changes the
 * grammar, the method branches on it and returns a whole sentence for that case. The accented
 * letters and dashes sit directly in the literals, so the compiler has to read the source as
 * UTF-8.
 */
#include "l10n/app_localizations_ca.h"

namespace brevalo {

// Attendance

QString AppLocalizationsCa::attendanceClearDayBody(const QString& day) const {
    // The preposition "de " is fixed, so the text in day has to read correctly straight after it.
    return QStringLiteral("Es trauran totes les marques de ") + day +
           QStringLiteral(", amb les justificacions i les observacions.");
}

// Variant of attendanceClearDayBody that also spells out that both the morning and the afternoon
// marks go. The two share their opening and closing words, so a wording change in one usually
// belongs in the other.
QString AppLocalizationsCa::attendanceClearDayBothBody(const QString& day) const {
    return QStringLiteral("Es trauran totes les marques de ") + day +
           QStringLiteral(", les del matí i les de la tarda, amb les justificacions i les observacions.");
}

QString AppLocalizationsCa::attendanceClearError(const QString& detail) const {
    return QStringLiteral("No s'ha pogut esborrar: ") + detail;
}

QString AppLocalizationsCa::attendanceCopyAbsences(const QString& names) const {
    return QStringLiteral("Faltes: ") + names;
}

QString AppLocalizationsCa::attendanceCopyLates(const QString& names) const {
    return QStringLiteral("Retards: ") + names;
}

// With session "Matí" and text "Faltes: Anna" the result is "Matí — Faltes: Anna". The text part
// is expected to be already worded, because only the dash is added here.
QString AppLocalizationsCa::attendanceCopySession(const QString& session, const QString& text) const {
    return session + QStringLiteral(" — ") + text;
}

QString AppLocalizationsCa::attendanceDayCleared(const QString& day) const {
    return QStringLiteral("Llista esborrada: ") + day;
}

// No singular branch is needed: "de tot el dia" does not change with the number, so 1 gives "1 de
// tot el dia" and 4 gives "4 de tot el dia". The same holds for the half-day count below.
QString AppLocalizationsCa::attendanceFullDayCount(int count) const {
    return QString::number(count) + QStringLiteral(" de tot el dia");
}

QString AppLocalizationsCa::attendanceHalfDayCount(int count) const {
    return QString::number(count) + QStringLiteral(" de mig dia");
}

QString AppLocalizationsCa::attendanceJustified(const QString& kind) const {
    // The choice is one of gender: masculine for a late arrival (retard), feminine for an absence
    // (falta). The match is exact and case-sensitive, so every other value, including an empty
    // string, takes the feminine form.
    if (kind == u"late")
        return QStringLiteral("Justificat");
    return QStringLiteral("Justificada");
}

// Feminine, to agree with "falta". Zero takes the plural, as Catalan requires: 0 gives "0
// justificades".
QString AppLocalizationsCa::attendanceJustifiedAbsentCount(int count) const {
    if (count == 1)
        return QStringLiteral("1 justificada");
    return QString::number(count) + QStringLiteral(" justificades");
}

// Masculine counterpart of the absence count, agreeing with "retard"; 2 gives "2 justificats".
QString AppLocalizationsCa::attendanceJustifiedLateCount(int count) const {
    if (count == 1)
        return QStringLiteral("1 justificat");
    return QString::number(count) + QStringLiteral(" justificats");
}

QString AppLocalizationsCa::attendanceMarkCleared(const QString& student) const {
    return QStringLiteral("Marca treta: ") + student;
}

QString AppLocalizationsCa::attendanceMarkedPresent(int count) const {
    // Zero gets its own sentence, since it means there was nobody left to mark, which "0 alumnes
    // marcats" would not explain.
    if (count == 0)
        return QStringLiteral("No hi havia cap alumne per marcar");
    if (count == 1)
        return QStringLiteral("1 alumne marcat com a present");
    return QString::number(count) + QStringLiteral(" alumnes marcats com a presents");
}

QString AppLocalizationsCa::attendanceOldCourseStrip(const QString& groupCourse,
                                                     const QString& currentCourse) const {
    // Both arguments are plain strings, so swapping them compiles but reverses the meaning: the
    // group's course comes first, then the course today's marks belong to.
    return QStringLiteral("Aquest grup és del curs ") + groupCourse +
           QStringLiteral(". Les marques d'avui són del curs ") + currentCourse +
           QStringLiteral(": no surten als seus informes.");
}

QString AppLocalizationsCa::attendanceRelativeDay(const QString& day, const QString& detail) const {
    return day + QStringLiteral(" · ") + detail;
}

QString AppLocalizationsCa::attendanceSaveError(const QString& detail) const {
    return QStringLiteral("No s'ha pogut desar: ") + detail;
}

// Joins label and number with a space, while attendanceSummaryItem uses a colon: "Faltes 3" here,
// "Faltes: 3" there.
QString AppLocalizationsCa::attendanceShortCount(const QString& label, int count) const {
    return label + QStringLiteral(" ") + QString::number(count);
}

QString AppLocalizationsCa::attendanceStudentStatus(const QString& student, const QString& status) const {
    return student + QStringLiteral(": ") + status;
}

QString AppLocalizationsCa::attendanceSummaryItem(const QString& label, int count) const {
    return label + QStringLiteral(": ") + QString::number(count);
}

// Behaviour points

QString AppLocalizationsCa::pointsDeletedSnack(const QString& points, const QString& reason,
                                               const QString& student) const {
    // points arrives as text, so any sign must already be in it. With "+1", "Participa" and "Anna"
    // the result is "S'ha esborrat el punt: +1 Participa · Anna". The part after the colon has the
    // same layout as pointsGivenSnack.
    return QStringLiteral("S'ha esborrat el punt: ") + points + QStringLiteral(" ") + reason +
           QStringLiteral(" · ") + student;
}

QString AppLocalizationsCa::pointsDeleteError(const QString& detail) const {
    return QStringLiteral("No s'ha pogut esborrar el punt: ") + detail;
}

QString AppLocalizationsCa::pointsGive(const QString& points) const {
    return QStringLiteral("Dona ") + points;
}

QString AppLocalizationsCa::pointsGivenSnack(const QString& points, const QString& reason,
                                             const QString& student) const {
    return points + QStringLiteral(" ") + reason + QStringLiteral(" · ") + student;
}

QString AppLocalizationsCa::pointsHintBurst(const QString& points, const QString& reason) const {
    return QStringLiteral("Mode ràfega: cada toc dona ") + points + QStringLiteral(" «") + reason +
           QStringLiteral("». Torna a tocar el motiu per sortir-ne.");
}

QString AppLocalizationsCa::pointsOldCourseStrip(const QString& groupCourse,
                                                 const QString& currentCourse) const {
    // Same argument order as attendanceOldCourseStrip, but the consequence described is different:
    // these points do not count towards the group's marks.
    return QStringLiteral("Aquest grup és del curs ") + groupCourse +
           QStringLiteral(". Els punts d'avui són del curs ") + currentCourse +
           QStringLiteral(": no compten a les seves notes.");
}

QString AppLocalizationsCa::pointsOutsideTerm(const QString& shownTerm, const QString& todayTerm) const {
    // The term on screen goes first and the term that will receive today's points second. The
    // sentence only makes sense when the two differ, and that is not checked here.
    return QStringLiteral("Estàs veient «") + shownTerm +
           QStringLiteral("», però els punts que donis avui aniran a «") + todayTerm + QStringLiteral("».");
}

QString AppLocalizationsCa::pointsReasonAddedSnack(const QString& reason) const {
    return QStringLiteral("S'ha afegit «") + reason + QStringLiteral("»");
}

QString AppLocalizationsCa::pointsReasonsRestored(int count) const {
    // Nothing restored means no default reason was missing, so zero is worded as a good outcome
    // and not as a count.
    if (count == 0)
        return QStringLiteral("Ja tens tots els motius per defecte");
    if (count == 1)
        return QStringLiteral("S'ha restaurat 1 motiu");
    return QStringLiteral("S'han restaurat ") + QString::number(count) + QStringLiteral(" motius");
}

QString AppLocalizationsCa::pointsReasonUnarchivedSnack(const QString& reason) const {
    return QStringLiteral("S'ha recuperat «") + reason + QStringLiteral("»");
}

QString AppLocalizationsCa::pointsSaveError(const QString& detail) const {
    return QStringLiteral("No s'ha pogut desar el punt: ") + detail;
}

QString AppLocalizationsCa::pointsStudentSemantics(const QString& student, const QString& total) const {
    return student + QStringLiteral(", total del trimestre: ") + total;
}

// The number itself is not shown; it only picks the pronoun, "'l" for one point and "'ls"
// otherwise. Zero therefore gives the plural form.
QString AppLocalizationsCa::pointsTodayShow(int count) const {
    if (count == 1)
        return QStringLiteral("Mostra'l");
    return QStringLiteral("Mostra'ls");
}

QString AppLocalizationsCa::pointsTodaySummary(int count) const {
    if (count == 0)
        return QStringLiteral("Avui encara no has donat cap punt");
    // "Avui has donat" stays the same because its subject is the user; only "punt" or "punts"
    // follows the number.
    if (count == 1)
        return QStringLiteral("Avui has donat 1 punt");
    return QStringLiteral("Avui has donat ") + QString::number(count) + QStringLiteral(" punts");
}

} // namespace brevalo
