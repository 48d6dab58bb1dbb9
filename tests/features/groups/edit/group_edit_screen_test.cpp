/*
 * Runs the group form against a real router and database, from the plain rules for colour and name
 * to creating, editing, archiving and deleting. Most tests seed rows, open the form with openNew()
 * or openEdit(), act on widgets found by object name, save, and read the result back through the
 * repositories. Reads and writes finish asynchronously, so tests poll with pumpUntil() or drain
 * the database before they look. The harness records what reaches the group page in groupExtras
 * and what the edit form closes with in popped.
 */
#include "features/competencies/curriculum_stage.h"
#include "features/groups/edit/group_color_picker.h"
#include "features/groups/edit/group_edit_parts.h"
#include "features/groups/edit/group_edit_test_support.h"
#include "features/groups/edit/group_form_fields.h"
#include "features/groups/edit/students_from_group.h"

#include "data/repositories/gradebook_repository.h"
#include "data/repositories/groups_repository.h"
#include "data/repositories/settings_repository.h"
#include "shell/routes.h"
#include "ui/feedback.h"
#include "ui/widgets/weight_choice.h"

#include "support/input.h"
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QKeyEvent>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

using namespace brevalo;
using test::GroupFormHarness;
namespace seed = test::seed;

namespace {

// The confirmation is a top-level window, so it is searched for among those and not under the
// form. Null means none is visible yet, which lets callers poll with it.
QDialog* openDialog() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QStringLiteral("confirm-dialog") && w->isVisible())
            return qobject_cast<QDialog*>(w);
    return nullptr;
}

struct GroupForm : GroupFormHarness {
    // Waits for the query and returns a snapshot, so call it again after each save instead of
    // keeping an earlier list.
    QList<ClassGroup> groups() {
        return test::await(
            scope.database().run([](Db& db) { return GroupsRepository::getGroups(db, true); }));
    }
    QHash<QString, QString> settings() {
        return test::await(scope.database().run([](Db& db) { return SettingsRepository::readValues(db); }));
    }
    // Waits for the subject list of the loaded catalogue and picks `name` ("Ara no" for none).
    void chooseSubject(GroupEditScreen* screen, const QString& name) {
        // An ASSERT in a helper returns from the helper alone; the calling test carries on unless
        // it wraps the call in ASSERT_NO_FATAL_FAILURE.
        ASSERT_TRUE(test::pumpUntil([&] { return shown(screen, QStringLiteral("curriculum-subject")); }));
        auto* box = find<QComboBox>(screen, QStringLiteral("curriculum-subject"));
        const int index = box->findText(name);
        ASSERT_GE(index, 0) << name.toStdString();
        box->setCurrentIndex(index);
        // Qt emits activated only for a choice made by the user, not for setCurrentIndex(), so the
        // signal is sent by hand to stand for the user's pick.
        Q_EMIT box->activated(index);
        // A chosen subject shows its cycles.
        ASSERT_TRUE(test::pumpUntil([&] { return shown(screen, QStringLiteral("curriculum-cycles")); }));
    }
    // Reads the first column of the first row, so the query has to return at least one row, as
    // SELECT COUNT(*) does even on an empty table.
    long long count(const QString& sql) {
        return test::await(scope.database().run([sql](Db& db) {
            auto st = db.prepare(sql);
            st.executeStep();
            return static_cast<long long>(st.getColumn(0).getInt64());
        }));
    }
    QString subjectText(GroupEditScreen* screen) { return find<QLineEdit>(screen, "group-subject")->text(); }
    // Saves and waits for the form to leave or to stop saving (a refused save never starts).
    void save(GroupEditScreen* screen) {
        // A successful save can replace the page and destroy the screen while events are pumped.
        // The QPointer turns null then, so the wait ends without calling isSaving() on a deleted
        // object.
        QPointer<GroupEditScreen> guard(screen);
        click(screen, QStringLiteral("save-button"));
        EXPECT_TRUE(test::pumpUntil([&] { return !guard || !guard->isSaving(); }));
    }
};

} // namespace

