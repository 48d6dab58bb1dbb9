#include "data/reports/grades_archive.h"

#include "data/reports/group_exports.h"
#include "data/repositories/groups_repository.h"
#include "data/repositories/settings_repository.h"
#include "data/repositories/term_results_service.h"
#include "formats/export/grades_archive_zip.h"

#include <QtConcurrent/QtConcurrentRun>
#include <QUnhandledException>

namespace brevalo {

bool termHasData(const GroupTermResults& results) {
    if (!results.activities.isEmpty())
        return true;
    for (qint64 id : results.byStudent.keys()) {
        const StudentTermData& data = results.byStudent.at(id);
        const AttendanceSummary& a = data.attendance;
        if (data.hasEvidence() || a.present + a.absentDays + a.late >= 1)
            return true;
    }
    return false;
}

std::optional<QByteArray> buildGradesArchive(Db& db, const AppLocalizations& l10n,
                                             const QDateTime& modified) {
    const QList<ClassGroup> groups = GroupsRepository::getGroups(db, true);
    const QList<Term> terms = SettingsRepository::getTerms(db);
    QList<std::pair<qint64, qint64>> pairs;
    for (const ClassGroup& group : groups)
        for (const Term& term : terms)
            pairs.append({group.id, term.id});
    // One read of each table for every pair; the results and their workbooks, pure computation
    // over what was read, are made on other threads. The entries keep the order of the pairs.
    const QList<TermResultsInput> inputs = TermResultsService::readInputs(db, pairs);
    QList<QFuture<std::optional<ArchiveWorkbook>>> workbooks;
    workbooks.reserve(inputs.size());
    for (const TermResultsInput& input : inputs)
        workbooks << QtConcurrent::run([&input, &l10n]() -> std::optional<ArchiveWorkbook> {
            const GroupTermResults results = computeTermResults(input);
            if (!termHasData(results))
                return std::nullopt;
            return ArchiveWorkbook{
                l10n.reportsExportFileName(results.group.name, termFileLabel(results.term)),
                buildGroupExcel(results, l10n)};
        });
    QList<ArchiveWorkbook> books;
    books.reserve(workbooks.size());
    std::exception_ptr failure;
    for (auto& workbook : workbooks) {
        try {
            if (auto book = workbook.result())
                books.append(std::move(*book));
        } catch (const QUnhandledException& e) {
            // Every encoding is waited for before failing, so none outlives the inputs or the catalogue.
            if (!failure)
                failure = e.exception() ? e.exception() : std::current_exception();
        } catch (...) {
            if (!failure)
                failure = std::current_exception();
        }
    }
    if (failure)
        std::rethrow_exception(failure);
    if (books.isEmpty())
        return std::nullopt;
    return encodeGradesArchive(books, modified);
}

QFuture<std::optional<QByteArray>> buildGradesArchive(AppDatabase& database, const AppLocalizations& l10n) {
    const AppLocalizations* catalogue = &l10n;
    const QDateTime now = QDateTime::currentDateTime();
    return database.read([=](Db& db) { return buildGradesArchive(db, *catalogue, now); });
}

} // namespace brevalo
