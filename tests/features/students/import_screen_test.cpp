/*
 * Tests the import of a class list from its helpers up to the whole path from the students tab.
 * Text or a picked file is parsed into preview rows, which can be ticked, edited or swapped, and
 * the ticked ones are stored in the group; an undo can take them back. The widget tests share a
 * fixture with a database scope, a group and a route pusher, and a derived fixture adds temporary
 * files and a fake file picker. Most steps finish later through the event loop, so the tests pump
 * until a visible state or the stored names change.
 */
#include "data/app_database.h"
#include "data/repositories/groups_repository.h"
#include "features/students/bulk_add_sheet.h"
#include "features/students/import/import_preview_list.h"
#include "features/students/import/import_rows.h"
#include "features/students/import/import_students_screen.h"
#include "features/students/student_actions.h"
#include "features/students/students_tab.h"
#include "formats/class_list/class_list_file.h"
#include "l10n/app_localizations.h"
#include "shell/routes.h"
#include "support/app_scope_fixture.h"
#include "support/fake_native_services.h"
#include "support/input.h"
#include "support/qstring_printer.h"
#include "support/seed.h"
#include "support/temp_dir.h"
#include "support/wait.h"
#include "ui/error_reporting.h"
#include "ui/feedback.h"
#include "ui/router.h"
#include "ui/widgets/snack_bar.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>
#include <xlsxwriter.h>

