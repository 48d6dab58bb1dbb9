#pragma once

#include <QTemporaryDir>

namespace brevalo::test {

// A fresh folder for one test, removed afterwards.
class TempDir {
public:
    TempDir() { m_dir.setAutoRemove(true); }
    QString path() const { return m_dir.path(); }
    QString file(const QString& name) const { return m_dir.filePath(name); }

private:
    QTemporaryDir m_dir;
};

} // namespace brevalo::test
