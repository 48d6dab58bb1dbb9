// The program's file dialogs: where they open, what a save dialog offers, and the Catalan dates of
// the list the toolkit draws.
#include "ui/file_dialogs.h"

#include "support/qstring_printer.h"
#include "support/temp_dir.h"
#include "support/wait.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QScopeGuard>
#include <QSettings>
#include <QTreeView>

#include <gtest/gtest.h>

#include <memory>

#include <sys/stat.h>

namespace brevalo {
namespace {

// QFileDialog takes the last part of a path that does not exist as a file name, so a missing
// folder would open the dialog with "Documents" typed in its name box. A missing or an empty path
// therefore falls back to the home folder, while an existing one is kept.
TEST(FileDialogsTest, AMissingDocumentsFolderIsNeverProposedAsTheFileName) {
    test::TempDir home;
    const QString missing = home.path() + QStringLiteral("/Documents");
    ASSERT_FALSE(QFileInfo::exists(missing));
    EXPECT_EQ(fileDialogStartFolder(missing), QDir::homePath());
    EXPECT_EQ(fileDialogStartFolder(QString()), QDir::homePath());
    EXPECT_EQ(fileDialogStartFolder(home.path()), home.path());

    std::unique_ptr<QFileDialog> open(openFileDialog(nullptr, QStringLiteral("Tria el fitxer"),
                                                     fileDialogStartFolder(missing),
                                                     {QStringLiteral("Llistes (*.csv *.xlsx)")}));
    // The children looked up by name belong to the dialog Qt draws itself; a native one does not
    // have them. The option has to be set before the dialog is shown.
    open->setOption(QFileDialog::DontUseNativeDialog);
    open->show();
    auto* name = open->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->text(), QString());
    // Canonical paths, so that a home folder reached through a symbolic link still compares equal.
    EXPECT_EQ(QDir(open->directory()).canonicalPath(), QDir(QDir::homePath()).canonicalPath());
    EXPECT_EQ(open->fileMode(), QFileDialog::ExistingFile);
}

TEST(FileDialogsTest, ASaveDialogOffersTheFilesOwnTypeFirst) {
    // The rows after the known types are the edge cases: .CSV matches in capitals, .txt gets a
    // filter made from the extension itself, and a name with no dot, or with a space after it, is
    // treated as having no extension.
    const struct {
        QString name;
        QStringList filters;
    } cases[] = {
        {QStringLiteral("Notes 1r A.xlsx"), {"Full de càlcul (*.xlsx)", "Tots els fitxers (*)"}},
        {QStringLiteral("notes.CSV"), {"Text separat per comes (*.csv)", "Tots els fitxers (*)"}},
        {QStringLiteral("informe.pdf"), {"Document PDF (*.pdf)", "Tots els fitxers (*)"}},
        {QStringLiteral("copia.zip"), {"Arxiu comprimit (*.zip)", "Tots els fitxers (*)"}},
        {QStringLiteral("llista.txt"), {"Fitxer .txt (*.txt)", "Tots els fitxers (*)"}},
        {QStringLiteral("sense extensio"), {"Tots els fitxers (*)"}},
        {QStringLiteral("rar.a b"), {"Tots els fitxers (*)"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(saveDialogFilters(c.name), c.filters) << c.name.toStdString();

    test::TempDir folder;
    std::unique_ptr<QFileDialog> save(saveFileDialog(nullptr, QStringLiteral("Desa com a"), folder.path(),
                                                     QStringLiteral("Notes 1r A.xlsx")));
    save->setOption(QFileDialog::DontUseNativeDialog);
    save->show();
    EXPECT_EQ(save->acceptMode(), QFileDialog::AcceptSave);
    // Saving over an existing file has to keep asking first.
    EXPECT_FALSE(save->testOption(QFileDialog::DontConfirmOverwrite));
    EXPECT_EQ(save->selectedNameFilter(), QStringLiteral("Full de càlcul (*.xlsx)"));
    auto* types = save->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
    ASSERT_NE(types, nullptr);
    EXPECT_EQ(types->currentIndex(), 0);
    EXPECT_EQ(save->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->text(),
              QStringLiteral("Notes 1r A.xlsx"));
    EXPECT_EQ(QDir(save->directory()).canonicalPath(), QDir(folder.path()).canonicalPath());
    // A name typed without its extension is saved with it.
    EXPECT_EQ(save->defaultSuffix(), QStringLiteral("xlsx"));
}

TEST(FileDialogsTest, TheFileListShowsItsDatesTheCatalanWay) {
    test::TempDir folder;
    const QString path = folder.path() + QStringLiteral("/llista.csv");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // 2048 bytes are shown in a larger unit with decimals, which is what brings the decimal comma
    // into the text.
    file.write(QByteArray(2048, 'a'));
    file.flush(); // written before the time is set, so that the write does not set it again
    const QDateTime when(QDate(2026, 3, 5), QTime(14, 7));
    ASSERT_TRUE(file.setFileTime(when, QFileDevice::FileModificationTime));
    file.close();

    std::unique_ptr<QFileDialog> open(
        openFileDialog(nullptr, QStringLiteral("Tria el fitxer"), folder.path(), {}));
    open->setOption(QFileDialog::DontUseNativeDialog);
    // The detail view is the tree with the size and date columns that are read below.
    open->setViewMode(QFileDialog::Detail);
    open->show();
    auto* list = open->findChild<QTreeView*>(QStringLiteral("treeView"));
    ASSERT_NE(list, nullptr);
    QModelIndex row;
    // Qt's file model reads the folder in a thread of its own, so the row turns up only after some
    // events. It is searched by name because its position is not fixed.
    ASSERT_TRUE(test::pumpUntil([&] {
        const QAbstractItemModel* model = list->model();
        for (int r = 0; r < model->rowCount(list->rootIndex()); ++r) {
            const QModelIndex i = model->index(r, 0, list->rootIndex());
            if (i.data().toString() == QStringLiteral("llista.csv"))
                row = i;
        }
        return row.isValid();
    }));
    // Day, month, year: 5 March, not 3 May; and sizes with a decimal comma.
    EXPECT_EQ(row.siblingAtColumn(3).data().toString(), QStringLiteral("5/3/2026 14:07"));
    EXPECT_EQ(row.siblingAtColumn(1).data().toString(), QLocale(QLocale::Catalan).formattedDataSize(2048));
}

// The toolkit's dialog keeps the folders a teacher visited in a settings file of the user, which
// stays private as every file the program makes: made so when the dialog first writes it, and made
// so again when an earlier run left it readable by others.
TEST(FileDialogsTest, TheFoldersVisitedStayPrivate) {
    test::TempDir config;
    // The folder in use now, taken from the name of the settings file so that the guard below can
    // put it back.
    const QString usual =
        QFileInfo(QSettings(QSettings::UserScope, QStringLiteral("QtProject")).fileName()).path();
    // Has to come before the first dialog, or the test would write into the settings of whoever
    // runs it.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, config.path());
    // With this mask a file asked for as 0666 comes out as 0644, readable by others, so a result
    // of 0600 cannot be owed to a strict mask of the environment.
    const mode_t mask = ::umask(022);
    // A failed ASSERT returns from the test at once; the guard puts back the mask and the path on
    // that way out too.
    const auto restore = qScopeGuard([&] {
        ::umask(mask);
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, usual);
    });
    const QString file = QSettings(QSettings::UserScope, QStringLiteral("QtProject")).fileName();
    // Stops here if the redirection did not take, before permissions are changed on a file outside
    // the temporary folder.
    ASSERT_TRUE(file.startsWith(config.path())) << file.toStdString();
    test::TempDir visited;
    // The order counts: the first pass needs the file to be absent and creates it, and the second
    // opens that same file up to others before the dialog runs again.
    for (const bool leftReadable : {false, true}) {
        if (leftReadable)
            ASSERT_TRUE(QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                        QFileDevice::ReadGroup | QFileDevice::ReadOther));
        else
            ASSERT_FALSE(QFileInfo::exists(file));
        std::unique_ptr<QFileDialog> open(
            openFileDialog(nullptr, QStringLiteral("Tria el fitxer"), visited.path(), {}));
        open->setOption(QFileDialog::DontUseNativeDialog);
        open->show();
        open->reject();
        // Qt's dialog stores its settings when it is destroyed, so it has to go before the file is
        // read.
        open.reset();
        QFile written(file);
        ASSERT_TRUE(written.open(QIODevice::ReadOnly)) << leftReadable;
        EXPECT_TRUE(written.readAll().contains("lastVisited")) << leftReadable;
        struct stat status {};
        ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &status), 0);
        // The mask drops the file type bits of st_mode and leaves the permissions: 0600 is reading
        // and writing for the owner alone.
        EXPECT_EQ(status.st_mode & 0777, 0600u) << leftReadable;
    }
}

} // namespace
} // namespace brevalo