namespace brevalo {
namespace {

using test::pumpUntil;

TEST(DescribeImportTest, NamesTheSourceTheLayoutAndTheHeader) {
    // Builds a result with just the fields that the description depends on; the student list stays
    // empty.
    auto result = [](ImportSource source, std::optional<QString> delimiter, NameLayout layout, bool header,
                     std::optional<QString> sheet = std::nullopt) {
        ImportResult r;
        r.source = source;
        r.delimiter = delimiter;
        r.layout = layout;
        r.hasHeader = header;
        r.sheetName = sheet;
        return r;
    };
    struct Case {
        ImportResult result;
        QString expected;
    };
    // A description is made of parts joined by " · ": the source, the layout and, if there is a
    // header, a note on the column titles. Text without a delimiter is called a one-column list,
    // while text with a tab is named by its tabs.
    const QList<Case> cases = {
        {result(ImportSource::text, std::nullopt, NameLayout::lastFirst, false),
         QStringLiteral("Llista d'una columna · «Cognoms, Nom»")},
        {result(ImportSource::csv, QStringLiteral(";"), NameLayout::columns, true),
         QStringLiteral("CSV separat per punt i coma · nom i cognoms en columnes · amb títols de columna")},
        {result(ImportSource::csv, QStringLiteral(","), NameLayout::firstLast, false),
         QStringLiteral("CSV separat per comes · «Nom Cognoms»")},
        {result(ImportSource::text, QStringLiteral("\t"), NameLayout::mixed, false),
         QStringLiteral("Columnes separades per tabulacions · «Cognoms, Nom» i «Nom Cognoms»")},
        {result(ImportSource::xlsx, std::nullopt, NameLayout::columns, true, QStringLiteral("Alumnes")),
         QStringLiteral("Excel, full «Alumnes» · nom i cognoms en columnes · amb títols de columna")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(describeImport(c.result, catalan()), c.expected);
}

TEST(ImportRowsTest, RecheckTicksOnlyRowsThatMoveInOrOutOfTheGroup) {
    // The keys stand for the names already in the group. Anna Puig matches and so starts unticked,
    // while Marc Vidal is new and starts ticked.
    const QSet<QString> keys = {studentNameKey(QStringLiteral("Anna"), QStringLiteral("Puig"))};
    QList<ImportRow> rows = previewRows(
        {{QStringLiteral("Anna"), QStringLiteral("Puig")}, {QStringLiteral("Marc"), QStringLiteral("Vidal")}},
        keys);
    EXPECT_TRUE(rows[0].inGroup);
    EXPECT_FALSE(rows[0].selected);
    EXPECT_TRUE(rows[1].selected);

    // The key ignores case, so this spelling still matches Anna Puig.
    rows[1].firstName = QStringLiteral("ANNA"); // edited into a name of the group
    rows[1].lastName = QStringLiteral("puig");
    rows[1].recheck(keys);
    EXPECT_TRUE(rows[1].inGroup);
    EXPECT_FALSE(rows[1].selected);
    rows[1].firstName = QStringLiteral("Marc"); // and back out of it
    rows[1].lastName = QStringLiteral("Vidal");
    rows[1].recheck(keys);
    EXPECT_FALSE(rows[1].inGroup);
    EXPECT_TRUE(rows[1].selected);
    // recheck touches the tick only when inGroup changes. Vidal Roca is outside the group just as
    // Vidal was, so the choice made by hand stands.
    rows[1].selected = false; // unticked by hand, state unchanged: stays unticked
    rows[1].lastName = QStringLiteral("Vidal Roca");
    rows[1].recheck(keys);
    EXPECT_FALSE(rows[1].selected);
}

TEST(ImportRowsTest, ImportTakesTickedNamedRowsOnceAndSwapIsItsOwnInverse) {
    // The fields are first name, last name, selected and inGroup. Of these five rows two are
    // imported: the second repeats the first, the third has a blank first name and the fourth is
    // unticked. The last one shows that a missing last name is no obstacle.
    QList<ImportRow> rows = {{QStringLiteral("Anna"), QStringLiteral("Puig"), true, false},
                             {QStringLiteral("anna"), QStringLiteral("PUIG"), true, false}, // same name key
                             {QStringLiteral("  "), QStringLiteral("Serra"), true, false},
                             {QStringLiteral("Pol"), QStringLiteral("Mas"), false, false},
                             {QStringLiteral("Núria"), QString(), true, false}};
    EXPECT_EQ(rowsToImport(rows), (QList<ParsedStudent>{{QStringLiteral("Anna"), QStringLiteral("Puig")},
                                                        {QStringLiteral("Núria"), QString()}}));
    // Without the row that has a blank first name, Núria moves from index 4 to index 3. The two
    // swaps then run over rows that all have a first name.
    rows.removeAt(2);
    const QList<ImportRow> before = rows;
    swapRowNames(rows, {});
    EXPECT_EQ(rows[0].firstName, QStringLiteral("Puig"));
    EXPECT_EQ(rows[3].firstName, QStringLiteral("Núria")); // no last names: unchanged
    swapRowNames(rows, {});
    for (int i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].firstName, before[i].firstName);
        EXPECT_EQ(rows[i].lastName, before[i].lastName);
    }
    // Trims both ends and turns each run of white space inside, tabs included, into one space.
    EXPECT_EQ(tidyTypedName(QStringLiteral("  Anna \t Maria  ")), QStringLiteral("Anna Maria"));
}

// Owns the database scope, one group and at most one screen opened directly. Tests that go through
// the router or the tab leave the screen pointer null.
class ImportScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        groupId = test::seed::group(f.db(), QStringLiteral("2n ESO B"));
        // The app's router leads to onboarding until it is done.
        test::await(f.db().run([](Db& db) {
            SettingsRepository::setValue(db, QStringLiteral("onboardingDone"), QStringLiteral("true"));
        }));
        // The finished write doesn't prove that the scope has seen the new settings, so this waits
        // for them. hasValue() comes first because the value is dereferenced right after it.
        ASSERT_TRUE(test::pumpUntil(
            [&] { return f.scope->settings().hasValue() && f.scope->settings().value()->onboardingDone; }));
        // The pusher is global, so TearDown has to reset it. A context without a router gives an
        // invalid QVariant, the same answer as a page closed without a result.
        setRoutePusher([](QWidget* context, QString location) -> QCoro::Task<QVariant> {
            Router* r = Router::of(context);
            if (!r)
                co_return QVariant();
            co_return co_await r->push(location);
        });
    }
    void TearDown() override {
        // The widgets go while the scope they use still exists. Dialogs are only scheduled for
        // deletion; if deleting the screen destroys one earlier, Qt drops its pending event. The
        // last call delivers what is still posted, before the members are destroyed.
        setRoutePusher({});
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<QDialog*>(w))
                w->deleteLater();
        delete screen;
        test::deliverPosted();
    }

    QList<qint64> add(const QList<ParsedStudent>& names) {
        const qint64 g = groupId;
        // The job gets copies of the group id and the names, so it doesn't reach into the fixture
        // while it runs.
        return test::await(
            f.db().transaction([g, names](Db& db) { return addStudentsReturningIds(db, g, names); }));
    }
    // Gives "first|last" for each student in the order of the repository. The tests compare whole
    // lists, so that order matters; the lists they expect run by last name.
    QStringList storedNames() {
        const qint64 g = groupId;
        QStringList names;
        for (const Student& s :
             test::await(f.db().run([g](Db& db) { return GroupsRepository::getStudents(db, g); })))
            names << s.firstName + QLatin1Char('|') + s.lastName;
        return names;
    }
    // With a text the screen goes on to the preview by itself if it finds names; with nullopt it
    // stays on the first step. Call it once per test, since TearDown deletes only the screen held
    // by the pointer.
    ImportStudentsScreen* open(std::optional<QString> text) {
        screen = new ImportStudentsScreen(*f.scope, groupId, std::move(text));
        screen->resize(900, 700);
        screen->show();
        return screen;
    }
    template <class W = QWidget> W* child(const QString& name) { return screen->findChild<W*>(name); }
    // No messenger and no message both give an empty string, so a test can compare with QString()
    // to say that nothing was reported.
    QString snackOn(SnackMessenger* m) { return m && m->current() ? m->current()->text() : QString(); }
    // The rows are read through the model because the list has no widget for each of them.
    QModelIndex row(int i) { return screen->previewList()->model()->index(i, 0); }
    QString rowLabel(int i) { return row(i).data().toString(); }
    bool inGroupShown(int i) { return row(i).data(ImportRowsModel::inGroupRole).toBool(); }
    bool ticked(int i) { return row(i).data(Qt::CheckStateRole).toInt() == Qt::Checked; }
    // A click on the tick box of row i, or elsewhere on the row.
    void clickRow(int i, bool onTick) {
        ImportPreviewList* list = screen->previewList();
        // A row outside the viewport can't be clicked, so it is scrolled into view before its
        // rectangle is taken.
        list->scrollTo(row(i));
        const QRect rect = list->visualRect(row(i));
        // The delegate itself says where the tick box is, so the click follows its layout. The
        // other click goes to x = 200, which has to lie inside the row but outside the box.
        const QPoint at =
            onTick ? ImportRowDelegate::checkRect(rect).center() : QPoint(200, rect.center().y());
        test::click(list->viewport(), Qt::LeftButton, {}, at);
    }
    QPushButton* submit() { return child<QPushButton>(QStringLiteral("import-submit")); }
    // Opens the name dialog of row i and answers it.
    void editRow(int i, const QString& first, const QString& last) {
        // A click beside the tick box opens the dialog. A failed ASSERT in here ends just this
        // helper, and the calling test goes on.
        clickRow(i, false);
        QDialog* dialog = nullptr;
        ASSERT_TRUE(pumpUntil([&] {
            dialog = screen->findChild<QDialog*>(QStringLiteral("edit-name-dialog"));
            return dialog && dialog->isVisible();
        }));
        dialog->findChild<QLineEdit*>(QStringLiteral("edit-first"))->setText(first);
        dialog->findChild<QLineEdit*>(QStringLiteral("edit-last"))->setText(last);
        // The QPointer turns null once the dialog is deleted, which is the signal the last wait
        // needs.
        QPointer<QDialog> answered = dialog;
        test::click(dialog->findChild<QPushButton*>(QStringLiteral("edit-save")), Qt::LeftButton);
        if (dialog->isVisible()) { // "Desa" refused: cancel
            test::click(dialog->findChild<QPushButton*>(QStringLiteral("edit-cancel")), Qt::LeftButton);
        }
        // The row is rewritten before the screen lets go of the dialog.
        ASSERT_TRUE(pumpUntil([&] { return answered.isNull(); }));
    }

    // Declared before the screen pointer and created before SetUp runs; the group and the settings
    // are written through its database.
    test::ScopeFixture f;
    qint64 groupId = 0;
    QPointer<ImportStudentsScreen> screen;
};

