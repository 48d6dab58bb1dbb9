// Reading a backup near its byte cap (1 450 groups, a document of about 194 MB): the peak memory
// of a process that reads the file and decodes it, beside its floor, a process that reads the
// same document's text and parses it with nothing built (bench_json_parse_floor). Each is a
// program started afresh, its peak taken by the system. Goal: within 1 GiB.
// Reading a sync state at its byte cap made of 208 464 empty tables with names of a thousand bytes,
// beside the same floor: its time, within a few times the bare parse.
//   bench_read_memory --decode <file>         (the child: reads and decodes one backup)
//   bench_read_memory --decode-state <file>   (the child: reads and decodes one gzipped state)

#include "../tests/support/backup_year.h"
#include "data/backup/backup_codec.h"
#include "data/schema/schema.h"
#include "formats/sync_state/sync_gzip.h"
#include "formats/sync_state/sync_state.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>

#include <sys/resource.h>

using namespace brevalo;

namespace {

const test::YearSize kYear{.groups = 1450, .studentsPerGroup = 30, .activitiesPerGroup = 14, .photoBytes = 0};

struct NearCap {
    QTemporaryDir dir;
    QString backup;
    QString document;
    qint64 documentBytes = 0;
    NearCap() {
        Db db(dir.filePath(QStringLiteral("notara.sqlite")));
        openSchema(db);
        test::fillYear(db, kYear);
        const QDateTime now = QDateTime::currentDateTime();
        const BackupContent content = collectBackup(db, now);
        documentBytes = content.documentJson.size();
        backup = dir.filePath(QStringLiteral("copia.brevalo"));
        document = dir.filePath(QStringLiteral("notara.json"));
        QFile b(backup), d(document);
        if (!b.open(QIODevice::WriteOnly) || !d.open(QIODevice::WriteOnly))
            std::abort();
        b.write(writeBackupArchive(content.documentJson, content.photos, now));
        d.write(content.documentJson);
    }
};

// The peak of a program started afresh, from the line it prints.
double childPeakMiB(const QString& program, const QStringList& arguments, double& seconds) {
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    const auto start = std::chrono::steady_clock::now();
    child.start(program, arguments);
    child.waitForFinished(-1);
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const QByteArray out = child.readAllStandardOutput();
    const qsizetype at = out.indexOf("rss_MiB=");
    if (child.exitCode() != 0 || at < 0)
        return -1;
    return out.mid(at + 8).split(' ').first().trimmed().toDouble();
}

void BM_ReadBackupNearCap(benchmark::State& state) {
    static NearCap cap;
    double peak = 0, floorPeak = 0, seconds = 0, floorSeconds = 0;
    for (auto _ : state) {
        double spent = 0, floorSpent = 0;
        peak = std::max(peak, childPeakMiB(QString::fromLocal8Bit(BREVALO_BENCH_SELF),
                                           {QStringLiteral("--decode"), cap.backup}, spent));
        floorPeak = std::max(floorPeak, childPeakMiB(QString::fromLocal8Bit(BREVALO_JSON_FLOOR_PATH),
                                                     {cap.document}, floorSpent));
        state.SetIterationTime(spent);
        seconds += spent;
        floorSeconds += floorSpent;
    }
    state.counters["document_MB"] = double(cap.documentBytes) / 1e6;
    state.counters["rss_MiB"] = peak;
    state.counters["floor_rss_MiB"] = floorPeak;
    state.counters["rss_ratio"] = peak / floorPeak;
    state.counters["floor_ms"] = 1000 * floorSeconds / double(state.iterations());
    state.counters["goal_rss_MiB"] = 1024;
}

// A state of empty tables whose names of a thousand bytes differ only at their end, as many as the
// byte cap holds.
struct ManyTables {
    QTemporaryDir dir;
    QString state;
    QString document;
    qint64 tables = 0;
    ManyTables() {
        std::string text =
            R"({"format":"notara-tavik-sync","formatVersion":1,"schemaVersion":5,"deviceId":"d","createdAt":1,)"
            R"("tombstones":[],"photos":{},"tables":{)";
        const std::string name(990, 'k');
        char number[16];
        while (qint64(text.size()) + 1006 + 2 <= kMaxSyncStateBytes) {
            std::snprintf(number, sizeof number, "%010lld", static_cast<long long>(tables));
            text += (tables++ == 0 ? "\"" : ",\"") + name + number + "\":[]";
        }
        text += "}}";
        const QByteArray bytes = QByteArray::fromStdString(text);
        state = dir.filePath(QStringLiteral("estat.json.gz"));
        document = dir.filePath(QStringLiteral("estat.json"));
        QFile s(state), d(document);
        if (!s.open(QIODevice::WriteOnly) || !d.open(QIODevice::WriteOnly))
            std::abort();
        s.write(gzipEncode(bytes));
        d.write(bytes);
    }
};

void BM_ReadStateOfManyTables(benchmark::State& state) {
    static ManyTables many;
    double seconds = 0, floorSeconds = 0, peak = 0;
    for (auto _ : state) {
        double spent = 0, floorSpent = 0;
        peak = std::max(peak, childPeakMiB(QString::fromLocal8Bit(BREVALO_BENCH_SELF),
                                           {QStringLiteral("--decode-state"), many.state}, spent));
        childPeakMiB(QString::fromLocal8Bit(BREVALO_JSON_FLOOR_PATH), {many.document}, floorSpent);
        state.SetIterationTime(spent);
        seconds += spent;
        floorSeconds += floorSpent;
    }
    state.counters["tables"] = double(many.tables);
    state.counters["rss_MiB"] = peak;
    state.counters["floor_ms"] = 1000 * floorSeconds / double(state.iterations());
    state.counters["ratio"] = seconds / floorSeconds;
}

} // namespace

BENCHMARK(BM_ReadBackupNearCap)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(2);
BENCHMARK(BM_ReadStateOfManyTables)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(2);

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--decode") == 0) {
        QFile file(QString::fromLocal8Bit(argv[2]));
        if (!file.open(QIODevice::ReadOnly))
            return 2;
        BackupData data;
        try {
            data = decodeBackup(file.readAll());
        } catch (const Failure& e) {
            std::fprintf(stderr, "%s\n", e.what());
            return 1;
        }
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        std::printf("rss_MiB=%.2f groups=%d\n", usage.ru_maxrss / 1024.0,
                    int(data.rowsOf<ClassGroup>().size()));
        return 0;
    }
    if (argc == 3 && std::strcmp(argv[1], "--decode-state") == 0) {
        QFile file(QString::fromLocal8Bit(argv[2]));
        if (!file.open(QIODevice::ReadOnly))
            return 2;
        qint64 tables = 0;
        try {
            tables = qint64(SyncState::decode(file.readAll()).tables.size());
        } catch (const Failure& e) {
            std::fprintf(stderr, "%s\n", e.what());
            return 1;
        }
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        std::printf("rss_MiB=%.2f tables=%lld\n", usage.ru_maxrss / 1024.0, static_cast<long long>(tables));
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
