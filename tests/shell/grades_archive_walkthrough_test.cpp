// Every group's grades of every term in one zip, made from the home page with the keyboard alone,
// saved through the save dialog and read back by readers that did not write it.
#include "data/app_database.h"
#include "data/reports/report_fixture.h"
#include "data/repositories/settings_repository.h"
#include "data/settings_keys.h"
#include "features/reports/grades_archive_export.h"
#include "shell/app.h"
#include "support/app_scope_fixture.h"
#include "support/fake_native_services.h"
#include "support/keyboard_walk.h"
#include "support/temp_dir.h"
#include "support/unzip_check.h"
#include "support/wait.h"
#include "support/xlsx_readback.h"
#include "support/zip_entries.h"
#include "ui/theme.h"
#include "ui/widgets/progress_dialog.h"
#include "ui/widgets/snack_bar.h"

#include <QApplication>
#include <QFile>
#include <QProcess>
#include <QSemaphore>
#include <QTest>

#include <gtest/gtest.h>

namespace brevalo {
namespace {

// Null while no window of the application has the keyboard focus, so callers test it before
// reading a name or sending it a key.
QWidget* focused() {
    return QApplication::focusWidget();
}

// Presses Tab in the active window until the control named `name` has the focus.
bool tabTo(QWidget* root, const QString& name) {
    // The look comes before the key, so a control that already has the focus costs no Tab. The
    // limit of 200 presses makes a control that Tab never reaches end in false instead of an
    // endless loop.
    for (int i = 0; i < 200; ++i) {
        if (focused() && focused()->objectName() == name)
            return true;
        // With no focus yet, the key goes to `root`. Posted events are delivered after each press,
        // so the next look sees where the focus landed.
        QTest::keyClick(focused() ? focused() : root, Qt::Key_Tab);
        test::deliverPosted();
    }
    // The loop ends on a Tab, so the place reached by the 200th press is looked at here.
    return focused() && focused()->objectName() == name;
}

bool shows(QWidget* root, const QString& name) {
    return test::pumpUntil([&] {
        // Several widgets can carry the same name, and one visible match is enough.
        for (QWidget* w : root->findChildren<QWidget*>(name))
            if (w->isVisible())
                return true;
        return false;
    });
}

// Tabs to `name` and presses Return on it.
bool press(QWidget* root, const QString& name) {
    // The wait comes first because tabTo does not wait for a page that is still opening; it only
    // walks the controls present now.
    if (!shows(root, name) || !tabTo(root, name))
        return false;
    QTest::keyClick(focused(), Qt::Key_Return);
    return true;
}

// The entry names an unzip tool finds in the archive, in its order.
QStringList unzipNames(const QString& path) {
    QProcess unzip;
    unzip.start(QStringLiteral("unzip"), {QStringLiteral("-Z1"), path});
    // No time limit. False also covers a tool that could not start, and the empty list then
    // differs from the expected names.
    if (!unzip.waitForFinished(-1))
        return {};
    return QString::fromUtf8(unzip.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

class GradesArchiveWalkthrough : public ::testing::Test {
protected:
    test::ScopeFixture f;
    test::TempDir files;
    test::FakeNativeServices native;
    std::unique_ptr<NotaraApp> root;

    void start() {
        applyTheme(Brightness::light);
        // Stored and awaited before the app is built, so the app finds onboarding done when it
        // starts and can reach "routed-app".
        auto done = f.db().run([](Db& db) {
            SettingsRepository::setValue(db, settingKey::onboardingDone, QStringLiteral("true"));
        });
        test::await(done);
        root = std::make_unique<NotaraApp>(*f.scope);
        test::showWithKeyboard(root.get(), QSize(1280, 860));
        ASSERT_TRUE(test::pumpUntil([&] { return root->shownFrame() == QStringLiteral("routed-app"); }));
    }
    // The app is destroyed while the scope, the folder and the native services declared above it
    // still exist.
    void TearDown() override { root.reset(); }

    QString snack() {
        auto* messenger = root->findChild<SnackMessenger*>();
        return messenger && messenger->current() ? messenger->current()->text() : QString();
    }
    ProgressDialog* progress() {
        for (auto* dialog : root->findChildren<ProgressDialog*>())
            if (dialog->isVisible())
                return dialog;
        // A dialog that is not a descendant of `root` is found among the top-level windows. Hidden
        // dialogs are passed over in both searches, so null means that none is on show.
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* dialog = qobject_cast<ProgressDialog*>(top); dialog && dialog->isVisible())
                return dialog;
        return nullptr;
    }
    // From the home page to the settings and the export, by keyboard.
    void exportByKeyboard() {
        ASSERT_TRUE(press(root.get(), QStringLiteral("home-settings")));
        ASSERT_TRUE(press(root.get(), QStringLiteral("settings-grades-archive")));
    }
};

TEST_F(GradesArchiveWalkthrough, EveryGroupAndTermIsSavedInOneZip) {
    auto seeding = f.db().run([](Db& db) {
        test::ReportTerm::build(db);
        test::ReportTerm::build(db, QStringLiteral("2n B"));
    });
    test::await(seeding);
    start();

    const QString path = files.file(QStringLiteral("notes.zip"));
    native.saveAnswer = path;
    // The writer is held while the archive is asked for: the progress dialog shows meanwhile.
    QSemaphore hold;
    // The semaphore starts at zero, so this job blocks until the release below. It is queued
    // before the export is asked for, and awaited before the test goes on, since it holds `hold`
    // by reference.
    auto holding = f.db().run([&hold](Db&) { hold.acquire(); });
    exportByKeyboard();
    ASSERT_TRUE(test::pumpUntil([&] { return progress() != nullptr; }));
    EXPECT_EQ(progress()->message(), QStringLiteral("Preparant les notes de tots els grups…"));
    hold.release();
    test::await(holding);
    ASSERT_TRUE(test::pumpUntil([&] { return QFile::exists(path); }));
    EXPECT_TRUE(test::pumpUntil([&] { return progress() == nullptr; }));

    // Offered under the school year's name.
    ASSERT_EQ(native.saveRequests.size(), 1);
    // The archive's year is not that of its contents: it is named 2026-27 while the seeded terms
    // are of 2024-25.
    EXPECT_EQ(native.saveRequests[0].suggestedName, QStringLiteral("Notes - 2026-27.zip"));

    QFile saved(path);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    const QByteArray zip = saved.readAll();
    EXPECT_EQ(test::unzipTestFailure(zip), QString());
    const QStringList expected{QStringLiteral("Notes - 1r A - 1r trimestre 2024-25.xlsx"),
                               QStringLiteral("Notes - 2n B - 1r trimestre 2024-25.xlsx")};
    // The lists are compared in order, so "1r A" has to come before "2n B" in the archive.
    EXPECT_EQ(unzipNames(path), expected);

    // Every entry opens as a workbook of two sheets with the group's own values.
    const auto entries = test::readZipEntries(zip);
    ASSERT_EQ(entries.size(), expected.size());
    for (const auto& entry : entries) {
        SCOPED_TRACE(entry.name.toStdString());
        const QList<test::XlsxSheet> sheets = test::readXlsx(entry.bytes);
        ASSERT_EQ(sheets.size(), 2);
        EXPECT_EQ(sheets[0].name, QStringLiteral("Notes"));
        EXPECT_EQ(sheets[1].name, QStringLiteral("Assistència"));
        // "Notes - 1r A - 1r trimestre 2024-25.xlsx" splits at " - " into three fields, and field
        // 1 is "1r A". The hyphen in "2024-25" has no spaces around it and does not split.
        const QString group = entry.name.section(QStringLiteral(" - "), 1, 1);
        // Field 2 is "1r trimestre 2024-25.xlsx"; its first two words give "1r trimestre", as the
        // sheet's title has it.
        const QString term = entry.name.section(QStringLiteral(" - "), 2, 2).section(QLatin1Char(' '), 0, 1);
        EXPECT_EQ(sheets[0].text(0, 0), group + QStringLiteral(" · Notes · ") + term);
        if (term == QStringLiteral("1r trimestre")) {
            EXPECT_EQ(sheets[0].text(5, 0), QStringLiteral("Abad"));
            EXPECT_EQ(sheets[0].text(5, 1), QStringLiteral("Àlex"));
            EXPECT_EQ(sheets[0].number(5, 2), 7.25);
            EXPECT_EQ(sheets[0].number(5, 3), 15.0);
            // The same column holds a number in the row above, so a mark's cell can be text too.
            EXPECT_EQ(sheets[0].text(6, 2), QStringLiteral("NP"));
            EXPECT_EQ(sheets[0].number(8, 2), 4.95);
            EXPECT_EQ(sheets[1].number(3, 10), 67.0);
        }
    }
}

TEST_F(GradesArchiveWalkthrough, NothingToExportSaysSoAndSavesNothing) {
    // A group with three students but no activities, points or attendance, so the export has no
    // term to write.
    auto seeding = f.db().run(
        [](Db& db) { test::seed::students(db, test::seed::group(db, QStringLiteral("1r A")), 3); });
    test::await(seeding);
    start();
    // An answer is ready, so a save dialog opened by mistake would go through and be recorded in
    // `saveRequests`.
    native.saveAnswer = files.file(QStringLiteral("notes.zip"));
    exportByKeyboard();
    EXPECT_TRUE(test::pumpUntil([&] {
        return snack() == QStringLiteral("No hi ha notes per exportar: cap grup no té activitats, punts ni "
                                         "assistència en cap trimestre.");
    }));
    EXPECT_TRUE(native.saveRequests.isEmpty());
    EXPECT_EQ(progress(), nullptr);
}

TEST(GradesArchiveFileName, IsTheSchoolYearsLabel) {
    EXPECT_EQ(gradesArchiveFileName(2024), QStringLiteral("Notes - 2024-25.zip"));
    // The second year keeps two digits across the century: 2099 is followed by 2100, written "00".
    EXPECT_EQ(gradesArchiveFileName(2099), QStringLiteral("Notes - 2099-00.zip"));
}

} // namespace
} // namespace brevalo
