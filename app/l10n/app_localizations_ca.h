/*
 * Declares the concrete Catalan catalogue: one override for each message of AppLocalizations, in
 * the same order and under the same headings. Callers reach it through the base class, from of(),
 * catalan() or a lookup function, so these signatures serve to fill the base's slots. There are no
 * fields here and the message methods are const, so one object can answer for the whole app. A
 * message changed in the base must be changed here as well; until then the class does not compile
 * or stays abstract.
 */
#pragma once

#include "l10n/app_localizations.h"

namespace brevalo {

// The Catalan texts. Holds nothing but its locale name and never changes.
class AppLocalizationsCa final : public AppLocalizations {
public:
    // Takes no locale: the name is fixed to "ca" in the base. A catalogue looked up as
    // "ca-ES-valencia" therefore reports localeName() "ca", and code that needs the territory must
    // keep its own QLocale.
    AppLocalizationsCa();

    // Common texts and errors
    QString commonErrorDetail(const QString& detail) const override;
    // override makes the compiler compare each signature with the base. Changing a parameter type
    // in one header alone is then an error, instead of a second method that callers holding the
    // base class would not reach.
    QString commonUndoFailed(const QString& detail) const override;
    // const belongs to the signature too: of() and catalan() hand out const references, and
    // without it this would not override the base method.
    QString errorUncaught(const QString& detail) const override;
    QString errorUnexpected(const QString& code) const override;
    QString guideOpenFailed(const QString& address) const override;
    // When a text has two inserts, QString::arg(a, b) fills both in one pass. Chained calls look
    // at the first insert again: "%1: %2" with the name "A%1" becomes "A%1: %2", and the next
    // arg() writes into the name, giving "Ax: %2" for "x".
    QString termLabelWithCourse(const QString& name, const QString& course) const override;

    // Home and groups
    QString groupsArchivedSnack(const QString& name) const override;
    // Catalan takes the singular for 1 and the plural for 0 and from 2 up: "1 dia", "0 dies", "2
    // dies". Splitting at count > 1 would give 0 the singular; count == 1 is the case to separate.
    QString groupsBackupDays(int days) const override;
    QString groupsBackupDaysAway(int days) const override;
    QString groupsContinuedSnack(const QString& name) const override;
    QString groupsCourseTermsMoved(int count, const QString& courses) const override;
    QString groupsCourseTermsShifted(int count, const QString& courses) const override;
    QString groupsCreatedWithStudentsSnack(int count) const override;
    QString groupsCurriculumWillLoad(int count) const override;
    QString groupsDeletedSnack(const QString& name) const override;
    // In Catalan "de" shortens to "d'" before a vowel or a silent h: "de música", "d'anglès". A
    // wording that puts it straight before the name has to look at the first letter; a colon
    // avoids the choice.
    QString groupsDeleteTitle(const QString& name) const override;
    QString groupsGreetingName(const QString& greeting, const QString& name) const override;
    // count and group differ in type, so the compiler rejects a swap. Their order in the sentence
    // is free, since numbered markers such as %1 and %2 may stand either way round in a template.
    QString groupsImportSummary(int count, const QString& group) const override;
    QString groupsImportThisCourse() const override;
    QString groupsNewCourseTitle(const QString& course) const override;
    QString groupsUnarchivedSnack(const QString& name) const override;

    // Students and student import
    QString studentsAddedOneSnack(const QString& name) const override;
    // studentsAddedOneSnack() takes the name of one student, this one just the number. 1 is still
    // a valid argument here, so the singular has to be covered as well.
    QString studentsAddedSnack(int count) const override;
    QString studentsAlreadyThereCount(int count) const override;
    QString studentsBulkAdd(int count) const override;
    QString studentsBulkRecognized(int count) const override;
    QString studentsCount(int count) const override;
    QString studentsDeletedSnack(const QString& name) const override;
    QString studentsDeleteTitle(const QString& name) const override;
    QString studentsFormatXlsx(const QString& sheet) const override;
    QString studentsImportButton(int count) const override;
    QString studentsImportDetected(const QString& format) const override;
    QString studentsImportDone(int count) const override;
    QString studentsImportFound(int count) const override;
    QString studentsNoMatches(const QString& query) const override;
    QString studentsResults(int count) const override;
    QString studentsSupportPlanOffBody(int count) const override;
    QString studentsSupportPlanOffTitle(const QString& name) const override;
    QString studentsUndoKept(int count) const override;
    QString studentsWarnDuplicates(int count) const override;
    QString studentsWarnSkipped(int count) const override;
    // The number of rows and the list of them are separate arguments; a list of one row goes with
    // count 1, so the noun before it can agree.
    QString studentsWarnTitleRemoved(int count, const QString& rows) const override;

