/*
 * Drives a weight picker through its chips and free field and checks that chips, field, sentence
 * and signals agree with the text in a TextController. That text is the shared state: a preset
 * chip writes to it, typing writes to it, and the picker reads it to decide which chip is selected
 * and whether the field is open. The fixture's describe callback turns a weight into a predictable
 * sentence, so one string shows both the level and the number. Separate tests cover the mapping
 * from weight to level and a chip on its own.
 */
#include "base/format.h"
#include "support/input.h"
#include "support/wait.h"
#include "ui/widgets/text_field.h"
#include "ui/widgets/weight_choice.h"

#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace brevalo {
namespace {

TEST(WeightLevelTest, PresetsHalfAndOthersWithTolerance) {
    struct Case {
        // An empty weight stands for text that holds no number; it maps to the level other, not to
        // an error.
        std::optional<double> weight;
        WeightLevel level;
        bool preset;
    };
    // The tolerance is pinned from both sides: 1 + 1e-10 still counts as normal, 1.00001 does not.
    // 0.5 has a level of its own without being a preset, which is why the picker opens the free
    // field for it.
    for (const Case& c :
         {Case{1 + 1e-10, WeightLevel::normal, true}, Case{1.00001, WeightLevel::other, false},
          Case{2, WeightLevel::twice, true}, Case{3, WeightLevel::thrice, true},
          Case{0.5, WeightLevel::half, false}, Case{std::nullopt, WeightLevel::other, false},
          Case{4, WeightLevel::other, false}}) {
        EXPECT_EQ(weightLevelOf(c.weight), c.level);
        EXPECT_EQ(isPresetWeight(c.weight), c.preset);
    }
    EXPECT_EQ(weightLevelName(WeightLevel::thrice), QStringLiteral("thrice"));
}

class WeightChoiceTest : public ::testing::Test {
protected:
    // Without an argument initialWeight stays empty, and the picker has only the controller's text
    // to start from.
    WeightChoice::Options options(std::optional<double> initial = std::nullopt) {
        WeightChoice::Options o;
        o.label = QStringLiteral("Quant compta dins del bloc?");
        // Joins level and number with a colon, so 0.5 reads "half:0,5" and 2 reads "twice:2".
        o.describe = [](double w) {
            return weightLevelName(weightLevelOf(w)) + QLatin1Char(':') + formatForEdit(w);
        };
        o.initialWeight = initial;
        // An empty result means the text is accepted. The missing number is tested first because
        // reading *n without one is undefined; zero is refused along with negatives.
        o.validator = [](const QString& text) -> std::optional<QString> {
            const std::optional<double> n = parseNumber(text);
            if (!n || *n <= 0)
                return QStringLiteral("Posa un nombre més gran que 0");
            return std::nullopt;
        };
        return o;
    }
    // options() does not supply this text, so it must match what the picker shows by itself,
    // character for character.
    QString hint() const { return QStringLiteral("0,5 = la meitat · 4 = el quàdruple"); }
};

TEST_F(WeightChoiceTest, AHalfWeightStartsWithTheFreeFieldOpen) {
    TextController controller(QStringLiteral("0,5"));
    WeightChoice picker(&controller, options(0.5));
    picker.show();
    EXPECT_TRUE(picker.isCustom());
    EXPECT_TRUE(picker.chip(WeightLevel::other)->isSelected());
    EXPECT_FALSE(picker.chip(WeightLevel::normal)->isSelected());
    EXPECT_TRUE(picker.field()->isVisible());
    EXPECT_EQ(picker.field()->text(), QStringLiteral("0,5"));
    EXPECT_EQ(picker.sentence(), QStringLiteral("half:0,5"));
    EXPECT_FALSE(picker.startedInvalid());
}

// The field's label stays above the number it holds, empty or not, focused or not.
TEST_F(WeightChoiceTest, TheFreeFieldKeepsItsLabelOverANumber) {
    TextController controller(QStringLiteral("0,5"));
    WeightChoice picker(&controller, options(0.5));
    picker.show();
    auto* field = qobject_cast<TextField*>(picker.field());
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->label(), QStringLiteral("Vegades"));
    EXPECT_EQ(field->accessibleName(), QStringLiteral("Vegades"));
    EXPECT_TRUE(field->labelFloats());
    EXPECT_TRUE(field->placeholderText().isEmpty());
    field->clear();
    EXPECT_FALSE(field->labelFloats()); // resting inside the empty field, still shown
}

