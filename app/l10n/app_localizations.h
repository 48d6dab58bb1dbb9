/*
 * Gives the app its worded messages through one abstract catalogue, so callers name a message and
 * pass values instead of building sentences. The delegate or a lookup function makes a catalogue,
 * install() makes it current, and of() then hands it out by reference. The message methods are
 * const and take their input as arguments; the only field is the locale name. Each message is pure
 * virtual, so a new one must be added here and in AppLocalizationsCa before a catalogue can be
 * created again.
 */
#pragma once

#include <QLocale>
#include <QString>

#include <memory>

class QObject;

namespace brevalo {

// Every message that takes arguments, and the plain texts that several screens share. Catalan is
// the app's only language; AppLocalizationsCa is the one implementation. Counts are whole numbers
// written in plain digits; every other argument arrives already formatted by the caller.
class AppLocalizations {
public:
    // Takes the name by value and moves it into the field, so a temporary string is not copied.
    // The constructor does not check it: the lookup functions decide which locales exist, and
    // AppLocalizationsCa passes "ca".
    explicit AppLocalizations(QString localeName);
    // Virtual because the lookup functions return a unique_ptr to this base; deleting an
    // AppLocalizationsCa through it needs the derived destructor to run.
    virtual ~AppLocalizations();
    // A catalogue is shared by reference, so copies are deleted, which also leaves the class
    // without moves. Callers keep what of() returns as const AppLocalizations&; plain auto would
    // ask for a copy and fail to compile.
    AppLocalizations(const AppLocalizations&) = delete;
    AppLocalizations& operator=(const AppLocalizations&) = delete;

    // The locale the catalogue was made for ("ca").
    const QString& localeName() const { return m_localeName; }

    // The catalogue the app shows its screens with. Until the root view installs one, this is the
    // shared Catalan catalogue, so a page built on its own (a dialog, a test) still has its texts.
    static const AppLocalizations& of(const QObject* context = nullptr);
    // Takes a share in the catalogue and makes it the current one for later of() calls. References
    // taken earlier still point to the previous catalogue, so install before building the pages
    // that should use the new one. A null pointer throws std::invalid_argument and leaves the list
    // as it was.
    static void install(std::shared_ptr<const AppLocalizations> catalogue);

    // Common texts and errors
    virtual QString commonErrorDetail(const QString& detail) const = 0;
    // detail is a QString, and std::string does not convert to it by itself. Text from an
    // exception's what() has to be read with the encoding it was written in: the messages thrown
    // by the lookup functions carry the locale name as UTF-8.
    virtual QString commonUndoFailed(const QString& detail) const = 0;
    virtual QString errorUncaught(const QString& detail) const = 0;
    // The code is text, so a numeric one must be formatted first: QString::number(7) gives "7",
    // while an int variable does not compile.
    virtual QString errorUnexpected(const QString& code) const = 0;
    virtual QString guideOpenFailed(const QString& address) const = 0;
    // Both arguments are strings, so a swapped call compiles unnoticed: the name comes first, the
    // course second.
    virtual QString termLabelWithCourse(const QString& name, const QString& course) const = 0;

    // Home and groups
    virtual QString groupsArchivedSnack(const QString& name) const = 0;
    // QDate::daysTo() gives a day count as a signed 64-bit value: 14 from the 1st to the 15th, -14
    // the other way round. The int parameter accepts both signs, so the caller decides which way
    // to count.
    virtual QString groupsBackupDays(int days) const = 0;
    virtual QString groupsBackupDaysAway(int days) const = 0;
    virtual QString groupsContinuedSnack(const QString& name) const = 0;
    // courses is one string, so a list of several has to be joined by the caller. count travels
    // separately and the signature does not tie the two together; take both from the same list.
    virtual QString groupsCourseTermsMoved(int count, const QString& courses) const = 0;
    virtual QString groupsCourseTermsShifted(int count, const QString& courses) const = 0;
    virtual QString groupsCreatedWithStudentsSnack(int count) const = 0;
    virtual QString groupsCurriculumWillLoad(int count) const = 0;
    virtual QString groupsDeletedSnack(const QString& name) const = 0;
    virtual QString groupsDeleteTitle(const QString& name) const = 0;
    virtual QString groupsGreetingName(const QString& greeting, const QString& name) const = 0;
    virtual QString groupsImportSummary(int count, const QString& group) const = 0;
    virtual QString groupsImportThisCourse() const = 0;
    virtual QString groupsNewCourseTitle(const QString& course) const = 0;
    virtual QString groupsUnarchivedSnack(const QString& name) const = 0;

