// What stands behind a dialog, with a mouse over the whole program with the demo class: the page
// under the save dialog keeps its place while the dialog is open and after it, the focus goes back
// to the control that opened it, and after any dialog the focus shows its ring, so that a key never
// acts where the teacher cannot see.
#include "data/backup/backup_codec.h"
#include "data/settings_keys.h"
#include "features/backup/backup_test_support.h"
#include "support/demo_day.h"
#include "support/fake_native_services.h"
#include "support/qstring_printer.h"
#include "support/real_mouse.h"
#include "support/task_wait.h"
#include "support/temp_dir.h"

#include <QAbstractButton>
#include <QFile>
#include <QScrollArea>
#include <QScrollBar>

#include <gtest/gtest.h>

namespace brevalo {
namespace {

using test::RealMouse;

QScrollBar* pageScrollOf(QWidget* w) {
    for (QWidget* a = w->parentWidget(); a != nullptr; a = a->parentWidget())
        if (auto* area = qobject_cast<QScrollArea*>(a))
            return area->verticalScrollBar();
    return nullptr;
}

class BehindDialogs : public test::DemoDayByKeyboard {
protected:
    test::FakeNativeServices native;
    test::TempDir files;

    void SetUp() override {
        DemoDayByKeyboard::SetUp();
        test::useLocalBackupsIn(*f.scope, files.file(QStringLiteral("auto")));
    }

