/*
 * Checks the name filter, the gallery's column arithmetic and the students tab itself, the tab
 * against a database seeded for each test. The fixture puts the tab in a host widget together with
 * a snack messenger. Tests usually store students first, open the tab, then click or trigger its
 * controls and read back three things: the widgets shown, the snack text and the rows stored.
 * Writes and view updates arrive through the event loop, so a test pumps until the expected state
 * appears before it asserts on it. Where nothing should change, it drains the database first, so
 * that a late write would still be caught.
 */
#include "base/error_log.h"
#include "data/app_database.h"
#include "data/repositories/groups_repository.h"
#include "features/students/bulk_add_sheet.h"
#include "features/students/student_actions.h"
#include "features/students/students_tab.h"
#include "features/students/students_tab_views.h"
#include "shell/routes.h"
#include "support/app_scope_fixture.h"
#include "support/input.h"
#include "support/qstring_printer.h"
#include "support/seed.h"
#include "support/wait.h"
#include "ui/error_reporting.h"
#include "ui/feedback.h"
#include "ui/widgets/empty_state.h"
#include "ui/widgets/snack_bar.h"

#include <QApplication>
#include <QCoroTask>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace brevalo {
namespace {

using test::pumpUntil;

// Sets only the id and the two names and leaves the other fields at their defaults, which is
// enough for a filter that is given the list directly and needs no database.
Student student(qint64 id, const QString& first, const QString& last) {
    Student s;
    s.id = id;
    s.firstName = first;
    s.lastName = last;
    return s;
}

// Keeps the order of the list, so comparing ids checks the order of the matches as well as which
// students matched.
QList<qint64> ids(const QList<Student>& students) {
    QList<qint64> out;
    for (const Student& s : students)
        out << s.id;
    return out;
}

// The query has to be found as one unbroken piece of either "first last" or "last, first",
// ignoring accents and capitals. "puig i soler, al" is the start of "Puig i Soler, Àlex" and
// matches, while "puig alex" occurs in neither form and gives nothing. A blank query keeps the
// whole list.
TEST(FilterStudentsTest, MatchesEitherNameFormLooselyAsOneRun) {
    const QList<Student> all = {student(1, QStringLiteral("Àlex"), QStringLiteral("Puig i Soler")),
                                student(2, QStringLiteral("Marc"), QStringLiteral("Vidal Roca")),
                                student(3, QStringLiteral("Núria"), QString()),
                                student(4, QStringLiteral("Joan"), QStringLiteral("Martí"))};
    struct Case {
        QString query;
        QList<qint64> expected;
    };
    const QList<Case> cases = {
        {QString(), {1, 2, 3, 4}},
        {QStringLiteral("   "), {1, 2, 3, 4}},
        {QStringLiteral("alex"), {1}},             // no accent, no capital
        {QStringLiteral("ALEX PUIG"), {1}},        // display form
        {QStringLiteral("puig i soler, al"), {1}}, // list form, stops mid-word
        {QStringLiteral("puig alex"), {}},         // last name first without the comma
        {QStringLiteral("nuria"), {3}},            // first name alone
        {QStringLiteral("mar"), {2, 4}},           // "Marc" and "Martí"
        {QStringLiteral("  vidal  "), {2}},        // folded query is trimmed
        {QStringLiteral("zzz"), {}},
    };
    // The query is streamed into the failure message because all the cases share this one
    // assertion.
    for (const Case& c : cases)
        EXPECT_EQ(ids(filterStudents(all, c.query)), c.expected) << c.query.toStdString();
}

// Each test gets a new fixture with its own group, so ids and counts never carry over from another
// test. Students are added by the test itself, before open() when the tab should start with them
// and after it when the live update is what matters.
class StudentsTabTest : public ::testing::Test {
protected:
    void SetUp() override {
        host.resize(1000, 700);
        // The layout attaches itself to the host and belongs to it; open() later adds the tab to
        // it. The margins are cleared so that the tab gets the full 1000 by 700.
        new QVBoxLayout(&host);
        host.layout()->setContentsMargins(0, 0, 0, 0);
        messenger = new SnackMessenger(&host);
        // Long enough that a snack does not time out while a test is still pumping for it or about
        // to click its action.
        messenger->setDisplayTime(60000);
        groupId = test::seed::group(f.db(), QStringLiteral("1r ESO A"),
                                    {.subject = QStringLiteral("Matemàtiques")});
    }
    void TearDown() override {
        // A failed assertion can leave a dialog open, and it would be found by name in the next
        // test. Deletion is only requested inside the loop, so the pointers in the list stay valid
        // while it runs; the posted deletions are delivered afterwards.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<QDialog*>(w))
                w->deleteLater();
        test::deliverPosted();
    }