    // Attendance
    QString attendanceClearDayBody(const QString& day) const override;
    QString attendanceClearDayBothBody(const QString& day) const override;
    QString attendanceClearError(const QString& detail) const override;
    // The names come joined in one string. Whether there is one or several cannot be read from the
    // type, so a verb that agrees with their number would need a count as well.
    QString attendanceCopyAbsences(const QString& names) const override;
    QString attendanceCopyLates(const QString& names) const override;
    QString attendanceCopySession(const QString& session, const QString& text) const override;
    QString attendanceDayCleared(const QString& day) const override;
    QString attendanceFullDayCount(int count) const override;
    QString attendanceHalfDayCount(int count) const override;
    QString attendanceJustified(const QString& kind) const override;
    QString attendanceJustifiedAbsentCount(int count) const override;
    QString attendanceJustifiedLateCount(int count) const override;
    QString attendanceMarkCleared(const QString& student) const override;
    QString attendanceMarkedPresent(int count) const override;
    QString attendanceOldCourseStrip(const QString& groupCourse, const QString& currentCourse) const override;
    QString attendanceRelativeDay(const QString& day, const QString& detail) const override;
    QString attendanceSaveError(const QString& detail) const override;
    // Label first and count second, the reverse of handoverPdfLevelCount() and
    // groupsImportSummary(). The difference in type makes the compiler catch a slip.
    QString attendanceShortCount(const QString& label, int count) const override;
    QString attendanceStudentStatus(const QString& student, const QString& status) const override;
    QString attendanceSummaryItem(const QString& label, int count) const override;

    // Behaviour points
    QString pointsDeletedSnack(const QString& points, const QString& reason,
                               const QString& student) const override;
    QString pointsDeleteError(const QString& detail) const override;
    QString pointsGive(const QString& points) const override;
    QString pointsGivenSnack(const QString& points, const QString& reason,
                             const QString& student) const override;
    QString pointsHintBurst(const QString& points, const QString& reason) const override;
    QString pointsOldCourseStrip(const QString& groupCourse, const QString& currentCourse) const override;
    // The term on screen comes before the term of today; both are strings, so the order is the
    // only thing that tells them apart.
    QString pointsOutsideTerm(const QString& shownTerm, const QString& todayTerm) const override;
    QString pointsReasonAddedSnack(const QString& reason) const override;
    QString pointsReasonsRestored(int count) const override;
    QString pointsReasonUnarchivedSnack(const QString& reason) const override;
    QString pointsSaveError(const QString& detail) const override;
    // total is text, while pointsTodaySummary() takes an int. The plural there can follow the
    // number; here the number itself stays with the caller.
    QString pointsStudentSemantics(const QString& student, const QString& total) const override;
    QString pointsTodayShow(int count) const override;
    QString pointsTodaySummary(int count) const override;

    // Settings, backups, terms, onboarding and start-up
    QString backupExportFailed(const QString& detail) const override;
    QString backupReadFailed(const QString& detail) const override;
    // Date and time are two strings, so a QDateTime is split and formatted by the caller before
    // this call.
    QString backupSummaryDate(const QString& date, const QString& time) const override;
    QString backupSummaryGrades(int count) const override;
    QString backupSummaryGroups(int count) const override;
    QString backupSummaryStudents(int count) const override;
    QString backupSummaryUnreadablePhotos(int count) const override;
    // The text comes before the number here, whereas settingsWipeAlsoLocalHint() has the number
    // first; the types keep the two orders from being confused.
    QString demoConfirmBody(const QString& group, int count) const override;
    QString localBackupFolder(const QString& folder) const override;
    // Takes the same argument as localBackupFolder() and no flag beside it, so the caller decides
    // whether the folder counts as the default.
    QString localBackupFolderDefault(const QString& folder) const override;
    // The two ints have the same type and only their order tells page from total; keep it the same
    // as in reportsPdfFooter() and handoverPdfFooter().
    QString onboardingPageLabel(int page, int pages) const override;
    QString settingsActionFailed(const QString& detail) const override;
    QString settingsLastBackup(const QString& date) const override;
    QString settingsWipeAlsoDriveHint(const QString& account) const override;
    QString settingsWipeAlsoLocalHint(int count, const QString& folder) const override;
    QString settingsWipeLocalFailed(const QString& folder) const override;
    QString startupReason(const QString& detail) const override;
    QString startupRestoreFailed(const QString& detail) const override;
    QString termsCourseSection(const QString& course) const override;
    QString termsDefaultsDone(const QString& course) const override;
    QString termsDefaultsHint(const QString& course) const override;
    // The termsDelete messages for activities, categories, comments and grades each carry one
    // count, so a caller that lists them asks for one at a time and can leave out those that are
    // 0.
    QString termsDeleteActivities(int count) const override;
    QString termsDeleteBody(int count) const override;
    QString termsDeleteCategories(int count) const override;
    QString termsDeleteComments(int count) const override;
    QString termsDeleteGrades(int count) const override;
    QString termsDoubts(const QString& groups) const override;
    QString termsImpactFinishedCourse(const QString& course) const override;
    QString termsOverlapsWith(const QString& terms) const override;
    QString termsOverlapWarning(const QString& terms) const override;
    QString termsRange(const QString& start, const QString& end) const override;

