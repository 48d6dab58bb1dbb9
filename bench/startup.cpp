// Start-up: the real entry point (startApp) in a child process, from the process start to the
// first painted home frame with its data, against a bare toolkit window measured in the same run,
// in interleaved pairs; a bare window showing one line of text is measured beside them. Peak memory (RSS) per
// start is measured in each child.
//
//   bench_startup                       all sizes (empty folder, 1, 30, 100 groups)
//   BREVALO_BENCH_PAIRS=30 bench_startup   pairs per size (default 10)
//   BREVALO_BENCH_TRACE=1 bench_startup    each child prints the times of its phases to stderr
#include "bench_data.h"
#include "data/repositories/settings_repository.h"
#include "data/settings_keys.h"
#include "shell/app.h"
#include "shell/main.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <cstdio>
#include <unistd.h>

using namespace brevalo;

namespace {

constexpr QSize kWindow(1280, 800);

double peakRssMiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024.0;
}

// BREVALO_BENCH_TRACE=1 prints the phases of a child's start to stderr: where the time goes.
QElapsedTimer& sinceMain() {
    static QElapsedTimer clock;
    return clock;
}
bool tracing() {
    static const bool on = qEnvironmentVariableIsSet("BREVALO_BENCH_TRACE");
    return on;
}
void mark(const char* what) {
    if (tracing())
        std::fprintf(stderr, "%8.1f ms  %s\n", sinceMain().nsecsElapsed() / 1e6, what);
}

[[noreturn]] void report() {
    mark("reported");
    std::printf("ready %.2f\n", peakRssMiB());
    std::fflush(stdout);
    // What comes after the first frame is not measured.
    _exit(0);
}

// Watches every paint: the home frame counts once a group card showing its students' count has
// been painted, or for an empty folder the first screen of the welcome tour.
class FramePainted : public QObject {
public:
    explicit FramePainted(bool bare) : m_bare(bare) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Paint || !watched->isWidgetType())
            return false;
        const QString name = watched->objectName();
        if (tracing() && !name.isEmpty() && !m_seen.contains(name)) {
            m_seen.insert(name);
            mark(("painted " + name).toUtf8().constData());
        }
        // An empty folder is a first start: its first screen is the welcome tour.
        if (m_bare ? name == QLatin1String("bare-window")
                   : name.startsWith(QLatin1String("onboarding-")) || isCardWithData(watched))
            QMetaObject::invokeMethod(
                this, [] { report(); }, Qt::QueuedConnection); // after the paint
        return false;
    }

private:
    static bool isCardWithData(QObject* watched) {
        if (!watched->objectName().startsWith(QLatin1String("group-card-")))
            return false;
        auto* detail = watched->findChild<QLabel*>(QStringLiteral("group-card-detail"));
        return detail != nullptr && detail->text().contains(QLatin1String("30"));
    }
    bool m_bare;
    QSet<QString> m_seen;
};

int runChild(int argc, char** argv, bool bare, bool text) {
    QCoreApplication::setApplicationName(QStringLiteral("Brevalo"));
    QApplication app(argc, argv);
    mark("application made");
    FramePainted watcher(bare || text);
    app.installEventFilter(&watcher);
    if (bare || text) {
        QWidget window;
        window.resize(kWindow);
        if (bare) {
            window.setObjectName(QStringLiteral("bare-window"));
        } else {
            // The toolkit's own share of any window that shows text: the system's fonts read and
            // a line of it shaped and drawn.
            auto* label = new QLabel(QStringLiteral("Bon dia, Marta · dimarts, 15 de desembre"), &window);
            label->setObjectName(QStringLiteral("bare-window"));
            label->resize(kWindow.width(), 40);
        }
        window.show();
        return app.exec();
    }
    StartedApp started = startApp();
    mark("started");
    // As the program does: its window is made after the start, in the theme's font.
    QWidget window;
    window.resize(kWindow);
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(started.root);
    window.show();
    mark("shown");
    return app.exec();
}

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

Start startChild(const QString& mode, const QString& dataHome, const QString& configHome) {
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), dataHome);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), configHome);
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), configHome);
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer clock;
    clock.start();
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--child"), mode});
    QByteArray out;
    while (!out.contains('\n') && child.waitForReadyRead(60000))
        out += child.readAllStandardOutput();
    Start s;
    s.ms = clock.nsecsElapsed() / 1e6;
    child.waitForFinished(60000);
    const QList<QByteArray> parts = out.trimmed().split(' ');
    if (parts.size() != 2 || parts[0] != "ready")
        throw std::runtime_error("the child did not report a painted frame: " + out.toStdString());
    s.rssMiB = parts[1].toDouble();
    return s;
}

void BM_Startup(benchmark::State& state) {
    const int groups = int(state.range(0));
    try {
        const QString data = bench::dataFolder(groups);
        if (groups > 0)
            finishOnboarding(data);
        QTemporaryDir config;
        double appMs = 0, floorMs = 0, textMs = 0, rss = 0, floorRss = 0;
        int n = 0;
        for (auto _ : state) {
            const Start app = startChild(QStringLiteral("app"), data, config.path());
            const Start bare = startChild(QStringLiteral("bare"), data, config.path());
            const Start text = startChild(QStringLiteral("text"), data, config.path());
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
    sinceMain().start();
    if (argc >= 3 && std::string(argv[1]) == "--child")
        return runChild(argc, argv, std::string(argv[2]) == "bare", std::string(argv[2]) == "text");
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