    // Stores names directly, without going through the tab, and returns once the transaction has
    // finished. The ids come back so that a test can find a student's row by its object name. The
    // group id is copied to a local so that the lambda holds a value and not the fixture.
    QList<qint64> add(const QList<ParsedStudent>& names) {
        const qint64 g = groupId;
        return test::await(
            f.db().transaction([g, names](Db& db) { return addStudentsReturningIds(db, g, names); }));
    }
    // Reads the group from the database and not from the widgets, so a test can tell a change that
    // was stored from one that is merely shown.
    QList<Student> stored() {
        const qint64 g = groupId;
        return test::await(f.db().run([g](Db& db) { return GroupsRepository::getStudents(db, g); }));
    }
    QStringList storedNames() {
        QStringList names;
        for (const Student& s : stored())
            names << s.firstName + QLatin1Char(' ') + s.lastName;
        return names;
    }
    // Returns when the first data has arrived, seen as either the header label or the empty state,
    // since a group has one or the other. The host has to be shown here, because the isVisible()
    // checks in the tests are false for children of a hidden window.
    StudentsTab* open() {
        tab = new StudentsTab(*f.scope, groupId, &host);
        host.layout()->addWidget(tab);
        host.show();
        pumpUntil([&] {
            return tab->findChild<QLabel*>(QStringLiteral("students-header")) ||
                   tab->findChild<EmptyState*>(QStringLiteral("students-empty"));
        });
        return tab;
    }
    // Searches the whole tab, so it suits the fixed controls around the body. For anything inside
    // the body use shown(), which does not pick up a view that has already been replaced.
    template <class W = QWidget> W* child(const QString& name) { return tab->findChild<W*>(name); }
    // What the body shows now (a replaced view lingers until the next turn).
    QWidget* content() {
        // Falls back to the whole tab while there is no data view, so callers never have to handle
        // null.
        auto* body = tab->findChild<AsyncValueView*>();
        return body && body->dataView() ? body->dataView() : tab;
    }
    // findChild() does not consider the widget it is called on, so the view's own name is compared
    // first; "students-empty" or "students-gallery" may be the view itself.
    template <class W = QWidget> W* shown(const QString& name) {
        QWidget* c = content();
        return c->objectName() == name ? qobject_cast<W*>(c) : c->findChild<W*>(name);
    }
    QString header() {
        auto* label = shown<QLabel>(QStringLiteral("students-header"));
        return label ? label->text() : QString();
    }
    // Empty text stands for no snack at all, which is how the tests wait for one and how they
    // assert that none appeared.
    QString snackText() { return messenger->current() ? messenger->current()->text() : QString(); }
    QPushButton* snackAction() {
        return messenger->current()
                   ? messenger->current()->findChild<QPushButton*>(QStringLiteral("snack-action"))
                   : nullptr;
    }
    // Only visible windows count: a dismissed dialog may linger until its deletion is delivered,
    // and a second opening under the same name must not find the first one.
    static QWidget* topLevel(const QString& name) {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == name && w->isVisible())
                return w;
        return nullptr;
    }