TEST(GroupFormRules, NewGroupColourFollowsTheNumberOfGroups) {
    const struct {
        int count;
        // Swatches are numbered from 1 and the palette from 0, hence the minus one below. Colours
        // repeat after eight groups: a count of 11 leaves 3, which is index 3 and swatch 4, while
        // 8 and 16 leave 0 and start again at swatch 1.
        int swatch;
    } cases[] = {{0, 1}, {1, 2}, {7, 8}, {8, 1}, {11, 4}, {16, 1}};
    for (const auto& c : cases)
        EXPECT_EQ(groupColorForCount(c.count), groupPalette().at(c.swatch - 1)) << c.count;
    // In hex, the form used for colours further down, these are 0xFF3949AB and 0xFF6D4C41. Both
    // are too large for a signed 32-bit int, so colours need a wider type.
    EXPECT_EQ(groupPalette().first(), 4281944491LL);
    EXPECT_EQ(groupPalette().last(), 4285353025LL);
}

TEST(GroupFormRules, NameMustHoldSomethingWithinEightyCharacters) {
    // Spaces alone count as empty, because the name is trimmed before it is judged.
    EXPECT_EQ(validateGroupName(QStringLiteral("   ")), QStringLiteral("Escriu el nom del grup"));
    EXPECT_EQ(validateGroupName(QString()), QStringLiteral("Escriu el nom del grup"));
    EXPECT_EQ(validateGroupName(QString(81, QLatin1Char('a'))),
              QStringLiteral("El nom no pot tenir més de 80 caràcters"));
    // 84 characters as typed but 80 once trimmed, so the length limit applies to the trimmed name.
    EXPECT_EQ(validateGroupName(QStringLiteral("  ") + QString(80, QLatin1Char('a')) + QStringLiteral("  ")),
              std::nullopt);
    EXPECT_EQ(validateGroupName(QStringLiteral(" 1r ESO A ")), std::nullopt);
}

TEST_F(GroupForm, StartsWithTheColourAfterTheExistingGroupsUnlessOneWasTapped) {
    for (int i = 0; i < 11; ++i)
        seed::group(f.db(), QStringLiteral("Grup %1").arg(i));
    GroupEditScreen* screen = openNew();
    // The colour depends on a count read from the database. Eleven groups leave 3 after a full
    // round of eight, so the fourth swatch is expected.
    ASSERT_TRUE(test::pumpUntil([&] { return screen->color() == 0xFFF4511E; }));
    EXPECT_TRUE(find<ColorSwatch>(screen, QStringLiteral("color-swatch-4"))->isChecked());

    // A swatch tapped before the count arrives stays chosen.
    router->go(QStringLiteral("/"));
    // Opened without openNew(), whose drain would let the group count arrive before the tap.
    // Passing through home first makes this a fresh form with no colour chosen.
    router->go(QStringLiteral("/groups/new"));
    screen = page();
    click(screen, QStringLiteral("color-swatch-6"));
    // Lets the pending count arrive now. It would suggest swatch 4, and the checks below show that
    // it does not replace the tapped 6.
    test::drain(f.db());
    EXPECT_EQ(screen->color(), 0xFF1E88E5);
    EXPECT_TRUE(find<ColorSwatch>(screen, QStringLiteral("color-swatch-6"))->isChecked());
    EXPECT_FALSE(find<ColorSwatch>(screen, QStringLiteral("color-swatch-4"))->isChecked());
}

