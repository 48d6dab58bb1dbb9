/*
 * Drives the new-group and edit-group forms through the router and writes what the host widget
 * shows to PNG files, once in the light and once in the dark theme. It runs when
 * BREVALO_SCREENSHOTS names a folder; otherwise SetUp skips the test before the harness is built.
 * The two tests act like a user and call shot() at each stage. Their ASSERTs are mostly waits: the
 * pages load from the database and the curriculum in the background, so a click or a picture taken
 * too early would miss its widget.
 */
#include "features/groups/edit/group_edit_test_support.h"

#include "ui/theme.h"

#include "support/input.h"
#include <QComboBox>
#include <QDir>

using namespace brevalo;
using test::GroupFormHarness;
namespace seed = test::seed;

namespace {

struct GroupFormScreenshots : GroupFormHarness {
    QString folder;

    void SetUp() override {
        folder = qEnvironmentVariable("BREVALO_SCREENSHOTS");
        // GTEST_SKIP returns from SetUp at once, so the harness is not set up; googletest still
        // calls TearDown, which therefore tests the same folder.
        if (folder.isEmpty())
            GTEST_SKIP() << "BREVALO_SCREENSHOTS is not set";
        QDir().mkpath(folder);
        GroupFormHarness::SetUp();
        // grab() takes the widget at its current size, so this sets the size of the pictures.
        host.resize(1280, 800);
    }
    void TearDown() override {
        if (!folder.isEmpty())
            GroupFormHarness::TearDown();
        // applyTheme is given no widget, so a test that ends in dark would hand that theme on to
        // the next one.
        applyTheme(Brightness::light);
    }
    // Once what the page reads has arrived and been laid out.
    void shot(const QString& name) {
        test::drain(f.db());
        // The theme is part of the name, as in group-new-empty-dark.png; a later run overwrites
        // the file.
        host.grab().save(QDir(folder).filePath(name + QStringLiteral(".png")));
    }
    // The order of the inserts matters, since the test names rows by number: "1r ESO B" is group
    // 1, "2n ESO A" is group 2 and opens at /groups/2/edit, and Aina is student 3.
    void fill() {
        const qint64 past =
            seed::group(f.db(), QStringLiteral("1r ESO B"), {.subject = QStringLiteral("Tecnologia")});
        // September 2025 belongs to course 2025-26, so the picker lists this group under an
        // earlier year.
        seed::createdAt(f.db(), past, QDateTime(QDate(2025, 9, 12), QTime(10, 0)));
        for (auto [first, last] : {std::pair{"Júlia", "Puig Soler"},
                                   {"Marc", "Ferrer"},
                                   {"Aina", "Vidal Roca"},
                                   {"Pol", "Serra"},
                                   {"Nerea", "Casals"},
                                   {"Oriol", "Bosch Martí"}})
            seed::student(f.db(), past, QString::fromUtf8(first), QString::fromUtf8(last));
        const qint64 other =
            seed::group(f.db(), QStringLiteral("2n ESO A"), {.subject = QStringLiteral("Matemàtiques")});
        seed::student(f.db(), other, QStringLiteral("Laia"), QStringLiteral("Pons"));
        seed::group(f.db(), QStringLiteral("Optativa de robòtica"), {.archived = true});
    }
};

} // namespace