    // Students and student import
    virtual QString studentsAddedOneSnack(const QString& name) const = 0;
    virtual QString studentsAddedSnack(int count) const = 0;
    // The size() of a std::vector is a std::size_t and converts to this int implicitly. Work out
    // differences with signed numbers: 3 - 5 in std::size_t wraps to a huge value instead of
    // giving -2.
    virtual QString studentsAlreadyThereCount(int count) const = 0;
    virtual QString studentsBulkAdd(int count) const = 0;
    virtual QString studentsBulkRecognized(int count) const = 0;
    virtual QString studentsCount(int count) const = 0;
    virtual QString studentsDeletedSnack(const QString& name) const = 0;
    virtual QString studentsDeleteTitle(const QString& name) const = 0;
    virtual QString studentsFormatXlsx(const QString& sheet) const = 0;
    virtual QString studentsImportButton(int count) const = 0;
    virtual QString studentsImportDetected(const QString& format) const = 0;
    virtual QString studentsImportDone(int count) const = 0;
    virtual QString studentsImportFound(int count) const = 0;
    virtual QString studentsNoMatches(const QString& query) const = 0;
    virtual QString studentsResults(int count) const = 0;
    virtual QString studentsSupportPlanOffBody(int count) const = 0;
    virtual QString studentsSupportPlanOffTitle(const QString& name) const = 0;
    virtual QString studentsUndoKept(int count) const = 0;
    virtual QString studentsWarnDuplicates(int count) const = 0;
    virtual QString studentsWarnSkipped(int count) const = 0;
    // rows is text already, so several row numbers are joined before the call; count stays a
    // number, which lets the wording differ between 1 and 2.
    virtual QString studentsWarnTitleRemoved(int count, const QString& rows) const = 0;

    // Attendance
    virtual QString attendanceClearDayBody(const QString& day) const = 0;
    virtual QString attendanceClearDayBothBody(const QString& day) const = 0;
    virtual QString attendanceClearError(const QString& detail) const = 0;
    virtual QString attendanceCopyAbsences(const QString& names) const = 0;
    virtual QString attendanceCopyLates(const QString& names) const = 0;
    // text accepts any finished string, so the results of attendanceCopyAbsences() and
    // attendanceCopyLates() have the right type to be passed on here, after the session.
    virtual QString attendanceCopySession(const QString& session, const QString& text) const = 0;
    virtual QString attendanceDayCleared(const QString& day) const = 0;
    virtual QString attendanceFullDayCount(int count) const = 0;
    virtual QString attendanceHalfDayCount(int count) const = 0;
    virtual QString attendanceJustified(const QString& kind) const = 0;
    virtual QString attendanceJustifiedAbsentCount(int count) const = 0;
    virtual QString attendanceJustifiedLateCount(int count) const = 0;
    virtual QString attendanceMarkCleared(const QString& student) const = 0;
    virtual QString attendanceMarkedPresent(int count) const = 0;
    // The group's own course goes first and the current one second; the compiler cannot tell them
    // apart.
    virtual QString attendanceOldCourseStrip(const QString& groupCourse,
                                             const QString& currentCourse) const = 0;
    virtual QString attendanceRelativeDay(const QString& day, const QString& detail) const = 0;
    virtual QString attendanceSaveError(const QString& detail) const = 0;
    virtual QString attendanceShortCount(const QString& label, int count) const = 0;
    virtual QString attendanceStudentStatus(const QString& student, const QString& status) const = 0;
    virtual QString attendanceSummaryItem(const QString& label, int count) const = 0;

