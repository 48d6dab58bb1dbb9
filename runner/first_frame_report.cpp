/*
 * Watches paint events across the whole application until a start page is about to be painted,
 * then queues one report that prints its line and ends the process. The filter lets each event
 * through, so the program paints as usual. One clock, started on installation, times the optional
 * trace.
 */
#include "first_frame_report.h"

#include "base/assets.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QFileInfo>
#include <QFontDatabase>
#include <QLabel>
#include <QWidget>

#include <cstdio>
#include <cstdlib>

#ifdef Q_OS_UNIX
#include <sys/resource.h>
#include <unistd.h>
#endif

namespace brevalo {

namespace {

double peakRssMiB() {
#ifdef Q_OS_UNIX
    // Linux gives ru_maxrss in KiB, so 153600 becomes 150 MiB.
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024.0;
#else
    return 0;
#endif
}

// The files the program reads as it runs; each must be found beside the program.
QStringList missingAssets() {
    QStringList missing;
    for (const char* asset :
         {"assets/curriculum/primaria_catalunya.json", "assets/curriculum/eso_catalunya.json",
          "assets/curriculum/batxillerat_catalunya.json", "assets/legal/politica-de-privadesa.md",
          "assets/esfera/marcador.js", "assets/fonts/roboto/Roboto-Regular.ttf",
          "assets/fonts/material-icons/MaterialIcons-Regular.ttf"}) {
        const QFileInfo file(resolveAssetPath(QString::fromLatin1(asset)));
        // An empty file counts as missing, like one that can't be read.
        if (!file.isFile() || !file.isReadable() || file.size() == 0)
            missing.append(QString::fromLatin1(asset));
    }
    return missing;
}

// The fonts the program added itself (ids count up from 0), by their families.
int appFontCount() {
    int count = 0;
    // An id that was never handed out gives an empty list. A font file with several families
    // counts once, and ids from 32 up are not looked at.
    for (int id = 0; id < 32; ++id)
        if (!QFontDatabase::applicationFontFamilies(id).isEmpty())
            ++count;
    return count;
}

// BREVALO_BENCH_TRACE=1 prints each widget's first paint, from the report's start, to stderr.
bool tracing() {
    // Read once and kept; being set is enough, so a value of 0 turns tracing on too.
    static const bool on = qEnvironmentVariableIsSet("BREVALO_BENCH_TRACE");
    return on;
}
QElapsedTimer& sinceInstalled() {
    static QElapsedTimer clock;
    return clock;
}

[[noreturn]] void reportAndEnd(const std::function<void()>& beforeEnd) {
    const QStringList missing = missingAssets();
    std::printf("first-frame rss_MiB=%.2f direction=%s window_icon=%d app_fonts=%d missing=%s\n",
                peakRssMiB(), QGuiApplication::layoutDirection() == Qt::RightToLeft ? "rtl" : "ltr",
                QApplication::windowIcon().isNull() ? 0 : 1, appFontCount(),
                missing.isEmpty() ? "none" : missing.join(u',').toUtf8().constData());
    // _Exit flushes no stdio buffers and runs no destructors, so the line must be pushed out here,
    // before the callback and the end.
    std::fflush(stdout);
    if (beforeEnd)
        beforeEnd();
    // What comes after the first frame is not measured, nor waited for.
    std::_Exit(0);
}

} // namespace

FirstFrameReport* FirstFrameReport::installIfAsked(QObject* parent) {
    if (!qEnvironmentVariableIsSet("BREVALO_REPORT_FIRST_FRAME"))
        return nullptr;
    sinceInstalled().start();
    auto* report = new FirstFrameReport(qEnvironmentVariable("BREVALO_REPORT_FIRST_FRAME"), parent);
    // Filtering on the application object shows the report the events of its widgets, whichever
    // window they are in. The parent owns the report.
    qApp->installEventFilter(report);
    return report;
}

FirstFrameReport::FirstFrameReport(QString cardText, QObject* parent)
    : QObject(parent), m_cardText(std::move(cardText)) {}

bool FirstFrameReport::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::Paint || !watched->isWidgetType() || m_reported)
        return false;
    if (tracing()) {
        const QString name = watched->objectName();
        // Widgets sharing a name are traced once, at the first paint among them; unnamed ones are
        // skipped.
        if (!name.isEmpty() && !m_seen.contains(name)) {
            m_seen.insert(name);
            std::fprintf(stderr, "%8.1f ms  painted %s\n", sinceInstalled().nsecsElapsed() / 1e6,
                         qPrintable(name));
        }
    }
    // A filter runs before the widget handles the event, so ending at once would leave the page
    // undrawn. Setting the flag first keeps later paints from queueing a second report.
    // m_beforeEnd is read only when the queued call runs, so it may be set after installation.
    if (isStartPage(watched)) {
        m_reported = true;
        // After this paint has ended.
        QMetaObject::invokeMethod(
            this, [this] { reportAndEnd(m_beforeEnd); }, Qt::QueuedConnection);
    }
    return false;
}

bool FirstFrameReport::isStartPage(QObject* watched) const {
    const QString name = watched->objectName();
    if (name.startsWith(QLatin1String("onboarding-")))
        return true;
    // The detail label's own name also starts with this prefix, but its paint fails the child
    // lookup below unless it holds a label of that name.
    if (!name.startsWith(QLatin1String("group-card-")))
        return false;
    auto* detail =
        watched->findChild<QLabel*>(QStringLiteral("group-card-detail"), Qt::FindDirectChildrenOnly);
    // The detail may sit deeper, inside a nested widget, so the search widens to all descendants
    // only when no direct child matches.
    if (!detail)
        detail = watched->findChild<QLabel*>(QStringLiteral("group-card-detail"));
    // An empty card text is contained in any string, so a card then counts as soon as it has a
    // detail label.
    return detail != nullptr && detail->text().contains(m_cardText);
}

} // namespace brevalo