TEST_F(GroupForm, NameFieldStopsAtEightyCharactersAndAnEmptyNameIsRefused) {
    GroupEditScreen* screen = openNew();
    type(screen, QStringLiteral("group-name"), QString(85, QLatin1Char('x')));
    EXPECT_EQ(find<QLineEdit>(screen, "group-name")->text().size(), 80);

    // An emoji that would straddle the limit is left out whole.
    auto* name = find<QLineEdit>(screen, "group-name");
    name->clear();
    type(screen, QStringLiteral("group-name"), QString(79, QLatin1Char('x')));
    // The emoji takes two UTF-16 units, so 79 + 2 would be 81. Cutting at 80 would keep half a
    // surrogate pair, which is not a valid character; one key event carries both halves together.
    QKeyEvent emoji(QEvent::KeyPress, 0, Qt::NoModifier, QStringLiteral("\U0001F600"));
    QApplication::sendEvent(name, &emoji);
    EXPECT_EQ(name->text(), QString(79, QLatin1Char('x')));

    name->setText(QStringLiteral("    "));
    save(screen);
    EXPECT_TRUE(shown(screen, QStringLiteral("group-name-error")));
    EXPECT_EQ(find<QLabel>(screen, "group-name-error")->text(), QStringLiteral("Escriu el nom del grup"));
    // A refused save leaves the same form open, and the next check shows that no row was written.
    EXPECT_EQ(page(), screen);
    EXPECT_TRUE(groups().isEmpty());
}

TEST_F(GroupForm, ChoosingASubjectFillsAnEmptySubjectAndChangingStageClearsTheChoice) {
    GroupEditScreen* screen = openNew();
    chooseSubject(screen, QStringLiteral("Matemàtiques"));
    EXPECT_EQ(subjectText(screen), QStringLiteral("Matemàtiques"));
    // Two cycles: none is chosen, and the hint asks for one.
    EXPECT_FALSE(find<MarkedChoiceChip>(screen, "cycle-chip-0")->isSelected());
    EXPECT_EQ(find<QLabel>(screen, "curriculum-cycle-note")->text(),
              QStringLiteral("Tria el cicle: els criteris d'avaluació canvien d'un cicle a l'altre."));

    // A subject already typed is left alone.
    find<QLineEdit>(screen, "group-subject")->setText(QStringLiteral("Mates de 2n"));
    chooseSubject(screen, QStringLiteral("Física i Química"));
    EXPECT_EQ(subjectText(screen), QStringLiteral("Mates de 2n"));

    click(screen, QStringLiteral("stage-batxillerat"));
    // The stage changes only after its data has loaded, so the checks that follow must wait until
    // the form reports the new one.
    ASSERT_TRUE(test::pumpUntil([&] { return screen->shownStage() == CurriculumStage::batxillerat; }));
    EXPECT_EQ(subjectText(screen), QStringLiteral("Mates de 2n"));
    EXPECT_EQ(screen->findChild<QWidget*>("curriculum-cycles"), nullptr);
    EXPECT_EQ(find<QLineEdit>(screen, "group-name")->property("hint").toString(),
              QStringLiteral("P. ex.: 1r Batx A"));
    // The subject list is loaded again for the new stage. Its box has to be looked up anew, and it
    // starts at "Ara no" because the old choice belonged to the other stage.
    ASSERT_TRUE(test::pumpUntil([&] { return shown(screen, QStringLiteral("curriculum-subject")); }));
    EXPECT_EQ(find<QComboBox>(screen, "curriculum-subject")->currentText(), QStringLiteral("Ara no"));
    EXPECT_EQ(find<QLabel>(screen, "curriculum-title")->text(),
              QStringLiteral("Currículum de batxillerat (opcional)"));
}

TEST_F(GroupForm, SubjectWithSeveralCyclesAsksForOneBeforeSaving) {
    GroupEditScreen* screen = openNew();
    find<QLineEdit>(screen, "group-name")->setText(QStringLiteral("3r A"));
    click(screen, QStringLiteral("stage-primary"));
    chooseSubject(screen, QStringLiteral("Matemàtiques"));
    save(screen);
    // The name is valid and a subject is chosen, so the missing cycle is the only thing that stops
    // this save. It is refused before anything is stored.
    EXPECT_EQ(snack(), QStringLiteral("Tria el cicle"));
    EXPECT_TRUE(groups().isEmpty());

    click(screen, QStringLiteral("cycle-chip-1"));
    const QString willLoad = QStringLiteral("Es carregaran 8 competències amb els seus criteris.");
    // Polls with findChild() and a null check because find() records a test failure whenever the
    // widget is absent, even for a moment between two builds of the note.
    EXPECT_TRUE(test::pumpUntil([&] {
        auto* note = screen->findChild<QLabel*>(QStringLiteral("curriculum-cycle-note"));
        return note != nullptr && note->text() == willLoad;
    }));
    save(screen);
    ASSERT_EQ(groups().size(), 1);
    const qint64 id = groups().first().id;
    const auto competencies = test::await(
        scope.database().run([id](Db& db) { return GradebookRepository::getCompetencies(db, id); }));
    ASSERT_EQ(competencies.size(), 8);
    // The origin joins the subject with the label of the chosen cycle, so it also proves that the
    // second chip, cycle-chip-1, decided what was loaded.
    EXPECT_EQ(competencies.first().origin, QStringLiteral("Matemàtiques · Cicle mitjà (3r i 4t)"));
    // The uid begins with a prefix for the stage: "primaria-" here, "eso-" for the ESO group
    // created further down.
    EXPECT_TRUE(groups().first().uid.value_or(QString()).startsWith(QStringLiteral("primaria-")));
    EXPECT_EQ(settings().value(QStringLiteral("curriculumStage")), QStringLiteral("primary"));
}