    // Behaviour points
    virtual QString pointsDeletedSnack(const QString& points, const QString& reason,
                                       const QString& student) const = 0;
    virtual QString pointsDeleteError(const QString& detail) const = 0;
    virtual QString pointsGive(const QString& points) const = 0;
    // points is text, so sign and decimals are the caller's choice: a loss of two can arrive as
    // "-2". pointsDeletedSnack() takes the same points, reason and student, so a new order in one
    // should be carried over to the other.
    virtual QString pointsGivenSnack(const QString& points, const QString& reason,
                                     const QString& student) const = 0;
    virtual QString pointsHintBurst(const QString& points, const QString& reason) const = 0;
    virtual QString pointsOldCourseStrip(const QString& groupCourse, const QString& currentCourse) const = 0;
    virtual QString pointsOutsideTerm(const QString& shownTerm, const QString& todayTerm) const = 0;
    virtual QString pointsReasonAddedSnack(const QString& reason) const = 0;
    virtual QString pointsReasonsRestored(int count) const = 0;
    virtual QString pointsReasonUnarchivedSnack(const QString& reason) const = 0;
    virtual QString pointsSaveError(const QString& detail) const = 0;
    virtual QString pointsStudentSemantics(const QString& student, const QString& total) const = 0;
    virtual QString pointsTodayShow(int count) const = 0;
    virtual QString pointsTodaySummary(int count) const = 0;

    // Settings, backups, terms, onboarding and start-up
    virtual QString backupExportFailed(const QString& detail) const = 0;
    virtual QString backupReadFailed(const QString& detail) const = 0;
    virtual QString backupSummaryDate(const QString& date, const QString& time) const = 0;
    virtual QString backupSummaryGrades(int count) const = 0;
    virtual QString backupSummaryGroups(int count) const = 0;
    virtual QString backupSummaryStudents(int count) const = 0;
    virtual QString backupSummaryUnreadablePhotos(int count) const = 0;
    virtual QString demoConfirmBody(const QString& group, int count) const = 0;
    virtual QString localBackupFolder(const QString& folder) const = 0;
    virtual QString localBackupFolderDefault(const QString& folder) const = 0;
    // Numbers are written as they come, so a zero-based index needs 1 added: the first of 4 pages
    // is (1, 4). Swapped arguments also compile, and would put 4 where the page belongs.
    virtual QString onboardingPageLabel(int page, int pages) const = 0;
    virtual QString settingsActionFailed(const QString& detail) const = 0;
    virtual QString settingsLastBackup(const QString& date) const = 0;
    virtual QString settingsWipeAlsoDriveHint(const QString& account) const = 0;
    virtual QString settingsWipeAlsoLocalHint(int count, const QString& folder) const = 0;
    virtual QString settingsWipeLocalFailed(const QString& folder) const = 0;
    virtual QString startupReason(const QString& detail) const = 0;
    virtual QString startupRestoreFailed(const QString& detail) const = 0;
    virtual QString termsCourseSection(const QString& course) const = 0;
    virtual QString termsDefaultsDone(const QString& course) const = 0;
    virtual QString termsDefaultsHint(const QString& course) const = 0;
    virtual QString termsDeleteActivities(int count) const = 0;
    virtual QString termsDeleteBody(int count) const = 0;
    virtual QString termsDeleteCategories(int count) const = 0;
    virtual QString termsDeleteComments(int count) const = 0;
    virtual QString termsDeleteGrades(int count) const = 0;
    virtual QString termsDoubts(const QString& groups) const = 0;
    virtual QString termsImpactFinishedCourse(const QString& course) const = 0;
    virtual QString termsOverlapsWith(const QString& terms) const = 0;
    virtual QString termsOverlapWarning(const QString& terms) const = 0;
    // Both ends arrive formatted and can no longer be compared as dates, so the caller has to put
    // start before end while they still are dates.
    virtual QString termsRange(const QString& start, const QString& end) const = 0;