TEST_F(ImportScreenTest, AListAlreadyInTheGroupStartsUntickedAndImportIsDisabled) {
    // Both names of the pasted list are already stored, so there is nothing new to tick.
    add({{QStringLiteral("Anna"), QStringLiteral("Puig")},
         {QStringLiteral("Marc"), QStringLiteral("Vidal")}});
    open(QStringLiteral("Puig, Anna\nVidal, Marc"));
    ASSERT_TRUE(pumpUntil([&] { return screen->inPreview(); }));
    EXPECT_EQ(child<QLabel>(QStringLiteral("import-found"))->text(), QStringLiteral("2 alumnes trobats"));
    EXPECT_EQ(child<QLabel>(QStringLiteral("import-format"))->text(),
              QStringLiteral("Format detectat: Llista d'una columna · «Cognoms, Nom»"));
    for (int i = 0; i < 2; ++i) {
        EXPECT_TRUE(inGroupShown(i));
        EXPECT_FALSE(ticked(i));
    }
    EXPECT_EQ(submit()->text(), QStringLiteral("Importa"));
    EXPECT_FALSE(submit()->isEnabled());
    auto* selectAll = child<QPushButton>(QStringLiteral("import-select-all"));
    EXPECT_EQ(selectAll->text(), QStringLiteral("Marca'ls tots"));
    // Select all also ticks rows that are already in the group, so the count goes from none to 2.
    // The same button then offers the reverse.
    test::click(selectAll, Qt::LeftButton);
    EXPECT_EQ(selectAll->text(), QStringLiteral("Desmarca'ls tots"));
    EXPECT_EQ(submit()->text(), QStringLiteral("Importa 2 alumnes"));
    EXPECT_TRUE(submit()->isEnabled());
}