    // Synchronisation
    QString syncConnectedAs(const QString& account) const override;
    QString syncIssueDetail(const QString& detail) const override;
    QString syncLastAt(const QString& time) const override;
    // 1 needs its own form here as well: "1 minut", "2 minuts". Zero can arrive too, since 45
    // seconds divided by 60 as integers is 0.
    QString syncLastMinutes(int minutes) const override;
    QString syncNoticePhotosPending(int count) const override;

    // Formula and activities
    QString activityCurriculumHint() const override;
    QString activityDateOutsideTerm(const QString& term) const override;
    QString activityDeleteBody(int count) const override;
    QString activityDeleteBodyComments(int count) const override;
    QString activityDeleteTitle(const QString& name) const override;
    QString activityManageCompetencies() const override;
    QString activityMaxScoreBelowGrades(const QString& highest) const override;
    // With three inserts, numbered markers can keep the meaning apart: %1 score, %2 old, %3 new,
    // whatever their order in the sentence. Passing all three to one arg() call keeps that
    // numbering.
    QString activityMaxScoreChanged(const QString& score, const QString& oldMax,
                                    const QString& newMax) const override;
    QString activityMaxScoreInvalid(const QString& limit) const override;
    QString activityNoCompetencies() const override;
    QString activityRubricLinksHint() const override;
    QString activityRubricLinksNoCriteria() const override;
    QString activityWeightSays(const QString& level, const QString& weight) const override;
    QString formulaActivitiesCount(int count) const override;
    QString formulaApplied(int count) const override;
    QString formulaApplyConfirmBody(const QString& terms) const override;
    QString formulaCopied(int count) const override;
    QString formulaDailyPointsDuplicate(const QString& name) const override;
    QString formulaDailyPointsSubtitle(const QString& base, const QString& pointValue) const override;
    QString formulaDeleteBodyActivities(int count) const override;
    QString formulaDeleteBodyComments(int count) const override;
    QString formulaDeleteBodyGrades(int count) const override;
    QString formulaDeleteTitle(const QString& name) const override;
    QString formulaKindChangeWarning(int count) const override;
    QString formulaPointsExample(const QString& score) const override;
    // Complete, excess and missing are three messages, and choosing between them needs the numeric
    // total. A sum of doubles can miss its target by a hair, as 0.1 + 0.2 gives
    // 0.30000000000000004, so compare with a tolerance.
    QString formulaTotalComplete(const QString& total) const override;
    QString formulaTotalExcess(const QString& total, const QString& excess) const override;
    QString formulaTotalMissing(const QString& total, const QString& missing) const override;
    QString formulaUndoKept(int count) const override;

    // Competencies, evaluation criteria and curriculum
    QString competenciesBulkAdded(int count) const override;
    QString competenciesBulkConfirm(int count) const override;
    QString competenciesBulkDuplicates(int count, const QString& codes) const override;
    QString competenciesBulkInvalid(int count) const override;
    QString competenciesBulkMore(int count) const override;
    QString competenciesBulkPreview(int count) const override;
    QString competenciesDeleteBody(int count) const override;
    QString competenciesDeleteTitle(const QString& code) const override;
    QString competenciesLinkedCount(int count) const override;
    QString competenciesPersonalAddTitle(const QString& student) const override;
    QString competenciesPersonalDeleteBody(int count) const override;
    QString competenciesPersonalTitle(const QString& student) const override;
    QString competenciesRestoreDuplicate(const QString& code) const override;
    QString competenciesUndoKept(int count) const override;
    QString criteriaAddTitle(const QString& competency) const override;
    QString criteriaAlsoDeleted(int count) const override;
    QString criteriaDeleteTitle(const QString& code) const override;
    QString curriculumAddButton(int count) const override;
    QString curriculumAdded(int count) const override;
    QString curriculumCriteriaCount(int count) const override;
    QString curriculumCriteriaCountBatxillerat(int count) const override;
    QString curriculumRenamed(int count, const QString& code) const override;
    QString curriculumRenamedPrimary(int count, const QString& code) const override;
    QString curriculumSkipped(int count) const override;
    QString curriculumSource(const QString& source) const override;
    QString curriculumSourcePrimary(const QString& source) const override;

