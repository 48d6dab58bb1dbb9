// Rubrics with the keyboard: a new rubric's required name, and the focus following the assessment
// from one criterion to the next.
#include "rubric_assess_test_support.h"

#include "features/rubrics/rubric_editor_new_form.h"
#include "support/page_fixture.h"
#include "ui/theme.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>

namespace brevalo {
namespace {

using test::pumpUntil;

class RubricNewFormKeysTest : public test::PageFixture {};

// Return on the empty name says "Obligatori" and stays there instead of moving on; once named,
// Return moves on to the description and Ctrl+Return there creates the rubric.
TEST_F(RubricNewFormKeysTest, ReturnOnAnEmptyNameSaysObligatoriAndCtrlReturnCreates) {
    applyTheme(Brightness::light);
    setUpHost(QSize(800, 700));
    auto* form = new RubricNewForm(*f.scope, &host);
    host.layout()->addWidget(form);
    host.show();
    QApplication::setActiveWindow(&host);
    auto* name = form->findChild<QLineEdit*>(QStringLiteral("new-rubric-name"));
    auto* description = form->findChild<QPlainTextEdit*>(QStringLiteral("new-rubric-description"));
    ASSERT_NE(name, nullptr);
    ASSERT_NE(description, nullptr);
    ASSERT_TRUE(pumpUntil([&] { return name->hasFocus(); }));

    QTest::keyClick(name, Qt::Key_Return);
    EXPECT_EQ(form->nameError(), QStringLiteral("Obligatori"));
    EXPECT_TRUE(name->hasFocus()) << "it does not move on";

    QTest::keyClicks(name, QStringLiteral("Debat"));
    EXPECT_EQ(form->nameError(), QString()) << "typing a name takes the message away";
    QTest::keyClick(name, Qt::Key_Return);
    EXPECT_TRUE(description->hasFocus());
    QTest::keyClick(description, Qt::Key_Return, Qt::ControlModifier);
    EXPECT_TRUE(pumpUntil([&] {
        const QList<Rubric> all =
            test::await(f.db().run([](Db& db) { return RubricsRepository::getRubrics(db); }));
        return all.size() == 1 && all.first().name == QStringLiteral("Debat");
    }));
}

class AssessKeysTest : public test::assess::AssessPageTest {
protected:
    bool focused(QWidget* w) { return w != nullptr && w->window()->focusWidget() == w; }
};

// A level chosen from the keyboard moves the focus to the next criterion, on its chosen level when
// it has one, so that the next answer is one key away.
TEST_F(AssessKeysTest, TheFocusFollowsToTheNextCriterion) {
    assess(0, 1, 2);
    ASSERT_NE(open(0), nullptr);
    ASSERT_TRUE(pumpUntil([&] { return levelButton(1, 2)->isSelected(); }));
    RubricLevelButton* first = levelButton(0, 1);
    first->setFocus(Qt::TabFocusReason);
    QTest::keyClick(first, Qt::Key_Space);
    ASSERT_TRUE(choicesAre({{criteria[0], levels[1]}, {criteria[1], levels[2]}}));
    EXPECT_TRUE(pumpUntil([&] { return focused(levelButton(1, 2)); }));

    // The next answer, from there: on to the third criterion's first level.
    QTest::keyClick(levelButton(1, 2), Qt::Key_Left);
    ASSERT_TRUE(focused(levelButton(1, 1)));
    QTest::keyClick(levelButton(1, 1), Qt::Key_Space);
    ASSERT_TRUE(choicesAre({{criteria[0], levels[1]}, {criteria[1], levels[1]}}));
    EXPECT_TRUE(pumpUntil([&] { return focused(levelButton(2, 0)); }));
}

} // namespace
} // namespace brevalo
