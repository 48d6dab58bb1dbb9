#include "base/error_log.h"
#include "data/app_database.h"
#include "data/repositories/gradebook_repository.h"
#include "data/repositories/groups_repository.h"
#include "features/students/student_form/photo_picker.h"
#include "features/students/student_form/student_edit_screen.h"
#include "features/students/student_form/student_form_values.h"
#include "features/students/student_form/student_form_widgets.h"
#include "shell/routes.h"
#include "support/app_scope_fixture.h"
#include "support/fake_native_services.h"
#include "support/input.h"
#include "support/jpeg_photo.h"
#include "support/seed.h"
#include "support/wait.h"
#include "ui/error_reporting.h"
#include "ui/feedback.h"
#include "ui/router.h"
#include "ui/widgets/empty_state.h"
#include "ui/widgets/snack_bar.h"
#include "ui/widgets/text_field.h"

#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace brevalo;
using namespace brevalo::student_form;
namespace seed = brevalo::test::seed;

namespace {

// The visibility test skips a dialog that has been closed but not deleted yet, so an answered
// question does not count as open. Null means no question is showing.
QDialog* openDialog() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QStringLiteral("confirm-dialog") && w->isVisible())
            return qobject_cast<QDialog*>(w);
    return nullptr;
}

// Gives an empty string when there is no dialog or no label of that name, so a comparison fails
// with a readable message instead of crashing.
QString dialogText(const char* name) {
    QDialog* dialog = openDialog();
    auto* label = dialog ? dialog->findChild<QLabel*>(QString::fromLatin1(name)) : nullptr;
    return label ? label->text() : QString();
}

// Answers the open question and waits until it is gone: the question's coroutine has gone on by then.
void answerDialog(bool confirm) {
    ASSERT_TRUE(test::pumpUntil([] { return openDialog() != nullptr; }));
    // The QPointer turns null when the dialog is destroyed, which is the signal waited for below;
    // a plain pointer would not show it.
    QPointer<QDialog> dialog = openDialog();
    test::click(dialog->findChild<QPushButton*>(confirm ? "confirm-ok" : "confirm-cancel"), Qt::LeftButton);
    ASSERT_TRUE(test::pumpUntil([&] { return dialog.isNull(); }));
}

// No messenger and no current snack both give an empty string, so this can be polled inside
// pumpUntil before any snack has appeared.
QString snackText(SnackMessenger* messenger) {
    return messenger && messenger->current() ? messenger->current()->text() : QString();
}

// Tests steer the fake picker through nextPhoto and pickerFails, and read picks to learn that it
// was called. The router is made only when a test opens a page, so a test can still change the
// database or the picker first.
struct StudentFormTest : ::testing::Test {
    test::ScopeFixture f;
    AppScope& scope = *f.scope;
    test::FakeNativeServices native;
    qint64 group = 0;
    // What the fake picker hands over next: bytes, none (cancelled) or a failure.
    std::optional<QByteArray> nextPhoto;
    bool pickerFails = false;
    int picks = 0;

    std::unique_ptr<Router> router;
    std::optional<QVariant> popped;

    void SetUp() override {
        group = seed::group(scope.database(), QStringLiteral("1r ESO A"));
        // The lambda captures the fixture, so it must not stay installed after the test; TearDown
        // takes it out.
        setPhotoPicker([this](QWidget*, ImageSource source) -> QCoro::Task<std::optional<QByteArray>> {
            EXPECT_EQ(source, ImageSource::gallery);
            ++picks;
            // Thrown inside the coroutine, so the failure reaches the form where it awaits the
            // picker, as with a real one.
            if (pickerFails)
                throw FormatFailure(QStringLiteral("No és una imatge que se sàpiga llegir"));
            std::optional<QByteArray> photo = nextPhoto; // a copy: the member would be moved out
            co_return photo;
        });
    }
    // The order counts: the picker that points at this fixture goes first, then a question left
    // open is rejected while its page still exists, then the router goes with its pages, and last
    // the events still posted are delivered.
    void TearDown() override {
        setPhotoPicker({});
        if (QDialog* dialog = openDialog())
            dialog->reject();
        router.reset();
        test::deliverPosted();
    }

    // A router whose group page is a plain label, so the form's pages are the real ones.
    void makeRouter(bool withGroupPage = true) {
        // Passing false leaves the group route without a builder, which the test about saving with
        // no page below relies on.
        QHash<QString, PageBuilder> builders;
        if (withGroupPage)
            builders.insert(route::group,
                            [](const RouteState&) { return new QLabel(QStringLiteral("grup")); });
        builders.insert(route::studentNew, [this](const RouteState& s) -> QWidget* {
            return new StudentEditScreen(scope, routeId(s, QStringLiteral("groupId")));
        });
        builders.insert(route::studentEdit, [this](const RouteState& s) -> QWidget* {
            return new StudentEditScreen(scope, routeId(s, QStringLiteral("groupId")),
                                         routeId(s, QStringLiteral("studentId")));
        });
        router = std::make_unique<Router>(appRouteTable(), builders);
        router->view()->resize(900, 800);
        router->view()->show();
        router->view()->activateWindow();
        // A widget reports keyboard focus only in the active window, so the hasFocus() checks and
        // the typing depend on this wait.
        EXPECT_TRUE(test::pumpUntil([this] { return router->view()->isActiveWindow(); }));
    }

    // Takes the location by value because the coroutine goes on after the caller's string is gone.
    // The task from push() finishes when the pushed page closes and yields what it closed with.
    QCoro::Task<void> awaitPop(QString location) {
        QCoro::Task<QVariant> pushing = router->push(location);
        popped = co_await std::move(pushing);
    }