// A cycle chosen from the keyboard: its chips are built again and the focus stays on the chip.
TEST_F(GroupForm, ACycleChosenFromTheKeyboardKeepsTheFocus) {
    GroupEditScreen* screen = openNew();
    chooseSubject(screen, QStringLiteral("Música"));
    // Looked up afresh on each call and only among visible chips: a rebuild may leave an old chip
    // of the same name behind for a while, and a pointer taken before it could dangle.
    const auto chip = [&](const char* name) -> MarkedChoiceChip* {
        for (auto* c : screen->findChildren<MarkedChoiceChip*>(QString::fromLatin1(name)))
            if (c->isVisible())
                return c;
        return nullptr;
    };
    // The first round starts with no cycle chosen and the second with chip 0 selected, so both a
    // first choice and a change of choice have to keep the focus.
    for (const char* name : {"cycle-chip-0", "cycle-chip-1"}) {
        ASSERT_TRUE(test::pumpUntil([&] { return chip(name) != nullptr; }));
        chip(name)->setFocus(Qt::TabFocusReason);
        // The key must not be pressed before the focus has arrived, or the final check could not
        // tell focus that was kept from focus that came late.
        ASSERT_TRUE(test::pumpUntil([&] { return QApplication::focusWidget() == chip(name); }));
        QTest::keyClick(chip(name), Qt::Key_Space);
        EXPECT_TRUE(test::pumpUntil([&] {
            return chip(name) && chip(name)->isSelected() && QApplication::focusWidget() == chip(name);
        })) << name
            << ": "
            << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString()
                                            : std::string("(none)"));
    }
}

// The students' choice is built again by its own buttons: after "No els importis" from the
// keyboard, the focus is on the button that took its place.
TEST(ImportStudentsChoiceKeys, ClearingTheChoiceKeepsTheFocusInIt) {
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* choice = new ImportStudentsChoice(&window);
    layout->addWidget(choice);
    // The widget only asks to be cleared; its owner decides. The test plays the owner and calls
    // setChoice(), which rebuilds the buttons in answer to a click on one of them.
    QObject::connect(choice, &ImportStudentsChoice::clearRequested, choice,
                     [choice] { choice->setChoice(std::nullopt); });
    choice->setChoice(StudentsFromGroup{QStringLiteral("1r A · 2025-2026"), {1, 2}});
    window.show();
    // QApplication::focusWidget() is null while no window of the application is active, so without
    // this the waits for focus could not succeed.
    window.activateWindow();
    auto* clear = choice->findChild<QPushButton*>(QStringLiteral("import-students-clear"));
    ASSERT_NE(clear, nullptr);
    clear->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(test::pumpUntil([&] { return QApplication::focusWidget() == clear; }));
    QTest::keyClick(clear, Qt::Key_Space);
    EXPECT_TRUE(test::pumpUntil([&] {
        QWidget* focus = QApplication::focusWidget();
        return focus && focus->objectName() == QStringLiteral("import-students-pick") && focus->isVisible();
    }));
}