    // Declared before the host on purpose: members are destroyed in reverse order, so the tab, a
    // child of the host, goes before the scope it holds a reference to.
    test::ScopeFixture f;
    QWidget host;
    SnackMessenger* messenger = nullptr;
    StudentsTab* tab = nullptr;
    qint64 groupId = 0;
};

TEST_F(StudentsTabTest, AGroupWithoutStudentsShowsTheEmptyStateAndOnlyImportAndMenu) {
    open();
    auto* empty = shown<EmptyState>(QStringLiteral("students-empty"));
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->title(), QStringLiteral("Encara no hi ha cap alumne"));
    EXPECT_EQ(empty->message(),
              QStringLiteral("Afegeix-los un per un o importa la llista d'un Excel o CSV."));
    for (const char* name : {"students-empty-add", "students-empty-import", "students-empty-add-many"})
        EXPECT_NE(child<QPushButton>(QString::fromLatin1(name)), nullptr) << name;
    // Search and the list or gallery switch have nothing to act on without students, and adding is
    // offered by the empty state's own buttons, so the bar keeps just import and the menu.
    EXPECT_FALSE(child(QStringLiteral("students-search"))->isVisible());
    EXPECT_FALSE(child(QStringLiteral("students-view"))->isVisible());
    EXPECT_TRUE(child(QStringLiteral("students-import"))->isVisible());
    EXPECT_TRUE(child(QStringLiteral("students-menu"))->isVisible());
    EXPECT_FALSE(child(QStringLiteral("students-add"))->isVisible());
}

TEST_F(StudentsTabTest, ListFollowsTheLiveStudentsInOrderAndSearchFiltersIt) {
    add({{QStringLiteral("Marc"), QStringLiteral("Vidal Roca")},
         {QStringLiteral("Àlex"), QStringLiteral("Puig i Soler")},
         {QStringLiteral("Núria"), QString()}});
    open();
    EXPECT_EQ(header(), QStringLiteral("3 alumnes"));
    EXPECT_TRUE(child(QStringLiteral("students-add"))->isVisible());
    QList<StudentRow*> rows = content()->findChildren<StudentRow*>();
    ASSERT_EQ(rows.size(), 3);
    QStringList texts;
    for (StudentRow* row : rows)
        texts << row->text();
    // Added as Marc, Àlex, Núria but shown by last name; Núria has none, so she sorts first and
    // her row has no comma.
    EXPECT_EQ(texts, (QStringList{QStringLiteral("Núria"), QStringLiteral("Puig i Soler, Àlex"),
                                  QStringLiteral("Vidal Roca, Marc")}));

    test::click(child(QStringLiteral("students-search")), Qt::LeftButton);
    EXPECT_TRUE(tab->searchOpen());
    EXPECT_FALSE(child(QStringLiteral("students-add"))->isVisible());
    auto* field = child<QLineEdit>(QStringLiteral("students-search-field"));
    QTest::keyClicks(field, QStringLiteral("   "));
    EXPECT_EQ(header(), QStringLiteral("3 alumnes")); // blank query: the whole count
    EXPECT_TRUE(child(QStringLiteral("students-clear-search"))->isVisible());
    field->setText(QStringLiteral("alex"));
    EXPECT_EQ(header(), QStringLiteral("1 resultat"));
    // The spaces around the query are dropped both for matching and in the title of the empty
    // state, which quotes «zzz».
    field->setText(QStringLiteral("  zzz "));
    EXPECT_EQ(header(), QStringLiteral("Cap resultat"));
    auto* none = shown<EmptyState>(QStringLiteral("students-no-matches"));
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(none->title(), QStringLiteral("Cap alumne coincideix amb «zzz»"));

    // Clearing empties the field but keeps the search open, unlike the close button below, which
    // does both.
    test::click(child(QStringLiteral("students-clear-search")), Qt::LeftButton);
    EXPECT_TRUE(tab->searchOpen());
    EXPECT_TRUE(field->text().isEmpty());

    field->setText(QStringLiteral("marc"));
    test::click(child(QStringLiteral("students-close-search")), Qt::LeftButton);
    EXPECT_FALSE(tab->searchOpen());
    EXPECT_TRUE(field->text().isEmpty()); // a reopened search starts empty
    EXPECT_EQ(header(), QStringLiteral("3 alumnes"));

    // Changes made elsewhere show at once.
    add({{QStringLiteral("Joan"), QStringLiteral("Martí")}});
    // Nothing tells the tab about this write; it has to notice the change in the database, so the
    // header is waited for and not read at once.
    EXPECT_TRUE(pumpUntil([&] { return header() == QStringLiteral("4 alumnes"); }));

    test::click(child(QStringLiteral("students-view")), Qt::LeftButton);
    EXPECT_TRUE(tab->galleryShown());
    EXPECT_EQ(child(QStringLiteral("students-view"))->toolTip(), QStringLiteral("Mostra la llista"));
    EXPECT_NE(shown(QStringLiteral("students-gallery")), nullptr);
    EXPECT_EQ(content()->findChildren<StudentRow*>().size(), 0);
}