    // Opens the form above the group page; `popped` gets what it closes with.
    StudentEditScreen* open(const QString& location) {
        // Replaces the router of an earlier open() and its pages with it, so a page pointer from
        // before is no longer valid and callers must take the one returned here.
        makeRouter();
        router->go(QStringLiteral("/groups/%1").arg(group));
        // Cleared before the push, or a wait on popped could be met by the result of the previous
        // form.
        popped.reset();
        // The coroutine runs at once up to its first real wait, so the form is already the top
        // page on the next line.
        QCoro::connect(awaitPop(location), router.get(), [] {});
        auto* page = qobject_cast<StudentEditScreen*>(router->topPage());
        EXPECT_NE(page, nullptr);
        if (page) {
            EXPECT_TRUE(test::pumpUntil([page] { return !page->isLoading(); }));
        }
        // The page has loaded, but other reads may still be under way; they are finished here so
        // that tests start from a settled form.
        test::drain(scope.database());
        return page;
    }
    StudentEditScreen* openNew() { return open(QStringLiteral("/groups/%1/students/new").arg(group)); }
    StudentEditScreen* openEdit(qint64 student) {
        return open(QStringLiteral("/groups/%1/students/%2/edit").arg(group).arg(student));
    }

    QList<Student> students() {
        return test::await(
            scope.database().run([this](Db& db) { return GroupsRepository::getStudents(db, group); }));
    }
    // None means no photo is stored, which is not the same as an empty array.
    std::optional<QByteArray> photoOf(qint64 student) {
        return test::await(
            scope.database().run([student](Db& db) { return GroupsRepository::getPhoto(db, student); }));
    }
    // Gives the student personal competency choices in `activities` activities.
    void adaptIn(qint64 student, int activities) {
        // Builds the whole chain the choice hangs on: a term, a category and one competency owned
        // by the student. Each activity then gets that competency as the student's own choice, so
        // 2 activities give a count of 2 in adaptedActivities().
        test::await(scope.database().transaction([=, this](Db& db) {
            const qint64 termId = seed::term(db, QStringLiteral("1r trimestre"), QStringLiteral("2026-09-08"),
                                             QStringLiteral("2026-12-22"));
            const qint64 block = GradebookRepository::addCategory(
                db, group, termId, QStringLiteral("Exàmens"), 50, CategoryKind::standard);
            const qint64 own =
                GradebookRepository::addCompetency(db, QStringLiteral("CP1"), QString(), group, student);
            for (int i = 0; i < activities; ++i) {
                const qint64 activity = GradebookRepository::addActivity(
                    db, block, QStringLiteral("Prova %1").arg(i), QStringLiteral("2026-10-01"), 10, 1,
                    ActivityType::numeric, std::nullopt, QString());
                GradebookRepository::setAdaptedCompetencies(db, activity, {own}, student);
            }
        }));
    }
    int adaptedActivities(qint64 student) {
        return test::await(scope.database().run(
            [student](Db& db) { return GradebookRepository::countAdaptedActivities(db, student); }));
    }

