// The grades archive of a school year of 30 groups × 3 terms, beside its floor: the same
// workbooks' bytes zipped by `zip -6` from files already on disk. Goal: at most 1.5× the floor.
#include "data/reports/grades_archive.h"
#include "bench_data.h"
#include "data/reports/group_exports.h"
#include "data/repositories/groups_repository.h"
#include "data/repositories/settings_repository.h"
#include "data/repositories/term_results_service.h"
#include "formats/export/grades_archive_zip.h"
#include "l10n/app_localizations.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QtConcurrent/QtConcurrentMap>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace brevalo;

namespace {

constexpr int kGroups = 30;

QString databaseFile() {
    return bench::dataFolder(kGroups) + QStringLiteral("/Brevalo/notara.sqlite");
}

// Every group and term, as the archive pairs them.
QList<std::pair<qint64, qint64>> allPairs(Db& db) {
    QList<std::pair<qint64, qint64>> pairs;
    const auto terms = SettingsRepository::getTerms(db);
    for (const ClassGroup& group : GroupsRepository::getGroups(db, true))
        for (const Term& term : terms)
            pairs.append({group.id, term.id});
    return pairs;
}

// Calls fn with the term results of every group and term that gets a workbook, in archive order.
template <class F> void forEachPairWithData(Db& db, F fn) {
    const auto terms = SettingsRepository::getTerms(db);
    for (const ClassGroup& group : GroupsRepository::getGroups(db, true))
        for (const Term& term : terms)
            if (const auto results = TermResultsService::load(db, group.id, term.id);
                results && termHasData(*results))
                fn(*results);
}

void BM_GradesArchive(benchmark::State& state) {
    try {
        Db db(databaseFile());
        openSchema(db);
        qint64 bytes = 0;
        for (auto _ : state) {
            const auto zip = buildGradesArchive(db, catalan(), QDateTime::currentDateTime());
            bytes = zip ? zip->size() : 0;
            benchmark::DoNotOptimize(bytes);
        }
        state.counters["zip_bytes"] = double(bytes);
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
    }
}
BENCHMARK(BM_GradesArchive)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Times fn(db, every pair) over the bench database.
template <class F> void timeOverEveryPair(benchmark::State& state, F fn) {
    try {
        Db db(databaseFile());
        openSchema(db);
        for (auto _ : state)
            fn(db, allPairs(db));
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
    }
}

// Where the time goes: the term results of every pair alone, without any workbook: the reads,
// then each pair computed in turn (the archive computes them on other threads).
void BM_GradesArchiveResultsOnly(benchmark::State& state) {
    timeOverEveryPair(state, [](Db& db, const QList<std::pair<qint64, qint64>>& pairs) {
        int withData = 0;
        for (const TermResultsInput& input : TermResultsService::readInputs(db, pairs))
            withData += termHasData(computeTermResults(input)) ? 1 : 0;
        benchmark::DoNotOptimize(withData);
    });
}
BENCHMARK(BM_GradesArchiveResultsOnly)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The reads alone: every pair's input, nothing computed.
void BM_GradesArchiveReadOnly(benchmark::State& state) {
    timeOverEveryPair(state, [](Db& db, const QList<std::pair<qint64, qint64>>& pairs) {
        benchmark::DoNotOptimize(TermResultsService::readInputs(db, pairs).size());
    });
}
BENCHMARK(BM_GradesArchiveReadOnly)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The same reads spread over the archive's pinned connections, as the archive reads them.
void BM_GradesArchiveReadSpread(benchmark::State& state) {
    timeOverEveryPair(state, [](Db& db, const QList<std::pair<qint64, qint64>>& pairs) {
        SnapshotReaders readers(db.path(), archiveReaderCount());
        readers.pin(db);
        std::vector<std::optional<TermResultsInput>> inputs(size_t(pairs.size()));
        readTermResultsInputs(readers.connections(), pairs,
                              [&](qsizetype i, TermResultsInput&& in) { inputs[size_t(i)] = std::move(in); });
        benchmark::DoNotOptimize(inputs.data());
    });
}
BENCHMARK(BM_GradesArchiveReadSpread)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Where the rest goes: the workbooks alone, each pair's results, workbook and deflated entry made
// on the thread pool as the archive makes them, from inputs read once outside the timing.
void BM_GradesArchiveWorkbooksOnly(benchmark::State& state) {
    try {
        Db db(databaseFile());
        openSchema(db);
        const QList<TermResultsInput> inputs = TermResultsService::readInputs(db, allPairs(db));
        for (auto _ : state) {
            const QList<qint64> sizes =
                QtConcurrent::blockingMapped(inputs, [](const TermResultsInput& input) -> qint64 {
                    const GroupTermResults results = computeTermResults(input);
                    if (!termHasData(results))
                        return 0;
                    return packWorkbookEntry(buildGroupExcel(results, catalan())).data.size();
                });
            benchmark::DoNotOptimize(sizes.size());
        }
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
    }
}
BENCHMARK(BM_GradesArchiveWorkbooksOnly)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Where the library's share is: the same workbooks encoded alone, on the thread pool, from their
// tables made outside the timing. No reads, no results, no archive.
void BM_GradesArchiveEncodeOnly(benchmark::State& state) {
    try {
        QList<GroupWorkbook> books;
        {
            Db db(databaseFile());
            openSchema(db);
            forEachPairWithData(db, [&](const GroupTermResults& results) {
                books.append(groupExcelBook(results, catalan()));
            });
        }
        for (auto _ : state) {
            const QList<qint64> sizes = QtConcurrent::blockingMapped(
                books, [](const GroupWorkbook& book) -> qint64 { return encodeGroupWorkbook(book).size(); });
            benchmark::DoNotOptimize(sizes.size());
        }
        state.counters["workbooks"] = double(books.size());
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
    }
}
BENCHMARK(BM_GradesArchiveEncodeOnly)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The floor: the same workbooks, made once outside the timing, zipped at level 6 by the zip tool.
void BM_GradesArchiveFloorZip6(benchmark::State& state) {
    try {
        QTemporaryDir dir;
        const QString books = dir.filePath(QStringLiteral("llibres"));
        QDir().mkpath(books);
        int entries = 0;
        {
            Db db(databaseFile());
            openSchema(db);
            forEachPairWithData(db, [&](const GroupTermResults& results) {
                QFile file(books + QStringLiteral("/%1.xlsx").arg(++entries));
                if (!file.open(QIODevice::WriteOnly))
                    throw std::runtime_error("cannot write a workbook");
                file.write(buildGroupExcel(results, catalan()));
            });
        }
        const QString out = dir.filePath(QStringLiteral("notes.zip"));
        for (auto _ : state) {
            QFile::remove(out);
            QProcess zip;
            zip.setWorkingDirectory(books);
            zip.start(QStringLiteral("zip"), {QStringLiteral("-6"), QStringLiteral("-q"),
                                              QStringLiteral("-r"), out, QStringLiteral(".")});
            if (!zip.waitForFinished(-1) || zip.exitCode() != 0) {
                state.SkipWithError("zip failed");
                break;
            }
        }
        state.counters["entries"] = entries;
        state.counters["zip_bytes"] = double(QFile(out).size());
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
    }
}
BENCHMARK(BM_GradesArchiveFloorZip6)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
