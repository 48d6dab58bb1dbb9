/*
 * Keeps a table from entry names to function addresses and fills it on demand. A lookup tries the
 * table, then opens the first candidate file that loads, and tries the table again. While that
 * file is being opened, its static initialisers call registerLateEntry on the loading thread,
 * which is how the second look can succeed. The load is attempted once per process, and its
 * failure text is kept for later misses.
 */
#include "platform/late_module.h"

#include "base/app_error.h"
#include "platform/late_library.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>

namespace brevalo {

namespace {

struct Registry {
    QMutex mutex;     // the entries
    QMutex loadMutex; // one load at a time; its files register while it is held
    QHash<QByteArray, void*> entries;
    bool loadTried = false;
    QString loadError;
};

Registry& registry() {
    // Built on first use, so registrations made during other files' static initialisation find it
    // ready whatever the order.
    static Registry r;
    return r;
}

// Beside the program in the build folder; in <prefix>/lib/brevalo when installed. Both are
// places of the program's own, never a folder taken from the environment.
QStringList moduleCandidates() {
    const QString folder = QCoreApplication::applicationDirPath();
    const QString file = QStringLiteral(BREVALO_LATE_MODULE_FILE);
    return {folder + u'/' + file, QDir::cleanPath(folder + QStringLiteral("/../lib/brevalo/") + file)};
}

} // namespace

void registerLateEntry(const char* name, void* function) {
    Registry& r = registry();
    QMutexLocker lock(&r.mutex);
    r.entries.insert(QByteArray(name), function);
}

void* lateEntry(const char* name) {
    Registry& r = registry();
    const QByteArray key(name);
    {
        // Released before the load: registerLateEntry takes this same mutex while the library
        // opens, and would deadlock if it were still held.
        QMutexLocker lock(&r.mutex);
        if (void* known = r.entries.value(key))
            return known;
    }
    QMutexLocker loading(&r.loadMutex);
    if (!r.loadTried) {
        // Set before the attempt, so a failed load is not repeated by the next lookup.
        r.loadTried = true;
        QStringList reasons;
        bool loaded = false;
        for (const QString& path : moduleCandidates()) {
            // A missing file adds no reason: if the first path is absent and the second fails to
            // open, only the second's error is reported.
            if (!QFileInfo::exists(path))
                continue;
            QString error;
            if (openLateLibrary(QFile::encodeName(path).constData(), &error)) {
                loaded = true;
                break;
            }
            reasons.append(error);
        }
        if (!loaded)
            r.loadError =
                reasons.isEmpty()
                    ? QStringLiteral("no s'ha trobat %1").arg(QStringLiteral(BREVALO_LATE_MODULE_FILE))
                    : reasons.join(QStringLiteral("; "));
    }
    {
        // Also serves a thread that waited on loadMutex while another one did the load.
        QMutexLocker lock(&r.mutex);
        if (void* known = r.entries.value(key))
            return known;
    }
    // An empty loadError means the module did open but never registered this name. Reading it here
    // is guarded by loadMutex, still held.
    throw missingProgramPart(QString::fromLatin1(name),
                             r.loadError.isEmpty() ? QStringLiteral("no la té") : r.loadError);
}

} // namespace brevalo