    // Records a failure with the name when nothing matches, which tells a renamed widget from a
    // wrong value.
    template <class W> static W* find(QWidget* page, const char* name) {
        W* w = page->findChild<W*>(QString::fromLatin1(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    // Sends real key presses, so length limits and change signals apply. The text goes in at the
    // cursor and replaces nothing: typing " Pons" after a loaded "Serra" gives "Serra Pons".
    static void type(QWidget* page, const char* field, const QString& text) {
        auto* edit = find<QLineEdit>(page, field);
        edit->setFocus();
        QTest::keyClicks(edit, text);
    }
    static void click(QWidget* page, const char* name) {
        test::click(find<QAbstractButton>(page, name), Qt::LeftButton);
    }
    // Waits for the form to close and expects it to hand over a snack. If it closed with something
    // else, the failure is recorded and an empty snack returned.
    PopSnack poppedSnack() {
        EXPECT_TRUE(test::pumpUntil([this] { return popped.has_value(); }));
        EXPECT_TRUE(popped && popped->canConvert<PopSnack>());
        return popped ? popped->value<PopSnack>() : PopSnack{};
    }
    // Presses the app bar's back arrow.
    void back(StudentEditScreen* page) { click(page, "app-bar-back"); }
};

} // namespace

TEST(StudentFormValues, ChangesIgnoreSpacesAndPassOnlyWhatDiffers) {
    const StudentFormValues saved{QStringLiteral("Marta"), QStringLiteral("Puig"), QStringLiteral("Nota"),
                                  true};
    // Every text field is compared after trimming, line breaks included, so all three padded
    // values here equal the saved ones.
    EXPECT_FALSE(studentFormHasChanges({" Marta ", "Puig  ", "\nNota", true}, saved, false));
    // With identical values the third argument alone is enough to count as a change.
    EXPECT_TRUE(studentFormHasChanges(saved, saved, true));
    EXPECT_TRUE(studentFormHasChanges({"Marta", "Puig", "Nota", false}, saved, false));
    EXPECT_TRUE(studentFormHasChanges({"Marta", "Puig Soler", "Nota", true}, saved, false));

    // Each field of the result is optional, and an unset one means that column is left alone.
    const StudentChanges none = studentFormChanges({" Marta", "Puig ", "Nota", true}, saved);
    // Asks whether supportPlan is set at all, not whether it is true; both sides have the plan, so
    // it must be unset.
    EXPECT_FALSE(none.firstName || none.lastName || none.notes || none.supportPlan);
    const StudentChanges some = studentFormChanges({"Marta", " Puig Soler ", "", false}, saved);
    EXPECT_FALSE(some.firstName);
    EXPECT_EQ(some.lastName, QStringLiteral("Puig Soler"));
    // Emptied notes are a change to an empty text, not an unset field. An unset optional would not
    // equal QString(), so the two cases cannot be confused.
    EXPECT_EQ(some.notes, QString());
    EXPECT_EQ(some.supportPlan, false);

    // Blank last names leave no space at the end of the full name.
    EXPECT_EQ(studentFormName({" Marta ", "  ", "", false}), QStringLiteral("Marta"));
    EXPECT_EQ(studentFormName({"Marta", " Puig Soler ", "", false}), QStringLiteral("Marta Puig Soler"));
}

TEST(StudentFormFields, NameFieldsStopAtTheStoredLength) {
    // This emoji takes two UTF-16 units, so it counts as 2 towards the limit and could be cut in
    // half by a limit that counts units blindly.
    const QString emoji = QStringLiteral("\U0001F600");
    struct Case {
        const char* what;
        QString before;
        QString typed;
        int max;
        QString expected;
    };
    // With 78 characters there is room for 2, so "bcde" is cut to "bc" and the emoji just fits.
    // With 79 there is room for only half of the emoji, so it is left out whole and the text stays
    // at 79.
    const Case cases[] = {
        {"typing stops at the limit", QString(78, u'a'), QStringLiteral("bcde"), 80,
         QString(78, u'a') + "bc"},
        {"a full field refuses more", QString(120, u'c'), QStringLiteral("x"), 120, QString(120, u'c')},
        {"an emoji is not split", QString(79, u'a'), emoji, 80, QString(79, u'a')},
        {"an emoji that fits stays", QString(78, u'a'), emoji, 80, QString(78, u'a') + emoji},
    };
    for (const Case& c : cases) {
        QLineEdit edit;
        limitStoredLength(&edit, c.max);
        edit.setText(c.before);
        edit.setCursorPosition(int(c.before.size()));
        edit.insert(c.typed);
        EXPECT_EQ(edit.text(), c.expected) << c.what;
    }
    // A paste longer than the room left is cut.
    QLineEdit edit;
    limitStoredLength(&edit, 80);
    edit.insert(QString(100, u'z'));
    EXPECT_EQ(edit.text(), QString(80, u'z'));
}

TEST_F(StudentFormTest, NewStudentNeedsANameAndClosesWithTheAddedSnack) {
    StudentEditScreen* page = openNew();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->appBar()->title(), QStringLiteral("Nou alumne"));
    // The first name gets the focus by itself, so typing can begin without a click.
    EXPECT_TRUE(
        test::pumpUntil([page] { return page->findChild<QLineEdit*>("student-first-name")->hasFocus(); }));

    // Typing stops at 80 characters in the first name and at 120 in the last names.
    type(page, "student-first-name", QString(85, u'a'));
    type(page, "student-last-name", QString(125, u'b'));
    EXPECT_EQ(find<QLineEdit>(page, "student-first-name")->text().size(), 80);
    EXPECT_EQ(find<QLineEdit>(page, "student-last-name")->text().size(), 120);
    // Emptied so that the test of a blank name starts from nothing.
    find<QLineEdit>(page, "student-first-name")->clear();
    find<QLineEdit>(page, "student-last-name")->clear();

    // A name of spaces only counts as missing: the error shows, nothing is inserted and the form
    // stays open.
    type(page, "student-first-name", QStringLiteral("   "));
    click(page, "student-save");
    auto* error = find<QLabel>(page, "student-first-name-error");
    EXPECT_TRUE(test::pumpUntil([&] { return error->isVisible(); }));
    EXPECT_EQ(error->text(), QStringLiteral("Escriu el nom de l'alumne"));
    EXPECT_TRUE(students().isEmpty());
    EXPECT_FALSE(popped.has_value());

    // The three spaces from before are still in the field, so it now reads "   Marta " and is
    // trimmed on both sides when it is stored.
    type(page, "student-first-name", QStringLiteral("Marta "));
    type(page, "student-last-name", QStringLiteral(" Puig Soler"));
    find<QPlainTextEdit>(page, "student-notes-editor")->setPlainText(QStringLiteral("Li costa la lectura "));
    click(page, "student-support-plan-switch");
    // The other save button this time; student-save was used for the refused attempt above.
    click(page, "student-save-action");
    // The snack is not shown by the form itself but handed to whoever opened it, because the form
    // is closing.
    const PopSnack snack = poppedSnack();
    EXPECT_EQ(snack.message, QStringLiteral("S'ha afegit Marta Puig Soler"));
    EXPECT_FALSE(snack.subjectDeleted);
    const QList<Student> stored = students();
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored[0].firstName, QStringLiteral("Marta"));
    EXPECT_EQ(stored[0].lastName, QStringLiteral("Puig Soler"));
    EXPECT_EQ(stored[0].notes, QStringLiteral("Li costa la lectura"));
    EXPECT_TRUE(stored[0].supportPlan);
    EXPECT_FALSE(photoOf(stored[0].id));
    // Nothing of the form's own is recorded.
    EXPECT_TRUE(f.log().recentEntries().isEmpty());
}