// The optional ESO subjects load like the core ones: their cycles show as chips and the chosen
// cycle brings its competencies and criteria.
TEST_F(GroupForm, AnOptionalEsoSubjectLoadsItsCycleCompetenciesAndCriteria) {
    GroupEditScreen* screen = openNew();
    find<QLineEdit>(screen, "group-name")->setText(QStringLiteral("1r ESO Música"));
    // No stage is tapped: with none stored in the settings the form starts on ESO, which is why
    // the chips below carry ESO years.
    chooseSubject(screen, QStringLiteral("Música"));
    auto* chip = find<MarkedChoiceChip>(screen, "cycle-chip-0");
    EXPECT_EQ(chip->text(), QStringLiteral("1r, 2n i 3r d'ESO"));
    EXPECT_EQ(find<MarkedChoiceChip>(screen, "cycle-chip-1")->text(), QStringLiteral("4t d'ESO"));
    click(screen, QStringLiteral("cycle-chip-0"));
    EXPECT_TRUE(test::pumpUntil([&] {
        auto* note = screen->findChild<QLabel*>(QStringLiteral("curriculum-cycle-note"));
        return note != nullptr &&
               note->text() == QStringLiteral("Es carregaran 4 competències amb els seus criteris.");
    }));
    save(screen);
    ASSERT_EQ(groups().size(), 1);
    const qint64 id = groups().first().id;
    EXPECT_EQ(groups().first().subject, QStringLiteral("Música"));
    const auto competencies = test::await(
        scope.database().run([id](Db& db) { return GradebookRepository::getCompetencies(db, id); }));
    ASSERT_EQ(competencies.size(), 4);
    EXPECT_EQ(competencies.first().origin, QStringLiteral("Música · 1r, 2n i 3r d'ESO"));
    const auto criteria =
        test::await(scope.database().run([id](Db& db) { return GradebookRepository::getCriteria(db, id); }));
    // The criteria are stored along with the four competencies in the same save, ten in all for
    // this cycle.
    EXPECT_EQ(criteria.size(), 10);
}

TEST_F(GroupForm, CreatesTheGroupWithCurriculumAndCopiedStudentsAndOpensItsStudents) {
    const qint64 old = seed::group(f.db(), QStringLiteral("1r ESO A"));
    // A group created in September 2025 belongs to the school year 2025-26, the label expected in
    // the summary below.
    seed::createdAt(f.db(), old, QDateTime(QDate(2025, 9, 10), QTime(10, 0)));
    seed::student(f.db(), old, QStringLiteral("Zoe"), QStringLiteral("Vidal"));
    // Seeded in the opposite order to the one expected later: Vidal goes in first, so finding Puig
    // first shows that the copy follows the surname order and not the row ids.
    seed::student(f.db(), old, QStringLiteral("Arnau"), QStringLiteral("Puig"));

    GroupEditScreen* screen = openNew();
    ASSERT_TRUE(test::pumpUntil([&] { return shown(screen, QStringLiteral("import-students-choice")); }));
    type(screen, QStringLiteral("group-name"), QStringLiteral("  2n ESO A  "));
    // One cycle only: chosen with the subject, so the save needs no chip.
    chooseSubject(screen, QStringLiteral("Tecnologia i Digitalització"));
    EXPECT_TRUE(find<MarkedChoiceChip>(screen, "cycle-chip-0")->isSelected());

    // pickStudentsOf() uses ASSERT inside, which would only end the helper. The wrapper stops this
    // test too if the picker never opens or never returns.
    ASSERT_NO_FATAL_FAILURE(pickStudentsOf(screen, old));
    EXPECT_EQ(find<QLabel>(screen, "import-students-summary")->text(),
              QStringLiteral("S'hi afegiran 2 alumnes de 1r ESO A (2025-26)"));

    save(screen);
    ASSERT_EQ(groups().size(), 2);
    const ClassGroup created = groups().last();
    EXPECT_EQ(created.name, QStringLiteral("2n ESO A"));
    EXPECT_EQ(created.subject, QStringLiteral("Tecnologia i Digitalització"));
    // One group existed before this one, so the new group takes palette index 1, the second
    // swatch.
    EXPECT_EQ(created.color, groupPalette().at(1));
    EXPECT_TRUE(created.uid.value_or(QString()).startsWith(QStringLiteral("eso-")));
    EXPECT_EQ(settings().value(QStringLiteral("curriculumStage")), QStringLiteral("eso"));
    const auto copied = test::await(
        scope.database().run([&](Db& db) { return GroupsRepository::getStudents(db, created.id); }));
    ASSERT_EQ(copied.size(), 2);
    EXPECT_EQ(copied.at(0).firstName, QStringLiteral("Arnau"));
    EXPECT_EQ(copied.at(1).firstName, QStringLiteral("Zoe"));
    // Copied in the order shown: Puig before Vidal.
    EXPECT_LT(copied.at(0).id, copied.at(1).id);
    const auto competencies = test::await(
        scope.database().run([&](Db& db) { return GradebookRepository::getCompetencies(db, created.id); }));
    EXPECT_EQ(competencies.size(), 7);

    EXPECT_EQ(router->location(), QStringLiteral("/groups/%1?tab=students").arg(created.id));
    // The form is no longer in the stack, so going back from the new group leads home and not to a
    // form that was already saved.
    EXPECT_EQ(router->pageNames(), (QStringList{route::home, route::group}));
    // The success message travels as the extra value of the route to the group page, and the
    // harness stores that value each time it builds the page.
    ASSERT_FALSE(groupExtras.isEmpty());
    EXPECT_EQ(groupShellSnackFrom(groupExtras.last()), QStringLiteral("S'ha creat el grup amb 2 alumnes."));
}

