/*
 * Drives the settings page in a real window and checks both what it shows and what reaches the
 * database. Setup stores the onboarding flag, points local backups at a temporary folder and then
 * opens the page, so each test starts on a loaded settings screen. Tests act through widgets
 * looked up by object name, wait for the snack or for the stored value, and then read the database
 * directly. Saving is asynchronous, and much of the care here goes into the order of typing,
 * saving, leaving the page and closing the database. The wipe dialog's options are tested on their
 * own, without a window.
 */
#include "data/repositories/groups_repository.h"
#include "data/repositories/settings_repository.h"
#include "data/settings_keys.h"
#include "features/backup/backup_test_support.h"
#include "features/groups/home_test_support.h"
#include "features/settings/settings_dialogs.h"
#include "features/settings/settings_screen.h"
#include "features/settings/wipe_flow.h"
#include "features/students/student_form/student_form_widgets.h"
#include "support/fake_native_services.h"
#include "support/temp_dir.h"
#include "ui/routes.h"
#include "ui/widgets/card.h"

#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QTest>
#include <QTextBrowser>

#include <gtest/gtest.h>

namespace brevalo {
namespace {

class SettingsScreenTest : public ::testing::Test {
protected:
    // Declared before the window so that the scope outlives it.
    test::ScopeFixture f;
    test::TempDir files;
    test::FakeNativeServices native;
    std::unique_ptr<test::RoutedWindow> window;

    void SetUp() override {
        write([](Db& db) {
            SettingsRepository::setValue(db, settingKey::onboardingDone, QStringLiteral("true"));
        });
        // Done before the window exists, so that local copies go to the test's own temporary
        // folder from the start.
        test::useLocalBackupsIn(*f.scope, files.file(QStringLiteral("auto")));
        // The page is built from the settings, so they have to be loaded before the window is
        // made.
        ASSERT_TRUE(test::pumpUntil([&] { return f.scope->settings().hasValue(); }));
        window = std::make_unique<test::RoutedWindow>(*f.scope);
        appRouter(*f.scope).go(location::settings());
        ASSERT_TRUE(window->waitFor<SettingsBody>(QStringLiteral("settings-body")));
    }
    // Resets the window while the scope and the temporary folder are still there.
    void TearDown() override { window.reset(); }