TEST_F(StudentFormTest, SaveAndAddAnotherKeepsThePageWithAnEmptyForm) {
    StudentEditScreen* page = openNew();
    ASSERT_NE(page, nullptr);
    const QByteArray photo = test::jpegOfSize(40, 30, Qt::red);
    // The first pass uses the button, the second presses Enter in the last names; both must save
    // and clear the form. The same page is used twice, so anything left over from Aina would show
    // up in Pau's pass.
    for (bool withEnter : {false, true}) {
        nextPhoto = photo;
        click(page, "student-photo-pick");
        ASSERT_TRUE(test::pumpUntil([page] { return page->hasPendingPhoto(); }));
        type(page, "student-first-name", withEnter ? QStringLiteral("Pau") : QStringLiteral("Aina"));
        type(page, "student-last-name", QStringLiteral("Vidal"));
        // A click toggles, so this turns the plan on only if the previous save has reset the
        // switch to off.
        click(page, "student-support-plan-switch");
        if (withEnter)
            QTest::keyClick(find<QLineEdit>(page, "student-last-name"), Qt::Key_Return);
        else
            click(page, "student-save-another");
        const QString expected =
            withEnter ? QStringLiteral("S'ha afegit Pau Vidal") : QStringLiteral("S'ha afegit Aina Vidal");
        // The expected text carries the name, so the first pass's snack cannot satisfy the wait in
        // the second.
        ASSERT_TRUE(test::pumpUntil([&] { return snackText(page->messenger()) == expected; }));
        EXPECT_FALSE(popped.has_value());
        EXPECT_EQ(router->topPage(), page);
        EXPECT_TRUE(find<QLineEdit>(page, "student-first-name")->text().isEmpty());
        EXPECT_TRUE(find<QLineEdit>(page, "student-last-name")->text().isEmpty());
        EXPECT_FALSE(find<QAbstractButton>(page, "student-support-plan-switch")->isChecked());
        EXPECT_FALSE(page->hasPendingPhoto());
        EXPECT_FALSE(page->isDirty());
        // Focus returns to the first name, ready for the next student.
        EXPECT_TRUE(find<QLineEdit>(page, "student-first-name")->hasFocus());
    }
    const QList<Student> stored = students();
    ASSERT_EQ(stored.size(), 2);
    for (const Student& s : stored) {
        EXPECT_TRUE(s.supportPlan);
        // Both students got the photo, byte for byte, so a photo picked for one is saved with that
        // one and must be picked again for the next.
        EXPECT_EQ(photoOf(s.id), photo) << s.firstName.toStdString();
    }
    // An untouched form leaves without asking.
    back(page);
    EXPECT_TRUE(test::pumpUntil([this] { return popped.has_value(); }));
    // An invalid value means there is no snack to show, although two students were added: their
    // snacks already appeared on the form itself.
    EXPECT_FALSE(popped->isValid());
}

TEST_F(StudentFormTest, LeavingAsksOnlyWhenSomethingReallyChanged) {
    const qint64 id = seed::student(scope.database(), group, QStringLiteral("Joan"), QStringLiteral("Serra"));
    StudentEditScreen* page = openEdit(id);
    ASSERT_NE(page, nullptr);
    // The field then holds "Joan  ", which equals the saved name once trimmed.
    type(page, "student-first-name", QStringLiteral("  "));
    EXPECT_FALSE(page->isDirty());
    back(page);
    ASSERT_TRUE(test::pumpUntil([this] { return popped.has_value(); }));
    EXPECT_EQ(openDialog(), nullptr);
    EXPECT_FALSE(popped->isValid());

    page = openEdit(id);
    // This one survives trimming: "Serra Pons" differs from "Serra".
    type(page, "student-last-name", QStringLiteral(" Pons"));
    EXPECT_TRUE(page->isDirty());
    back(page);
    ASSERT_TRUE(test::pumpUntil([] { return openDialog() != nullptr; }));
    EXPECT_EQ(dialogText("confirm-title"), QStringLiteral("Vols descartar els canvis?"));
    EXPECT_EQ(dialogText("confirm-message"),
              QStringLiteral("Si surts ara, es perdran els canvis que encara no has desat."));
    answerDialog(false);
    // Cancelling keeps the same page, with the typed text still in it, so the next press of the
    // back arrow asks again.
    EXPECT_EQ(router->topPage(), page);
    EXPECT_FALSE(popped.has_value());
    back(page);
    answerDialog(true);
    ASSERT_TRUE(test::pumpUntil([this] { return popped.has_value(); }));
    EXPECT_FALSE(popped->isValid());
    // Discarding wrote nothing; the stored last name is the seeded one.
    EXPECT_EQ(students()[0].lastName, QStringLiteral("Serra"));
}

