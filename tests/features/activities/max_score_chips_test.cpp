// The "Nota màxima" chips follow what the field holds.
#include "features/activities/activity_form.h"
#include "features/competencies/competencies_test_support.h"
#include "ui/widgets/weight_choice.h"

#include <QLineEdit>
#include <QTest>

namespace brevalo {
namespace {

class MaxScoreChipsTest : public test::CompetenciesFixture {};

TEST_F(MaxScoreChipsTest, TheChipEqualToTheFieldIsMarkedAndNoOtherOne) {
    // The form needs a block before it shows its fields, the maximum among them.
    write([this](Db& db) {
        return GradebookRepository::addCategory(db, groupId, termId, QStringLiteral("Exàmens"), 50,
                                                CategoryKind::standard);
    });
    auto* form = new ActivityForm(*f.scope, groupId, termId, std::nullopt, std::nullopt, &host);
    place(form);
    ASSERT_TRUE(test::pumpUntil([&] { return shown(QStringLiteral("activity-max")) != nullptr; }));
    auto* max = shown<QLineEdit>(QStringLiteral("activity-max"));
    // Lists the marked chips in the order 10, 20, 100. Comparing the whole list shows both that
    // the right chip is marked and that the others are not.
    const auto marked = [&] {
        QStringList on;
        for (int value : {10, 20, 100})
            if (shown<MarkedChoiceChip>(QStringLiteral("activity-max-%1").arg(value))->isSelected())
                on << QString::number(value);
        return on;
    };
    // A new activity starts with a maximum of 10.
    EXPECT_EQ(marked(), QStringList{"10"});
    // The field is compared as a number, not as text: "10,0" marks the 10 chip. A value without a
    // chip, an empty field and letters mark none.
    const struct {
        QString typed;
        QStringList marked;
    } cases[] = {
        {QStringLiteral("20"), {"20"}},
        {QStringLiteral("7,5"), {}},
        {QStringLiteral("100"), {"100"}},
        {QStringLiteral("10,0"), {"10"}},
        {QString(), {}},
        {QStringLiteral("abc"), {}},
    };
    for (const auto& c : cases) {
        max->setFocus();
        max->selectAll();
        // The old value is deleted explicitly because typing an empty string sends no keys, so the
        // empty case would otherwise keep the "100" or "10" typed before it.
        QTest::keyClick(max, Qt::Key_Backspace);
        QTest::keyClicks(max, c.typed);
        EXPECT_EQ(marked(), c.marked) << c.typed.toStdString();
    }
    // A chip pressed writes its number, and only it stays marked.
    shown<MarkedChoiceChip>(QStringLiteral("activity-max-20"))->click();
    EXPECT_EQ(max->text(), QStringLiteral("20"));
    EXPECT_EQ(marked(), QStringList{"20"});
}

} // namespace
} // namespace brevalo