    // Returns once the write is done, but the page may hear of it later: tests that look at a
    // widget afterwards still have to pump.
    void write(std::function<void(Db&)> fn) {
        auto writing = f.db().run(fn);
        test::await(writing);
    }
    // Reads the database and not the page's copy. A missing key and a stored empty text both give
    // an empty value(), so use contains() to tell them apart.
    QHash<QString, QString> stored() {
        auto reading = f.db().run([](Db& db) { return SettingsRepository::readValues(db); });
        return test::await(reading);
    }
    qint64 count(const QString& sql) {
        auto counting = f.db().run([sql](Db& db) {
            auto st = db.prepare(sql);
            st.executeStep();
            return st.getColumn(0).getInt64();
        });
        return test::await(counting);
    }
    QWidget* root() { return window->window.get(); }
    // Looked up on each call, since routing away takes the page down; it may be null after that.
    SettingsBody* body() { return window->find<SettingsBody>(QStringLiteral("settings-body")); }
    template <class T> T* find(const QString& name) { return root()->findChild<T*>(name); }
    bool snackIs(const QString& text) {
        return test::pumpUntil([&] { return window->snackText() == text; });
    }
    // Opens the tile from the keyboard. If it is missing, ASSERT ends this helper and not the
    // test, whose own check on the dialog or snack then fails as well.
    void clickTile(const QString& name) {
        auto* tile = find<ListTile>(name);
        ASSERT_TRUE(tile) << name.toStdString();
        QTest::keyClick(tile, Qt::Key_Return);
    }
};

TEST_F(SettingsScreenTest, NamesAreSavedTrimmedAfterTypingStopsAndTypingIsNotOverwritten) {
    auto* teacher = find<QLineEdit>(QStringLiteral("settings-teacher"));
    QTest::keyClicks(teacher, QStringLiteral(" Pep "));
    // The pending value is already trimmed, while the field keeps its spaces so that the text does
    // not move under the typist.
    EXPECT_EQ(body()->pendingNames().value(settingKey::teacherName), QStringLiteral("Pep"));
    // A change from elsewhere while typing leaves the field alone.
    write([](Db& db) { SettingsRepository::setValue(db, settingKey::teacherName, QStringLiteral("Altre")); });
    // Gives the outside change time to reach the page. Without it the field would look untouched
    // simply because no news had come yet.
    test::drain(f.db());
    EXPECT_EQ(teacher->text(), QStringLiteral(" Pep "));
    // The pause after typing ends in a save, which overwrites the Altre written in between: the
    // typed name wins.
    ASSERT_TRUE(test::pumpUntil([&] { return body()->pendingNames().isEmpty(); }));
    EXPECT_EQ(stored().value(settingKey::teacherName), QStringLiteral("Pep"));
    // One afterwards replaces it.
    write([](Db& db) { SettingsRepository::setValue(db, settingKey::teacherName, QStringLiteral("Maria")); });
    ASSERT_TRUE(test::pumpUntil([&] { return teacher->text() == QStringLiteral("Maria"); }));

    // Enter saves at once; an emptied field stores the empty text.
    teacher->selectAll();
    QTest::keyClick(teacher, Qt::Key_Backspace);
    QTest::keyClick(teacher, Qt::Key_Return);
    ASSERT_TRUE(test::pumpUntil([&] { return stored().value(settingKey::teacherName) == QString(); }));
    // The wait above would also end on a missing key, so this shows that the empty text was really
    // stored.
    EXPECT_TRUE(stored().contains(settingKey::teacherName));
}

TEST_F(SettingsScreenTest, LeavingThePageSavesWhatWasTyped) {
    QTest::keyClicks(find<QLineEdit>(QStringLiteral("settings-school")), QStringLiteral("Institut Nou"));
    // Leaves before the typing pause is over, so the save has to come from the page going away and
    // not from its timer.
    appRouter(*f.scope).go(location::home());
    ASSERT_TRUE(test::pumpUntil(
        [&] { return stored().value(settingKey::schoolName) == QStringLiteral("Institut Nou"); }));
}

TEST_F(SettingsScreenTest, QuittingRightAfterTypingStoresWhatWasTyped) {
    QTest::keyClicks(find<QLineEdit>(QStringLiteral("settings-school")), QStringLiteral("Institut Nou"));
    ASSERT_FALSE(body()->pendingNames().isEmpty());
    // As the program ends: its window closes, the database closes, and only then do the pages go.
    root()->close();
    // The save has to start with the window's close above: once the database is closed, a write
    // from a page being destroyed fails at once.
    test::await(f.scope->closeDatabase());
    // Deletes the page tree by hand, after the database, to follow the order at the end of the
    // program.
    delete appRouter(*f.scope).view();
    test::deliverPosted();
    // The scope still holds the closed database and has to let go of it before stored() can read
    // again.
    f.scope->invalidateDatabase();
    EXPECT_EQ(stored().value(settingKey::schoolName), QStringLiteral("Institut Nou"));
}

// The page that goes after the database has closed (as the program ends) with a name still to
// store goes quietly: the write fails at once, and the page it would be told on is going too.
TEST_F(SettingsScreenTest, APageGoingAfterTheDatabaseClosedGoesQuietly) {
    QTest::keyClicks(find<QLineEdit>(QStringLiteral("settings-school")), QStringLiteral("Institut Nou"));
    ASSERT_FALSE(body()->pendingNames().isEmpty());
    // Unlike in the test before, the window is not closed first, so the name is still waiting when
    // the database goes.
    test::await(f.scope->closeDatabase());
    // A QPointer turns null when its object is destroyed, so it shows that the page went together
    // with the view.
    QPointer<SettingsBody> going = body();
    delete appRouter(*f.scope).view();
    EXPECT_TRUE(going.isNull());
    // Lets whatever the failed write left in the event queue arrive with the page gone. Getting
    // through this without a crash is the check.
    test::deliverPosted();
}

TEST_F(SettingsScreenTest, ChoicesAreStoredAndFollowTheRecord) {
    find<QRadioButton>(QStringLiteral("settings-scale-numeric"))->click();
    find<QRadioButton>(QStringLiteral("settings-theme-dark"))->click();
    QTest::keyClick(find<ListTile>(QStringLiteral("settings-missing-zero")), Qt::Key_Space);
    // The three choices are saved on their own, so the wait goes on until one reading holds them
    // together.
    ASSERT_TRUE(test::pumpUntil([&] {
        const auto s = stored();
        return s.value(settingKey::gradeScale) == QStringLiteral("numeric") &&
               s.value(settingKey::themePreference) == QStringLiteral("dark") &&
               s.value(settingKey::missingAsZero) == QStringLiteral("true");
    }));
    // The other direction: a change made in the database has to move the selected button.
    write(
        [](Db& db) { SettingsRepository::setValue(db, settingKey::gradeScale, QStringLiteral("catalan")); });
    ASSERT_TRUE(test::pumpUntil(
        [&] { return find<QRadioButton>(QStringLiteral("settings-scale-catalan"))->isChecked(); }));
    // Spelled out in full, so a new version number has to be entered here and in the support
    // report test.
    EXPECT_EQ(find<ListTile>(QStringLiteral("settings-version"))->subtitle(),
              QStringLiteral("Versió 1.0.23"));
}

TEST_F(SettingsScreenTest, LastBackupLine) {
    const QDateTime now(QDate(2026, 11, 16), QTime(10, 0));
    AppSettings settings;
    // With no backup time at all the line says never.
    EXPECT_EQ(lastBackupLine(settings, now), QStringLiteral("Última còpia: mai"));
    settings.lastBackupAt = now.addDays(-1);
    settings.localBackupAt = now.addSecs(-3600);
    // The latest of the times wins: the backup was made on 15/11 at 10:00, the local copy on 16/11
    // at 9:00, so the line shows 16/11.
    EXPECT_EQ(lastBackupLine(settings, now), QStringLiteral("Última còpia: 16/11/2026"));
    settings.autoBackupAt = now.addDays(2);
    // The automatic copy is dated 18/11, two days after now. A time in the future, as after a
    // clock change, must not move the line from 16/11.
    EXPECT_EQ(lastBackupLine(settings, now), QStringLiteral("Última còpia: 16/11/2026"));
    EXPECT_EQ(find<ListTile>(QStringLiteral("settings-backup"))->subtitle(),
              QStringLiteral("Última còpia: mai"));
}

TEST_F(SettingsScreenTest, DemoDataLoadAndUndo) {
    clickTile(QStringLiteral("settings-demo"));
    QDialog* confirm = test::waitForDialog(QStringLiteral("confirm-dialog"));
    ASSERT_TRUE(confirm);
    test::click(confirm, QStringLiteral("confirm-ok"));
    ASSERT_TRUE(snackIs(QStringLiteral("S'han carregat les dades de demostració")));
    // These totals belong to the demo data, with 120 grades for 24 students. Changing that set
    // means changing them too.
    EXPECT_EQ(count("SELECT COUNT(*) FROM students"), 24);
    EXPECT_EQ(count("SELECT COUNT(*) FROM grades"), 120);
    find<QPushButton>(QStringLiteral("snack-action"))->click();
    // The undo runs on after the click, and zero groups is taken as the sign that it is through.
    // Students and point events are checked straight after, so they have to go in the same step.
    ASSERT_TRUE(test::pumpUntil([&] { return count("SELECT COUNT(*) FROM groups") == 0; }));
    EXPECT_EQ(count("SELECT COUNT(*) FROM students"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM point_events"), 0);
}

TEST_F(SettingsScreenTest, SupportReportIsCopied) {
    clickTile(QStringLiteral("settings-support"));
    // The snack says the copying is done, so the clipboard is read after it.
    ASSERT_TRUE(test::pumpUntil([&] { return window->snackText().startsWith(QStringLiteral("Copiat.")); }));
    EXPECT_TRUE(QGuiApplication::clipboard()->text().startsWith(QStringLiteral("Brevalo 1.0.23")));
}

// "Llicències de programari" lists every component the program ships or links, each with the text
// of its licence (and the whole text of the common licences that text refers to).
TEST_F(SettingsScreenTest, LicencesListEveryComponentWithItsText) {
    const QList<SoftwareLicence> components = softwareLicences();
    QStringList names;
    for (const SoftwareLicence& c : components) {
        names << c.name;
        EXPECT_FALSE(c.licence.isEmpty()) << c.name.toStdString();
        // The minimum length catches an entry that gives a licence's name or address in place of
        // its text.
        EXPECT_GT(softwareLicenceText(c).size(), 500) << c.name.toStdString();
    }
    // filter() matches parts of names, so an entry may carry more than the name given here. It
    // also finds SQLite inside SQLiteCpp; the exact lookup of SQLite comes further down.
    for (const char* expected :
         {"SQLite", "SQLiteCpp", "nlohmann-json", "libzip", "zlib", "libxlsxwriter", "QCoro", "QtKeychain",
          "libharu", "Qt 6", "Qt PDF", "Qt HTTP Server", "Qt WebSockets", "Roboto", "Material Icons"})
        EXPECT_TRUE(names.filter(QString::fromUtf8(expected)).size() >= 1) << expected;
    // The tests' workbook reader is no part of the program.
    for (const char* testsOnly : {"liborcus", "ixion"})
        EXPECT_TRUE(names.filter(QString::fromUtf8(testsOnly)).isEmpty()) << testsOnly;
    // Qt's file only names the LGPL's path: its text comes after it.
    const QString qt = softwareLicenceText(components.first());
    // Reads the first component, so softwareLicences() has to keep Qt's entry at the front.
    EXPECT_TRUE(qt.contains(QStringLiteral("== LGPL-3 ==")));
    EXPECT_TRUE(qt.contains(QStringLiteral("GNU LESSER GENERAL PUBLIC LICENSE")));

    clickTile(QStringLiteral("settings-licences"));
    QDialog* dialog = test::waitForDialog(QStringLiteral("licences-dialog"));
    ASSERT_TRUE(dialog);
    auto* list = dialog->findChild<QListWidget*>(QStringLiteral("licences-list"));
    auto* text = dialog->findChild<QTextBrowser*>(QStringLiteral("licences-text"));
    ASSERT_TRUE(list && text);
    EXPECT_EQ(list->count(), components.size());
    // indexOf() wants the exact name, so it does not stop at SQLiteCpp. The rows follow the order
    // of softwareLicences(), which lets one index serve the names, the list and the components.
    const int sqlite = int(names.indexOf(QStringLiteral("SQLite")));
    list->setCurrentRow(sqlite);
    EXPECT_TRUE(list->item(sqlite)->text().startsWith(QStringLiteral("SQLite\ndomini públic")));
    // Selecting the row is what fills the text pane, with the same text the function gives.
    EXPECT_EQ(text->toPlainText(), softwareLicenceText(components.at(sqlite)));
    EXPECT_TRUE(text->toPlainText().contains(QStringLiteral("public domain"), Qt::CaseInsensitive));
    test::click(dialog, QStringLiteral("licences-close"));
    EXPECT_TRUE(test::pumpUntil([&] { return !test::visibleDialog(QStringLiteral("licences-dialog")); }));
}

TEST_F(SettingsScreenTest, WipeNeedsTheWordAndLeavesAFreshStart) {
    // One record for each outcome checked at the end: the group and the teacher's name have to go,
    // while the theme stays.
    write([](Db& db) {
        GroupsRepository::createGroup(db, QStringLiteral("1r A"), QString(), 0xFF00897B);
        SettingsRepository::setValue(db, settingKey::themePreference, QStringLiteral("dark"));
        SettingsRepository::setValue(db, settingKey::teacherName, QStringLiteral("Pep"));
    });
    // Cancelling the first dialog erases nothing.
    clickTile(QStringLiteral("settings-wipe"));
    QDialog* dialog = test::waitForDialog(QStringLiteral("wipe-dialog"));
    ASSERT_TRUE(dialog);
    // No account and no local copies: nothing outside this device to tick.
    EXPECT_FALSE(qobject_cast<WipeDialog*>(dialog)->driveBox());
    EXPECT_FALSE(qobject_cast<WipeDialog*>(dialog)->localBox());
    test::click(dialog, QStringLiteral("wipe-cancel"));
    // The first dialog has to be gone before the tile is used again, or the next wait could find
    // the old one.
    ASSERT_TRUE(test::pumpUntil([&] { return !test::visibleDialog(QStringLiteral("wipe-dialog")); }));

    clickTile(QStringLiteral("settings-wipe"));
    dialog = test::waitForDialog(QStringLiteral("wipe-dialog"));
    ASSERT_TRUE(dialog);
    test::click(dialog, QStringLiteral("wipe-continue"));
    QDialog* typed = test::waitForDialog(QStringLiteral("type-confirm-dialog"));
    ASSERT_TRUE(typed);
    auto* field = typed->findChild<QLineEdit*>(QStringLiteral("type-confirm-field"));
    auto* ok = typed->findChild<QPushButton*>(QStringLiteral("type-confirm-ok"));
    QTest::keyClicks(field, QStringLiteral("ESBORR"));
    EXPECT_FALSE(ok->isEnabled());
    // The field now reads ESBORRa, so the word is compared without regard to case. One letter
    // earlier the button was still off, so part of the word is not enough.
    QTest::keyClicks(field, QStringLiteral("a"));
    ASSERT_TRUE(ok->isEnabled());
    ok->click();
    ASSERT_TRUE(snackIs(QStringLiteral("S'han esborrat totes les dades")));
    EXPECT_EQ(count("SELECT COUNT(*) FROM groups"), 0);
    // A wiped database is not an empty one: the terms and point reasons it starts with are there
    // again.
    EXPECT_EQ(count("SELECT COUNT(*) FROM terms"), 3);
    EXPECT_EQ(count("SELECT COUNT(*) FROM point_reasons"), 6);
    const auto s = stored();
    EXPECT_EQ(s.value(settingKey::themePreference), QStringLiteral("dark"));
    EXPECT_FALSE(s.contains(settingKey::teacherName));
    // Passes for a missing key as well as for another value; what matters is that onboarding no
    // longer counts as done.
    EXPECT_NE(s.value(settingKey::onboardingDone), QStringLiteral("true"));
}

TEST(WipeDialogTest, OptionsFollowWhatIsThere) {
    struct Case {
        const char* what;
        // In order: whether sync is on, its account, the number of local copies, their folder, and
        // the number of set-aside items.
        WipeDialogInputs inputs;
        bool outside, hint, drive, local, setAside;
        QString localText;
    };
    const QString folder = QStringLiteral("/tmp/copies");
    // A local box needs both copies and a folder, so three copies without a folder offer nothing.
    // The drive box needs sync with an account; sync without one still opens the outside section,
    // but with a hint in place of the box.
    const QList<Case> cases = {
        {"nothing outside", {}, false, false, false, false, false, {}},
        {"no sync, one copy",
         {false, std::nullopt, 1, folder, 0},
         true,
         false,
         false,
         true,
         false,
         QStringLiteral("1 còpia automàtica a la carpeta /tmp/copies")},
        {"no sync, three copies, set-aside data",
         {false, std::nullopt, 3, folder, 2},
         true,
         false,
         false,
         true,
         true,
         QStringLiteral("3 còpies automàtiques a la carpeta /tmp/copies")},
        {"copies but no folder",
         {false, std::nullopt, 3, std::nullopt, 0},
         false,
         false,
         false,
         false,
         false,
         {}},
        {"sync without account", {true, std::nullopt, 0, folder, 0}, true, true, false, false, false, {}},
        {"sync with account",
         {true, QStringLiteral("a@b.cat"), 0, folder, 0},
         true,
         false,
         true,
         false,
         false,
         {}},
    };
    for (const Case& c : cases) {
        WipeDialog dialog(c.inputs);
        EXPECT_EQ(dialog.findChild<QWidget*>(QStringLiteral("wipe-outside")) != nullptr, c.outside) << c.what;
        EXPECT_EQ(dialog.findChild<QWidget*>(QStringLiteral("wipe-drive-hint")) != nullptr, c.hint) << c.what;
        // Not a column of its own in the table: this hint goes with having at least one box to
        // tick.
        EXPECT_EQ(dialog.findChild<QWidget*>(QStringLiteral("wipe-outside-hint")) != nullptr,
                  c.drive || c.local)
            << c.what;
        EXPECT_EQ(dialog.driveBox() != nullptr, c.drive) << c.what;
        EXPECT_EQ(dialog.localBox() != nullptr, c.local) << c.what;
        EXPECT_EQ(dialog.findChild<QWidget*>(QStringLiteral("wipe-set-aside")) != nullptr, c.setAside)
            << c.what;
        if (c.local) {
            QStringList texts;
            for (QLabel* label : dialog.findChildren<QLabel*>())
                texts << label->text();
            // The text carries the count and the folder and changes with the number: 1 còpia
            // automàtica, but 3 còpies automàtiques.
            EXPECT_TRUE(texts.contains(c.localText)) << c.what;
        }
        // The boxes start unticked, so copies outside the app's own data are erased on an explicit
        // choice and not by default.
        EXPECT_EQ(dialog.choice(), WipeChoice{}) << c.what;
        if (dialog.localBox()) {
            dialog.localBox()->setTristate(true);
            // In Qt a half-ticked box already answers true to isChecked(), so choice() has to look
            // for the fully checked state. Otherwise an undecided box would erase the copies.
            dialog.localBox()->setCheckState(Qt::PartiallyChecked);
            EXPECT_EQ(dialog.choice(), WipeChoice{}) << c.what;
            dialog.localBox()->setCheckState(Qt::Checked);
            // The first value is for the drive and the second for the local copies. The cases with
            // a local box have no drive box, so the first stays false.
            EXPECT_EQ(dialog.choice(), (WipeChoice{false, true})) << c.what;
        }
    }
}

} // namespace
} // namespace brevalo