TEST_F(ImportScreenTest, TextWithoutNamesShowsTheSnackOverTheFirstStep) {
    open(QStringLiteral("1234\n@@@"));
    ASSERT_TRUE(pumpUntil([&] { return !snackOn(screen->messenger()).isEmpty(); }));
    EXPECT_EQ(snackOn(screen->messenger()),
              QStringLiteral(
                  "No s'ha trobat cap nom. Comprova que hi hagi una columna amb els noms dels alumnes."));
    EXPECT_FALSE(screen->inPreview());
    // The text stays in the field, so it can be corrected rather than typed again.
    EXPECT_EQ(child<QPlainTextEdit>(QStringLiteral("import-paste-text"))->toPlainText(),
              QStringLiteral("1234\n@@@"));
}

TEST_F(ImportScreenTest, EditingRowsRechecksThemAndRepeatedNamesAreAddedOnce) {
    add({{QStringLiteral("Anna"), QStringLiteral("Puig")}});
    open(QStringLiteral("Vidal, Marc\nSerra, Pol\nMas, Laia"));
    ASSERT_TRUE(pumpUntil([&] { return screen->inPreview(); }));
    // The typed names are tidied but keep their case, so the label reads "Puig, anna". The key
    // still matches the stored Anna Puig, and the row loses its tick.
    editRow(0, QStringLiteral("  anna "), QStringLiteral(" Puig  "));
    EXPECT_EQ(rowLabel(0), QStringLiteral("Puig, anna"));
    EXPECT_TRUE(inGroupShown(0));
    EXPECT_FALSE(ticked(0));
    editRow(0, QStringLiteral("Marc"), QStringLiteral("Vidal"));
    EXPECT_FALSE(inGroupShown(0));
    EXPECT_TRUE(ticked(0));
    // The dialog refuses to save without a first name; the helper then cancels, and the row keeps
    // Serra, Pol.
    editRow(1, QStringLiteral("   "), QStringLiteral("Ningú")); // a blank first name changes nothing
    EXPECT_EQ(rowLabel(1), QStringLiteral("Serra, Pol"));

    clickRow(2, true);
    EXPECT_FALSE(ticked(2));
    editRow(2, QStringLiteral("Marc"), QStringLiteral("Vidal")); // same name as row 0
    EXPECT_FALSE(ticked(2));                                     // still not in the group: keeps the tick
    clickRow(2, true);
    // The button counts ticked rows, not different names: rows 0 and 2 are both Marc Vidal and
    // still make 3. The import then stores Marc once and Pol, which together with Anna gives three
    // students.
    EXPECT_EQ(submit()->text(), QStringLiteral("Importa 3 alumnes"));
    test::click(submit(), Qt::LeftButton);
    ASSERT_TRUE(pumpUntil([&] { return storedNames().size() == 3; }));
    EXPECT_EQ(storedNames(), (QStringList{QStringLiteral("Anna|Puig"), QStringLiteral("Pol|Serra"),
                                          QStringLiteral("Marc|Vidal")}));
}