TEST_F(GroupForm, StudentsThatAreGoneByTheSaveLeaveTheNoStudentsMessage) {
    const qint64 old = seed::group(f.db(), QStringLiteral("4t B"));
    const qint64 pau = seed::student(f.db(), old, QStringLiteral("Pau"), QStringLiteral("Roca"));
    GroupEditScreen* screen = openNew();
    type(screen, QStringLiteral("group-name"), QStringLiteral("1r Batx B"));
    ASSERT_NO_FATAL_FAILURE(pickStudentsOf(screen, old));

    // Deleted after the pick, so the form still holds the id of a student who no longer exists
    // when the save runs.
    test::await(scope.database().transaction([=](Db& db) { GroupsRepository::deleteStudent(db, pau); }));
    save(screen);
    // The missing student does not make the save fail: the group is created, nobody is copied, and
    // the message changes to the one for a group without students.
    ASSERT_FALSE(groupExtras.isEmpty());
    EXPECT_EQ(groupShellSnackFrom(groupExtras.last()),
              QStringLiteral("S'ha creat el grup. Ara hi pots afegir els alumnes."));
}

TEST_F(GroupForm, AFailedSaveKeepsTheFormStoresNothingAndRecordsNothing) {
    const qint64 old = seed::group(f.db(), QStringLiteral("1r ESO A"));
    seed::student(f.db(), old, QStringLiteral("Pau"), QStringLiteral("Roca"));
    GroupEditScreen* screen = openNew();
    type(screen, QStringLiteral("group-name"), QStringLiteral("2n ESO A"));
    click(screen, QStringLiteral("stage-primary"));
    chooseSubject(screen, QStringLiteral("Educació en Valors Cívics i Ètics"));
    ASSERT_NO_FATAL_FAILURE(pickStudentsOf(screen, old));

    // The copy, the last step, fails: the group, its competencies and the stage go with it.
    test::await(scope.database().run([](Db& db) {
        // A TEMP trigger belongs to a single connection, so this relies on the save using the same
        // one as run(). It blocks inserts into students alone; the writes before the copy go
        // through and then have to be rolled back.
        db.exec(QStringLiteral("CREATE TEMP TRIGGER no_copies BEFORE INSERT ON students "
                               "BEGIN SELECT RAISE(ABORT, 'no'); END"));
    }));
    // Counted just before the save, so entries logged while the form was opening do not matter.
    const int logged = int(f.log().recentEntries().size());
    save(screen);
    EXPECT_EQ(page(), screen);
    EXPECT_FALSE(screen->isSaving());
    EXPECT_TRUE(snack().startsWith(QStringLiteral("Error: "))) << snack().toStdString();
    EXPECT_EQ(int(f.log().recentEntries().size()), logged);
    // Only the seeded group is left. The stage setting and the competencies are checked next
    // because they are written in the same save and must vanish with the group.
    ASSERT_EQ(groups().size(), 1);
    EXPECT_FALSE(settings().contains(QStringLiteral("curriculumStage")));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM competencies")), 0);
    EXPECT_EQ(find<QLineEdit>(screen, "group-name")->text(), QStringLiteral("2n ESO A"));
    EXPECT_TRUE(shown(screen, QStringLiteral("import-students-card")));
    EXPECT_TRUE(find<QPushButton>(screen, "save-button")->isEnabled());

    // Once the cause is gone the same form saves.
    test::await(scope.database().run([](Db& db) { db.exec(QStringLiteral("DROP TRIGGER no_copies")); }));
    // Nothing is typed or picked again, so this also shows that the failed attempt left the name,
    // the subject and the picked students usable.
    save(screen);
    EXPECT_EQ(groups().size(), 2);
}

