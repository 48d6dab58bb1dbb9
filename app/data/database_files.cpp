#include "data/database_files.h"

#include "base/app_error.h"
#include "data/connection_native.h"
#include "platform/file_system.h"

#include <QRegularExpression>

#include <exception>

namespace brevalo {

namespace {

const QRegularExpression& setAsidePattern() {
    // "\z", not "$": "$" also matches before a final line break, which would take a stranger's file.
    static const QRegularExpression pattern(QStringLiteral(
        R"(^notara-apartada-([0-9]{4})([0-9]{2})([0-9]{2})-([0-9]{2})([0-9]{2})([0-9]{2})\.sqlite)"
        R"((-journal|-wal|-shm)?\z)"));
    return pattern;
}

QString setAsideName(const QString& stem, const QString& suffix) {
    return stem + QStringLiteral(".sqlite") + suffix;
}

// Whether `stem` is a set-aside name of ours, and nothing that could reach another file.
bool isSetAsideStem(const QString& stem) {
    const auto match = setAsidePattern().match(setAsideName(stem, {}));
    return match.hasMatch() && match.captured(7).isEmpty();
}

// The main file last.
QStringList suffixesMainLast() {
    return databaseCompanionSuffixes() + QStringList{QString()};
}

// A set-aside copy must never replace another one.
void renameWithoutReplacing(const QString& from, const QString& to) {
    if (files::exists(to))
        throw FileSystemFailure(QStringLiteral("Ja existeix un fitxer amb aquest nom"), to, 0, {},
                                FileSystemFailure::Kind::PathExists);
    files::renameFile(from, to);
}

struct SetAsideFile {
    QString name;
    QRegularExpressionMatch match;
    bool isDatabase() const { return match.captured(7).isEmpty(); }
};

QList<SetAsideFile> findSetAsideFiles(const QString& folder) {
    QList<SetAsideFile> found;
    QList<files::DirectoryEntry> entries;
    // Before the first start there is no folder yet: nothing to list, and no failure to raise.
    if (!files::isDirectory(folder))
        return found;
    try {
        entries = files::listDirectory(folder);
    } catch (const FileSystemFailure&) {
        return found;
    }
    for (const auto& entry : entries) {
        if (!entry.regularFile)
            continue;
        auto match = setAsidePattern().match(entry.name);
        if (match.hasMatch())
            found.append({entry.name, match});
    }
    return found;
}

std::optional<QDateTime> stampOf(const QRegularExpressionMatch& match) {
    auto number = [&](int group) { return match.captured(group).toInt(); };
    const QDate date(number(1), number(2), number(3));
    const QTime time(number(4), number(5), number(6));
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    const QDateTime local(date, time, Qt::LocalTime);
    // An hour skipped by a change to summer time still has its day: read it as universal time.
    return local.isValid() ? local : QDateTime(date, time, Qt::UTC);
}

} // namespace

const QStringList& databaseCompanionSuffixes() {
    static const QStringList suffixes{QStringLiteral("-journal"), QStringLiteral("-wal"),
                                      QStringLiteral("-shm")};
    return suffixes;
}

QString setAsideStem(const QDateTime& moment) {
    return QStringLiteral("notara-apartada-") + QString::number(moment.date().year()) +
           moment.toString(QStringLiteral("MMdd-HHmmss"));
}

std::optional<QString> setAsideDatabase(const QString& folder, const QDateTime& moment) {
    if (!files::exists(files::childPath(folder, databaseName({}))))
        return std::nullopt;
    const QString stem = setAsideStem(moment);
    QStringList moved;
    try {
        for (const QString& suffix : suffixesMainLast()) {
            const QString from = files::childPath(folder, databaseName(suffix));
            if (!files::exists(from))
                continue;
            renameWithoutReplacing(from, files::childPath(folder, setAsideName(stem, suffix)));
            moved.append(suffix);
        }
    } catch (const FileSystemFailure&) {
        for (auto it = moved.crbegin(); it != moved.crend(); ++it) {
            try {
                files::renameFile(files::childPath(folder, setAsideName(stem, *it)),
                                  files::childPath(folder, databaseName(*it)));
            } catch (const FileSystemFailure&) {
                // The first failure is the one worth reporting.
            }
        }
        throw;
    }
    return stem;
}

void putBackDatabase(const QString& folder, const QString& stem) {
    // The stem is a file name of ours; refuse anything else so that no path can be steered here.
    if (!isSetAsideStem(stem))
        throw FileSystemFailure(QStringLiteral("Nom de còpia apartada no vàlid: %1").arg(stem), folder);
    const QStringList suffixes = suffixesMainLast();
    for (const QString& suffix : suffixes)
        files::removeFile(files::childPath(folder, databaseName(suffix)));
    for (const QString& suffix : suffixes) {
        const QString aside = files::childPath(folder, setAsideName(stem, suffix));
        if (files::exists(aside))
            files::renameFile(aside, files::childPath(folder, databaseName(suffix)));
    }
}

std::optional<QString> beginRestore(const QString& folder, const QDateTime& moment) {
    undoUnfinishedRestore(folder);
    const QString marker = files::childPath(folder, kRestoreMarkerFileName);
    const bool hasDatabase = files::exists(files::childPath(folder, databaseName({})));
    // Written whole and on the disk before anything moves, so that whatever stops the restore from
    // here on, the next opening finds it and puts the old database back.
    files::writeFileSynced(marker, (hasDatabase ? setAsideStem(moment) : QString()).toUtf8() + '\n');
    try {
        return setAsideDatabase(folder, moment);
    } catch (...) {
        // Setting aside undid its own renames: nothing is left to undo.
        try {
            files::removeFile(marker);
        } catch (const FileSystemFailure&) {
        }
        throw;
    }
}

void finishRestore(const QString& folder) {
    files::removeFile(files::childPath(folder, kRestoreMarkerFileName));
}

bool undoUnfinishedRestore(const QString& folder) {
    const QString marker = files::childPath(folder, kRestoreMarkerFileName);
    if (!files::exists(marker))
        return false;
    const QString line = QString::fromUtf8(files::readFile(marker, 256));
    // A marker cut short was being written when the program stopped: nothing had moved yet.
    if (line.endsWith(u'\n')) {
        const QString stem = line.chopped(1);
        if (stem.isEmpty()) {
            // The folder held no database: whatever is there now is the unfinished one.
            for (const QString& suffix : suffixesMainLast())
                files::removeFile(files::childPath(folder, databaseName(suffix)));
        } else if (isSetAsideStem(stem)) {
            if (files::exists(files::childPath(folder, setAsideName(stem, {})))) {
                putBackDatabase(folder, stem);
            } else {
                // Setting aside stopped half way: the main file (moved last) is still in place, and
                // the companions already moved go back to it.
                for (const QString& suffix : databaseCompanionSuffixes()) {
                    const QString aside = files::childPath(folder, setAsideName(stem, suffix));
                    const QString own = files::childPath(folder, databaseName(suffix));
                    if (files::exists(aside) && !files::exists(own))
                        files::renameFile(aside, own);
                }
            }
        }
    }
    files::removeFile(marker);
    return true;
}

int countSetAsideDatabases(const QString& folder) {
    int count = 0;
    for (const auto& file : findSetAsideFiles(folder)) {
        if (file.isDatabase())
            ++count;
    }
    return count;
}

int deleteSetAsideDatabases(const QString& folder, std::optional<std::chrono::seconds> olderThan,
                            const QDateTime& now) {
    int count = 0;
    if (olderThan && files::exists(files::childPath(folder, kRestoreMarkerFileName)))
        return count;
    for (const auto& file : findSetAsideFiles(folder)) {
        if (olderThan) {
            // The age comes from the name only: copying or touching a file must not keep it alive.
            // A date that never was is no copy of ours to keep: it goes with the old ones.
            const auto stamp = stampOf(file.match);
            if (stamp && stamp->secsTo(now) < olderThan->count())
                continue;
        }
        try {
            files::removeFile(files::childPath(folder, file.name));
        } catch (const FileSystemFailure&) {
            continue;
        }
        if (file.isDatabase())
            ++count;
    }
    return count;
}

void clearOldSetAsideDatabases(const std::function<std::optional<QString>()>& databaseFolder,
                               const QDateTime& now) {
    try {
        const auto folder = databaseFolder();
        if (!folder)
            return;
        deleteSetAsideDatabases(*folder, kSetAsideKeepTime, now);
    } catch (...) {
        // A clean-up at start-up must never stand in the way.
    }
}

void clearOldSetAsideDatabases() {
    clearOldSetAsideDatabases([] { return databaseDirectory(); }, QDateTime::currentDateTime());
}

} // namespace brevalo