TEST_F(ImportScreenTest, BackInThePreviewReturnsToTheFirstStepWithTheText) {
    Router& router = appRouter(*f.scope);
    router.go(QStringLiteral("/"));
    // A page closed without a result gives an invalid QVariant, which is also what a new QVariant
    // holds. This start value shows whether the push has finished at all.
    QVariant popped = QStringLiteral("not yet");
    // The captures live in the lambda object, not in the coroutine, so the lambda has to outlive
    // the task it starts.
    auto run = [&]() -> QCoro::Task<void> {
        popped = co_await router.push(QStringLiteral("/groups/%1/import").arg(groupId),
                                      QStringLiteral("Puig, Anna"));
    };
    auto task = run();
    ASSERT_TRUE(pumpUntil([&] { return qobject_cast<ImportStudentsScreen*>(router.topPage()) != nullptr; }));
    auto* page = qobject_cast<ImportStudentsScreen*>(router.topPage());
    ASSERT_TRUE(pumpUntil([&] { return page->inPreview(); }));
    // Starts as true so that the false expected after the first step back can come only from the
    // router's answer. That first back is used up by the page, which leaves the preview; the
    // second one closes the page.
    bool left = true;
    auto back = [&]() -> QCoro::Task<void> { left = co_await router.maybePop(); };
    auto backTask = back();
    ASSERT_TRUE(pumpUntil([&] { return !page->inPreview(); }));
    EXPECT_FALSE(left);
    EXPECT_EQ(router.topPage(), page);
    EXPECT_EQ(page->findChild<QPlainTextEdit*>(QStringLiteral("import-paste-text"))->toPlainText(),
              QStringLiteral("Puig, Anna"));
    auto backAgain = back();
    ASSERT_TRUE(pumpUntil([&] { return popped != QVariant(QStringLiteral("not yet")); }));
    EXPECT_TRUE(left);
    EXPECT_FALSE(popped.isValid()); // closed without a result
}