TEST_F(StudentFormTest, ExistingStudentLoadsAndWritesOnlyWhatChanged) {
    const qint64 id = seed::student(scope.database(), group, QStringLiteral("Núria"),
                                    QStringLiteral("Ferrer"), {.notes = QStringLiteral("Ulleres")});
    // Logs every update of the students table on the app's connection.
    test::await(scope.database().run([](Db& db) {
        // Temporary tables and triggers belong to one connection, so this sees the form's writes
        // only because they go through the same scope database.
        db.exec(QStringLiteral(
            "CREATE TEMP TABLE student_updates (first_name TEXT, last_name TEXT, notes TEXT)"));
        // SQLite fires an UPDATE OF trigger when one of the columns is named in the statement,
        // even if its value stays the same. A count of 0 therefore shows that no such statement
        // touched the row, not merely that the values were equal.
        db.exec(QStringLiteral(
            "CREATE TEMP TRIGGER log_student_updates AFTER UPDATE OF first_name, last_name, notes, "
            "support_plan "
            "ON main.students BEGIN "
            "INSERT INTO student_updates VALUES (NEW.first_name, NEW.last_name, NEW.notes); END"));
    }));
    auto updates = [this] {
        return test::await(scope.database().run([](Db& db) {
            auto q = db.prepare(QStringLiteral("SELECT count(*) FROM student_updates"));
            q.executeStep();
            return q.getColumn(0).getInt();
        }));
    };

    StudentEditScreen* page = openEdit(id);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->appBar()->title(), QStringLiteral("Edita l'alumne"));
    EXPECT_EQ(find<QLineEdit>(page, "student-first-name")->text(), QStringLiteral("Núria"));
    EXPECT_EQ(find<QPlainTextEdit>(page, "student-notes-editor")->toPlainText(), QStringLiteral("Ulleres"));
    // Adding another makes no sense while editing, so that button is not built at all.
    EXPECT_EQ(page->findChild<QPushButton*>("student-save-another"), nullptr);
    EXPECT_FALSE(page->isDirty());

    // Saving without changes still closes with the usual message, but must not write.
    click(page, "student-save");
    EXPECT_EQ(poppedSnack().message, QStringLiteral("Desat"));
    EXPECT_EQ(updates(), 0);

    page = openEdit(id);
    find<QPlainTextEdit>(page, "student-notes-editor")->setPlainText(QStringLiteral("  Seu a primera fila "));
    // Trimming makes "Núria " equal to the stored name, so only the notes differ.
    type(page, "student-first-name", QStringLiteral(" "));
    click(page, "student-save");
    EXPECT_EQ(poppedSnack().message, QStringLiteral("Desat"));
    // One logged row: the whole save is a single update of this student.
    EXPECT_EQ(updates(), 1);
    const Student s = students()[0];
    EXPECT_EQ(s.firstName, QStringLiteral("Núria"));
    EXPECT_EQ(s.notes, QStringLiteral("Seu a primera fila"));
}

TEST_F(StudentFormTest, TurningThePlanOffAsksWhenPersonalChoicesWouldGo) {
    const qint64 adapted = seed::student(scope.database(), group, QStringLiteral("Pol"),
                                         QStringLiteral("Roca"), {.supportPlan = true});
    adaptIn(adapted, 2);
    StudentEditScreen* page = openEdit(adapted);
    ASSERT_NE(page, nullptr);

    // Off and on again before saving: nothing to ask.
    click(page, "student-support-plan-switch");
    // The second click brings the switch back to its saved state, so the save sees no change of
    // plan, asks nothing and leaves the two adapted activities as they are.
    click(page, "student-support-plan-switch");
    click(page, "student-save");
    EXPECT_EQ(poppedSnack().message, QStringLiteral("Desat"));
    EXPECT_EQ(openDialog(), nullptr);
    EXPECT_EQ(adaptedActivities(adapted), 2);

    page = openEdit(adapted);
    click(page, "student-support-plan-switch");
    click(page, "student-save");
    // The question comes after saving is pressed, not when the switch is turned, because only then
    // is the removal final.
    ASSERT_TRUE(test::pumpUntil([] { return openDialog() != nullptr; }));
    EXPECT_EQ(dialogText("confirm-title"), QStringLiteral("Vols treure el pla de suport de Pol Roca?"));
    // The number 2 in the text comes from the activities that adaptIn() created.
    EXPECT_EQ(dialogText("confirm-message"),
              QStringLiteral(
                  "Té la casella del PI marcada en 2 activitats: es desmarcaran i tornaran a comptar per a "
                  "les competències del grup. Les seves competències pròpies es queden, amagades, per si "
                  "el tornes a marcar."));
    EXPECT_EQ(openDialog()->findChild<QPushButton*>("confirm-ok")->text(), QStringLiteral("Treu el PI"));
    // A refused question stops the save as a whole: the plan stays stored, the form still holds
    // the change, and isSaving() is false again so that saving can be retried.
    answerDialog(false);
    EXPECT_FALSE(popped.has_value());
    EXPECT_TRUE(page->isDirty());
    EXPECT_FALSE(page->isSaving());
    EXPECT_TRUE(students()[0].supportPlan);

    // Same page and same change, now confirmed.
    click(page, "student-save");
    answerDialog(true);
    EXPECT_EQ(poppedSnack().message, QStringLiteral("Desat"));
    EXPECT_FALSE(students()[0].supportPlan);
    // Clearing the plan also clears the personal choices in the same save; left behind, they would
    // go on counting for a student without a plan.
    EXPECT_EQ(adaptedActivities(adapted), 0);

    // A student without personal choices loses the plan without a question.
    const qint64 plain = seed::student(scope.database(), group, QStringLiteral("Laia"), QStringLiteral("Mas"),
                                       {.supportPlan = true});
    page = openEdit(plain);
    click(page, "student-support-plan-switch");
    click(page, "student-save");
    EXPECT_EQ(poppedSnack().message, QStringLiteral("Desat"));
    EXPECT_EQ(openDialog(), nullptr);
}

