/*
 * Drives the sheet that adds or edits a grade block through its real widgets and then reads the
 * stored rows back. A test usually seeds blocks, opens the screen, opens the sheet from it, types,
 * presses save and waits for the sheet to close before looking at the database. Field errors
 * appear on save, while notes about the block's kind follow the input at once. The rule of one
 * attitude block per term is tested both in the sheet, from its list, and in the write itself. The
 * two rules for the starting weight and the example grade are tested without a window.
 */
#include "features/formula/category_sheet.h"
#include "features/formula/formula_test_support.h"
#include "ui/error_reporting.h"
#include "ui/widgets/inline_note.h"

#include <QAbstractButton>
#include <QLineEdit>

namespace brevalo {
namespace {

using test::pumpUntil;

// Both functions work on plain values, so their edges are checked here without a database.
TEST(CategorySheetRulesTest, StartingWeightAndExampleGrade) {
    auto blocks = [](QList<double> weights) {
        QList<GradeCategory> out;
        for (double w : weights) {
            GradeCategory c;
            c.weight = w;
            out << c;
        }
        return out;
    };
    // The proposal is what is missing to 100: 100 - 50 - 30 = 20, and 100 - 66.666 = 33.334, shown
    // with a comma and two decimals. At 100 or above nothing is missing, so the text is empty
    // instead of zero or negative.
    EXPECT_EQ(newBlockWeightText(blocks({50, 30})), "20");
    EXPECT_EQ(newBlockWeightText(blocks({})), "100");
    EXPECT_EQ(newBlockWeightText(blocks({33.333, 33.333})), "33,33");
    EXPECT_EQ(newBlockWeightText(blocks({100})), "");
    EXPECT_EQ(newBlockWeightText(blocks({70, 50})), "");

    // The example student has three positive points and one negative, so two points count: 5 + 2 ×
    // 0.5 = 6. With 10 and 10 the sum is 30 and is cut to 10.
    EXPECT_EQ(pointsExampleGrade("5", "0,5"), 6.0);
    EXPECT_EQ(pointsExampleGrade("10", "10"), 10.0) << "kept within 0 and 10";
    EXPECT_EQ(pointsExampleGrade("0", "0,25"), 0.5);
    // There is no example for a point value of zero, a blank field or a base above 10.
    EXPECT_EQ(pointsExampleGrade("5", "0"), std::nullopt);
    EXPECT_EQ(pointsExampleGrade("", "1"), std::nullopt);
    EXPECT_EQ(pointsExampleGrade("11", "1"), std::nullopt);
}

// Finds the sheet and its fields by object name on each call instead of keeping pointers, so a
// helper works on whichever sheet is open at that moment.
class CategorySheetTest : public test::FormulaFixture {
protected:
    // Opens the sheet from the screen: a new block, or the row's edit.
    QWidget* openNew() {
        // The call is not awaited; the sheet it opens is waited for by name instead.
        runDetached(view()->addBlock());
        return sheet();
    }
    QWidget* openEdit(qint64 blockId) {
        // Needs the block's row in the list, so the screen has to be open first.
        QTest::keyClick(view()->list()->tile(blockId), Qt::Key_Return);
        return sheet();
    }
    QWidget* sheet() { return waitTopLevel(QStringLiteral("category-sheet")); }
    QLineEdit* field(const QString& name) { return sheet()->findChild<QLineEdit*>(name); }
    // Replaces the whole content through key events, as a user would, so the sheet's reactions to
    // typing run too.
    void type(const QString& name, const QString& text) {
        QLineEdit* f = field(name);
        f->selectAll();
        QTest::keyClick(f, Qt::Key_Backspace);
        QTest::keyClicks(f, text);
    }
    // A missing label and a hidden one both give an empty string, so "" means that no error is
    // shown.
    QString error(const QString& name) {
        auto* label = sheet()->findChild<QLabel*>(name + QStringLiteral("-error"));
        return label && !label->isHidden() ? label->text() : QString();
    }
    QString note(const QString& name) {
        auto* n = sheet()->findChild<InlineNote*>(name);
        // Visibility is asked relative to the sheet, so a note inside a hidden section counts as
        // not shown.
        return n && n->isVisibleTo(sheet()) ? n->text() : QString();
    }
    QPushButton* save() { return sheet()->findChild<QPushButton*>(QStringLiteral("category-save")); }
    void chooseDaily() {
        sheet()->findChild<QAbstractButton*>(QStringLiteral("category-kind-daily"))->click();
    }
    // Looks the window up again until it is gone. sheet() is of no use here, as it waits for a
    // window to appear.
    bool closed() {
        return pumpUntil([&] { return topLevel(QStringLiteral("category-sheet")) == nullptr; });
    }
};

TEST_F(CategorySheetTest, ANewBlockStartsWithTheMissingWeightAndChecksItsFieldsOnSave) {
    block(first, QStringLiteral("Exàmens"), 50);
    block(first, QStringLiteral("Treballs"), 30);
    open();
    openNew();
    ASSERT_NE(sheet(), nullptr);
    EXPECT_EQ(sheet()->findChild<QLabel*>(QStringLiteral("category-sheet-title"))->text(), "Bloc nou");
    EXPECT_EQ(field("category-weight")->text(), "20");
    EXPECT_EQ(sheet()->focusWidget(), field("category-name"));

    // Nothing is checked while typing; everything on save.
    type("category-weight", "101");
    EXPECT_EQ(error("category-weight"), "");
    // One press reports both fields: the name is still empty and 101 is above the range.
    save()->click();
    EXPECT_EQ(error("category-name"), "Obligatori");
    EXPECT_EQ(error("category-weight"), "Ha de ser entre 0 i 100");
    type("category-weight", "abc");
    save()->click();
    EXPECT_EQ(error("category-weight"), "Escriu un número vàlid");

    // The spaces around the name are dropped and the percent sign after the number is accepted.
    type("category-name", "  Deures ");
    type("category-weight", "40 %");
    save()->click();
    ASSERT_TRUE(closed());
    ASSERT_TRUE(waitSnack(QStringLiteral("Bloc afegit")));
    // The two seeded blocks come first, so the new one is third. It also gets a base of 5 and a
    // point value of 0.5, though the test typed neither.
    const GradeCategory added = stored(first).at(2);
    EXPECT_EQ(added.name, "Deures");
    EXPECT_EQ(added.weight, 40);
    EXPECT_EQ(added.kind, CategoryKind::standard);
    EXPECT_EQ(added.pointsBase, 5);
    EXPECT_EQ(added.pointValue, 0.5);
}

// An empty weight and a weight of zero are different things: the first is refused as missing, the
// second is stored.
TEST_F(CategorySheetTest, AFullTermStartsEmptyAndZeroIsAWeight) {
    block(first, QStringLiteral("Tot"), 100);
    open();
    openNew();
    EXPECT_EQ(field("category-weight")->text(), "");
    type("category-name", "Extra");
    save()->click();
    EXPECT_EQ(error("category-weight"), "Obligatori");
    type("category-weight", "0");
    save()->click();
    ASSERT_TRUE(closed());
    EXPECT_EQ(stored(first).at(1).weight, 0);
}

TEST_F(CategorySheetTest, EditingKeepsUntouchedNumbersExactAndWritesOnlyWhatChanged) {
    // Seeded through the repository because the numbers need more decimals than the field shows.
    const qint64 exams = test::await(f.db().transaction([this](Db& db) {
        return GradebookRepository::addCategory(db, groupId, first, "Exàmens", 33.3333333,
                                                CategoryKind::dailyPoints, 7.123456789, 0.3333333333);
    }));
    open();
    openEdit(exams);
    EXPECT_EQ(sheet()->findChild<QLabel*>(QStringLiteral("category-sheet-title"))->text(), "Edita el bloc");
    // The field shows six decimals. Saving its text would store 33.333333 and lose the seventh, so
    // an untouched field must not be read back into the row.
    EXPECT_EQ(field("category-weight")->text(), "33,333333");
    EXPECT_EQ(note("category-duplicate-note"), "") << "the block itself is no duplicate";
    // Only the name changes: the weight, base and point value keep every decimal.
    test::await(f.db().run([](Db& db) {
        // AFTER UPDATE OF fires when a column is named in the SET list, even if its value stays
        // the same, and the condition holds for each row. The table therefore records which
        // columns the update named, not which values differ. Temporary triggers belong to one
        // connection, so the save has to go through that connection to be recorded.
        db.exec(QStringLiteral("CREATE TEMP TABLE written (col TEXT)"));
        for (const char* col : {"name", "weight", "kind", "points_base", "point_value"})
            db.exec(
                QStringLiteral("CREATE TEMP TRIGGER w_%1 AFTER UPDATE OF %1 ON main.categories "
                               "WHEN OLD.%1 IS NOT NEW.%1 OR 1 BEGIN INSERT INTO written VALUES ('%1'); END")
                    .arg(QLatin1String(col)));
    }));
    type("category-name", "Proves");
    save()->click();
    ASSERT_TRUE(closed());
    ASSERT_TRUE(waitSnack(QStringLiteral("Desat")));
    const GradeCategory row = stored(first).at(0);
    EXPECT_EQ(row.name, "Proves");
    EXPECT_EQ(row.weight, 33.3333333);
    EXPECT_EQ(row.pointsBase, 7.123456789);
    EXPECT_EQ(row.pointValue, 0.3333333333);
    const QString written = test::await(f.db().run([](Db& db) {
        // group_concat joins the recorded names, so a second column in the update would show up as
        // "name,weight" or the like.
        auto st = db.prepare(QStringLiteral("SELECT group_concat(col) FROM written"));
        st.executeStep();
        return QString::fromUtf8(st.getColumn(0).getText());
    }));
    EXPECT_EQ(written, "name") << "only the changed column is in the update";
}

TEST_F(CategorySheetTest, OnlyOneAttitudeBlockPerTerm) {
    block(first, QStringLiteral("Actitud"), 20, CategoryKind::dailyPoints);
    const qint64 exams = block(first, QStringLiteral("Exàmens"), 80);
    open();
    openNew();
    type("category-name", "Punts");
    type("category-weight", "10");
    chooseDaily();
    EXPECT_EQ(note("category-duplicate-note"),
              "Ja hi ha un bloc d'actitud amb punts en aquest trimestre («Actitud»). "
              "Només n'hi pot haver un per grup i trimestre.");
    // The points fields stay hidden while the note says that the kind is not available.
    EXPECT_FALSE(sheet()->findChild<QWidget*>(QStringLiteral("category-base"))->isVisibleTo(sheet()));
    save()->click();
    // A wrongly sent write would only show once the queued work is done, so the count is read
    // after draining.
    test::drain(f.db());
    EXPECT_NE(topLevel(QStringLiteral("category-sheet")), nullptr) << "nothing saved, the sheet stays";
    EXPECT_EQ(dailyBlocks(first), 1);
    QTest::keyClick(sheet(), Qt::Key_Escape);
    ASSERT_TRUE(closed());

    // Editing another block into an attitude block is refused the same way.
    openEdit(exams);
    chooseDaily();
    EXPECT_FALSE(note("category-duplicate-note").isEmpty());
    save()->click();
    test::drain(f.db());
    EXPECT_EQ(dailyBlocks(first), 1);
}

// The other block reaches the database before the save but not the sheet's list, so only the check
// inside the write can stop it. The weight is left alone: the term is empty, so the field already
// holds 100 and passes.
TEST_F(CategorySheetTest, TheSaveRefusesASecondAttitudeBlockTheSheetHadNotSeenYet) {
    open();
    openNew();
    type("category-name", "Punts");
    chooseDaily();
    // Another device adds one. The sheet's live list has not heard of it when "Desa" is pressed; the
    // write checks again and refuses.
    const qint64 g = groupId;
    const qint64 t = first;
    // Not awaited before the save. Waiting here would give the list time to hear of the new block,
    // and the sheet's own check would answer instead.
    QFuture<void> inserting = f.db().run([g, t](Db& db) {
        db.exec(
            QStringLiteral("INSERT INTO categories (group_id, term_id, name, weight, kind) VALUES (%1, %2, "
                           "'Actitud', 10, 'dailyPoints')")
                .arg(g)
                .arg(t));
    });
    EXPECT_EQ(note("category-duplicate-note"), "");
    save()->click();
    test::await(inserting);
    test::drain(f.db());
    EXPECT_EQ(dailyBlocks(first), 1);
    // After the refusal the sheet shows the same note that it shows for a block it knew of.
    EXPECT_TRUE(pumpUntil([&] { return !note("category-duplicate-note").isEmpty(); }));
}

TEST_F(CategorySheetTest, ABlockWithActivitiesCannotBecomeAnAttitudeBlock) {
    const qint64 exams = block(first, QStringLiteral("Exàmens"), 80);
    for (int i = 0; i < 3; ++i)
        activity(exams);
    const qint64 empty = block(first, QStringLiteral("Buit"), 20);
    open();
    openEdit(exams);
    chooseDaily();
    EXPECT_EQ(note("category-kind-warning"), "Aquest bloc té 3 activitats. Per passar-lo a actitud, primer "
                                             "mou-les a un altre bloc o esborra-les.");
    // Here the save button itself is disabled, and choosing the standard kind enables it again.
    EXPECT_FALSE(save()->isEnabled());
    sheet()->findChild<QAbstractButton*>(QStringLiteral("category-kind-standard"))->click();
    EXPECT_TRUE(save()->isEnabled());
    QTest::keyClick(sheet(), Qt::Key_Escape);
    ASSERT_TRUE(closed());

    // Without activities it becomes one with the typed base and point value and its example.
    openEdit(empty);
    chooseDaily();
    // Worked out from the starting values: 5 + 2 × 0.5 = 6,0. With 10 and 10 it is cut to 10,0.
    EXPECT_EQ(note("category-example"),
              "Exemple: un alumne amb 3 punts positius i 1 de negatiu treu un 6,0 en aquest bloc.");
    type("category-base", "10");
    type("category-point-value", "10");
    EXPECT_EQ(note("category-example"),
              "Exemple: un alumne amb 3 punts positius i 1 de negatiu treu un 10,0 en aquest bloc.");
    // Zero removes the example at once, but the field's error waits for the save.
    type("category-point-value", "0");
    EXPECT_EQ(note("category-example"), "");
    save()->click();
    EXPECT_EQ(error("category-point-value"), "Ha de ser més gran que 0 i com a màxim 10");
    type("category-base", "6");
    type("category-point-value", "0,25");
    save()->click();
    ASSERT_TRUE(closed());
    const GradeCategory row = stored(first).at(1);
    EXPECT_EQ(row.kind, CategoryKind::dailyPoints);
    EXPECT_EQ(row.pointsBase, 6);
    EXPECT_EQ(row.pointValue, 0.25);
}

TEST_F(CategorySheetTest, AFailedWriteKeepsTheSheetOpenWithTheReason) {
    open();
    openNew();
    test::await(f.db().run([](Db& db) {
        // Makes each insert into the table fail, so the save reaches the database and comes back
        // with an error.
        db.exec(QStringLiteral("CREATE TRIGGER no_blocks BEFORE INSERT ON categories "
                               "BEGIN SELECT RAISE(ABORT, 'bloquejat'); END"));
    }));
    type("category-name", "Deures");
    save()->click();
    auto* sheetWidget = static_cast<CategorySheet*>(sheet());
    // There is no current message until the write has failed, so the pointer is checked before its
    // text is read.
    ASSERT_TRUE(pumpUntil([&] {
        return sheetWidget->messenger()->current() &&
               sheetWidget->messenger()->current()->text().startsWith(QStringLiteral("Error: "));
    }));
    // The typed name survives and the button works again, so the user can retry without typing
    // anything twice.
    EXPECT_NE(topLevel(QStringLiteral("category-sheet")), nullptr);
    EXPECT_EQ(field("category-name")->text(), "Deures");
    EXPECT_TRUE(save()->isEnabled());
}

} // namespace
} // namespace brevalo
