// Start-up: the program itself (Brevalo, one executable) in a child process, from the process
// start to the first painted home frame with its data, against a bare toolkit window measured in
// the same run, in interleaved pairs; a bare window showing one line of text is measured beside
// them. Both floors are a program of their own that links only the toolkit (bench_startup_floor).
// Peak memory (RSS) per start is measured in each child.
//
//   bench_startup                       all sizes (empty folder, 1, 30, 100 groups)
//   BREVALO_BENCH_PAIRS=30 bench_startup   pairs per size (default 10)
//   BREVALO_BENCH_TRACE=1 bench_startup    each start prints the first paint of each widget to stderr
//   BREVALO_BENCH_BESIDE=<program> bench_startup   another build of the program started in each pair
//                                        too (counters beside_ms, beside_rss_MiB), for a change to
//                                        the build measured in the same run
#include "bench_data.h"
#include "data/repositories/settings_repository.h"
#include "data/settings_keys.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace brevalo;

namespace {

// A teacher's folder after the first run: the welcome tour is behind them, so the start ends on
// the home page.
void finishOnboarding(const QString& dataHome) {
    const QString file = dataHome + QStringLiteral("/Brevalo/notara.sqlite");
    if (!QFile::exists(file))
        return;
    Db d(file);
    if (!SettingsRepository::getSettings(d).onboardingDone)
        SettingsRepository::setBool(d, settingKey::onboardingDone, true);
}

struct Start {
    double ms = 0;
    double rssMiB = 0;
};

enum class Program { app, bare, text, beside };

Start startChild(Program program, const QString& dataHome, const QString& configHome,
                 const QString& cardText) {
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), dataHome);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), configHome);
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), configHome);
    // The program's first frame counts once a group card shows its students' count.
    env.insert(QStringLiteral("BREVALO_REPORT_FIRST_FRAME"), cardText);
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer clock;
    clock.start();
    if (program == Program::app)
        child.start(QStringLiteral(BREVALO_PROGRAM_PATH), {});
    else if (program == Program::beside)
        child.start(qEnvironmentVariable("BREVALO_BENCH_BESIDE"), {});
    else
        child.start(QStringLiteral(BREVALO_STARTUP_FLOOR_PATH),
                    {program == Program::bare ? QStringLiteral("bare") : QStringLiteral("text")});
    QByteArray out;
    while (!out.contains('\n') && child.waitForReadyRead(60000))
        out += child.readAllStandardOutput();
    Start s;
    s.ms = clock.nsecsElapsed() / 1e6;
    child.waitForFinished(60000);
    const QList<QByteArray> fields = out.left(out.indexOf('\n')).split(' ');
    bool read = false;
    for (const QByteArray& field : fields)
        if (field.startsWith("rss_MiB="))
            s.rssMiB = field.mid(8).toDouble(&read);
    if (fields.value(0) != "first-frame" || !read)
        throw std::runtime_error("the child did not report a painted frame: " + out.toStdString());
    return s;
}

void BM_Startup(benchmark::State& state) {
    const int groups = int(state.range(0));
    try {
        const QString data = bench::dataFolder(groups);
        if (groups > 0)
            finishOnboarding(data);
        QTemporaryDir config;
        const QString cardText = groups > 0 ? QStringLiteral("30") : QString();
        const bool beside = !qEnvironmentVariableIsEmpty("BREVALO_BENCH_BESIDE");
        double appMs = 0, floorMs = 0, textMs = 0, rss = 0, floorRss = 0, besideMs = 0, besideRss = 0;
        int n = 0;
        for (auto _ : state) {
            const Start app = startChild(Program::app, data, config.path(), cardText);
            const Start bare = startChild(Program::bare, data, config.path(), cardText);
            const Start text = startChild(Program::text, data, config.path(), cardText);
            if (beside) {
                const Start other = startChild(Program::beside, data, config.path(), cardText);
                besideMs += other.ms;
                besideRss += other.rssMiB;
            }
            state.SetIterationTime(app.ms / 1000.0);
            appMs += app.ms;
            floorMs += bare.ms;
            textMs += text.ms;
            rss += app.rssMiB;
            floorRss += bare.rssMiB;
            ++n;
        }
        // The manual time is the app's start; the counters carry the floor beside it.
        state.counters["floor_ms"] = floorMs / n;
        state.counters["ratio"] = appMs / floorMs;
        // Beside it, for where the time goes: a bare window that shows one line of text.
        state.counters["text_floor_ms"] = textMs / n;
        state.counters["text_ratio"] = appMs / textMs;
        state.counters["rss_MiB"] = rss / n;
        state.counters["floor_rss_MiB"] = floorRss / n;
        state.counters["rss_ratio"] = rss / floorRss;
        if (beside) {
            state.counters["beside_ms"] = besideMs / n;
            state.counters["beside_rss_MiB"] = besideRss / n;
        }
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
    }
}

int pairs() {
    const int n = qEnvironmentVariableIntValue("BREVALO_BENCH_PAIRS");
    return n > 0 ? n : 10;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::RegisterBenchmark("BM_Startup", BM_Startup)
        ->ArgName("groups")
        ->Arg(0)
        ->Arg(1)
        ->Arg(30)
        ->Arg(100)
        ->UseManualTime()
        ->Iterations(pairs())
        ->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
