#include "data/reports/grades_archive.h"

#include "data/reports/group_exports.h"
#include "data/repositories/groups_repository.h"
#include "data/repositories/settings_repository.h"
#include "data/repositories/term_results_input.h"
#include "formats/export/grades_archive_zip.h"

#include <QtConcurrent/QtConcurrentRun>
#include <QThread>
#include <QUnhandledException>

#include <algorithm>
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
                          packWorkbookEntry(buildGroupExcel(results, l10n))};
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

// The reads of one archive, each pair's workbook started on a worker as soon as its rows are read.
class ArchiveReads {
public:
    void run(const QList<Db*>& readers, const AppLocalizations& l10n) {
        try {
            Db& first = *readers.first();
            const QList<ClassGroup> groups = GroupsRepository::getGroups(first, true);
            const QList<Term> terms = SettingsRepository::getTerms(first);
            QList<std::pair<qint64, qint64>> pairs;
            for (const ClassGroup& group : groups)
                for (const Term& term : terms)
                    pairs.append({group.id, term.id});
            // Each pair's results, workbook and its compression are made on another thread as soon
            // as its rows are read, while the reads go on; the archive only lays the compressed
            // entries out. Pairs come from several reading threads, each into its own slot.
            m_started.resize(size_t(pairs.size()));
            readTermResultsInputs(readers, pairs, [&](qsizetype index, TermResultsInput&& input) {
                auto work = [in = std::move(input), &l10n] { return packPair(in, l10n); };
                m_started[size_t(index)].emplace(QtConcurrent::run(std::move(work)));
            });
        } catch (const SQLite::Exception& e) {
            rethrowSqlite(e);
        }
    }
    void fail(std::exception_ptr failure) { m_failure = std::move(failure); }
    // Waits for every pair started, then zips their workbooks.
    std::optional<QByteArray> finish(const QDateTime& modified) {
        const QList<PackedWorkbook> books = collect(m_started, m_failure);
        if (books.isEmpty())
            return std::nullopt;
        return encodeGradesArchive(books, modified);
    }

private:
    std::vector<std::optional<QFuture<PackedPair>>> m_started;
    std::exception_ptr m_failure;
};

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
    const QString file = db.inTransaction() ? QString() : SnapshotReaders::sharedFile(db);
    const int count = archiveReaderCount();
    if (file.isEmpty() || count < 2) {
        // One connection: the caller's, in one transaction.
        ArchiveReads reads;
        try {
            db.transaction([&] { reads.run({&db}, l10n); });
        } catch (...) {
            reads.fail(std::current_exception());
        }
        return reads.finish(modified);
    }
    SnapshotReaders readers(file, count);
    // The caller's connection holds the write lock while the others begin to read.
    readers.pin(db);
    return buildGradesArchive(readers, l10n, modified);
}

std::optional<QByteArray> buildGradesArchive(SnapshotReaders& readers, const AppLocalizations& l10n,
                                             const QDateTime& modified) {
    ArchiveReads reads;
    try {
        reads.run(readers.connections(), l10n);
    } catch (...) {
        reads.fail(std::current_exception());
    }
    return reads.finish(modified);
}

int archiveReaderCount() {
    return std::clamp(QThread::idealThreadCount(), 1, 4);
}

QFuture<std::optional<QByteArray>> buildGradesArchive(AppDatabase& database, const AppLocalizations& l10n) {
    const AppLocalizations* catalogue = &l10n;
    const QDateTime now = QDateTime::currentDateTime();
    return database.runOnWorker([catalogue, now](AppDatabase& db) -> std::optional<QByteArray> {
        const QString file = db.run([](Db& writer) { return SnapshotReaders::sharedFile(writer); }).result();
        const int count = archiveReaderCount();
        if (file.isEmpty() || count < 2)
            return db.read([=](Db& reader) { return buildGradesArchive(reader, *catalogue, now); }).result();
        SnapshotReaders readers(file, count);
        // A job on the writer: no write commits while the readers begin.
        db.run([&readers](Db& writer) { readers.pin(writer); }).waitForFinished();
        return buildGradesArchive(readers, *catalogue, now);
    });
}

} // namespace brevalo
