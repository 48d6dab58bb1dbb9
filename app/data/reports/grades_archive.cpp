#include "data/reports/grades_archive.h"

#include "data/reports/group_exports.h"
#include "data/repositories/groups_repository.h"
#include "data/repositories/settings_repository.h"
#include "data/repositories/term_results_input.h"
#include "formats/export/grades_archive_zip.h"

#include <QtConcurrent/QtConcurrentRun>
#include <QUnhandledException>

#include <vector>

namespace brevalo {

namespace {

using PackedPair = std::optional<PackedWorkbook>;

// What a worker makes of one pair: its workbook, deflated for the archive, or none when the term
// has nothing to show.
PackedPair packPair(const TermResultsInput& input, const AppLocalizations& l10n) {
    const GroupTermResults results = computeTermResults(input);
    if (!termHasData(results))
        return std::nullopt;
    return PackedWorkbook{l10n.reportsExportFileName(results.group.name, termFileLabel(results.term)),
                          packZipEntry(buildGroupExcel(results, l10n))};
}

// Waits for every started pair, so that none outlives the catalogue, and gives the workbooks in
// the order of the pairs; the first failure is rethrown once all have ended.
QList<PackedWorkbook> collect(std::vector<std::optional<QFuture<PackedPair>>>& started,
                              std::exception_ptr failure) {
    QList<PackedWorkbook> books;
    books.reserve(qsizetype(started.size()));
    for (std::optional<QFuture<PackedPair>>& future : started) {
        if (!future)
            continue; // a pair whose group or term is gone
        try {
            if (PackedPair book = future->result())
                books.append(std::move(*book));
        } catch (const QUnhandledException& e) {
            if (!failure)
                failure = e.exception() ? e.exception() : std::current_exception();
        } catch (...) {
            if (!failure)
                failure = std::current_exception();
        }
    }
    if (failure)
        std::rethrow_exception(failure);
    return books;
}

} // namespace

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
    // Each pair's results, workbook and its compression are made on another thread as soon as its
    // rows are read, while the reads go on; the archive only lays the compressed entries out.
    std::vector<std::optional<QFuture<PackedPair>>> started(size_t(pairs.size()));
    std::exception_ptr readFailure;
    try {
        db.transaction([&] {
            try {
                readTermResultsInputs(db, pairs, [&](qsizetype index, TermResultsInput&& input) {
                    auto work = [in = std::move(input), &l10n] { return packPair(in, l10n); };
                    started[size_t(index)].emplace(QtConcurrent::run(std::move(work)));
                });
            } catch (const SQLite::Exception& e) {
                rethrowSqlite(e);
            }
        });
    } catch (...) {
        readFailure = std::current_exception();
    }
    const QList<PackedWorkbook> books = collect(started, readFailure);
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
