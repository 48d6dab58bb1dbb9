#pragma once

// Tests an archive with the unzip tool, a reader that shares no code with the writer.

#include "support/temp_dir.h"

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QString>

namespace brevalo::test {

// Empty when `unzip -t` accepts every entry; else what it said.
inline QString unzipTestFailure(const QByteArray& zip) {
    TempDir dir;
    const QString path = dir.path() + QStringLiteral("/archive.zip");
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly) || out.write(zip) != zip.size())
        return QStringLiteral("cannot write ") + path;
    out.close();
    QProcess unzip;
    unzip.start(QStringLiteral("unzip"), {QStringLiteral("-t"), path});
    if (!unzip.waitForFinished(-1))
        return QStringLiteral("unzip did not run");
    if (unzip.exitStatus() == QProcess::NormalExit && unzip.exitCode() == 0)
        return {};
    return QString::fromLocal8Bit(unzip.readAllStandardOutput() + unzip.readAllStandardError());
}

} // namespace brevalo::test