    // Gradebook
    QString gradebookCellSemantics(const QString& student, const QString& column,
                                   const QString& value) const override;
    QString gradebookEntryCleared(const QString& student) const override;
    QString gradebookSaveFailed() const override;
    QString gradebookEntryCriteria(int assessed, int total) const override;
    QString gradebookEntryEquivalent(const QString& score) const override;
    QString gradebookEntryFillBlanksDone(int count) const override;
    QString gradebookEntryFillBlanksMessage(int count) const override;
    // ofTotal comes as text, not as a number, so agreement in this sentence can follow count
    // alone.
    QString gradebookEntryGraded(int count, const QString& ofTotal) const override;
    QString gradebookEntryLevelCount(const QString& level, int count) const override;
    QString gradebookEntryMarkedExempt(const QString& student) const override;
    QString gradebookEntryMarkedNotSubmitted(const QString& student) const override;
    QString gradebookEntryRubricCleared(const QString& student) const override;
    // gradebookOutOfLong(), gradebookOutOfRange() and gradebookOutOfShort() take the maximum as
    // text; give them the same formatted string, or the app can show both "10" and "10,0".
    QString gradebookOutOfLong(const QString& max) const override;
    QString gradebookOutOfRange(const QString& max) const override;
    QString gradebookOutOfShort(const QString& max) const override;
    QString gradebookPastCourseTitle(const QString& course) const override;
    QString gradebookPiCheckboxLabel(const QString& student) const override;
    QString gradebookPiChooseTitle(const QString& student) const override;
    QString gradebookPiEvaluatedWith(const QString& competencies) const override;
    QString gradebookPiNoneTitle(const QString& student) const override;
    // points may be negative. The minus sign comes with the digits, but a plus sign does not:
    // QString::number(2) is "2", so showing a gain as "+2" takes an extra step.
    QString gradebookPointsCell(const QString& student, const QString& score, int points) const override;
    QString gradebookQuickCurrent(const QString& value) const override;
    QString gradebookQuickPosition(int position, const QString& ofTotal) const override;
    QString gradebookQuickSaved(const QString& student, const QString& value) const override;
    QString gradebookWeightWarning(const QString& total) const override;

    // Rubrics
    QString rubricsAddCriterionTitle(const QString& criterion) const override;
    // Zero is possible on either side: nothing assessed is (0, 5). A share worked out from these
    // numbers would have to rule out a total of 0 before dividing.
    QString rubricsAssessedCount(int assessed, int total) const override;
    QString rubricsBlank() const override;
    QString rubricsBlankSubtitle() const override;
    QString rubricsChangeGrades(int count) const override;
    QString rubricsChangeLevelTitle(const QString& level) const override;
    QString rubricsChangeWeightTitle(const QString& criterion) const override;
    QString rubricsClearAssessmentBody(const QString& student) const override;
    QString rubricsCopyCreated(const QString& name) const override;
    QString rubricsCopyHelp(const QString& change) const override;
    QString rubricsCopyName(const QString& name) const override;
    QString rubricsCriteriaCount(int count) const override;
    QString rubricsCriterionWeightSays(const QString& level, const QString& weight) const override;
    QString rubricsDeleteBlocked(int count) const override;
    QString rubricsDeleteCriterionLost(int count) const override;
    QString rubricsDeleteCriterionTitle(const QString& criterion) const override;
    QString rubricsDeleteLevelLost(int count) const override;
    QString rubricsDeleteLevelTitle(const QString& level) const override;
    QString rubricsDeleteTitle(const QString& name) const override;
    QString rubricsInUseBanner(int count) const override;
    QString rubricsLevelsCount(int count) const override;
    // The limit comes from the caller, so the number in the message can follow the rule that was
    // applied; writing it into the sentence would let the two drift apart.
    QString rubricsMaxLevels(int max) const override;
    QString rubricsMinLevels(int min) const override;
    QString rubricsNumberedName(const QString& name, int number) const override;
    QString rubricsScoreAbove(const QString& limit) const override;
    QString rubricsScoreBelow(const QString& limit) const override;
    QString rubricsScoreBetween(const QString& low, const QString& high) const override;
    QString rubricsTemplatesHeader() const override;
    QString rubricsUseChanged(int count) const override;
    QString rubricsUseGraded(int count) const override;
    QString rubricsUsesCount(int count) const override;
    QString rubricsWeightTooHigh(const QString& max) const override;

