/*
 * Wraps file and folder operations so that most failures surface as a FileSystemFailure with a
 * Catalan message, the path and a kind. Operations on names and folders go through std::filesystem
 * and report with fail; reading and writing contents go through QFile and report with failQt. The
 * yes-or-no queries and makePrivate answer false instead of throwing. Nothing is kept between
 * calls.
 */
#include "platform/file_system.h"

#include "base/app_error.h"

#include <QFile>
#include <QFileInfo>

#include <filesystem>
#include <system_error>

#ifdef Q_OS_WIN
#include <io.h>
#else
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace brevalo::files {

namespace {

fs::path toPath(const QString& path) {
    // Going through UTF-16 keeps accented names intact, whatever the local 8-bit encoding is.
    return fs::path(path.toStdU16String());
}

FileSystemFailure::Kind kindOf(const std::error_code& ec) {
    // Comparing with std::errc matches by meaning, so the differing native codes of Windows and
    // POSIX land in the same kind.
    if (ec == std::errc::no_such_file_or_directory)
        return FileSystemFailure::Kind::PathNotFound;
    if (ec == std::errc::permission_denied || ec == std::errc::operation_not_permitted)
        return FileSystemFailure::Kind::PathAccessDenied;
    if (ec == std::errc::file_exists)
        return FileSystemFailure::Kind::PathExists;
    return FileSystemFailure::Kind::General;
}

[[noreturn]] void fail(const QString& message, const QString& path, const std::error_code& ec) {
    throw FileSystemFailure(message, path, ec.value(), QString::fromLocal8Bit(ec.message()), kindOf(ec));
}

[[noreturn]] void failQt(const QString& message, const QFile& file) {
    // QFile's error carries no system code here, so 0 is passed and the kind is worked out by
    // looking: if nothing exists at the path, it is PathNotFound.
    const auto kind = QFileInfo::exists(file.fileName()) ? FileSystemFailure::Kind::General
                                                         : FileSystemFailure::Kind::PathNotFound;
    throw FileSystemFailure(message, file.fileName(), 0, file.errorString(), kind);
}

bool syncToDisk(QFile& file) {
    // The handle is -1 when the file isn't open. Qt's own buffer must be flushed before this call,
    // since the system can only sync bytes it has received.
    const int fd = file.handle();
    if (fd < 0)
        return false;
#ifdef Q_OS_WIN
    return _commit(fd) == 0;
#else
    return ::fsync(fd) == 0;
#endif
}

} // namespace

bool isPlainFileName(const QString& name) {
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    for (const QChar c : name) {
        // Both slashes and the colon are refused on every platform, so a name can't step into
        // another folder or name a Windows drive or stream. "a/b" and "C:x" fail; "notes.db"
        // passes.
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c == QLatin1Char(':') || c.unicode() == 0)
            return false;
    }
    return true;
}

QString childPath(const QString& folder, const QString& name) {
    if (!isPlainFileName(name))
        throw FileSystemFailure(QStringLiteral("Nom de fitxer no vàlid: %1").arg(name), folder);
    // Avoids a double slash: "/" and "a" give "/a", while "/x" and "a" give "/x/a".
    if (folder.endsWith(QLatin1Char('/')))
        return folder + name;
    return folder + QLatin1Char('/') + name;
}

bool exists(const QString& path) {
    std::error_code ec;
    // With an error code the call doesn't throw, so a path that can't be examined counts as
    // absent. Links are followed: one whose target is gone gives false.
    return fs::exists(toPath(path), ec);
}

bool isDirectory(const QString& path) {
    std::error_code ec;
    return fs::is_directory(toPath(path), ec);
}

void createDirectories(const QString& path) {
    std::error_code ec;
    // Creates missing parents too; a folder that is already there is no error.
    fs::create_directories(toPath(path), ec);
    if (ec)
        fail(QStringLiteral("No s'ha pogut crear la carpeta"), path, ec);
}

void renameFile(const QString& from, const QString& to) {
    std::error_code ec;
    // An existing file at the target is replaced. The failure names the source path, not the
    // target.
    fs::rename(toPath(from), toPath(to), ec);
    if (ec)
        fail(QStringLiteral("No s'ha pogut canviar el nom del fitxer"), from, ec);
}

void copyFile(const QString& from, const QString& to) {
    std::error_code ec;
    fs::copy_file(toPath(from), toPath(to), fs::copy_options::overwrite_existing, ec);
    if (ec)
        fail(QStringLiteral("No s'ha pogut copiar el fitxer"), from, ec);
}