TEST_F(ImportScreenTest, AnImportOpenedFromTheTabClosesAndItsLateUndoKeepsRecordedStudents) {
    add({{QStringLiteral("Anna"), QStringLiteral("Puig")}});
    Router& router = appRouter(*f.scope);
    router.go(QStringLiteral("/"));
    QWidget host;
    host.resize(900, 700);
    auto* layout = new QVBoxLayout(&host);
    auto* messenger = new SnackMessenger(&host);
    // A minute is long enough for the message to stay up, with its undo button, while the steps
    // below run.
    messenger->setDisplayTime(60000);
    // The window's messenger, as in the program: a late undo reports on it.
    setAppMessenger(messenger);
    // The messenger belongs to the host, a local object. The guard is declared later and so runs
    // earlier, which keeps the global pointer from outliving it.
    const auto unset = qScopeGuard([] { setAppMessenger(nullptr); });
    auto* tab = new StudentsTab(*f.scope, groupId, &host);
    layout->addWidget(tab);
    host.show();
    auto* importButton = tab->findChild<QToolButton*>(QStringLiteral("students-import"));
    ASSERT_TRUE(pumpUntil([&] { return importButton->isVisible(); }));
    test::click(importButton, Qt::LeftButton);
    ASSERT_TRUE(pumpUntil([&] { return qobject_cast<ImportStudentsScreen*>(router.topPage()) != nullptr; }));
    auto* page = qobject_cast<ImportStudentsScreen*>(router.topPage());
    test::click(page->findChild<QPushButton*>(QStringLiteral("import-show-paste")), Qt::LeftButton);
    // The header and the semicolons make this a table. Of its four students Anna is already in the
    // group and starts unticked, so 3 are imported and the group ends up with 4.
    page->findChild<QPlainTextEdit*>(QStringLiteral("import-paste-text"))
        ->setPlainText(QStringLiteral("Nom;Cognoms\nMarc;Vidal\nPol;Serra\nLaia;Mas\nAnna;Puig"));
    test::click(page->findChild<QPushButton*>(QStringLiteral("import-continue")), Qt::LeftButton);
    ASSERT_TRUE(pumpUntil([&] { return page->inPreview(); }));
    test::click(page->findChild<QPushButton*>(QStringLiteral("import-submit")), Qt::LeftButton);
    // The message appears on the messenger of the window, not on the import page, which has closed
    // by then.
    ASSERT_TRUE(pumpUntil([&] { return messenger->current() != nullptr; }));
    EXPECT_EQ(messenger->current()->text(), QStringLiteral("S'han importat 3 alumnes"));
    EXPECT_NE(qobject_cast<ImportStudentsScreen*>(router.topPage()), page);
    EXPECT_EQ(storedNames().size(), 4);

    // Later: Laia gets a photo and another student arrives by other means.
    qint64 laia = 0;
    const qint64 g = groupId;
    for (const Student& s :
         test::await(f.db().run([g](Db& db) { return GroupsRepository::getStudents(db, g); })))
        if (s.firstName == QStringLiteral("Laia"))
            laia = s.id;
    // The photo gives Laia data of her own, so the undo has to keep her. The test never decodes
    // the bytes.
    test::await(
        f.db().transaction([laia](Db& db) { GroupsRepository::setPhoto(db, laia, QByteArray("jpeg")); }));
    // Joan joins after the import. The undo may remove imported students only, so being among the
    // newest must not cost him his place.
    add({{QStringLiteral("Joan"), QStringLiteral("Roca")}});

    auto* undo = messenger->current()->findChild<QPushButton*>(QStringLiteral("snack-action"));
    ASSERT_NE(undo, nullptr);
    EXPECT_EQ(undo->text(), QStringLiteral("Desfés"));
    test::click(undo, Qt::LeftButton);
    // Five students are stored before the undo. Marc and Pol go, while Laia stays for her photo,
    // and Anna and Joan because they weren't imported. The drain lets the remaining database work
    // end before the names are compared.
    ASSERT_TRUE(pumpUntil([&] { return storedNames().size() == 3; }));
    test::drain(f.db());
    EXPECT_EQ(storedNames(), (QStringList{QStringLiteral("Laia|Mas"), QStringLiteral("Anna|Puig"),
                                          QStringLiteral("Joan|Roca")}));
    // The undo says who stayed.
    EXPECT_TRUE(pumpUntil([&] {
        return messenger->current() &&
               messenger->current()->text() == QStringLiteral("1 alumne ja té dades i no s'ha esborrat.");
    }));
}

TEST_F(ImportScreenTest, ReviewingTheBulkAddTextOpensTheImportOnItAtOnce) {
    Router& router = appRouter(*f.scope);
    router.go(QStringLiteral("/"));
    QWidget host;
    host.resize(900, 700);
    auto* layout = new QVBoxLayout(&host);
    new SnackMessenger(&host);
    auto* tab = new StudentsTab(*f.scope, groupId, &host);
    layout->addWidget(tab);
    host.show();
    // The empty state shows once the (empty) list of students has loaded.
    QPushButton* addMany = nullptr;
    // The button is looked up again on each round, because it may not exist yet when the wait
    // begins.
    ASSERT_TRUE(pumpUntil([&] {
        addMany = tab->findChild<QPushButton*>(QStringLiteral("students-empty-add-many"));
        return addMany != nullptr && addMany->isVisible();
    }));
    test::click(addMany, Qt::LeftButton);
    BulkAddSheet* sheet = nullptr;
    // The sheet is a window of its own, so it is searched for among the top-level widgets. The
    // visibility check leaves out sheets that aren't open.
    ASSERT_TRUE(pumpUntil([&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* s = qobject_cast<BulkAddSheet*>(w); s && s->isVisible())
                sheet = s;
        return sheet != nullptr;
    }));
    // The repeated name gives a warning, and a warning is what makes the review button show. The
    // import page gets the text with the repeat and the final line break, but its three lines make
    // 2 rows.
    const QString text = QStringLiteral("Puig, Anna\nPuig, Anna\nVidal, Marc\n");
    sheet->findChild<QPlainTextEdit*>(QStringLiteral("bulk-add-text"))->setPlainText(text);
    test::click(sheet->findChild<QPushButton*>(QStringLiteral("bulk-add-review")), Qt::LeftButton);
    ASSERT_TRUE(pumpUntil([&] { return qobject_cast<ImportStudentsScreen*>(router.topPage()) != nullptr; }));
    auto* page = qobject_cast<ImportStudentsScreen*>(router.topPage());
    ASSERT_TRUE(pumpUntil([&] { return page->inPreview(); }));
    EXPECT_EQ(page->findChild<QPlainTextEdit*>(QStringLiteral("import-paste-text"))->toPlainText(), text);
    EXPECT_EQ(page->rows().size(), 2);
    EXPECT_TRUE(storedNames().isEmpty()); // nothing is added before the import
    router.pop();
    // The tab's wait for the page ends before the tab goes.
    test::deliverPosted();
}