TEST_F(WeightChoiceTest, APresetReplacesTheFreeValueOnceAndAgainDoesNothing) {
    TextController controller(QStringLiteral("1,5"));
    WeightChoice picker(&controller, options());
    picker.show();
    // The spy is attached after construction, so it counts just what the clicks below cause.
    QSignalSpy changed(&picker, &WeightChoice::changed);
    ASSERT_TRUE(picker.isCustom());

    // The preset overwrites the typed 1,5 in the controller with 2, closes the field and reports
    // one change.
    test::click(picker.chip(WeightLevel::twice), Qt::LeftButton);
    EXPECT_FALSE(picker.isCustom());
    EXPECT_FALSE(picker.field()->isVisible());
    EXPECT_EQ(controller.text(), QStringLiteral("2"));
    EXPECT_EQ(changed.count(), 1);
    EXPECT_TRUE(picker.chip(WeightLevel::twice)->isSelected());
    EXPECT_EQ(picker.sentence(), QStringLiteral("twice:2"));

    // The text is already 2, so the second click leaves the count at 1 and does not deselect the
    // chip.
    test::click(picker.chip(WeightLevel::twice), Qt::LeftButton);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_TRUE(picker.chip(WeightLevel::twice)->isSelected());
}

TEST_F(WeightChoiceTest, AnotherValueKeepsTheTextAndFocusesTheField) {
    TextController controller(QStringLiteral("2"));
    WeightChoice picker(&controller, options());
    picker.show();
    // A field gets keyboard focus only in an active window, and the selection checked below
    // depends on that focus.
    picker.activateWindow();
    EXPECT_TRUE(picker.chip(WeightLevel::twice)->isSelected());
    test::click(picker.chip(WeightLevel::other), Qt::LeftButton);
    EXPECT_TRUE(picker.isCustom());
    EXPECT_EQ(picker.field()->text(), QStringLiteral("2"));
    // The text is selected once the field takes the focus, right after the click.
    EXPECT_TRUE(test::pumpUntil([&] { return picker.field()->selectedText() == QStringLiteral("2"); }));
    EXPECT_FALSE(picker.chip(WeightLevel::twice)->isSelected());

    // Typing a preset's value keeps the free field: only the chips change it.
    QSignalSpy changed(&picker, &WeightChoice::changed);
    // Clearing and then typing 3 add up to one changed signal, although the text passes through
    // empty on the way.
    picker.field()->clear();
    QTest::keyClicks(picker.field(), QStringLiteral("3"));
    EXPECT_EQ(controller.text(), QStringLiteral("3"));
    EXPECT_TRUE(picker.isCustom());
    EXPECT_FALSE(picker.chip(WeightLevel::thrice)->isSelected());
    EXPECT_EQ(changed.count(), 1);
}

TEST_F(WeightChoiceTest, InvalidTextsShowTheHint) {
    // Nothing, zero, a negative and a word: none is a usable weight, so the free field is open and
    // the hint replaces the describe sentence.
    for (const QString& text :
         {QString(), QStringLiteral("0"), QStringLiteral("-2"), QStringLiteral("dos")}) {
        TextController controller(text);
        WeightChoice picker(&controller, options());
        EXPECT_EQ(picker.sentence(), hint()) << text.toStdString();
        EXPECT_TRUE(picker.isCustom());
    }
    TextController controller(QStringLiteral("2"));
    WeightChoice picker(&controller, options());
    // The text 2 alone would read "twice:2"; an error set from outside is enough to bring the hint
    // back.
    picker.setErrorText(QStringLiteral("Massa gran"));
    EXPECT_EQ(picker.sentence(), hint());
}

