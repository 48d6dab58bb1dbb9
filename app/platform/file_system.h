#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

namespace brevalo::files {

// Whether `name` names a file directly in a folder: not empty, not "." or "..", and without
// separators, drive colons or NUL, so joining it to a folder can never leave that folder.
bool isPlainFileName(const QString& name);

// `folder` + "/" + `name`; throws FileSystemFailure when `name` is not a plain file name.
QString childPath(const QString& folder, const QString& name);

// Whether something exists at `path` (links are followed, as an open would).
bool exists(const QString& path);

// Whether `path` is a folder.
bool isDirectory(const QString& path);

// The following throw FileSystemFailure with the system's error code and message.

// Creates the folder and its parents when missing.
void createDirectories(const QString& path);

// Renames a file; a file at `to` is replaced.
void renameFile(const QString& from, const QString& to);

// Copies a file's content; a file at `to` is replaced.
void copyFile(const QString& from, const QString& to);

// Deletes a file; answers false when there was none.
bool removeFile(const QString& path);

// Deletes a folder when it is empty; answers whether it was deleted.
bool removeEmptyDirectory(const QString& path);

QByteArray readFile(const QString& path);
// At most the first `maxBytes` bytes of the file.
QByteArray readFile(const QString& path, qint64 maxBytes);

// Writes the whole file (replacing it), readable by its owner only, and flushes it to the disk.
void writeFileSynced(const QString& path, const QByteArray& bytes);

// Makes a file readable and writable by its owner only (0600), or a folder usable by its owner
// only (0700), where the system has such permissions; answers whether it holds. Nothing is
// thrown: a folder on a disk without permissions keeps what the disk gives.
bool makePrivate(const QString& path);

struct DirectoryEntry {
    QString name;
    bool regularFile = false; // a plain file, not a link to one
    QDateTime modified;       // last modification (valid for plain files)
};

// The direct entries of a folder, links not followed.
QList<DirectoryEntry> listDirectory(const QString& path);

} // namespace brevalo::files