TEST_F(StudentFormTest, NewStudentsPhotoWaitsForTheStudent) {
    // A student who does not exist yet has no row to attach a photo to, so the form keeps the
    // picked one as pending until the first save.
    StudentEditScreen* page = openNew();
    ASSERT_NE(page, nullptr);
    auto* avatar = find<PhotoAvatar>(page, "student-form-avatar");
    auto* clear = find<QPushButton>(page, "student-photo-clear");
    EXPECT_TRUE(avatar->initials().isEmpty()); // the person icon
    EXPECT_FALSE(clear->isVisible());
    type(page, "student-first-name", QStringLiteral("anna"));
    type(page, "student-last-name", QStringLiteral("Camps"));
    // The initials follow the typing and are upper case even though "anna" was typed in lower
    // case.
    EXPECT_EQ(avatar->initials(), QStringLiteral("AC"));

    // Cancelling the dialog changes nothing.
    nextPhoto.reset();
    click(page, "student-photo-pick");
    // A cancelled pick changes nothing on screen, so the call counter is the only thing to wait
    // for. Delivering the posted events then lets the form act on the answer before the check that
    // nothing is pending.
    ASSERT_TRUE(test::pumpUntil([&] { return picks == 1; }));
    test::deliverPosted();
    EXPECT_FALSE(page->hasPendingPhoto());

    nextPhoto = test::jpegOfSize(60, 60, Qt::blue);
    click(page, "student-photo-pick");
    ASSERT_TRUE(test::pumpUntil([page] { return page->hasPendingPhoto(); }));
    EXPECT_TRUE(avatar->showsPhoto());
    EXPECT_TRUE(clear->isVisible());
    // Taking a pending photo away needs no database write and returns the avatar to the initials.
    click(page, "student-photo-clear");
    EXPECT_TRUE(test::pumpUntil([page] { return !page->hasPendingPhoto(); }));
    EXPECT_FALSE(avatar->showsPhoto());

    // Only the photo is new: leaving asks.
    find<QLineEdit>(page, "student-first-name")->clear();
    find<QLineEdit>(page, "student-last-name")->clear();
    // Shows that the form is clean without a photo, so the change reported below can come only
    // from the photo.
    EXPECT_FALSE(page->isDirty());
    // nextPhoto still holds the blue picture, because the fake hands out a copy.
    click(page, "student-photo-pick");
    ASSERT_TRUE(test::pumpUntil([page] { return page->hasPendingPhoto(); }));
    EXPECT_TRUE(page->isDirty());
    back(page);
    answerDialog(true);
    ASSERT_TRUE(test::pumpUntil([this] { return popped.has_value(); }));
    EXPECT_FALSE(popped->isValid());
    EXPECT_TRUE(students().isEmpty());
}

// For a saved student the photo is written as soon as it is picked, without waiting for the save
// button, and the snack offers to undo it.
TEST_F(StudentFormTest, ExistingStudentsPhotoIsStoredAtOnceWithUndo) {
    const qint64 id = seed::student(scope.database(), group, QStringLiteral("Oriol"), QStringLiteral("Vila"));
    const QByteArray first = test::jpegOfSize(50, 50, Qt::green);
    const QByteArray second = test::jpegOfSize(50, 50, Qt::yellow);
    StudentEditScreen* page = openEdit(id);
    ASSERT_NE(page, nullptr);
    auto* avatar = find<PhotoAvatar>(page, "student-form-avatar");
    EXPECT_EQ(avatar->initials(), QStringLiteral("OV"));

    // Presses a photo button, waits for its snack and checks what is stored.
    auto act = [&](const char* button, std::optional<QByteArray> picked, const QString& message,
                   const std::optional<QByteArray>& stored) {
        nextPhoto = std::move(picked);
        // Two steps in a row show the same text, "S'ha desat la foto". An older snack left in
        // place would satisfy the wait before the new write was done.
        page->messenger()->removeAll();
        click(page, button);
        ASSERT_TRUE(test::pumpUntil([&] { return snackText(page->messenger()) == message; }));
        EXPECT_EQ(photoOf(id), stored) << message.toStdString();
        // The avatar follows the stored photo live.
        EXPECT_TRUE(test::pumpUntil([&] { return avatar->showsPhoto() == stored.has_value(); }));
    };
    // Undo is judged by the stored photo and not by a snack; an empty optional means that the
    // student should have no photo again.
    auto undo = [&](const std::optional<QByteArray>& restored) {
        click(page->messenger()->current(), "snack-action");
        ASSERT_TRUE(test::pumpUntil([&] { return photoOf(id) == restored; }));
        EXPECT_TRUE(test::pumpUntil([&] { return avatar->showsPhoto() == restored.has_value(); }));
    };
    const QString saved = QStringLiteral("S'ha desat la foto");
    // The sequence covers the three kinds of undo: a first photo goes back to none, a replaced one
    // goes back to the previous picture, and a removed one is put back.
    act("student-photo-pick", first, saved, first);
    undo(std::nullopt);
    act("student-photo-pick", first, saved, first);
    act("student-photo-pick", second, saved, second);
    undo(first);
    act("student-photo-clear", std::nullopt, QStringLiteral("S'ha tret la foto"), std::nullopt);
    undo(first);
    // Photos stored at once are not unsaved changes, so leaving now would not ask.
    EXPECT_FALSE(page->isDirty());
}

TEST_F(StudentFormTest, AFailedPickShowsOneFixedMessage) {
    const qint64 id = seed::student(scope.database(), group, QStringLiteral("Berta"));
    StudentEditScreen* page = openEdit(id);
    ASSERT_NE(page, nullptr);
    // The picker now throws FormatFailure with a text of its own, which must not be what the user
    // reads.
    pickerFails = true;
    click(page, "student-photo-pick");
    ASSERT_TRUE(test::pumpUntil([&] { return !snackText(page->messenger()).isEmpty(); }));
    EXPECT_EQ(snackText(page->messenger()),
              QStringLiteral(
                  "No s'ha pogut obtenir la foto. Comprova que el dispositiu tingui càmera i que l'app hi "
                  "tingui permís."));
    EXPECT_FALSE(photoOf(id));
    // A failed pick is told to the user but leaves nothing in the error log.
    EXPECT_TRUE(f.log().recentEntries().isEmpty());
}