TEST_F(WeightChoiceTest, StartingInvalidValidatesOnEveryKeystroke) {
    TextController controller(QStringLiteral("0"));
    WeightChoice picker(&controller, options());
    // isVisible() is true only when the parents are shown too, so the error label can be checked
    // only after this.
    picker.show();
    auto* error = picker.findChild<QLabel*>(QStringLiteral("weight-field-error"));
    EXPECT_TRUE(picker.startedInvalid());
    EXPECT_TRUE(error->isVisible());
    // With the old text selected the key replaces it, giving 4 rather than 04. 4 is valid but has
    // no level of its own, hence "other:4".
    picker.field()->selectAll();
    QTest::keyClicks(picker.field(), QStringLiteral("4"));
    EXPECT_FALSE(error->isVisible());
    EXPECT_EQ(picker.sentence(), QStringLiteral("other:4"));

    // A picker that started valid shows the validator's verdict only when the form validates.
    TextController valid(QStringLiteral("1,5"));
    WeightChoice quiet(&valid, options());
    quiet.show();
    auto* quietError = quiet.findChild<QLabel*>(QStringLiteral("weight-field-error"));
    quiet.field()->selectAll();
    // Backspace removes the whole selection and leaves the field empty, which the validator
    // refuses; the error stays hidden until validate() is called.
    QTest::keyClick(quiet.field(), Qt::Key_Backspace);
    EXPECT_FALSE(quietError->isVisible());
    EXPECT_FALSE(quiet.validate());
    EXPECT_TRUE(quietError->isVisible());
}

TEST_F(WeightChoiceTest, FollowsANewControllerAndSubmits) {
    // Both controllers are declared before the picker, which holds pointers to them, so they are
    // destroyed after it.
    TextController first(QStringLiteral("1"));
    TextController second(QStringLiteral("3"));
    WeightChoice::Options o = options();
    o.submittable = true;
    o.fieldKey = QStringLiteral("criterion-weight");
    WeightChoice picker(&first, o);
    picker.show();
    EXPECT_EQ(picker.field()->objectName(), QStringLiteral("criterion-weight"));
    picker.setController(&second);
    EXPECT_TRUE(picker.chip(WeightLevel::thrice)->isSelected());
    // The replaced controller must no longer drive the picker: setting it to 2 leaves the chip for
    // 3 selected.
    first.setText(QStringLiteral("2"));
    EXPECT_TRUE(picker.chip(WeightLevel::thrice)->isSelected());

    // Opens the free field so that Return can be sent to it; the text 3 is kept and becomes the
    // signal's argument.
    test::click(picker.chip(WeightLevel::other), Qt::LeftButton);
    QSignalSpy submitted(&picker, &WeightChoice::submitted);
    QTest::keyClick(picker.field(), Qt::Key_Return);
    ASSERT_EQ(submitted.count(), 1);
    EXPECT_EQ(submitted.first().first().toString(), QStringLiteral("3"));
}

// The chip reports presses but leaves its state to its owner, who changes it through
// setSelected(); this holds whether it starts selected or not.
TEST(MarkedChoiceChipTest, APressAlwaysReportsAndTheChipIsAnExclusiveChoice) {
    MarkedChoiceChip chip(QStringLiteral("Normal"), true);
    chip.show();
    QSignalSpy pressed(&chip, &MarkedChoiceChip::selectedPressed);
    test::click(&chip, Qt::LeftButton);
    EXPECT_EQ(pressed.count(), 1);
    EXPECT_TRUE(chip.isSelected()); // a press does not toggle it
    chip.setSelected(false);
    test::click(&chip, Qt::LeftButton);
    EXPECT_EQ(pressed.count(), 2);
    EXPECT_FALSE(chip.isSelected());
    EXPECT_GE(chip.sizeHint().height(), 48);
}

} // namespace
} // namespace brevalo
