/*
 * Drives the handover notes page inside a real host window and compares what it shows with what
 * ends up in the settings store. A test usually seeds notes or points first, opens the page, types
 * into its fields and then pumps events until the text can be read back. Saving is exercised
 * through each way it can start here: a pause in typing, deletion of the page, the end of the
 * program, a change of year and a direct call. Other tests inject failing reads and writes to
 * check that stored notes survive them. A school year is named by the year it starts in, so 2026
 * appears as 2026-27.
 */
#include "features/reports/handover_test_support.h"

#include "base/app_error.h"
#include "features/groups/group_actions.h"
#include "features/groups/group_card.h"
#include "features/groups/home_screen.h"
#include "features/reports/report_preview_screen.h"
#include "support/input.h"
#include "support/keyboard_walk.h"
#include "support/pdf_readers.h"
#include "support/task_wait.h"
#include "ui/router.h"
#include "ui/widgets/empty_state.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>

#include <algorithm>

namespace brevalo {
namespace {

using test::await;
using test::pumpUntil;

class HandoverScreenTest : public test::HandoverFixture {};

TEST_F(HandoverScreenTest, AGroupWithDataOnlyThisYearShowsOneSchoolYearLine) {
    openLoaded();
    ASSERT_NE(groupNote(), nullptr);
    auto* line = shown<QLabel>(QStringLiteral("handover-course-line"));
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->text(), QStringLiteral("Curs 2026-27"));
    // With a single year to show, the page has a plain label in place of the row of year buttons,
    // so the lookup has to come back null.
    EXPECT_EQ(shown(QStringLiteral("handover-course-choice")), nullptr);
    EXPECT_EQ(page->course(), 2026);
    // Every student has a line, labelled "last, first" (the first name alone without a last name).
    for (qint64 id : {anna, biel, carla})
        EXPECT_NE(studentNote(id), nullptr) << id;
    EXPECT_EQ(shown<QLabel>(QStringLiteral("handover-student-label-%1").arg(anna))->text(),
              QStringLiteral("Puig Vidal, Anna"));
    EXPECT_EQ(shown<QLabel>(QStringLiteral("handover-student-label-%1").arg(carla))->text(),
              QStringLiteral("Carla"));
    EXPECT_NE(generateButton(), nullptr);
    EXPECT_TRUE(
        shown<QLabel>(QStringLiteral("handover-intro"))->text().contains(QStringLiteral("de la matèria")));
}

TEST_F(HandoverScreenTest, EarlierYearsWithDataAreOfferedNewestFirstWithTheCurrentSelected) {
    // Both dates fall in November, after the start of a school year, so they count for 2023 and
    // 2024 themselves. No point is made for 2025, which is why that year is missing from the
    // expected order.
    pointOn(QStringLiteral("2023-11-10"));
    pointOn(QStringLiteral("2024-11-10"));
    // pointOn() asks for a reload of the shared course list but does not wait for it, so the test
    // waits here before the page is opened.
    ASSERT_TRUE(pumpUntil([&] {
        const auto& all = f.scope->groupCourses();
        return all.hasValue() && all.value()->value(groupId).courses.contains(2023);
    }));
    openLoaded();
    QStringList order;
    // Each button adds its object name, with a star if it is checked, so one list comparison
    // covers the order, the missing years and the selection together.
    for (QAbstractButton* b :
         shown(QStringLiteral("handover-course-choice"))->findChildren<QAbstractButton*>())
        order << b->objectName() + (b->isChecked() ? QStringLiteral("*") : QString());
    EXPECT_EQ(order, (QStringList{"handover-course-2026*", "handover-course-2024", "handover-course-2023"}));
}

TEST_F(HandoverScreenTest, APassedSchoolYearIsShownAndOfferedEvenWithoutData) {
    // Only a note is stored for 2021 and no point is made, so the year is on offer because it was
    // passed to the page. The note has to be in place before the page opens and reads it.
    store(2021, HandoverNotes{QStringLiteral("Grup de fa anys"), {}}.encode());
    openLoaded(2021);
    EXPECT_EQ(page->loadedCourse(), 2021);
    EXPECT_EQ(groupNote()->toPlainText(), QStringLiteral("Grup de fa anys"));
    auto* old = shown<QAbstractButton>(QStringLiteral("handover-course-2021"));
    ASSERT_NE(old, nullptr);
    EXPECT_TRUE(old->isChecked());
    EXPECT_NE(shown(QStringLiteral("handover-course-2026")), nullptr);
}

TEST_F(HandoverScreenTest, TypingSavesByItselfAfterAPause) {
    openLoaded();
    type(groupNote(), QStringLiteral("Grup molt xerraire"));
    type(studentNote(biel), QStringLiteral("Millor a primera fila"));
    EXPECT_TRUE(page->dirty());
    EXPECT_TRUE(page->saveTimer().isActive());
    EXPECT_EQ(page->saveTimer().interval(), HandoverScreen::kSaveDelayMs);
    // Nothing calls save() here, so the wait ends when the timer has fired and its write has
    // landed. The group text and the student lines are written as one document, so Biel's line can
    // be checked without a second wait.
    ASSERT_TRUE(pumpUntil([&] { return stored(2026).group == QStringLiteral("Grup molt xerraire"); }));
    EXPECT_EQ(stored(2026).of(studentKey(biel)), QStringLiteral("Millor a primera fila"));
    EXPECT_FALSE(page->dirty());
}

TEST_F(HandoverScreenTest, LeavingThePageAtOnceStoresWhatWasTyped) {
    openLoaded();
    type(studentNote(anna), QStringLiteral("Necessita ulleres"));
    // A timer that is still running shows that the pause has not ended yet, so the text found
    // later was stored because the page was deleted.
    ASSERT_TRUE(page->saveTimer().isActive());
    // The fixture holds the page in a QPointer, which turns null here, so the second delete in
    // TearDown() does nothing.
    delete page.data();
    ASSERT_TRUE(
        pumpUntil([&] { return stored(2026).of(studentKey(anna)) == QStringLiteral("Necessita ulleres"); }));
}

TEST_F(HandoverScreenTest, QuittingRightAfterTypingStoresWhatWasTyped) {
    openLoaded();
    type(studentNote(anna), QStringLiteral("Necessita ulleres"));
    ASSERT_TRUE(page->saveTimer().isActive());
    // As the program ends: its window closes, the database closes, and only then do the pages go.
    host.close();
    // The page is deleted after this close has finished, so its destruction comes too late to
    // write, unlike in the test above. The typed text has to be stored while the window and the
    // database close.
    test::await(f.scope->closeDatabase());
    delete page.data();
    test::deliverPosted();
    f.scope->invalidateDatabase();
    EXPECT_EQ(stored(2026).of(studentKey(anna)), QStringLiteral("Necessita ulleres"));
}

TEST_F(HandoverScreenTest, ChoosingAnotherYearStoresTheShownYearFirst) {
    // The earlier year gets a text of its own, so the test can tell a proper change of year from
    // one that carries the typed text along.
    store(2025, HandoverNotes{QStringLiteral("Notes de l'any passat"), {}}.encode());
    pointOn(QStringLiteral("2025-10-01"));
    ASSERT_TRUE(pumpUntil([&] {
        const auto& all = f.scope->groupCourses();
        return all.hasValue() && all.value()->value(groupId).courses.contains(2025);
    }));
    openLoaded();
    type(groupNote(), QStringLiteral("Aquest any"));
    // The click follows the typing at once, without waiting for the save timer, so the change of
    // year itself has to bring about the save.
    test::click(shown<QAbstractButton>(QStringLiteral("handover-course-2025")));
    // Both parts are needed: the year has to be loaded, and its field has to be on show before the
    // next line dereferences it.
    ASSERT_TRUE(pumpUntil([&] { return page->loadedCourse() == 2025 && groupNote(); }));
    EXPECT_EQ(groupNote()->toPlainText(), QStringLiteral("Notes de l'any passat"));
    // There is no wait for this value, because the shown year has to be stored before the other
    // one is loaded.
    EXPECT_EQ(stored(2026).group, QStringLiteral("Aquest any"));
    EXPECT_EQ(stored(2025).group, QStringLiteral("Notes de l'any passat"));
    EXPECT_TRUE(shown<QAbstractButton>(QStringLiteral("handover-course-2025"))->isChecked());
}

TEST_F(HandoverScreenTest, BlankTextIsNoLineAndAllBlankRemovesTheSetting) {
    store(2026,
          HandoverNotes{QStringLiteral("Abans"), {{studentKey(anna), QStringLiteral("Línia")}}}.encode());
    openLoaded();
    EXPECT_EQ(studentNote(anna)->toPlainText(), QStringLiteral("Línia"));
    // type() would move the cursor to the end and drop the selection, so the keys are sent
    // directly here. The three spaces replace the whole line, which leaves it blank rather than
    // empty.
    studentNote(anna)->setFocus();
    studentNote(anna)->selectAll();
    QTest::keyClicks(studentNote(anna), QStringLiteral("   "));
    type(studentNote(biel), QStringLiteral("  Seu sol  "));
    ASSERT_TRUE(pumpUntil([&] { return !page->dirty() && !stored(2026).of(studentKey(biel)).isEmpty(); }));
    // Anna's blank line leaves no entry at all, and Biel's text loses its outer spaces: "  Seu sol
    // " is stored as "Seu sol".
    EXPECT_EQ(stored(2026).students,
              (QList<std::pair<QString, QString>>{{studentKey(biel), QStringLiteral("Seu sol")}}));

    // After the first save the group text "Abans" and Biel's line are what is left. Emptying both
    // leaves nothing to store.
    groupNote()->selectAll();
    QTest::keyClick(groupNote(), Qt::Key_Delete);
    studentNote(biel)->selectAll();
    QTest::keyClick(studentNote(biel), Qt::Key_Delete);
    // The setting itself has to be gone. An encoded document with empty notes would still give a
    // value here and keep the wait going.
    ASSERT_TRUE(pumpUntil([&] { return !storedText(2026).has_value(); }));
}

TEST_F(HandoverScreenTest, NotesKeepToTheirStoredLength) {
    openLoaded();
    QPlainTextEdit* line = studentNote(anna);
    type(line, QString(199, u'a'));
    // The line holds 200 characters. With 199 already there, "b" still fits, and "c" and "d" are
    // dropped.
    type(line, QStringLiteral("bcd"));
    EXPECT_EQ(line->toPlainText(), QString(199, u'a') + u'b');
    // A paste past the limit is cut, never between the halves of an emoji.
    line->selectAll();
    // The emoji takes two UTF-16 units, so the paste is 201 long. A cut at exactly 200 would keep
    // half of the emoji, so all of it goes and 199 characters remain.
    line->insertPlainText(QString(199, u'x') + QStringLiteral("😀"));
    EXPECT_EQ(line->toPlainText(), QString(199, u'x'));
    // The group note has a larger limit than a student line: of the 2100 characters typed, 2000
    // stay.
    type(groupNote(), QString(2100, u'g'));
    EXPECT_EQ(groupNote()->toPlainText().size(), 2000);
}

TEST_F(HandoverScreenTest, AGroupWithoutStudentsHasNothingToWrite) {
    // groupId is replaced before open() because open() hands it to the page. The fixture's three
    // students belong to the first group, so this one is empty.
    groupId = test::seed::group(f.db(), QStringLiteral("Buit"));
    // openLoaded() is no use here, as it waits for a group note that an empty group does not show.
    open();
    ASSERT_TRUE(pumpUntil([&] {
        // A null name makes findChildren() match by type alone, so this finds the first visible
        // EmptyState whatever its object name is.
        auto* empty = shown<EmptyState>(QString());
        return empty && empty->title() == QStringLiteral("Aquest grup encara no té alumnes");
    }));
    EXPECT_EQ(generateButton(), nullptr);
}

TEST_F(HandoverScreenTest, AMissingOrDeletedGroupIsNotFound) {
    openLoaded();
    // A local copy lets the lambda capture the id by value instead of reaching into the fixture
    // from the database's side.
    const qint64 g = groupId;
    // The group is deleted while its page is open and the test does not tell the page, which has
    // to notice the change and take its fields away.
    await(f.db().transaction([g](Db& db) { GroupsRepository::deleteGroup(db, g); }));
    ASSERT_TRUE(pumpUntil([&] {
        auto* empty = shown<EmptyState>(QString());
        return empty && empty->title() == QStringLiteral("No s'ha trobat el grup");
    }));
    EXPECT_EQ(generateButton(), nullptr);
    EXPECT_EQ(groupNote(), nullptr);
}

TEST_F(HandoverScreenTest, AFailedSaveIsShownAndTheNextSaveClearsIt) {
    // The flag is shared with the write function inside the page's options, so the test can switch
    // the failure off while the page stays open.
    auto fail = std::make_shared<bool>(true);
    openLoaded(std::nullopt, writesFailingWhile(fail));
    type(groupNote(), QStringLiteral("Primer intent"));
    ASSERT_TRUE(pumpUntil([&] { return page->saveFailed(); }));
    // The message joins the page's own wording with the text of the AppError that the injected
    // write fails with.
    EXPECT_EQ(snackText(), QStringLiteral("No s'ha pogut desar el que has escrit: Disc ple"));
    EXPECT_NE(shown(QStringLiteral("handover-save-failed")), nullptr);
    EXPECT_TRUE(page->dirty()); // tried again at the next trigger
    EXPECT_EQ(groupNote()->toPlainText(), QStringLiteral("Primer intent"));

    *fail = false;
    // The extra character is a new edit and so leads to another save. type() adds it at the end,
    // and the stored "Primer intent." shows that the text of the failed save was kept and written
    // too.
    type(groupNote(), QStringLiteral("."));
    ASSERT_TRUE(pumpUntil([&] { return !page->saveFailed(); }));
    EXPECT_EQ(shown(QStringLiteral("handover-save-failed")), nullptr);
    EXPECT_EQ(stored(2026).group, QStringLiteral("Primer intent."));
}

// A stored document that cannot be read must never be replaced by what is typed over empty fields.
TEST_F(HandoverScreenTest, AMalformedStoredDocumentIsShownAsAFailureAndNeverOverwritten) {
    // The JSON breaks off inside the students, after a group text that looks complete. A lenient
    // read could show part of it or nothing, and a later save would then destroy the rest.
    const QString broken = QStringLiteral("{\"group\":\"Grup bo\",\"students\":{\"x\":");
    store(2026, broken);
    open();
    ASSERT_TRUE(pumpUntil([&] { return page->failedCourse() == 2026; }));
    ASSERT_NE(shown(QStringLiteral("handover-read-failed")), nullptr);
    EXPECT_EQ(groupNote(), nullptr);
    EXPECT_EQ(generateButton(), nullptr);
    EXPECT_EQ(shown<EmptyState>(QString())->title(), QStringLiteral("No s'han pogut llegir les notes"));
    // Deleting a page stores pending text, as tested above, so this is the moment when a wrong
    // write could happen. drain() lets queued database work finish before the stored text is
    // compared.
    delete page.data();
    test::drain(f.db());
    EXPECT_EQ(storedText(2026), broken);

    // Once the document reads again, the notes are shown and saved as usual.
    store(2026, HandoverNotes{QStringLiteral("Grup bo"), {}}.encode());
    open();
    ASSERT_TRUE(pumpUntil([&] { return groupNote() != nullptr; }));
    EXPECT_EQ(groupNote()->toPlainText(), QStringLiteral("Grup bo"));
}

TEST_F(HandoverScreenTest, AFailedReadSavesNothingUntilARetryReads) {
    auto fail = std::make_shared<bool>(true);
    AppDatabase* database = &f.db();
    HandoverScreen::Options options;
    // Stands in for the page's read: it fails with an AppError while the flag is set and otherwise
    // does the real strict read. It captures the database pointer and the shared flag, not the
    // test itself.
    options.read = [fail, database](const ClassGroup& g, int year) -> QFuture<HandoverNotes> {
        if (*fail)
            return QtFuture::makeExceptionalFuture<HandoverNotes>(
                std::make_exception_ptr(AppError(QStringLiteral("Base de dades ocupada"))));
        return database->run([=](Db& db) { return readHandoverNotesStrict(db, g, year); });
    };
    // Real notes are stored beforehand, so an overwrite with empty fields during the failure would
    // show up in the comparison below.
    store(2026,
          HandoverNotes{QStringLiteral("Desat abans"), {{studentKey(biel), QStringLiteral("Seu davant")}}}
              .encode());
    open(std::nullopt, std::move(options));
    ASSERT_TRUE(pumpUntil([&] { return shown(QStringLiteral("handover-read-failed")) != nullptr; }));
    EXPECT_TRUE(shown<EmptyState>(QString())->message().startsWith(QStringLiteral("Base de dades ocupada")));
    EXPECT_TRUE(test::waitTask(page->save())); // nothing to save: no field was shown
    test::drain(f.db());
    EXPECT_EQ(stored(2026).group, QStringLiteral("Desat abans"));

    *fail = false;
    // The same page reads again through the same injected function, which now succeeds because the
    // flag was cleared first.
    test::click(shown<QPushButton>(QStringLiteral("handover-read-retry")));
    ASSERT_TRUE(pumpUntil([&] { return groupNote() != nullptr; }));
    EXPECT_EQ(groupNote()->toPlainText(), QStringLiteral("Desat abans"));
    EXPECT_EQ(studentNote(biel)->toPlainText(), QStringLiteral("Seu davant"));
}

TEST_F(HandoverScreenTest, StrictReadTellsMissingFromMalformed) {
    const ClassGroup g = group();
    struct Case {
        std::optional<QString> text;
        bool fails;
    };
    // A missing document and an object without the expected keys both read as notes without an
    // error. Text that is not JSON, a root that is not an object, and a group, student list or
    // student line of the wrong type must fail.
    const std::vector<Case> cases{
        {std::nullopt, false},
        {QStringLiteral(""), false},
        {QStringLiteral("{\"group\":\"G\",\"students\":{\"a\":\"b\"}}"), false},
        {QStringLiteral("{}"), false},
        {QStringLiteral("not json"), true},
        {QStringLiteral("[1,2]"), true},
        {QStringLiteral("{\"group\":5}"), true},
        {QStringLiteral("{\"group\":\"G\",\"students\":[]}"), true},
        {QStringLiteral("{\"group\":\"G\",\"students\":{\"a\":3}}"), true},
    };
    for (const Case& c : cases) {
        // Each case replaces what the one before it left under the same key. A case without text
        // has to delete the key, since writing any value would make the document present.
        await(f.db().transaction([g, c](Db& db) {
            if (c.text)
                upsertSettingValue(db, handoverNotesKey(g, 2026), *c.text);
            else
                deleteSettingKeys(db, {handoverNotesKey(g, 2026)});
        }));
        bool failed = false;
        try {
            await(f.db().run([g](Db& db) { return readHandoverNotesStrict(db, g, 2026); }));
        } catch (const Failure&) { // the worker's wrapper around the read's AppError
            failed = true;
        }
        EXPECT_EQ(failed, c.fails) << c.text.value_or(QStringLiteral("<none>")).toStdString();
    }
}

TEST_F(HandoverScreenTest, EveryFieldAndActionIsReachedWithTheKeyboard) {
    // A second year with data brings up the row of year buttons, so the keyboard check covers them
    // as well.
    pointOn(QStringLiteral("2025-10-01"));
    ASSERT_TRUE(pumpUntil([&] {
        const auto& all = f.scope->groupCourses();
        return all.hasValue() && all.value()->value(groupId).courses.contains(2025);
    }));
    openLoaded();
    ASSERT_NE(shown(QStringLiteral("handover-course-2025")), nullptr);
    groupNote()->setFocus();
    const QList<QWidget*> reached = test::tabCycle(&host);
    EXPECT_EQ(test::unreachableControls(page, reached), QStringList());
    for (const QString& name : {QStringLiteral("handover-group-note"), QStringLiteral("handover-generate")})
        EXPECT_TRUE(reached.contains(shown(name))) << name.toStdString();
    // The courses are one Tab stop: the arrows reach the other segments, and the space bar chooses one.
    QWidget* courses = shown(QStringLiteral("handover-course-choice"));
    ASSERT_NE(courses, nullptr);
    // Any widget inside the row will do as the entry, because it depends on the row which segment
    // takes the Tab focus.
    const auto entry =
        std::find_if(reached.begin(), reached.end(), [&](QWidget* w) { return courses->isAncestorOf(w); });
    ASSERT_NE(entry, reached.end()) << "Tab never reaches the courses";
    QWidget* segment = shown(QStringLiteral("handover-course-2025"));
    (*entry)->setFocus(Qt::TabFocusReason);
    // Home goes to the first segment, 2026, and Right moves on to 2025. The check before each key
    // stops the walk once 2025 has the focus, so it would not be stepped past.
    for (const int key : {Qt::Key_Home, Qt::Key_Right})
        if (QApplication::focusWidget() != segment)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key(key));
    ASSERT_EQ(QApplication::focusWidget(), segment);
    QTest::keyClick(segment, Qt::Key_Space);
    ASSERT_TRUE(pumpUntil([&] { return page->loadedCourse() == 2025; }));
}

} // namespace
} // namespace brevalo