// Adds files on disk and a picker that answers without a real dialog. TearDown of the base class
// deletes the screen before these members are destroyed.
class ImportFileTest : public ImportScreenTest {
protected:
    QString writeFile(const QString& name, const QByteArray& bytes) {
        const QString path = dir.file(name);
        QFile file(path);
        // EXPECT rather than ASSERT, because ASSERT needs a void function. The file is closed, and
        // so fully written, when the QFile goes out of scope at the return.
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }
    // Picks the file (none: cancels) and waits until the screen has asked and is done reading it.
    QString pick(const std::optional<QString>& path) {
        // The answer has to be in place before the click, since the click leads to the request.
        native.openAnswer = path;
        // Not being busy is also true before the click takes effect. Counting the requests ties
        // the wait to this click, and the screen must then be done with the file.
        const qsizetype asked = native.openRequests.size();
        test::click(child(QStringLiteral("import-pick-file")), Qt::LeftButton);
        EXPECT_TRUE(pumpUntil([&] { return native.openRequests.size() > asked && !screen->busy(); }));
        // This is whatever message is showing, even one left by an earlier pick, so a test that
        // picks twice must clear it in between.
        return snackOn(screen->messenger());
    }

    test::TempDir dir;
    test::FakeNativeServices native;
};

TEST_F(ImportFileTest, RefusedFilesSayWhyAndCancellingChangesNothing) {
    open(std::nullopt);
    // A cancelled dialog gives no message, yet the request itself still counts.
    EXPECT_EQ(pick(std::nullopt), QString());
    ASSERT_EQ(native.openRequests.size(), 1);
    EXPECT_EQ(native.openRequests[0].title, QStringLiteral("Tria la llista de la classe"));

    // Eight bytes from the hex string and 504 zeros make a file of 512 bytes. The test expects the
    // advice for the old Excel format, not the general reading error.
    QByteArray ole2 = QByteArray::fromHex("d0cf11e0a1b11ae1");
    ole2.append(QByteArray(504, '\0'));
    EXPECT_EQ(pick(writeFile(QStringLiteral("llista.xls"), ole2)),
              QStringLiteral("Aquest Excel té un format antic (.xls). Obre'l i desa'l com a .xlsx o .csv."));
    EXPECT_FALSE(screen->busy());
    // Without this the next pick could return the old message, and the second check would say
    // nothing about the second file.
    screen->messenger()->removeAll();
    // The name and the first bytes suggest a workbook, but none can be read from the rest, so the
    // general message is expected.
    EXPECT_EQ(
        pick(writeFile(QStringLiteral("llista.xlsx"), QByteArray("PK\x03\x04 not a zip at all"))),
        QStringLiteral("No s'ha pogut llegir el fitxer. Desa'l com a .xlsx o .csv i torna-ho a provar."));
    EXPECT_FALSE(screen->inPreview());
    EXPECT_EQ(child<QPushButton>(QStringLiteral("import-pick-file"))->text(),
              QStringLiteral("Tria un fitxer"));
}

