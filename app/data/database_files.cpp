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
    const auto match = setAsidePattern().match(setAsideName(stem, {}));
    if (!match.hasMatch() || !match.captured(7).isEmpty())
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