    static QPoint at(const QWidget* w) { return RealMouse::centreOf(w); }
    // Waits until a press at the middle of `w` lands on it.
    bool reachable(QWidget* w) {
        return test::pumpUntil([&] {
            test::deliverPosted();
            QWidget* under = root->childAt(at(w));
            return under != nullptr && (under == w || w->isAncestorOf(under));
        });
    }
    void settle() {
        test::drain(f.db());
        test::deliverPosted();
    }
    // The stored value of a setting, empty when it has none.
    QString setting(const QString& key) {
        return text(QStringLiteral("SELECT value FROM settings WHERE key = '%1'").arg(key));
    }
    QWidget* openBackupPage() {
        // Short enough for the page to scroll, with the automatic backups below the button.
        root->resize(1000, 620);
        router().go(location::settingsBackup());
        auto* button = waitShown(QStringLiteral("backup-export"));
        if (button == nullptr || !reachable(button))
            return nullptr;
        settle();
        return button;
    }
};

} // namespace

// "Fes una còpia ara", clicked once and twice, and the save dialog cancelled: the page stays where
// it was while the dialog is open and after it, the focus is back on the button, and a click where
// the button was is one on the button again, never on the switch of the automatic backups.
TEST_F(BehindDialogs, ThePageUnderTheSaveDialogStaysWhereItWas) {
    QWidget* button = openBackupPage();
    ASSERT_NE(button, nullptr);
    QScrollBar* scroll = pageScrollOf(button);
    ASSERT_NE(scroll, nullptr);
    ASSERT_GT(scroll->maximum(), 0) << "the page does not scroll: the case shows nothing";
    const int start = scroll->value();
    const QPoint place = at(button);
    QList<int> whileOpen;
    native.whileSaveDialogOpen = [&] { whileOpen << scroll->value(); };
    RealMouse mouse(root.get());
    const auto ended = [&](qsizetype dialogs) {
        return test::pumpUntil([&] {
            return native.saveRequests.size() >= dialogs && button->isEnabled() &&
                   test::focusName() == QStringLiteral("backup-export");
        });
    };

    mouse.click(place);
    EXPECT_TRUE(ended(1)) << "after the dialog the focus is on " << where();
    settle();
    EXPECT_EQ(whileOpen, QList<int>{start}) << "the page moved behind the dialog";
    EXPECT_EQ(scroll->value(), start) << "the page moved after the dialog";

    // A double click: the second press comes while the copy is being made.
    const qsizetype before = native.saveRequests.size();
    mouse.doubleClick(place, [&] { test::deliverPosted(); });
    EXPECT_TRUE(ended(before + 1)) << "after the double click the focus is on " << where();
    settle();
    for (const int value : whileOpen)
        EXPECT_EQ(value, start) << "the page moved behind the dialog";
    EXPECT_EQ(scroll->value(), start) << "the page moved after the double click";

    // Once more where the button was: the button, not the switch that would have come there.
    const qsizetype again = native.saveRequests.size();
    EXPECT_EQ(mouse.under(place), button);
    mouse.click(place);
    EXPECT_TRUE(ended(again + 1));
    settle();
    EXPECT_NE(setting(settingKey::localBackupEnabled.name()), QStringLiteral("false"))
        << "a click where the button was switched the automatic backups off";
    EXPECT_EQ(scroll->value(), start);
}

// A confirmed restore, from a file and from the list of automatic backups: neither under its
// progress nor after it is the focus on a control that one key changes anything with, and after
// the one from a file it is back on its button, with its ring. A Space switches nothing off.
TEST_F(BehindDialogs, ASpaceAfterARestoreChangesNoSetting) {
    const QString path = files.file(QStringLiteral("copia.brevalo"));
    auto exporting = exportBackup(f.db(), QDateTime::currentDateTime());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(test::waitTask(std::move(exporting)));
    file.close();
    auto writing = localBackupController(*f.scope).backupIfDue();
    test::waitTask(std::move(writing));
    ASSERT_NE(openBackupPage(), nullptr);
    native.openAnswer = path;
    RealMouse mouse(root.get());
    for (const QString& opener : {QStringLiteral("backup-restore"), QStringLiteral("backup-entry-restore")}) {
        SCOPED_TRACE(opener.toStdString());
        closeSnacks();
        QWidget* restore = waitShown(opener);
        ASSERT_NE(restore, nullptr);
        pageScrollOf(restore)->setValue(pageScrollOf(restore)->value() +
                                        restore->mapTo(root.get(), QPoint()).y() - root->height() / 2);
        ASSERT_TRUE(reachable(restore));
        mouse.click(at(restore));
        auto* confirm = waitShown(QStringLiteral("confirm-ok"));
        ASSERT_NE(confirm, nullptr);
        ASSERT_TRUE(reachable(confirm));
        const QString enabled = setting(settingKey::localBackupEnabled.name());
        mouse.click(at(confirm));
        // While the restore runs, under its progress.
        if (shown(QStringLiteral("progress-dialog")) != nullptr) {
            key(Qt::Key_Space);
            EXPECT_FALSE(qobject_cast<QAbstractButton*>(focused()) != nullptr &&
                         qobject_cast<QAbstractButton*>(focused())->isCheckable())
                << "under the progress the focus is on " << where();
        }
        ASSERT_TRUE(waitSnack(QStringLiteral("S'han restaurat les dades")));
        ASSERT_TRUE(test::pumpUntil([&] {
            QWidget* again = shown(opener);
            return again != nullptr && again->isEnabled() && focused() != nullptr;
        }));
        settle();
        auto* button = qobject_cast<QAbstractButton*>(focused());
        EXPECT_FALSE(button != nullptr && button->isCheckable()) << "the focus is on " << where();
        if (opener == QStringLiteral("backup-restore"))
            EXPECT_TRUE(ringOnFocus()) << "no ring on " << where();

        native.openAnswer.reset();
        key(Qt::Key_Space);
        settle();
        EXPECT_EQ(setting(settingKey::localBackupEnabled.name()), enabled)
            << "a Space on " << where() << " changed the automatic backups";
        if (QWidget* dialog = shown(QStringLiteral("confirm-cancel")))
            mouse.click(at(dialog));
        native.openAnswer = path;
    }
}

// After the report preview's "Desa", clicked, and the file chosen, the focus that came back to the
// button shows its ring.
TEST_F(BehindDialogs, ThePreviewsSaveShowsItsRingAfterTheDialog) {
    const QString path = files.file(QStringLiteral("informe.pdf"));
    native.saveAnswer = path;
    router().go(location::student(groupId, students[0]));
    ASSERT_TRUE(
        test::pumpUntil([&] { return router().location() == location::student(groupId, students[0]); }));
    auto* pdf = waitShown(QStringLiteral("student-detail-pdf"));
    ASSERT_NE(pdf, nullptr);
    ASSERT_TRUE(reachable(pdf));
    RealMouse mouse(root.get());
    mouse.click(at(pdf));
    QWidget* save = nullptr;
    ASSERT_TRUE(test::pumpUntil([&] {
        save = shown(QStringLiteral("preview-save"));
        return save != nullptr && save->isEnabled() && shown(QStringLiteral("preview-pages")) != nullptr;
    }));
    ASSERT_TRUE(reachable(save));
    mouse.click(at(save));
    ASSERT_TRUE(test::pumpUntil([&] { return QFile::exists(path); }));
    settle();
    EXPECT_TRUE(test::pumpUntil([&] { return focused() == save && ringOnFocus(); }))
        << "after the dialog the focus is on " << where() << (ringOnFocus() ? "" : " without its ring");
}

// A student's sheet on Punts, closed with the mouse: the focus back on the student's card shows its
// ring before a Space would give a point there.
TEST_F(BehindDialogs, ACardShowsItsRingAfterItsSheetCloses) {
    ctrlTab(GroupTab::points);
    const QString name = QStringLiteral("points-student-%1").arg(students[0]);
    QWidget* card = waitShown(name);
    ASSERT_NE(card, nullptr);
    ASSERT_TRUE(reachable(card));
    RealMouse mouse(root.get());
    mouse.click(at(card));
    auto* sheet = waitShown(QStringLiteral("student-points-sheet"));
    ASSERT_NE(sheet, nullptr);
    settle();
    // Beside the sheet, on the dimmed page: the sheet closes.
    mouse.click(QPoint(root->width() / 2, 8));
    ASSERT_TRUE(test::pumpUntil([&] { return shown(QStringLiteral("student-points-sheet")) == nullptr; }));
    settle();
    EXPECT_TRUE(test::pumpUntil([&] { return test::focusName() == name && ringOnFocus(); }))
        << "after the sheet the focus is on " << where() << (ringOnFocus() ? "" : " without its ring");
}

} // namespace brevalo
