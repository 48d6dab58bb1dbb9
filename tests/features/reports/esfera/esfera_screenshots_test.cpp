/*
 * Saves PNG pictures of the esfer@ pages for a person to look at, in the light and the dark theme
 * and at several window widths. Nothing compares the pictures; the tests only check that each
 * page, dialog or snack turns up and that its file could be written. Each round sets the theme,
 * opens the page through the router, saves, and pops back so that the next round starts from a
 * newly opened page.
 */
#include "features/reports/esfera/esfera_column_dialog.h"
#include "features/reports/esfera/esfera_test_support.h"
#include "ui/theme.h"

#include <QDir>

namespace brevalo {
namespace {

// Writes what the esfer@ pages look like, when BREVALO_SCREENSHOTS names a folder.
class EsferaScreenshots : public test::EsferaFixture {
protected:
    void SetUp() override {
        folder = qEnvironmentVariable("BREVALO_SCREENSHOTS");
        // The skip leaves SetUp before the base fixture has seeded anything, so a run without the
        // variable costs next to nothing.
        if (folder.isEmpty())
            GTEST_SKIP() << "BREVALO_SCREENSHOTS is not set";
        // Makes missing parent folders too, since saving a picture doesn't create them.
        QDir().mkpath(folder);
        test::EsferaFixture::SetUp();
    }
    void TearDown() override {
        applyTheme(Brightness::light);
        // TearDown also runs after a skip, when the base SetUp never ran; an empty folder tells
        // that case.
        if (!folder.isEmpty())
            test::EsferaFixture::TearDown();
    }
    void save(QWidget* widget, const QString& name) {
        // Waiting work is let through before the grab, so the picture shows the settled page.
        test::drain(f.db());
        test::deliverPosted();
        EXPECT_TRUE(widget->grab().save(folder + QLatin1Char('/') + name + QStringLiteral(".png")));
    }
    QString folder;
};

TEST_F(EsferaScreenshots, ExportAndColumnsPagesInBothThemes) {
    for (Brightness b : {Brightness::light, Brightness::dark}) {
        applyTheme(b);
        const QString suffix = b == Brightness::light ? QStringLiteral("-light") : QStringLiteral("-dark");
        host.resize(1100, 900);
        EsferaScreen* page = open(term(t1));
        ASSERT_NE(page, nullptr);
        ASSERT_TRUE(test::pumpUntil([&] { return page->bookmarkletReady(); }));
        box(QStringLiteral("esfera-student-%1").arg(pau))->click();
        save(&host, QStringLiteral("esfera-wide") + suffix);
        host.resize(600, 1400);
        ASSERT_TRUE(test::pumpUntil([&] { return shown(QStringLiteral("esfera-list")) != nullptr; }));
        save(&host, QStringLiteral("esfera-narrow") + suffix);

        host.resize(1100, 900);
        test::click(shown(QStringLiteral("esfera-columns-edit")));
        ASSERT_TRUE(test::pumpUntil([&] { return columnsPage() != nullptr; }));
        save(&host, QStringLiteral("esfera-columns") + suffix);
        test::click(shown(QStringLiteral("esfera-columns-add")));
        QWidget* form = waitTopLevel(QStringLiteral("esfera-column-dialog"));
        ASSERT_NE(form, nullptr);
        form->findChild<QCheckBox*>(QStringLiteral("esfera-pick-%1").arg(c2))->click();
        save(form, QStringLiteral("esfera-column-dialog") + suffix);
        // Rejecting leaves the columns as they were, and the wait keeps this dialog from being
        // found by the next round under the same name.
        static_cast<QDialog*>(form)->reject();
        ASSERT_TRUE(
            test::pumpUntil([&] { return topLevel(QStringLiteral("esfera-column-dialog")) == nullptr; }));
        // The first pop leaves the columns page, the second the esfer@ page.
        router->pop();
        router->pop();
        test::deliverPosted();
    }
}

// The snack of a copy, where the window shows it: at the bottom, over no card's title.
TEST_F(EsferaScreenshots, TheCopySnackAtBothWidths) {
    for (Brightness b : {Brightness::light, Brightness::dark}) {
        applyTheme(b);
        for (const int width : {1440, 700}) {
            host.resize(width, 1000);
            EsferaScreen* page = open(term(t1));
            ASSERT_NE(page, nullptr);
            test::click(shown(QStringLiteral("esfera-copy")));
            ASSERT_TRUE(
                test::pumpUntil([&] { return snackText().startsWith(QStringLiteral("S'han copiat")); }));
            save(&host, QStringLiteral("esfera-copied-%1-%2")
                            .arg(width)
                            .arg(b == Brightness::light ? QStringLiteral("light") : QStringLiteral("dark")));
            // Without this the old snack would satisfy the next round's wait before its own copy
            // is done.
            messenger->removeAll();
            router->pop();
            test::deliverPosted();
        }
    }
}

} // namespace
} // namespace brevalo