// Columns are the fewest that keep a tile within 180 with gaps of 12. At 948, five columns leave
// 948 - 48 = 900, exactly 180 each; one pixel more needs a sixth. The height at 948 is two rows of
// 180 / 0.78, about 230.8 each, plus the gap of 16: 477.5, rounded up to 478.
TEST_F(StudentsTabTest, GalleryTilesAreAtMost180WideAtTheRatio) {
    QList<ParsedStudent> names;
    for (int i = 0; i < 9; ++i)
        names.append({QStringLiteral("Nom%1").arg(QChar(u'A' + i)), QStringLiteral("Cognom")});
    const QList<Student> students = [&] {
        add(names);
        return stored();
    }();
    // Never shown and given no parent: the two methods tested work from the width passed in and
    // the number of students.
    StudentGallery gallery(*f.scope, students);
    struct Case {
        int width;
        int columns;
    };
    // The widths come in pairs on either side of a step, where an error of one in the rounding
    // would show.
    for (const Case c :
         {Case{180, 1}, Case{181, 2}, Case{372, 2}, Case{373, 3}, Case{948, 5}, Case{949, 6}}) {
        EXPECT_EQ(gallery.columnsFor(c.width), c.columns) << c.width;
        const double tile = double(c.width - 12 * (c.columns - 1)) / c.columns;
        EXPECT_LE(tile, 180.0);
    }
    // 9 tiles in 5 columns: two rows of 180 / 0.78 and a gap of 16.
    EXPECT_EQ(gallery.heightForWidth(948), int(std::ceil(2 * (180 / 0.78) + 16)));
}

