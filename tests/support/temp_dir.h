#pragma once

#include <QDir>
#include <QStringList>
#include <QTemporaryDir>

#include <cstdlib>

namespace brevalo::test {

namespace detail {

// Folders that could not go when their test ended (a closing database still had a file there a
// moment longer): they go when the process ends.
inline QStringList& leftFolders() {
    static QStringList folders;
    return folders;
}

inline void removeLeftFolders() {
    for (const QString& folder : leftFolders())
        QDir(folder).removeRecursively();
}

} // namespace detail

// A fresh folder for one test ("brevalo-test-…" in the system's temporary folder), removed
// afterwards.
class TempDir {
public:
    TempDir() : m_dir(QDir::tempPath() + QStringLiteral("/brevalo-test-XXXXXX")) {}
    ~TempDir() {
        if (!m_dir.isValid() || m_dir.remove())
            return;
        detail::leftFolders().append(m_dir.path());
        static const bool atExit = std::atexit(&detail::removeLeftFolders) == 0;
        (void)atExit;
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    QString path() const { return m_dir.path(); }
    QString file(const QString& name) const { return m_dir.filePath(name); }

private:
    QTemporaryDir m_dir;
};

} // namespace brevalo::test
