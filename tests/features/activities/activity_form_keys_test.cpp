// The activity form and the curriculum page with the keyboard: the keys that save, and where the
// focus goes when a choice rebuilds the page.
#include "data/tables/table_ops.h"
#include "features/activities/activity_form.h"
#include "features/competencies/competencies_test_support.h"
#include "features/competencies/curriculum_import_page.h"
#include "ui/theme.h"
#include "ui/widgets/card.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>

namespace brevalo {
namespace {

using test::await;
using test::pumpUntil;

// Opens the activity form on top of the shared fixture and reads back what it saved. A test calls
// open() before it looks up a field, and may delete the form and open another.
class ActivityFormKeysTest : public test::CompetenciesFixture {
protected:
    // The theme is set before the base fixture starts, so widgets made from then on find it in
    // place.
    void SetUp() override {
        applyTheme(Brightness::light);
        CompetenciesFixture::SetUp();
    }
    // Returns once the name field is shown and the database has been drained. Without that wait a
    // test could send keys to a form that is still loading.
    ActivityForm* open() {
        form = new ActivityForm(*f.scope, groupId, termId, std::nullopt, std::nullopt, &host);
        place(form);
        pumpUntil([&] { return shown(QStringLiteral("activity-name")) != nullptr; });
        test::drain(f.db());
        return form;
    }
    // Runs the query through the database object and waits for the result. Ordering by id puts the
    // newest activity last, which the save test relies on.
    QList<Activity> activities() {
        return await(
            f.db().run([](Db& db) { return selectRows<Activity>(db, QStringLiteral("ORDER BY id")); }));
    }
    static QWidget* focused() { return QApplication::focusWidget(); }
    // Set by open(). The save test deletes the form and resets this pointer between rounds so that
    // it does not dangle.
    ActivityForm* form = nullptr;
};

// Return in the name and Ctrl+Return or Ctrl+S anywhere in the form save it; an empty name says why.
TEST_F(ActivityFormKeysTest, ReturnAndCtrlReturnSaveTheForm) {
    block(termId);
    struct Case {
        const char* what;
        const char* field;
        Qt::Key key;
        Qt::KeyboardModifiers mods;
    };
    const Case cases[] = {
        {"Return in the name", "activity-name", Qt::Key_Return, Qt::NoModifier},
        {"Ctrl+Return in the description", "activity-description", Qt::Key_Return, Qt::ControlModifier},
        {"Ctrl+S on the maximum", "activity-max", Qt::Key_S, Qt::ControlModifier},
    };
    // Number of activities expected so far; the table is not emptied between rounds.
    int saved = 0;
    for (const Case& c : cases) {
        open();
        auto* name = shown<QLineEdit>(QStringLiteral("activity-name"));
        ASSERT_NE(name, nullptr);
        QWidget* field = shown(QString::fromLatin1(c.field));
        ASSERT_NE(field, nullptr) << c.what;
        // First press, with the name still empty: the error under the name shows that the key
        // reached the save action.
        field->setFocus();
        QTest::keyClick(field, c.key, c.mods);
        EXPECT_TRUE(pumpUntil([&] {
            auto* error = shown<QLabel>(QStringLiteral("activity-name-error"));
            return error && error->text() == QStringLiteral("Obligatori");
        })) << c.what;
        // The refused save must not have written a row.
        EXPECT_EQ(activities().size(), saved) << c.what;

        name->setText(QString::fromLatin1(c.what));
        // The focus is set again so that the second press starts from the field under test,
        // wherever the refused save left it.
        field->setFocus();
        QTest::keyClick(field, c.key, c.mods);
        // The save may finish after the key press returns, so the row count is polled until it has
        // grown by one.
        EXPECT_TRUE(pumpUntil([&] { return int(activities().size()) == saved + 1; })) << c.what;
        ++saved;
        EXPECT_EQ(activities().last().name, QString::fromLatin1(c.what));
        // The old form has to go before the next round: its fields have the same object names, and
        // shown() could find them instead of the new ones.
        delete form;
        form = nullptr;
    }
}

// Choosing the rubric type rebuilds the form: the focus stays on the choice, where the keyboard was.
TEST_F(ActivityFormKeysTest, ChoosingTheRubricTypeKeepsTheFocusOnTheChoice) {
    block(termId);
    open();
    // The second choice switches back from the rubric type, so each step is a real change that
    // rebuilds the form.
    for (const QString& choice :
         {QStringLiteral("activity-type-rubric"), QStringLiteral("activity-type-numeric")}) {
        // Looked up afresh in each round, since the rebuild replaces the buttons.
        auto* button = shown<QPushButton>(choice);
        ASSERT_NE(button, nullptr);
        button->setFocus();
        QTest::keyClick(button, Qt::Key_Return);
        // The old button is compared by address alone and not read, as it may be gone by now.
        // Asking for a different widget with the same name shows both that the rebuild has
        // happened and that the focus was carried over.
        EXPECT_TRUE(pumpUntil([&] {
            QWidget* now = focused();
            return now != nullptr && now != button && now->objectName() == choice && now->isVisible();
        })) << choice.toStdString()
            << " focus: " << (focused() ? focused()->objectName().toStdString() : "none");
    }
}

// Adds only the theme to the base fixture; the test builds its page itself.
class CurriculumFocusTest : public test::CompetenciesFixture {
protected:
    void SetUp() override {
        applyTheme(Brightness::light);
        CompetenciesFixture::SetUp();
    }
};

// Choosing a cycle shows its competencies: the focus goes to the first one, not to the page.
TEST_F(CurriculumFocusTest, ChoosingACycleTakesTheFocusToTheFirstCompetency) {
    auto* page = new CurriculumImportPage(*f.scope, groupId, &host);
    place(page);
    ListTile* tile = nullptr;
    // The subjects may appear only after loading, so the search repeats until a visible tile has
    // this title. The pointer is kept for the click below.
    ASSERT_TRUE(pumpUntil([&] {
        for (ListTile* t : host.findChildren<ListTile*>(QStringLiteral("curriculum-subject")))
            if (t->isVisible() && t->title() == QStringLiteral("Llengua Catalana i Literatura"))
                tile = t;
        return tile != nullptr;
    }));
    test::click(tile);
    auto* chip = waitShown<QPushButton>(QStringLiteral("curriculum-cycle"));
    ASSERT_NE(chip, nullptr);
    // The chip is chosen by key and not by click, as the rule is about where the keyboard
    // continues.
    chip->setFocus();
    QTest::keyClick(chip, Qt::Key_Return);
    // The name alone is not enough: the focused widget must also be visible, or further keys would
    // go to something the user cannot see.
    EXPECT_TRUE(pumpUntil([&] {
        QWidget* now = QApplication::focusWidget();
        return now != nullptr && now->objectName() == QStringLiteral("curriculum-tick-1") && now->isVisible();
    })) << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : "none");
}

} // namespace
} // namespace brevalo