TEST_F(ImportFileTest, AWorkbookWithItsListOnTheSecondSheetNamesThatSheet) {
    const QString path = dir.file(QStringLiteral("classe.xlsx"));
    lxw_workbook* wb = workbook_new(path.toUtf8().constData());
    // The first sheet stays empty, so the importer has to look further to find the list, and the
    // description must name the sheet it used.
    workbook_add_worksheet(wb, "Portada");
    lxw_worksheet* sheet = workbook_add_worksheet(wb, "Alumnes");
    const char* rows[][2] = {{"Nom", "Cognoms"}, {"Marc", "Vidal"}, {"Pol", "Serra"}};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 2; ++c)
            worksheet_write_string(sheet, r, c, rows[r][c], nullptr);
    // Closing is what writes the file to disk, and it also frees the workbook and its sheets, so
    // none of them may be used afterwards.
    ASSERT_EQ(workbook_close(wb), LXW_NO_ERROR);
    open(std::nullopt);
    EXPECT_EQ(pick(path), QString());
    ASSERT_TRUE(screen->inPreview());
    EXPECT_EQ(
        child<QLabel>(QStringLiteral("import-format"))->text(),
        QStringLiteral("Format detectat: Excel, full «Alumnes» · nom i cognoms en columnes · amb títols de "
                       "columna"));
    // Three rows were written, but the first holds the column titles, which leaves 2 students.
    EXPECT_EQ(child<QLabel>(QStringLiteral("import-found"))->text(), QStringLiteral("2 alumnes trobats"));
}

// A long list is one list view (no widget per row) that the keyboard works: Space ticks, Enter
// corrects the names; a list past the limits is refused with its reason.
TEST_F(ImportFileTest, ALongListIsOneListTheKeyboardWorksAndAHugeOneIsRefused) {
    // Names are letters only (a cell with digits is no name): Alumne, then i in base 26 as letters.
    const auto letters = [](int i) {
        QByteArray out;
        // The loop body runs at least once, so 0 gives "a" and not an empty string. Further on, 2
        // gives "c", 25 gives "z" and 26 gives "ba".
        do {
            out.prepend(char('a' + i % 26));
            i /= 26;
        } while (i > 0);
        return out;
    };
    QByteArray csv = "Nom;Cognoms\n";
    // Each number gives a different name, so none is dropped as a repeat and the count stays at
    // 3000.
    for (int i = 0; i < 3000; ++i)
        csv += "Alumne" + letters(i) + ";Puig\n";
    open(std::nullopt);
    EXPECT_EQ(pick(writeFile(QStringLiteral("llarga.csv"), csv)), QString());
    ASSERT_TRUE(screen->inPreview());
    ImportPreviewList* list = screen->previewList();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->model()->rowCount(), 3000);
    EXPECT_TRUE(screen->findChildren<QCheckBox*>().isEmpty());
    EXPECT_EQ(submit()->text(), QStringLiteral("Importa 3000 alumnes"));

    list->setFocus();
    // The row at index 2 was made from the number 2, so its first name is Alumne followed by "c".
    // Space and Return both act on the current row, which is why the list gets the focus first.
    list->setCurrentIndex(list->model()->index(2, 0));
    QTest::keyClick(list, Qt::Key_Space);
    EXPECT_FALSE(ticked(2));
    EXPECT_EQ(submit()->text(), QStringLiteral("Importa 2999 alumnes"));
    QTest::keyClick(list, Qt::Key_Return);
    QDialog* dialog = nullptr;
    ASSERT_TRUE(pumpUntil([&] {
        dialog = screen->findChild<QDialog*>(QStringLiteral("edit-name-dialog"));
        return dialog && dialog->isVisible();
    }));
    EXPECT_EQ(dialog->findChild<QLineEdit*>(QStringLiteral("edit-first"))->text(), QStringLiteral("Alumnec"));
    // Escape closes the dialog without saving, and the wait makes sure it is gone before the
    // screen starts over.
    QTest::keyClick(dialog->findChild<QLineEdit*>(QStringLiteral("edit-first")), Qt::Key_Escape);
    ASSERT_TRUE(pumpUntil([&] { return !dialog->isVisible(); }));

    // Returns to the first step, where the button that picks a file is.
    screen->startOver();
    QByteArray huge = "Nom;Cognoms\n";
    // All 6000 lines hold the same name, yet the list must be refused as too large and not shrink
    // to one student. The list of 3000 above was accepted.
    for (int i = 0; i < 6000; ++i)
        huge += "Anna;Puig\n";
    // The expected text comes from the same function the program has for its messages, so the
    // check is on the kind of error and not on its wording.
    EXPECT_EQ(pick(writeFile(QStringLiteral("escola.csv"), huge)), importErrorMessage(ImportError::tooLarge));
    EXPECT_FALSE(screen->inPreview());
}

} // namespace
} // namespace brevalo
