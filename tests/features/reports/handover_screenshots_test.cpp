/*
 * Takes pictures of the handover page in its main states, once in the light and once in the dark
 * theme. Each pass goes through the loaded page, a failed save and a narrow window, and a second
 * loop shows a document that cannot be read. Both passes share one database, so what the light
 * pass stores is still there for the dark one.
 */
#include "features/reports/handover_test_support.h"

#include "support/screenshots.h"
#include "support/task_wait.h"
#include "ui/theme.h"

#include <QDir>

namespace brevalo {
namespace {

using test::pumpUntil;

// Writes what the handover page looks like, when BREVALO_SCREENSHOTS names a folder.
class HandoverScreenshots : public test::ScreenshotTest<test::HandoverFixture> {
protected:
    // Pending database work and posted events are finished first, so that the picture does not
    // catch the page halfway through a change.
    void save(const QString& name) {
        test::drain(f.db());
        test::deliverPosted();
        saveAs(&host, name);
    }
};

TEST_F(HandoverScreenshots, NotesPageInBothThemes) {
    // Data in a second school year makes the page show its row of year buttons in the pictures.
    pointOn(QStringLiteral("2025-10-01"));
    ASSERT_TRUE(pumpUntil([&] {
        const auto& all = f.scope->groupCourses();
        return all.hasValue() && all.value()->value(groupId).courses.contains(2025);
    }));
    store(2026,
          HandoverNotes{QStringLiteral("Grup participatiu, però costa mantenir el silenci després del pati.\n"
                                       "Funcionen bé els treballs en parelles."),
                        {{studentKey(anna), QStringLiteral("Seu a primera fila; necessita ulleres.")}}}
              .encode());
    for (Brightness b : {Brightness::light, Brightness::dark}) {
        applyTheme(b);
        const QString suffix = b == Brightness::light ? QStringLiteral("-light") : QStringLiteral("-dark");
        auto fail = std::make_shared<bool>(false);
        host.resize(900, 1100);
        openLoaded(std::nullopt, writesFailingWhile(fail));
        ASSERT_NE(groupNote(), nullptr);
        studentNote(biel)->setFocus();
        save(QStringLiteral("handover") + suffix);

        studentNote(biel)->clear(); // the light pass stored its line
        ASSERT_TRUE(test::waitTask(page->save()));
        *fail = true;
        // No save is called for: the page's own timer starts the write, which fails while the flag
        // is set.
        type(studentNote(biel), QStringLiteral("Treballa millor amb instruccions curtes"));
        ASSERT_TRUE(pumpUntil([&] { return page->saveFailed(); }));
        save(QStringLiteral("handover-save-failed") + suffix);
        *fail = false;
        // With the flag cleared, this stores the line, so the narrow picture is taken after a save
        // that worked.
        ASSERT_TRUE(test::waitTask(page->save()));

        host.resize(400, 800);
        save(QStringLiteral("handover-narrow") + suffix);
        delete page.data();
        test::drain(f.db());
    }
    // A document that cannot be read.
    store(2026, QStringLiteral("{malmès"));
    for (Brightness b : {Brightness::light, Brightness::dark}) {
        applyTheme(b);
        host.resize(900, 800);
        open();
        ASSERT_TRUE(pumpUntil([&] { return page->failedCourse() == 2026; }));
        save(QStringLiteral("handover-read-failed") +
             (b == Brightness::light ? QStringLiteral("-light") : QStringLiteral("-dark")));
        // The page goes before the next open(), which would otherwise add a second page to the
        // same host layout.
        delete page.data();
    }
}

} // namespace
} // namespace brevalo
