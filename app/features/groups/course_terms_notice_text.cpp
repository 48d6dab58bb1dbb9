/*
 * Words the announcement of changed course terms and removes the stored notice once it has been
 * shown. Each kind of change adds a sentence with a count and its courses; no changes give an
 * empty text.
 */
#include "features/groups/course_terms_notice_text.h"

#include "data/course_terms/course_terms_notice.h"
#include "domain/school_year.h"
#include "l10n/app_localizations.h"

#include <QSet>
#include <QStringList>

#include <algorithm>

namespace brevalo {

namespace {

// Sorting comes first because unique drops only neighbouring duplicates: 2025, 2024, 2025 becomes
// 2024, 2025. The list is taken by value, so the caller's order is untouched.
QString joinedCourses(QList<qint64> years) {
    std::sort(years.begin(), years.end());
    years.erase(std::unique(years.begin(), years.end()), years.end());
    QStringList labels;
    for (const qint64 year : years)
        labels << courseLabel(int(year));
    return labels.join(QStringLiteral(", "));
}

} // namespace

QString courseTermsNoticeText(const AppLocalizations& l10n, const CourseTermsChanges& changes) {
    QStringList sentences;
    if (!changes.shifted.isEmpty()) {
        QList<qint64> years;
        for (const ShiftedTerm& term : changes.shifted)
            years << tryCourseOfDay(term.toStart).value_or(0);
        sentences << l10n.groupsCourseTermsShifted(int(changes.shifted.size()), joinedCourses(years));
    }
    if (!changes.moved.isEmpty()) {
        // A set, so that a group with several moved blocks counts once: three blocks in two groups
        // announce two.
        QSet<qint64> groups;
        QList<qint64> years;
        for (const MovedBlocks& blocks : changes.moved) {
            groups.insert(blocks.groupId);
            years << blocks.toCourse;
        }
        sentences << l10n.groupsCourseTermsMoved(int(groups.size()), joinedCourses(years));
    }
    return sentences.join(QLatin1Char(' '));
}

bool clearShownCourseTermsNotice(Db& db, const CourseTermsChanges& shown) {
    return db.transaction([&] {
        const std::optional<CourseTermsChanges> stored = pendingCourseTermsNotice(db);
        // A missing notice also answers false.
        if (!stored || *stored != shown)
            return false;
        clearCourseTermsNotice(db);
        return true;
    });
}

} // namespace brevalo