    // Synchronisation
    virtual QString syncConnectedAs(const QString& account) const = 0;
    virtual QString syncIssueDetail(const QString& detail) const = 0;
    virtual QString syncLastAt(const QString& time) const = 0;
    // Takes whole minutes: 150 seconds divided by 60 as integers gives 2. A gap better told as a
    // clock time goes to syncLastAt(), and the caller chooses between them.
    virtual QString syncLastMinutes(int minutes) const = 0;
    virtual QString syncNoticePhotosPending(int count) const = 0;

    // Formula and activities
    virtual QString activityCurriculumHint() const = 0;
    virtual QString activityDateOutsideTerm(const QString& term) const = 0;
    virtual QString activityDeleteBody(int count) const = 0;
    virtual QString activityDeleteBodyComments(int count) const = 0;
    virtual QString activityDeleteTitle(const QString& name) const = 0;
    virtual QString activityManageCompetencies() const = 0;
    virtual QString activityMaxScoreBelowGrades(const QString& highest) const = 0;
    // Three strings in a row: the score, the old maximum, the new maximum. As texts they keep the
    // caller's decimals, so 7.5 can arrive as "7,5", the Catalan form.
    virtual QString activityMaxScoreChanged(const QString& score, const QString& oldMax,
                                            const QString& newMax) const = 0;
    virtual QString activityMaxScoreInvalid(const QString& limit) const = 0;
    virtual QString activityNoCompetencies() const = 0;
    virtual QString activityRubricLinksHint() const = 0;
    virtual QString activityRubricLinksNoCriteria() const = 0;
    virtual QString activityWeightSays(const QString& level, const QString& weight) const = 0;
    virtual QString formulaActivitiesCount(int count) const = 0;
    virtual QString formulaApplied(int count) const = 0;
    virtual QString formulaApplyConfirmBody(const QString& terms) const = 0;
    virtual QString formulaCopied(int count) const = 0;
    virtual QString formulaDailyPointsDuplicate(const QString& name) const = 0;
    virtual QString formulaDailyPointsSubtitle(const QString& base, const QString& pointValue) const = 0;
    virtual QString formulaDeleteBodyActivities(int count) const = 0;
    virtual QString formulaDeleteBodyComments(int count) const = 0;
    virtual QString formulaDeleteBodyGrades(int count) const = 0;
    virtual QString formulaDeleteTitle(const QString& name) const = 0;
    virtual QString formulaKindChangeWarning(int count) const = 0;
    virtual QString formulaPointsExample(const QString& score) const = 0;
    virtual QString formulaTotalComplete(const QString& total) const = 0;
    // The excess is an argument, not something derived from the total: the caller subtracts and
    // formats both. Against a target of 100, a total of 110 goes with an excess of 10;
    // formulaTotalMissing() would take 85 with 15.
    virtual QString formulaTotalExcess(const QString& total, const QString& excess) const = 0;
    virtual QString formulaTotalMissing(const QString& total, const QString& missing) const = 0;
    virtual QString formulaUndoKept(int count) const = 0;

    // Competencies, evaluation criteria and curriculum
    virtual QString competenciesBulkAdded(int count) const = 0;
    virtual QString competenciesBulkConfirm(int count) const = 0;
    virtual QString competenciesBulkDuplicates(int count, const QString& codes) const = 0;
    virtual QString competenciesBulkInvalid(int count) const = 0;
    virtual QString competenciesBulkMore(int count) const = 0;
    virtual QString competenciesBulkPreview(int count) const = 0;
    virtual QString competenciesDeleteBody(int count) const = 0;
    virtual QString competenciesDeleteTitle(const QString& code) const = 0;
    virtual QString competenciesLinkedCount(int count) const = 0;
    virtual QString competenciesPersonalAddTitle(const QString& student) const = 0;
    virtual QString competenciesPersonalDeleteBody(int count) const = 0;
    virtual QString competenciesPersonalTitle(const QString& student) const = 0;
    virtual QString competenciesRestoreDuplicate(const QString& code) const = 0;
    virtual QString competenciesUndoKept(int count) const = 0;
    virtual QString criteriaAddTitle(const QString& competency) const = 0;
    virtual QString criteriaAlsoDeleted(int count) const = 0;
    virtual QString criteriaDeleteTitle(const QString& code) const = 0;
    virtual QString curriculumAddButton(int count) const = 0;
    virtual QString curriculumAdded(int count) const = 0;
    // Has the same signature as curriculumCriteriaCountBatxillerat(). The argument does not say
    // which variant applies, so the caller must choose before calling; curriculumRenamed() and
    // curriculumSource() have Primary variants that work the same way.
    virtual QString curriculumCriteriaCount(int count) const = 0;
    virtual QString curriculumCriteriaCountBatxillerat(int count) const = 0;
    virtual QString curriculumRenamed(int count, const QString& code) const = 0;
    virtual QString curriculumRenamedPrimary(int count, const QString& code) const = 0;
    virtual QString curriculumSkipped(int count) const = 0;
    virtual QString curriculumSource(const QString& source) const = 0;
    virtual QString curriculumSourcePrimary(const QString& source) const = 0;