TEST_F(GroupForm, EditingWithoutChangesWritesNothingAndClosesWithDesat) {
    const qint64 id = seed::group(f.db(), QStringLiteral("3r A"), {.subject = QStringLiteral("Música")});
    GroupEditScreen* screen = openEdit(id);
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(find<QLineEdit>(screen, "group-name")->text(), QStringLiteral("3r A"));
    EXPECT_EQ(find<QLineEdit>(screen, "group-subject")->text(), QStringLiteral("Música"));
    EXPECT_EQ(screen->findChild<QWidget*>("curriculum-choice"), nullptr);
    EXPECT_EQ(find<QPushButton>(screen, "save-button")->text(), QStringLiteral("Desa"));

    QSet<QString> written;
    // Connected only once the form is open, so the seeding is not counted. Tables are gathered
    // over several signals, and host as the context makes the lambda run in the thread of the
    // widgets.
    QObject::connect(&scope.database(), &AppDatabase::tablesChanged, &host,
                     [&](const QSet<QString>& tables) { written.unite(tables); });
    save(screen);
    // The coroutine started in openEdit() fills popped when the pushed page closes, which can come
    // a turn after the save has ended.
    ASSERT_TRUE(test::pumpUntil([&] { return popped.has_value(); }));
    ASSERT_TRUE(popped->canConvert<PopSnack>());
    EXPECT_EQ(popped->value<PopSnack>().message, QStringLiteral("Desat"));
    EXPECT_FALSE(popped->value<PopSnack>().subjectDeleted);
    EXPECT_FALSE(written.contains(QStringLiteral("groups")));
}

TEST_F(GroupForm, EditingSavesOnlyWhatChanged) {
    const qint64 id = seed::group(f.db(), QStringLiteral("3r A"), {.subject = QStringLiteral("Música")});
    GroupEditScreen* screen = openEdit(id);
    ASSERT_NE(screen, nullptr);
    find<QLineEdit>(screen, "group-name")->setText(QStringLiteral("  3r B "));
    click(screen, QStringLiteral("color-swatch-3"));
    save(screen);
    ASSERT_TRUE(test::pumpUntil([&] { return popped.has_value(); }));
    const ClassGroup group = groups().first();
    // The name is stored trimmed. The subject was not touched and has to come through the save
    // unchanged.
    EXPECT_EQ(group.name, QStringLiteral("3r B"));
    EXPECT_EQ(group.subject, QStringLiteral("Música"));
    EXPECT_EQ(group.color, 0xFFD81B60);
}

TEST_F(GroupForm, AMissingGroupShowsNotFound) {
    // No group is seeded, so the id cannot exist. The form opens all the same and shows the
    // message once its read has found nothing.
    router->go(QStringLiteral("/groups/404/edit"));
    GroupEditScreen* screen = page();
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(test::pumpUntil([&] { return shown(screen, QStringLiteral("group-not-found")); }));
    // shown() is false both for a hidden widget and for one that was never built, so these checks
    // accept either.
    EXPECT_FALSE(shown(screen, QStringLiteral("save-button")));
    EXPECT_FALSE(shown(screen, QStringLiteral("save-action")));
}