// Undo works on the students that this call added, not on the state before it. Marc and Pol are
// added, Marc then gets a photo and Laia arrives separately, so undo may remove Pol alone: Anna
// was there before, Marc has data and Laia is not part of the batch.
TEST_F(StudentsTabTest, AddingManyAddsOnlyNewNamesAndUndoRemovesOnlyThoseWithNothingRecorded) {
    add({{QStringLiteral("Anna"), QStringLiteral("Puig")}});
    open();
    // Started without being awaited, because the test follows it through the snack it ends up
    // showing.
    runDetached(tab->addParsed({{QStringLiteral("Anna"), QStringLiteral("Puig")},
                                {QStringLiteral("Marc"), QStringLiteral("Vidal")},
                                {QStringLiteral("Pol"), QStringLiteral("Serra")}}));
    ASSERT_TRUE(pumpUntil([&] { return !snackText().isEmpty(); }));
    EXPECT_EQ(snackText(), QStringLiteral("S'han afegit 2 alumnes · 1 ja hi era"));
    EXPECT_EQ(stored().size(), 3);
    ASSERT_NE(snackAction(), nullptr);
    EXPECT_EQ(snackAction()->text(), QStringLiteral("Desfés"));

    // Meanwhile Marc gets a photo and someone adds another student.
    qint64 marc = 0;
    for (const Student& s : stored())
        if (s.firstName == QStringLiteral("Marc"))
            marc = s.id;
    ASSERT_NE(marc, 0);
    test::await(
        f.db().transaction([marc](Db& db) { GroupsRepository::setPhoto(db, marc, QByteArray("jpeg")); }));
    // This brings the group to four students, so the wait for three after the click can only
    // succeed once the undo has really deleted someone.
    add({{QStringLiteral("Laia"), QStringLiteral("Roca")}});

    test::click(snackAction(), Qt::LeftButton);
    EXPECT_TRUE(pumpUntil([&] { return stored().size() == 3; }));
    test::drain(f.db());
    EXPECT_EQ(storedNames(), (QStringList{QStringLiteral("Anna Puig"), QStringLiteral("Laia Roca"),
                                          QStringLiteral("Marc Vidal")}));
    // The undo says who stayed.
    EXPECT_TRUE(pumpUntil([&] {
        return snackText() == QStringLiteral("1 alumne ja té dades i no s'ha esborrat.");
    })) << snackText().toStdString();
}

// Names are compared without regard to capitals: "ANNA puig" counts as the stored Anna Puig. With
// nothing added there is nothing to undo, so the snack comes without its action.
TEST_F(StudentsTabTest, AddingNamesThatAreAllThereAlreadyAddsNothingWithoutUndo) {
    add({{QStringLiteral("Anna"), QStringLiteral("Puig")},
         {QStringLiteral("Marc"), QStringLiteral("Vidal")}});
    open();
    runDetached(tab->addParsed({{QStringLiteral("ANNA"), QStringLiteral("puig")},
                                {QStringLiteral("Marc"), QStringLiteral("Vidal")}}));
    ASSERT_TRUE(pumpUntil([&] { return !snackText().isEmpty(); }));
    EXPECT_EQ(snackText(), QStringLiteral("No s'ha afegit cap alumne · 2 ja hi eren"));
    EXPECT_EQ(snackAction(), nullptr);
    EXPECT_EQ(stored().size(), 2);
}

TEST_F(StudentsTabTest, TheBulkAddSheetFromTheMenuAddsOrIsDismissedWithoutChanges) {
    add({{QStringLiteral("Anna"), QStringLiteral("Puig")}});
    open();
    auto* menu = child<QToolButton>(QStringLiteral("students-menu"))->menu();
    QStringList labels;
    for (QAction* a : menu->actions())
        labels << a->text();
    EXPECT_EQ(labels, (QStringList{QStringLiteral("Afegeix-ne diversos"), QStringLiteral("Edita el grup"),
                                   QStringLiteral("Competències"), QStringLiteral("Informes")}));

    menu->actions()[0]->trigger();
    ASSERT_TRUE(pumpUntil([&] { return topLevel(QStringLiteral("bulk-add-sheet")) != nullptr; }));
    auto* sheet = static_cast<BulkAddSheet*>(topLevel(QStringLiteral("bulk-add-sheet")));
    sheet->findChild<QPlainTextEdit*>(QStringLiteral("bulk-add-text"))
        ->setPlainText(QStringLiteral("Pol Serra"));
    sheet->reject();
    // Lets any database work started by the dismissal finish first, so that the unchanged count
    // means something.
    test::drain(f.db());
    EXPECT_EQ(stored().size(), 1);
    EXPECT_TRUE(snackText().isEmpty());

    menu->actions()[0]->trigger();
    ASSERT_TRUE(pumpUntil([&] { return topLevel(QStringLiteral("bulk-add-sheet")) != nullptr; }));
    sheet = static_cast<BulkAddSheet*>(topLevel(QStringLiteral("bulk-add-sheet")));
    sheet->findChild<QPlainTextEdit*>(QStringLiteral("bulk-add-text"))
        ->setPlainText(QStringLiteral("Puig, Anna\nSerra, Pol\nVidal, Marc"));
    // The button counts the three names typed, while the snack reports what happened in the group:
    // "Puig, Anna" is read in list form as the Anna Puig already stored, so two are added.
    auto* submit = sheet->findChild<QPushButton*>(QStringLiteral("bulk-add-submit"));
    EXPECT_EQ(submit->text(), QStringLiteral("Afegeix 3 alumnes"));
    test::click(submit, Qt::LeftButton);
    ASSERT_TRUE(pumpUntil([&] { return !snackText().isEmpty(); }));
    EXPECT_EQ(snackText(), QStringLiteral("S'han afegit 2 alumnes · 1 ja hi era"));
    EXPECT_EQ(storedNames(), (QStringList{QStringLiteral("Anna Puig"), QStringLiteral("Pol Serra"),
                                          QStringLiteral("Marc Vidal")}));
}