TEST_F(StudentFormTest, TheFileDialogPickerShrinksTheChosenFile) {
    // An empty function removes the fake that SetUp installed and brings back the built-in picker,
    // which asks the native services for a file.
    setPhotoPicker({});
    const QString folder = f.folder();
    // Larger than the stored size, wider than high and fully transparent, so one file covers
    // shrinking, keeping the proportions and filling the background.
    QImage big(1600, 900, QImage::Format_ARGB32);
    big.fill(Qt::transparent);
    ASSERT_TRUE(big.save(folder + "/foto.png"));
    QFile text(folder + "/llista.txt");
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("Marta Puig\nPau Vidal\n");
    text.close();

    // Turns the three outcomes into a pair of bytes and failure flag: a picked photo gives bytes
    // and false, an unreadable file gives none and true, and a cancelled dialog gives none and
    // false.
    auto pick = [](QString) -> std::pair<std::optional<QByteArray>, bool> {
        std::optional<std::pair<std::optional<QByteArray>, bool>> out;
        // The coroutine uses out and this lambda by reference while it is suspended, so pick()
        // stays here pumping events until the result has been set.
        auto task = [&]() -> QCoro::Task<void> {
            try {
                QCoro::Task<std::optional<QByteArray>> picking = photoPicker()(nullptr, ImageSource::gallery);
                std::optional<QByteArray> bytes = co_await std::move(picking);
                out = {bytes, false};
            } catch (const FormatFailure&) {
                out = {std::nullopt, true};
            }
        };
        QCoro::connect(task(), qApp, [] {});
        test::pumpUntil([&] { return out.has_value(); });
        return out.value_or(std::pair<std::optional<QByteArray>, bool>{std::nullopt, false});
    };

    native.openAnswer = folder + "/foto.png";
    const auto [bytes, failed] = pick({});
    ASSERT_FALSE(failed);
    ASSERT_TRUE(bytes);
    const QImage shrunk = QImage::fromData(*bytes, "JPEG");
    // The longer side becomes 512, a factor of 0.32, and 900 * 0.32 is 288.
    EXPECT_EQ(shrunk.size(), QSize(512, 288));
    EXPECT_EQ(QColor(shrunk.pixel(10, 10)).lightness(), 255); // transparent became white
    ASSERT_EQ(native.openRequests.size(), 1);
    EXPECT_TRUE(native.openRequests[0].filters.value(0).contains("*.png"));

    // A text file can still be chosen by hand, and it must end as a failure rather than as a
    // photo.
    native.openAnswer = folder + "/llista.txt";
    EXPECT_TRUE(pick({}).second);
    // No answer from the native dialog stands for the user closing it, which is not a failure.
    native.openAnswer.reset();
    const auto cancelled = pick({});
    EXPECT_FALSE(cancelled.first);
    EXPECT_FALSE(cancelled.second);
}

TEST_F(StudentFormTest, DeletingAsksAndClosesWithTheDeletedSnack) {
    const qint64 id =
        seed::student(scope.database(), group, QStringLiteral("Clara"), QStringLiteral("Soler"));
    StudentEditScreen* page = openEdit(id);
    ASSERT_NE(page, nullptr);
    // The question names the saved student, not what is typed.
    type(page, "student-first-name", QStringLiteral(" Maria"));
    // The field reads "Clara Maria" by now, yet the question and the snack below must both say
    // Clara Soler, because that is the student who would be deleted.
    click(page, "student-delete");
    ASSERT_TRUE(test::pumpUntil([] { return openDialog() != nullptr; }));
    EXPECT_EQ(dialogText("confirm-title"), QStringLiteral("Vols esborrar Clara Soler?"));
    EXPECT_EQ(dialogText("confirm-message"),
              QStringLiteral(
                  "També se n'esborraran les notes, l'assistència, els punts, els comentaris dels informes "
                  "i la foto. Aquesta acció no es pot desfer."));
    // Cancelling leaves both the student and the form in place.
    answerDialog(false);
    EXPECT_EQ(students().size(), 1);
    EXPECT_FALSE(popped.has_value());

    click(page, "student-delete");
    answerDialog(true);
    const PopSnack snack = poppedSnack();
    EXPECT_EQ(snack.message, QStringLiteral("S'ha esborrat Clara Soler"));
    // This mark sets a deletion apart from a save, where it is false.
    EXPECT_TRUE(snack.subjectDeleted);
    // Without an action the snack offers no undo, in line with the question, which says the
    // deletion is final.
    EXPECT_FALSE(snack.action);
    EXPECT_TRUE(students().isEmpty());
}

TEST_F(StudentFormTest, AMissingStudentShowsNotFound) {
    // Only the group is seeded, so no student has this id; loading finishes normally and ends in
    // the not-found state.
    StudentEditScreen* page = openEdit(9999);
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(page->isNotFound());
    auto* empty = find<EmptyState>(page, "student-not-found");
    EXPECT_TRUE(empty->isVisible());
    EXPECT_EQ(empty->title(), QStringLiteral("No s'ha trobat l'alumne"));
    // With no student loaded there is nothing to save, so the button is hidden, while the back
    // arrow goes on working.
    EXPECT_FALSE(find<QToolButton>(page, "student-save-action")->isVisible());
    back(page);
    EXPECT_TRUE(test::pumpUntil([this] { return popped.has_value(); }));
}