    // Gradebook
    virtual QString gradebookCellSemantics(const QString& student, const QString& column,
                                           const QString& value) const = 0;
    virtual QString gradebookEntryCleared(const QString& student) const = 0;
    virtual QString gradebookSaveFailed() const = 0;
    // Both numbers are ints, so the order matters: assessed first, then total, as in
    // rubricsAssessedCount() and reportsRubricProgress(). Three of five is (3, 5).
    virtual QString gradebookEntryCriteria(int assessed, int total) const = 0;
    virtual QString gradebookEntryEquivalent(const QString& score) const = 0;
    virtual QString gradebookEntryFillBlanksDone(int count) const = 0;
    virtual QString gradebookEntryFillBlanksMessage(int count) const = 0;
    virtual QString gradebookEntryGraded(int count, const QString& ofTotal) const = 0;
    virtual QString gradebookEntryLevelCount(const QString& level, int count) const = 0;
    virtual QString gradebookEntryMarkedExempt(const QString& student) const = 0;
    virtual QString gradebookEntryMarkedNotSubmitted(const QString& student) const = 0;
    virtual QString gradebookEntryRubricCleared(const QString& student) const = 0;
    virtual QString gradebookOutOfLong(const QString& max) const = 0;
    virtual QString gradebookOutOfRange(const QString& max) const = 0;
    virtual QString gradebookOutOfShort(const QString& max) const = 0;
    virtual QString gradebookPastCourseTitle(const QString& course) const = 0;
    virtual QString gradebookPiCheckboxLabel(const QString& student) const = 0;
    virtual QString gradebookPiChooseTitle(const QString& student) const = 0;
    virtual QString gradebookPiEvaluatedWith(const QString& competencies) const = 0;
    virtual QString gradebookPiNoneTitle(const QString& student) const = 0;
    // The score is text and can carry decimals, but points is an int: a double passed here is cut
    // towards zero without an error, so 2.5 becomes 2.
    virtual QString gradebookPointsCell(const QString& student, const QString& score, int points) const = 0;
    virtual QString gradebookQuickCurrent(const QString& value) const = 0;
    virtual QString gradebookQuickPosition(int position, const QString& ofTotal) const = 0;
    virtual QString gradebookQuickSaved(const QString& student, const QString& value) const = 0;
    virtual QString gradebookWeightWarning(const QString& total) const = 0;

