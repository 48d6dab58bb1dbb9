/*
 * Drives the curriculum import page as a user would: search the subjects, pick one, choose a cycle
 * where the subject asks for it, tick competencies and follow the text of the add button. The
 * first two tests let the page load its catalogue by itself, while the loading and failure test
 * installs a reader whose first ESO read it settles by hand. The last test checks the wording of
 * the result message alone, with no page.
 */
#include "base/app_error.h"
#include "features/competencies/competencies_test_support.h"
#include "features/competencies/curriculum_import_page.h"
#include "ui/widgets/card.h"
#include "ui/widgets/empty_state.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPromise>

namespace brevalo {
namespace {

using test::pumpUntil;

class CurriculumImportTest : public test::CompetenciesFixture {
protected:
    // The search field appears once the catalogue has been read, so waiting for it lets callers
    // look for subjects at once. The stage test builds the page itself, because its first read
    // stays open until the test ends it.
    CurriculumImportPage* open() {
        page = new CurriculumImportPage(*f.scope, groupId, &host);
        place(page);
        EXPECT_TRUE(pumpUntil([&] { return shown(QStringLiteral("curriculum-search")) != nullptr; }));
        return page;
    }
    ListTile* subjectTile(const QString& name) {
        // findChildren() returns hidden widgets as well, so visibility is checked along with the
        // title.
        for (ListTile* tile : host.findChildren<ListTile*>(QStringLiteral("curriculum-subject")))
            if (tile->isVisible() && tile->title() == name)
                return tile;
        return nullptr;
    }
    // The tile is looked up again on each poll until it appears. A failed ASSERT_TRUE leaves only
    // this function, so the calling test carries on after it.
    void pick(const QString& subject) {
        ListTile* tile = nullptr;
        ASSERT_TRUE(pumpUntil([&] { return (tile = subjectTile(subject)) != nullptr; }))
            << subject.toStdString();
        test::click(tile);
        ASSERT_TRUE(pumpUntil([&] { return shown(QStringLiteral("curriculum-add")) != nullptr; }));
    }
    QPushButton* addButton() { return shown<QPushButton>(QStringLiteral("curriculum-add")); }
    CurriculumImportPage* page = nullptr;
};

TEST_F(CurriculumImportTest, ASearchWithoutMatchStillShowsTheSource) {
    open();
    EXPECT_EQ(page->stage(), CurriculumStage::eso);
    QTest::keyClicks(shown(QStringLiteral("curriculum-search")), QStringLiteral("zzzz"));
    EXPECT_TRUE(pumpUntil([&] {
        auto* none = shown<QLabel>(QStringLiteral("curriculum-no-match"));
        return none && none->text() == QStringLiteral("No hi ha cap matèria amb aquest nom.");
    }));
    EXPECT_NE(shown(QStringLiteral("curriculum-source")), nullptr);
}

TEST_F(CurriculumImportTest, ASingleCycleSubjectStartsReadyAndUntickingEverythingDisablesTheButton) {
    open();
    pick(QStringLiteral("Tecnologia i Digitalització"));
    EXPECT_EQ(addButton()->text(), QStringLiteral("Afegeix 7 competències"));
    EXPECT_TRUE(addButton()->isEnabled());
    // All seven start ticked, as the count in the button shows; with the last one cleared the
    // button gives a hint in place of a count and is disabled.
    for (int n = 1; n <= 7; ++n)
        shown<QCheckBox>(QStringLiteral("curriculum-tick-%1").arg(n))->setChecked(false);
    EXPECT_EQ(addButton()->text(), QStringLiteral("Tria alguna competència"));
    EXPECT_FALSE(addButton()->isEnabled());
    // Back to the list and another subject: all of its competencies are ticked again.
    EXPECT_TRUE(page->clearSubject());
    pick(QStringLiteral("Llengua Catalana i Literatura"));
    // This subject needs a cycle, so the ticks alone do not enable the button: the count of 10
    // appears only after a cycle is clicked.
    EXPECT_EQ(addButton()->text(), QStringLiteral("Tria el cicle"));
    EXPECT_FALSE(addButton()->isEnabled());
    test::click(shown<QPushButton>(QStringLiteral("curriculum-cycle")));
    EXPECT_TRUE(pumpUntil([&] { return addButton()->text() == QStringLiteral("Afegeix 10 competències"); }))
        << addButton()->text().toStdString();
}

// Reads the ESO catalogue as the test says: the first read waits for the test's answer, later
// ones read the asset. Other stages read their assets.
struct HeldEsoReads {
    int count = 0;
    std::shared_ptr<QPromise<CurriculumCatalog>> first = std::make_shared<QPromise<CurriculumCatalog>>();
};

// Compares the bottom edge of the upper widget with the top edge of the lower one, both mapped
// into the page because their parents may differ. Touching counts as above: an upper widget at y
// 10 and 40 high allows a lower one from y 50 on.
bool above(QWidget* upper, QWidget* lower, QWidget* page) {
    return upper->mapTo(page, QPoint(0, upper->height())).y() <= lower->mapTo(page, QPoint(0, 0)).y();
}

TEST_F(CurriculumImportTest, TheStageSelectorStaysAboveALoadingOrFailedCatalogueAndARetryReadsItAgain) {
    // Shared by the test and the reader, so the promise and the count live as long as either still
    // holds them.
    auto reads = std::make_shared<HeldEsoReads>();
    f.setCurriculumReader([reads](CurriculumStage stage) {
        // The order of the two conditions matters: another stage returns before the count is
        // touched. The first ESO read raises it to 1 and gets the held promise, the second raises
        // it to 2 and reads the asset.
        if (stage != CurriculumStage::eso || ++reads->count > 1)
            return loadStageCurriculum(stage);
        // Started but not finished, the future keeps the page loading until the test settles it.
        reads->first->start();
        return reads->first->future();
    });
    page = new CurriculumImportPage(*f.scope, groupId, &host);
    place(page);
    auto* body = page->findChild<AsyncValueView*>(QStringLiteral("curriculum-body"));
    ASSERT_NE(body, nullptr);

    // Loading: the selector stands above the spinner.
    ASSERT_TRUE(pumpUntil([&] { return reads->count == 1 && shown(QStringLiteral("stage-selector")); }));
    EXPECT_EQ(body->state(), AsyncValueView::State::loading);
    EXPECT_TRUE(above(shown(QStringLiteral("stage-selector")), body, page));

    // Failed: still there, above the error and its retry.
    reads->first->setException(std::make_exception_ptr(
        FileSystemFailure(QStringLiteral("No s'ha pogut llegir el fitxer"), QStringLiteral("eso.json"))));
    reads->first->finish();
    ASSERT_TRUE(pumpUntil([&] { return body->state() == AsyncValueView::State::error; }));
    ASSERT_NE(shown(QStringLiteral("stage-selector")), nullptr);
    EXPECT_TRUE(above(shown(QStringLiteral("stage-selector")), body, page));

    // Another stage can be chosen from there, and ESO again: the failure is kept until a retry.
    test::click(shown(QStringLiteral("stage-primary")));
    ASSERT_TRUE(pumpUntil([&] { return shown(QStringLiteral("curriculum-search")) != nullptr; }));
    EXPECT_EQ(page->stage(), CurriculumStage::primary);
    test::click(shown(QStringLiteral("stage-eso")));
    ASSERT_TRUE(pumpUntil([&] { return body->state() == AsyncValueView::State::error; }));
    // Still 1: coming back to ESO showed the kept failure. A second read would have gone to the
    // asset and replaced the error with the list.
    EXPECT_EQ(reads->count, 1);

    // The retry lets go of the failed read and reads the catalogue again.
    test::click(waitShown<QPushButton>(QStringLiteral("async-retry")));
    EXPECT_TRUE(pumpUntil([&] { return shown(QStringLiteral("curriculum-search")) != nullptr; }));
    EXPECT_EQ(reads->count, 2);
    EXPECT_EQ(page->stage(), CurriculumStage::eso);
    ASSERT_NE(shown(QStringLiteral("stage-selector")), nullptr);
    EXPECT_TRUE(above(shown(QStringLiteral("stage-selector")), body, page));
    EXPECT_FALSE(shown<QLineEdit>(QStringLiteral("curriculum-search"))->actions().isEmpty())
        << "the search field has its icon";

    // A picked subject has no stage selector.
    pick(QStringLiteral("Tecnologia i Digitalització"));
    EXPECT_EQ(shown(QStringLiteral("stage-selector")), nullptr);
}

// The braces hold the number added, the codes that were renamed, the number skipped and the stage.
// With none added the message says so in words instead of giving a 0, and a part with nothing to
// tell adds no sentence: the first case mentions no renaming, the second no skipping.
TEST(CurriculumImportMessageTest, SaysWhatWasAddedRenamedAndSkipped) {
    EXPECT_EQ(curriculumImportMessage({0, {}, 5, CurriculumStage::eso}),
              QStringLiteral("No s'ha afegit cap competència. 5 no s'han afegit perquè ja eren al grup."));
    EXPECT_EQ(
        curriculumImportMessage({1, {QStringLiteral("MAT-CE1")}, 0, CurriculumStage::primary}),
        QStringLiteral("S'ha afegit 1 competència amb els seus criteris. La competència MAT-CE1 porta davant "
                       "l'abreviatura de l'àrea, perquè no es confongui amb una que el grup ja tenia."));
}

} // namespace
} // namespace brevalo