    // Reports, handover notes and the esfer@ export
    QString esferaColumnsSaveError(const QString& detail) const override;
    QString esferaColumnSummaryCompetencies(const QString& codes) const override;
    QString esferaCopied(int count) const override;
    QString handoverFileName(const QString& group, const QString& course) const override;
    QString handoverPdfAbsences(int count) const override;
    // absences and lates arrive worded, so this line need not know whether either is 1 or many.
    QString handoverPdfAbsencesAndLates(const QString& absences, const QString& lates) const override;
    QString handoverPdfAbsencesHeader() const override;
    QString handoverPdfByTerm(const QString& scores) const override;
    QString handoverPdfCourse(const QString& course) const override;
    QString handoverPdfFailing(int count) const override;
    QString handoverPdfFinal() const override;
    // An int given as the second argument of QString::arg() can be read as a field width: arg(app,
    // page) pads the app name instead of inserting the page. Turn page numbers into strings first.
    QString handoverPdfFooter(const QString& app, int page, int pages) const override;
    QString handoverPdfGroupLine(const QString& group, const QString& course) const override;
    QString handoverPdfLates(int count) const override;
    QString handoverPdfLegendTerms(const QString& terms) const override;
    // A percent sign without a digit after it is left alone by arg(), so a marker written "%2%"
    // gives "33%" for "33".
    QString handoverPdfLevelCount(int count, const QString& percent) const override;
    QString handoverPdfNoteHeader() const override;
    QString handoverPdfPointsHeader() const override;
    QString handoverPdfPointsSub(const QString& balance) const override;
    QString handoverPdfStudent() const override;
    QString handoverPdfUngraded(int count) const override;
    QString handoverPdfWeakHeader() const override;
    QString handoverSaveError(const QString& detail) const override;
    QString reportsActivitiesCount(int count) const override;
    QString reportsBlockWeight(const QString& weight) const override;
    QString reportsColFinal() const override;
    QString reportsColFirstName() const override;
    QString reportsColLastName() const override;
    QString reportsCommentSaveError(const QString& detail) const override;
    QString reportsCriteriaEvaluated(int count, const QString& ofTotal) const override;
    QString reportsDailyPointsDetail(const QString& points) const override;
    QString reportsEvolutionSemantics(int count) const override;
    QString reportsExcelBlockScores() const override;
    QString reportsExcelTitle(const QString& group, const QString& sheet, const QString& term) const override;
    QString reportsExportError(const QString& detail) const override;
    QString reportsExportFileName(const QString& group, const QString& term) const override;
    QString reportsJustifiedAbsences(int count) const override;
    QString reportsPdfCompetency() const override;
    QString reportsPdfError(const QString& detail) const override;
    QString reportsPdfFileName(const QString& student, const QString& group) const override;
    QString reportsPdfFooter(int page, int pages) const override;
    QString reportsPdfGenerated(const QString& date) const override;
    QString reportsPdfGroup(const QString& group) const override;
    // Takes the same two strings, group then term, as reportsExportFileName() and
    // reportsShareSubject(); reportsPdfFileName() starts with the student instead.
    QString reportsPdfGroupFileName(const QString& group, const QString& term) const override;
    QString reportsPdfLevel() const override;
    QString reportsPdfScore() const override;
    QString reportsPdfTeacher(const QString& teacher) const override;
    QString reportsPdfTerm(const QString& term) const override;
    QString reportsPointDeleted(const QString& reason) const override;
    QString reportsRowBlock() const override;
    QString reportsRowWeight() const override;
    // The same pair of ints as in rubricsAssessedCount() and gradebookEntryCriteria(), assessed
    // before total. With 4 of 4 a swap goes unseen, so try a new call with unequal numbers.
    QString reportsRubricProgress(int assessed, int total) const override;
    QString reportsSaveError(const QString& detail) const override;
    QString reportsShareSubject(const QString& group, const QString& term) const override;
    // A declaration left without a body compiles here but fails at link time, because the class's
    // table of virtual methods refers to each of them.
    QString reportsShowAll(int count) const override;
};

} // namespace brevalo