TEST_F(GroupFormScreenshots, FormsAndPickers) {
    // Once, before the loop: filling again for the dark theme would add the groups twice.
    fill();
    for (Brightness brightness : {Brightness::light, Brightness::dark}) {
        applyTheme(brightness);
        const QString suffix =
            brightness == Brightness::dark ? QStringLiteral("-dark") : QStringLiteral("-light");

        router->go(QStringLiteral("/"));
        router->go(QStringLiteral("/groups/new"));
        GroupEditScreen* screen = page();
        // The curriculum's subjects load beside the database: the picker shows once they are in.
        ASSERT_TRUE(test::pumpUntil([&] { return shown(screen, QStringLiteral("curriculum-subject")); }));
        shot(QStringLiteral("group-new-empty") + suffix);

        type(screen, QStringLiteral("group-name"), QStringLiteral("2n ESO B"));
        ASSERT_TRUE(test::pumpUntil([&] { return shown(screen, QStringLiteral("curriculum-subject")); }));
        auto* box = find<QComboBox>(screen, QStringLiteral("curriculum-subject"));
        const int index = box->findText(QStringLiteral("Matemàtiques"));
        box->setCurrentIndex(index);
        // Qt emits activated() for a choice made by the user, not for setCurrentIndex, so the
        // signal is sent by hand.
        Q_EMIT box->activated(index);
        click(screen, QStringLiteral("cycle-chip-0"));

        click(screen, QStringLiteral("import-students-pick"));
        ASSERT_TRUE(test::pumpUntil(
            [&] { return router->topPage()->objectName() == QStringLiteral("pick-group-page"); }));
        QWidget* groupsPage = router->topPage();
        ASSERT_TRUE(
            test::pumpUntil([&] { return groupsPage->findChild<QWidget*>("pick-group-list") != nullptr; }));
        shot(QStringLiteral("pick-group") + suffix);
        const qint64 past = 1;
        test::click(find<QWidget>(groupsPage, QStringLiteral("pick-group-%1").arg(past)), Qt::LeftButton);
        ASSERT_TRUE(test::pumpUntil(
            [&] { return router->topPage()->objectName() == QStringLiteral("pick-students-page"); }));
        QWidget* studentsPage = router->topPage();
        ASSERT_TRUE(test::pumpUntil(
            [&] { return studentsPage->findChild<QWidget*>("pick-student-list") != nullptr; }));
        // Students start ticked; this click takes one out, so the picture shows both states of the
        // box.
        find<QAbstractButton>(studentsPage, QStringLiteral("pick-student-3"))->click();
        shot(QStringLiteral("pick-students") + suffix);
        click(studentsPage, QStringLiteral("pick-import"));
        // The same form must come back, with what was typed in it, not a new one.
        ASSERT_TRUE(test::pumpUntil([&] { return router->topPage() == screen; }));
        ASSERT_TRUE(test::pumpUntil([&] { return shown(screen, QStringLiteral("import-students-card")); }));
        shot(QStringLiteral("group-new-filled") + suffix);

        router->go(QStringLiteral("/groups/2/edit"));
        // page() is asked on each try, because the route has moved on from the form held in
        // screen.
        ASSERT_TRUE(test::pumpUntil([&] { return shown(page(), QStringLiteral("archive-group")); }));
        shot(QStringLiteral("group-edit") + suffix);
    }
}

TEST_F(GroupFormScreenshots, OptionalEsoSubject) {
    for (Brightness brightness : {Brightness::light, Brightness::dark}) {
        applyTheme(brightness);
        const QString suffix =
            brightness == Brightness::dark ? QStringLiteral("-dark") : QStringLiteral("-light");
        router->go(QStringLiteral("/"));
        router->go(QStringLiteral("/groups/new"));
        GroupEditScreen* screen = page();
        find<QLineEdit>(screen, QStringLiteral("group-name"))->setText(QStringLiteral("1r ESO Música"));
        ASSERT_TRUE(test::pumpUntil([&] { return shown(screen, QStringLiteral("curriculum-subject")); }));
        auto* box = find<QComboBox>(screen, QStringLiteral("curriculum-subject"));
        const int index = box->findText(QStringLiteral("Música"));
        // findText gives -1 for a missing subject; stop here rather than select nothing.
        ASSERT_GE(index, 0);
        box->setCurrentIndex(index);
        Q_EMIT box->activated(index);
        // The cycles show once a subject is chosen, so the chip cannot be clicked earlier.
        ASSERT_TRUE(test::pumpUntil([&] { return shown(screen, QStringLiteral("curriculum-cycles")); }));
        click(screen, QStringLiteral("cycle-chip-0"));
        shot(QStringLiteral("group-new-music") + suffix);
    }
}
