#include "features/competencies/competencies_test_support.h"
#include "features/competencies/curriculum_import_page.h"
#include "ui/widgets/card.h"

#include <QCheckBox>
#include <QLineEdit>

namespace brevalo {
namespace {

using test::pumpUntil;

class CurriculumImportTest : public test::CompetenciesFixture {
protected:
    CurriculumImportPage* open() {
        page = new CurriculumImportPage(*f.scope, groupId, &host);
        place(page);
        EXPECT_TRUE(pumpUntil([&] { return shown(QStringLiteral("curriculum-search")) != nullptr; }));
        return page;
    }
    ListTile* subjectTile(const QString& name) {
        for (ListTile* tile : host.findChildren<ListTile*>(QStringLiteral("curriculum-subject")))
            if (tile->isVisible() && tile->title() == name)
                return tile;
        return nullptr;
    }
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
    for (int n = 1; n <= 7; ++n)
        shown<QCheckBox>(QStringLiteral("curriculum-tick-%1").arg(n))->setChecked(false);
    EXPECT_EQ(addButton()->text(), QStringLiteral("Tria alguna competència"));
    EXPECT_FALSE(addButton()->isEnabled());
    // Back to the list and another subject: all of its competencies are ticked again.
    EXPECT_TRUE(page->clearSubject());
    pick(QStringLiteral("Llengua Catalana i Literatura"));
    EXPECT_EQ(addButton()->text(), QStringLiteral("Tria el cicle"));
    EXPECT_FALSE(addButton()->isEnabled());
    test::click(shown<QPushButton>(QStringLiteral("curriculum-cycle")));
    EXPECT_TRUE(pumpUntil([&] { return addButton()->text() == QStringLiteral("Afegeix 10 competències"); }))
        << addButton()->text().toStdString();
}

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