TEST_F(StudentFormTest, AFailedSaveKeepsEverythingAndRecordsNothing) {
    // A group that is gone makes the insert fail on its foreign key.
    test::await(scope.database().transaction([this](Db& db) { GroupsRepository::deleteGroup(db, group); }));
    // The form still opens, since it is given only the group's id; the missing group comes to
    // light when the insert runs.
    StudentEditScreen* page = openNew();
    ASSERT_NE(page, nullptr);
    nextPhoto = test::jpegOfSize(20, 20, Qt::gray);
    click(page, "student-photo-pick");
    ASSERT_TRUE(test::pumpUntil([page] { return page->hasPendingPhoto(); }));
    type(page, "student-first-name", QStringLiteral("Marc"));
    click(page, "student-save");
    // Only the prefix is checked, as what follows depends on the database's own message.
    ASSERT_TRUE(test::pumpUntil([&] { return snackText(page->messenger()).startsWith("Error: "); }));
    EXPECT_FALSE(popped.has_value());
    // The form is usable again after the failure, with the name and the pending photo kept, so the
    // teacher can retry without entering them again.
    EXPECT_FALSE(page->isSaving());
    EXPECT_TRUE(find<QPushButton>(page, "student-save")->isEnabled());
    EXPECT_EQ(find<QLineEdit>(page, "student-first-name")->text(), QStringLiteral("Marc"));
    EXPECT_TRUE(page->hasPendingPhoto());
    // Counts the whole table instead of calling students(), which looks only inside the group that
    // was deleted.
    EXPECT_EQ(test::await(scope.database().run([](Db& db) {
                  auto q = db.prepare(QStringLiteral("SELECT count(*) FROM students"));
                  q.executeStep();
                  return q.getColumn(0).getInt();
              })),
              0);
    EXPECT_TRUE(f.log().recentEntries().isEmpty());
}

TEST_F(StudentFormTest, WithoutAPageBelowSavingGoesToTheStudentsTab) {
    // Stands in for the app window: with no page below the form, the snack has to be shown by the
    // application-wide messenger.
    QWidget appHost;
    appHost.resize(400, 300);
    SnackMessenger appSnacks(&appHost);
    setAppMessenger(&appSnacks);
    makeRouter(false);
    // go() is used here in place of open(), so the form is the only page and there is nothing to
    // pop back to.
    router->go(QStringLiteral("/groups/%1/students/new").arg(group));
    auto* page = qobject_cast<StudentEditScreen*>(router->topPage());
    ASSERT_NE(page, nullptr);
    EXPECT_FALSE(router->canPop());
    type(page, "student-first-name", QStringLiteral("Jana"));
    click(page, "student-save");
    ASSERT_TRUE(test::pumpUntil([&] { return snackText(&appSnacks) == QStringLiteral("S'ha afegit Jana"); }));
    // With no page to return to, the form goes to the group's address with the students tab
    // selected.
    EXPECT_EQ(router->location(), QStringLiteral("/groups/%1?tab=students").arg(group));
    // The messenger is local to this test, so the global pointer is cleared before it is
    // destroyed.
    setAppMessenger(nullptr);
}

TEST_F(StudentFormTest, HintsFollowTheSyncSettingLive) {
    StudentEditScreen* page = openNew();
    ASSERT_NE(page, nullptr);
    // The hints depend on the settings, so they must have arrived before the first texts are
    // compared.
    ASSERT_TRUE(test::pumpUntil([this] { return scope.settings().hasValue(); }));
    auto* notesHint = find<QLabel>(page, "student-notes-hint");
    auto* photoHint = find<QLabel>(page, "student-photo-hint");
    // With no sync account stored, both hints say that the data stays on this device.
    EXPECT_EQ(notesHint->text(), QStringLiteral("Només les veus tu, en aquest dispositiu."));
    EXPECT_EQ(photoHint->text(), QStringLiteral("La foto només es desa en aquest dispositiu."));
    // Written straight to the database while the form stays open; the hints have to change without
    // reopening the page.
    test::await(scope.database().transaction([](Db& db) {
        SettingsRepository::setValue(db, QStringLiteral("syncAccount"), QStringLiteral("mestra@escola.cat"));
    }));
    EXPECT_TRUE(test::pumpUntil([&] {
        return notesHint->text() ==
               QStringLiteral("Només les veus tu. Es desen als teus aparells i a la carpeta "
                              "privada de l'app dins el teu Google Drive.");
    }));
    // There is no second wait: once the notes hint has changed, the photo hint must have changed
    // too.
    EXPECT_EQ(photoHint->text(),
              QStringLiteral("La foto es desa als teus aparells i a la carpeta privada de l'app dins "
                             "el teu Google Drive."));
}

TEST_F(StudentFormTest, BothRoutesBuildTheFormWithTheirIds) {
    // These are the app's own builders, not the ones makeRouter() sets up, so this is where the
    // real route wiring is checked.
    const QHash<QString, PageBuilder> screens = appScreens(scope);
    ASSERT_TRUE(screens.contains(route::studentNew));
    ASSERT_TRUE(screens.contains(route::studentEdit));
    RouteState state;
    state.params = {{QStringLiteral("groupId"), QStringLiteral("7")}};
    // Called directly and without a router, so the test owns the widget and has to delete it.
    std::unique_ptr<QWidget> created(screens[route::studentNew](state));
    auto* page = qobject_cast<StudentEditScreen*>(created.get());
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->groupId(), 7);
    // No student id is what makes the same screen a form for a new student.
    EXPECT_FALSE(page->studentId());

    // The group id stays in the state, so the edit route gets both parameters, as strings that the
    // builder turns into numbers.
    state.params.insert(QStringLiteral("studentId"), QStringLiteral("12"));
    std::unique_ptr<QWidget> edited(screens[route::studentEdit](state));
    page = qobject_cast<StudentEditScreen*>(edited.get());
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->groupId(), 7);
    EXPECT_EQ(page->studentId(), 12);
    // The page begins to load as soon as it is built. It is waited for here, and since student 12
    // does not exist it must end as not found.
    ASSERT_TRUE(test::pumpUntil([page] { return !page->isLoading(); }));
    EXPECT_TRUE(page->isNotFound());
}