    // Rubrics
    virtual QString rubricsAddCriterionTitle(const QString& criterion) const = 0;
    virtual QString rubricsAssessedCount(int assessed, int total) const = 0;
    virtual QString rubricsBlank() const = 0;
    virtual QString rubricsBlankSubtitle() const = 0;
    virtual QString rubricsChangeGrades(int count) const = 0;
    virtual QString rubricsChangeLevelTitle(const QString& level) const = 0;
    virtual QString rubricsChangeWeightTitle(const QString& criterion) const = 0;
    virtual QString rubricsClearAssessmentBody(const QString& student) const = 0;
    virtual QString rubricsCopyCreated(const QString& name) const = 0;
    virtual QString rubricsCopyHelp(const QString& change) const = 0;
    virtual QString rubricsCopyName(const QString& name) const = 0;
    virtual QString rubricsCriteriaCount(int count) const = 0;
    virtual QString rubricsCriterionWeightSays(const QString& level, const QString& weight) const = 0;
    virtual QString rubricsDeleteBlocked(int count) const = 0;
    virtual QString rubricsDeleteCriterionLost(int count) const = 0;
    virtual QString rubricsDeleteCriterionTitle(const QString& criterion) const = 0;
    virtual QString rubricsDeleteLevelLost(int count) const = 0;
    virtual QString rubricsDeleteLevelTitle(const QString& level) const = 0;
    virtual QString rubricsDeleteTitle(const QString& name) const = 0;
    virtual QString rubricsInUseBanner(int count) const = 0;
    virtual QString rubricsLevelsCount(int count) const = 0;
    virtual QString rubricsMaxLevels(int max) const = 0;
    virtual QString rubricsMinLevels(int min) const = 0;
    // The arguments do not tell which names are already taken; avoiding a duplicate is up to the
    // caller.
    virtual QString rubricsNumberedName(const QString& name, int number) const = 0;
    virtual QString rubricsScoreAbove(const QString& limit) const = 0;
    virtual QString rubricsScoreBelow(const QString& limit) const = 0;
    // rubricsScoreAbove() and rubricsScoreBelow() take one limit, this one takes two. All are
    // strings, so low and high must be compared as numbers before formatting: as text, "10" sorts
    // before "9".
    virtual QString rubricsScoreBetween(const QString& low, const QString& high) const = 0;
    virtual QString rubricsTemplatesHeader() const = 0;
    virtual QString rubricsUseChanged(int count) const = 0;
    virtual QString rubricsUseGraded(int count) const = 0;
    virtual QString rubricsUsesCount(int count) const = 0;
    virtual QString rubricsWeightTooHigh(const QString& max) const = 0;