TEST_F(GroupForm, ArchiveAreaFollowsTheGroupsSchoolYearAndFlag) {
    const qint64 past = seed::group(f.db(), QStringLiteral("1r ESO A"));
    // This date puts the group in an earlier school year. It is not archived, yet the form offers
    // to continue it in place of archiving it.
    seed::createdAt(f.db(), past, QDateTime(QDate(2024, 10, 1), QTime(10, 0)));
    const qint64 archived = seed::group(f.db(), QStringLiteral("2n ESO B"), {.archived = true});

    GroupEditScreen* screen = openEdit(past);
    ASSERT_TRUE(test::pumpUntil([&] { return shown(screen, QStringLiteral("continue-group")); }));
    EXPECT_FALSE(shown(screen, QStringLiteral("archive-group")));
    EXPECT_FALSE(shown(screen, QStringLiteral("unarchive-group")));

    screen = openEdit(archived);
    ASSERT_TRUE(test::pumpUntil([&] { return shown(screen, QStringLiteral("unarchive-group")); }));
    EXPECT_FALSE(shown(screen, QStringLiteral("archive-note")));

    click(screen, QStringLiteral("unarchive-group"));
    // The form is not opened again: the same screen swaps its button once the change is stored.
    ASSERT_TRUE(test::pumpUntil([&] { return shown(screen, QStringLiteral("archive-group")); }));
    EXPECT_TRUE(shown(screen, QStringLiteral("archive-note")));
    EXPECT_FALSE(groups().last().archived);
}

TEST_F(GroupForm, DeletingAfterConfirmationGoesHome) {
    const qint64 id = seed::group(f.db(), QStringLiteral("3r A"));
    GroupEditScreen* screen = openEdit(id);
    click(screen, QStringLiteral("delete-group"));
    ASSERT_TRUE(test::pumpUntil([] { return openDialog() != nullptr; }));
    // The click on the delete button only opens the dialog; the group is removed after this
    // confirmation.
    test::click(openDialog()->findChild<QPushButton*>("confirm-ok"), Qt::LeftButton);
    ASSERT_TRUE(test::pumpUntil([&] { return router->location() == QStringLiteral("/"); }));
    EXPECT_TRUE(groups().isEmpty());
}

TEST_F(GroupForm, StudentsBlockOnlyWhenSomeGroupHasStudents) {
    const qint64 empty = seed::group(f.db(), QStringLiteral("1r A"));
    GroupEditScreen* screen = openNew();
    // openNew() has drained the database, so the block is absent because the only group has no
    // students and not because a read is still pending.
    EXPECT_FALSE(shown(screen, QStringLiteral("import-students-choice")));
    // Added while the form is open: the block appears without reopening, so the form follows
    // changes in the database.
    seed::student(f.db(), empty, QStringLiteral("Laia"), QStringLiteral("Serra"));
    EXPECT_TRUE(test::pumpUntil([&] { return shown(screen, QStringLiteral("import-students-choice")); }));
}

TEST(GroupFormRoutes, TheAppRouterBuildsTheNewAndTheEditForm) {
    test::ScopeFixture f;
    // Uses the application's own router and page builders, where the other form tests rely on the
    // table built by the harness.
    Router& router = appRouter(*f.scope);
    router.go(QStringLiteral("/groups/new"));
    auto* created = qobject_cast<GroupEditScreen*>(router.topPage());
    ASSERT_NE(created, nullptr);
    EXPECT_TRUE(created->isNew());
    // Group 3 does not exist here, which does not matter: isNew() depends on the route having an
    // id, not on the row being found.
    router.go(QStringLiteral("/groups/3/edit"));
    auto* edited = qobject_cast<GroupEditScreen*>(router.topPage());
    ASSERT_NE(edited, nullptr);
    EXPECT_FALSE(edited->isNew());
    // The edit form's reads end before the database closes.
    test::drain(f.db());
}