bool removeFile(const QString& path) {
    std::error_code ec;
    const fs::path p = toPath(path);
    // Looks at the link itself, not its target, so a broken link can still be removed and a link
    // to a folder loses only the link.
    const auto status = fs::symlink_status(p, ec);
    if (ec || status.type() == fs::file_type::not_found) {
        // A file that was never there is a normal false; other errors throw.
        if (!ec || ec == std::errc::no_such_file_or_directory)
            return false;
        fail(QStringLiteral("No s'ha pogut esborrar el fitxer"), path, ec);
    }
    // fs::remove would also delete an empty folder, so folders are turned away first.
    if (status.type() == fs::file_type::directory)
        fail(QStringLiteral("No s'ha pogut esborrar el fitxer"), path,
             std::make_error_code(std::errc::is_a_directory));
    const bool removed = fs::remove(p, ec);
    if (ec)
        fail(QStringLiteral("No s'ha pogut esborrar el fitxer"), path, ec);
    return removed;
}

bool removeEmptyDirectory(const QString& path) {
    std::error_code ec;
    const fs::path p = toPath(path);
    // A link to a folder doesn't count as a folder here and is left in place.
    if (!fs::is_directory(fs::symlink_status(p, ec)))
        return false;
    // A folder with contents, or one that can't be read, gives false without throwing; only a
    // failed removal throws.
    if (!fs::is_empty(p, ec) || ec)
        return false;
    const bool removed = fs::remove(p, ec);
    if (ec)
        fail(QStringLiteral("No s'ha pogut esborrar la carpeta"), path, ec);
    return removed;
}

QByteArray readFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        failQt(QStringLiteral("No s'ha pogut llegir el fitxer"), file);
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        failQt(QStringLiteral("No s'ha pogut llegir el fitxer"), file);
    return bytes;
}

QByteArray readFile(const QString& path, qint64 maxBytes) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        failQt(QStringLiteral("No s'ha pogut llegir el fitxer"), file);
    // maxBytes is a ceiling: a shorter file returns fewer bytes and no error. A full-length result
    // doesn't tell whether more follows, so to detect a file over 100 bytes, ask for 101.
    QByteArray bytes = file.read(maxBytes);
    if (file.error() != QFileDevice::NoError)
        failQt(QStringLiteral("No s'ha pogut llegir el fitxer"), file);
    return bytes;
}

void writeFileSynced(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    // Made private, and made so again when it was there already, before any byte goes in.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate,
                   QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        failQt(QStringLiteral("No s'ha pogut escriure el fitxer"), file);
    makePrivate(path);
    // The order matters: write to Qt's buffer, flush it to the system, then sync to the disk. The
    // first step that fails stops the rest and throws.
    if (file.write(bytes) != bytes.size() || !file.flush() || !syncToDisk(file))
        failQt(QStringLiteral("No s'ha pogut escriure el fitxer"), file);
    file.close();
    if (file.error() != QFileDevice::NoError)
        failQt(QStringLiteral("No s'ha pogut escriure el fitxer"), file);
}

bool makePrivate(const QString& path) {
#ifdef Q_OS_WIN
    Q_UNUSED(path);
    return true;
#else
    std::error_code ec;
    const fs::path p = toPath(path);
    const auto status = fs::status(p, ec);
    if (ec)
        return false;
    // A folder needs the execute bit to be entered, so it gets 0700 and a file gets 0600.
    const fs::perms wanted = status.type() == fs::file_type::directory
                                 ? fs::perms::owner_all
                                 : fs::perms::owner_read | fs::perms::owner_write;
    // Modes are changed only when they differ: 0644 isn't 0600, so it is replaced, while a file
    // already at 0600 isn't touched.
    if ((status.permissions() & fs::perms::all) == wanted)
        return true;
    fs::permissions(p, wanted, fs::perm_options::replace, ec);
    return !ec;
#endif
}

QList<DirectoryEntry> listDirectory(const QString& path) {
    std::error_code ec;
    fs::directory_iterator it(toPath(path), ec);
    if (ec)
        fail(QStringLiteral("No s'ha pogut llegir la carpeta"), path, ec);
    QList<DirectoryEntry> entries;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec)
            fail(QStringLiteral("No s'ha pogut llegir la carpeta"), path, ec);
        DirectoryEntry entry;
        entry.name = QString::fromStdU16String(it->path().filename().u16string());
        std::error_code statusError;
        // A link isn't regular even when it points to a file, and only regular entries get a
        // modified time. The separate error variable keeps one unreadable entry from ending the
        // listing.
        entry.regularFile = it->symlink_status(statusError).type() == fs::file_type::regular;
        if (entry.regularFile)
            entry.modified = QFileInfo(QString::fromStdU16String(it->path().u16string())).lastModified();
        entries.append(entry);
    }
    // A failed increment turns the iterator into the end one, which leaves the loop before its
    // inner check; without this test a partial list would pass as complete.
    if (ec)
        fail(QStringLiteral("No s'ha pogut llegir la carpeta"), path, ec);
    return entries;
}

} // namespace brevalo::files