    // Reports, handover notes and the esfer@ export
    virtual QString esferaColumnsSaveError(const QString& detail) const = 0;
    virtual QString esferaColumnSummaryCompetencies(const QString& codes) const = 0;
    virtual QString esferaCopied(int count) const = 0;
    virtual QString handoverFileName(const QString& group, const QString& course) const = 0;
    virtual QString handoverPdfAbsences(int count) const = 0;
    // Takes two finished texts, not counts. handoverPdfAbsences(3) and handoverPdfLates(2) return
    // strings of the right type, so each number can be worded on its own before the two are
    // joined.
    virtual QString handoverPdfAbsencesAndLates(const QString& absences, const QString& lates) const = 0;
    virtual QString handoverPdfAbsencesHeader() const = 0;
    virtual QString handoverPdfByTerm(const QString& scores) const = 0;
    virtual QString handoverPdfCourse(const QString& course) const = 0;
    virtual QString handoverPdfFailing(int count) const = 0;
    virtual QString handoverPdfFinal() const = 0;
    // The app name leads and the two page numbers follow; reportsPdfFooter() has only the numbers.
    // The total is needed for the first footer already, so the pages have to be counted before any
    // footer is written.
    virtual QString handoverPdfFooter(const QString& app, int page, int pages) const = 0;
    virtual QString handoverPdfGroupLine(const QString& group, const QString& course) const = 0;
    virtual QString handoverPdfLates(int count) const = 0;
    virtual QString handoverPdfLegendTerms(const QString& terms) const = 0;
    // The percentage comes as text, so rounding happens in the caller: 1 of 3 can arrive as "33"
    // or "33,3".
    virtual QString handoverPdfLevelCount(int count, const QString& percent) const = 0;
    virtual QString handoverPdfNoteHeader() const = 0;
    virtual QString handoverPdfPointsHeader() const = 0;
    virtual QString handoverPdfPointsSub(const QString& balance) const = 0;
    virtual QString handoverPdfStudent() const = 0;
    virtual QString handoverPdfUngraded(int count) const = 0;
    virtual QString handoverPdfWeakHeader() const = 0;
    virtual QString handoverSaveError(const QString& detail) const = 0;
    virtual QString reportsActivitiesCount(int count) const = 0;
    virtual QString reportsBlockWeight(const QString& weight) const = 0;
    virtual QString reportsColFinal() const = 0;
    virtual QString reportsColFirstName() const = 0;
    virtual QString reportsColLastName() const = 0;
    virtual QString reportsCommentSaveError(const QString& detail) const = 0;
    virtual QString reportsCriteriaEvaluated(int count, const QString& ofTotal) const = 0;
    virtual QString reportsDailyPointsDetail(const QString& points) const = 0;
    virtual QString reportsEvolutionSemantics(int count) const = 0;
    virtual QString reportsExcelBlockScores() const = 0;
    // Three strings in the order group, sheet, term. reportsExportFileName() has no sheet, so its
    // term is the second argument, not the third.
    virtual QString reportsExcelTitle(const QString& group, const QString& sheet,
                                      const QString& term) const = 0;
    virtual QString reportsExportError(const QString& detail) const = 0;
    virtual QString reportsExportFileName(const QString& group, const QString& term) const = 0;
    virtual QString reportsJustifiedAbsences(int count) const = 0;
    virtual QString reportsPdfCompetency() const = 0;
    virtual QString reportsPdfError(const QString& detail) const = 0;
    virtual QString reportsPdfFileName(const QString& student, const QString& group) const = 0;
    virtual QString reportsPdfFooter(int page, int pages) const = 0;
    virtual QString reportsPdfGenerated(const QString& date) const = 0;
    virtual QString reportsPdfGroup(const QString& group) const = 0;
    virtual QString reportsPdfGroupFileName(const QString& group, const QString& term) const = 0;
    virtual QString reportsPdfLevel() const = 0;
    virtual QString reportsPdfScore() const = 0;
    virtual QString reportsPdfTeacher(const QString& teacher) const = 0;
    virtual QString reportsPdfTerm(const QString& term) const = 0;
    virtual QString reportsPointDeleted(const QString& reason) const = 0;
    virtual QString reportsRowBlock() const = 0;
    virtual QString reportsRowWeight() const = 0;
    virtual QString reportsRubricProgress(int assessed, int total) const = 0;
    virtual QString reportsSaveError(const QString& detail) const = 0;
    virtual QString reportsShareSubject(const QString& group, const QString& term) const = 0;
    virtual QString reportsShowAll(int count) const = 0;

private:
    // Set once by the constructor and never changed by this class. localeName() returns a
    // reference to it, which is valid only as long as the catalogue lives.
    QString m_localeName;
};

// A new catalogue for the locale; throws std::invalid_argument naming the locale for any locale
// whose language is not Catalan.
std::unique_ptr<AppLocalizations> lookupAppLocalizations(const QString& localeName);
// Passes locale.name() to the QString form, so one rule serves both: a Catalan locale gives a name
// such as "ca_ES", which is cut to "ca". The caller owns the new catalogue; it is not installed.
std::unique_ptr<AppLocalizations> lookupAppLocalizations(const QLocale& locale);

// The shared Catalan catalogue, for code with no page at hand (error hooks, workers' messages).
const AppLocalizations& catalan();

// The loader the root view registers: it supports Catalan only and never reloads.
class AppLocalizationsDelegate {
public:
    // Static, so the list can be asked for without a delegate object. Its one entry stands for the
    // language: other Catalan locales pass isSupported() too.
    static QList<QLocale> supportedLocales();
    // Compares the language only, so "ca_ES" and "ca_AD" both pass. load() throws for a locale
    // that fails here, so ask this first.
    bool isSupported(const QLocale& locale) const;
    // Builds a new catalogue at each call and hands it over as a shared_ptr, the form install()
    // takes. It neither installs nor caches it, and an unsupported locale gives
    // std::invalid_argument, not a null pointer.
    std::shared_ptr<const AppLocalizations> load(const QLocale& locale) const;
    // A reload would bring the same texts: a catalogue has no state but its locale name.
    bool shouldReload() const { return false; }
};

} // namespace brevalo