TEST_F(StudentsTabTest, DeletingAStudentAsksFirstAndCancellingKeepsEverything) {
    const QList<qint64> added = add({{QStringLiteral("Anna"), QStringLiteral("Puig")},
                                     {QStringLiteral("Marc"), QStringLiteral("Vidal")}});
    open();
    // Rows are named after the student's id, so the right one is found whatever the sort order.
    auto* row = shown<StudentRow>(QStringLiteral("student-row-%1").arg(added[0]));
    ASSERT_NE(row, nullptr);
    QList<QAction*> items = row->menuButton()->menu()->actions();
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[0]->text(), QStringLiteral("Edita"));
    EXPECT_EQ(items[1]->text(), QStringLiteral("Esborra"));

    items[1]->trigger();
    ASSERT_TRUE(pumpUntil([&] { return topLevel(QStringLiteral("confirm-dialog")) != nullptr; }));
    QWidget* dialog = topLevel(QStringLiteral("confirm-dialog"));
    EXPECT_EQ(dialog->findChild<QLabel*>(QStringLiteral("confirm-title"))->text(),
              QStringLiteral("Vols esborrar Anna Puig?"));
    EXPECT_EQ(dialog->findChild<QPushButton*>(QStringLiteral("confirm-ok"))->text(),
              QStringLiteral("Esborra l'alumne"));
    test::click(dialog->findChild<QPushButton*>(QStringLiteral("confirm-cancel")), Qt::LeftButton);
    test::drain(f.db());
    EXPECT_EQ(stored().size(), 2);
    EXPECT_TRUE(snackText().isEmpty());

    // Looked up again, since the list may have been rebuilt while the dialog was open and the
    // earlier pointer would then be stale.
    row = shown<StudentRow>(QStringLiteral("student-row-%1").arg(added[0]));
    row->menuButton()->menu()->actions()[1]->trigger();
    ASSERT_TRUE(pumpUntil([&] { return topLevel(QStringLiteral("confirm-dialog")) != nullptr; }));
    test::click(
        topLevel(QStringLiteral("confirm-dialog"))->findChild<QPushButton*>(QStringLiteral("confirm-ok")),
        Qt::LeftButton);
    // Deletion is confirmed beforehand and offers no undo afterwards, hence the snack without an
    // action.
    ASSERT_TRUE(pumpUntil([&] { return !snackText().isEmpty(); }));
    EXPECT_EQ(snackText(), QStringLiteral("S'ha esborrat Anna Puig"));
    EXPECT_EQ(snackAction(), nullptr);
    EXPECT_EQ(storedNames(), QStringList{QStringLiteral("Marc Vidal")});
    // The header follows the live list and may change after the snack appears, so it is waited
    // for.
    EXPECT_TRUE(pumpUntil([&] { return header() == QStringLiteral("1 alumne"); }));
}

} // namespace
} // namespace brevalo
