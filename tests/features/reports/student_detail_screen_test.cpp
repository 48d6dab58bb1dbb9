/*
 * Drives a student's page in two settings. The routed tests place it in a window with a router,
 * reach it from the group's students tab or by its location, and check where keys, clicks and
 * deletions lead. The others build the page alone and check what its body shows for unusual data,
 * for widths and for a change of term. Both share the fixture's scope and database, so a test can
 * write behind the page and wait for it to follow. The body's state is waited for before its
 * widgets are used.
 */
#include "data/repositories/gradebook_repository.h"
#include "data/repositories/groups_repository.h"
#include "features/reports/report_preview_screen.h"
#include "features/reports/widgets/report_comment_field.h"
#include "features/reports/widgets/report_widgets.h"
#include "student_detail_test_support.h"
#include "support/fake_native_services.h"
#include "support/input.h"
#include "support/pdf_readers.h"
#include "support/temp_dir.h"
#include "ui/widgets/empty_state.h"

#include <QAbstractButton>
#include <QDialog>
#include <QFile>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

namespace brevalo {
namespace {

using namespace test::student_detail;
using test::await;
using test::pumpUntil;

Router& routerOf(AppScope& scope) {
    return appRouter(scope);
}

// The base constructor has filled the database and marked onboarding as done before these members
// are built, so the window starts with routes that open.
class StudentDetailRouted : public PageTest {
protected:
    // The group's students tab, then the student's page opened from its tile.
    StudentDetailScreen* openFromStudentsTab(qint64 studentId) {
        routerOf(scope).go(location::group(t.group, GroupTab::students));
        // A tile of the gallery or a row of the list, whichever the tab shows.
        const auto tileOf = [&]() -> QWidget* {
            if (auto* tile = window.find<QWidget>(QStringLiteral("student-tile-%1").arg(studentId)))
                return tile;
            return window.find<QWidget>(QStringLiteral("student-row-%1").arg(studentId));
        };
        pumpUntil([&] { return tileOf() != nullptr && tileOf()->isVisible(); });
        // The wait's outcome is not looked at: a tile that never came is null here, and the caller
        // gets null for its ASSERT_NE.
        QWidget* tile = tileOf();
        if (!tile)
            return nullptr;
        test::click(tile);
        pumpUntil([&] { return qobject_cast<StudentDetailScreen*>(routerOf(scope).topPage()) != nullptr; });
        return qobject_cast<StudentDetailScreen*>(routerOf(scope).topPage());
    }

    // Whether a snack containing `text` shows anywhere in the window.
    bool visibleSnack(const QString& text) const {
        // An empty text is contained in every string, so visibleSnack(QString()) asks whether
        // there is any snack at all. A snack that is still a child of the window but hidden does
        // not count.
        for (SnackBar* snack : window.window->findChildren<SnackBar*>())
            if (snack->isVisible() && snack->text().contains(text))
                return true;
        return false;
    }

    // Before the window: the app's pages take the native services in place when they are made.
    test::FakeNativeServices native;
    test::RoutedWindow window{scope};
};

TEST_F(StudentDetailRouted, OpensFromTheStudentsTabWithTheStudentsCards) {
    StudentDetailScreen* page = openFromStudentsTab(t.abad);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(routerOf(scope).location(), location::student(t.group, t.abad));
    ASSERT_TRUE(waitForState(page, QStringLiteral("student")));
    auto* title = page->findChild<GroupAppBarTitle*>(QStringLiteral("student-detail-group-title"));
    ASSERT_NE(title, nullptr);
    EXPECT_TRUE(pumpUntil([&] { return title->nameText() == QStringLiteral("1r A"); }));
    EXPECT_EQ(title->secondLineText(), QStringLiteral("Àlex Abad"));
    EXPECT_TRUE(page->pdfButton()->isVisible());
    EXPECT_TRUE(page->findChild<QWidget*>(QStringLiteral("student-detail-edit"))->isVisible());
    for (const char* card : {"student-header-card", "term-grade-card", "blocks-card", "competencies-card",
                             "attendance-card", "points-card", "evolution-card", "comment-card"})
        EXPECT_TRUE(page->findChild<QWidget*>(QString::fromLatin1(card))->isVisible()) << card;
}

TEST_F(StudentDetailRouted, DeletingTheStudentFromItsEditPageClosesThePageWithTheSnack) {
    StudentDetailScreen* page = openFromStudentsTab(t.abad);
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(waitForState(page, QStringLiteral("student")));
    test::click(page->findChild<QWidget*>(QStringLiteral("student-detail-edit")));
    auto* remove = window.waitFor<QAbstractButton>(QStringLiteral("student-delete"));
    ASSERT_NE(remove, nullptr);
    ASSERT_TRUE(pumpUntil([&] { return remove->isEnabled() && remove->isVisible(); }));
    test::click(remove);
    ASSERT_TRUE(pumpUntil([] { return test::openDialog(QStringLiteral("confirm-dialog")) != nullptr; }));
    test::click(test::openDialog(QStringLiteral("confirm-dialog"))
                    ->findChild<QAbstractButton*>(QStringLiteral("confirm-ok")));
    // The edit page closes, then this page, and the students tab shows the edit page's snack.
    ASSERT_TRUE(pumpUntil(
        [&] { return routerOf(scope).location() == location::group(t.group, GroupTab::students); }));
    EXPECT_TRUE(pumpUntil([&] { return visibleSnack(QStringLiteral("Àlex Abad")); }));
}

TEST_F(StudentDetailRouted, AStudentDeletedElsewhereClosesThePageWithoutASnack) {
    StudentDetailScreen* page = openFromStudentsTab(t.mas);
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(waitForState(page, QStringLiteral("student")));
    // The repository deletes the row directly, so the page learns of it from the database and not
    // from its own edit page.
    await(scope.database().transaction([id = t.mas](Db& db) { GroupsRepository::deleteStudent(db, id); }));
    ASSERT_TRUE(pumpUntil(
        [&] { return routerOf(scope).location() == location::group(t.group, GroupTab::students); }));
    test::drain(scope.database());
    // After the drain, a late snack has had its chance to appear; the empty text matches whichever
    // it would be.
    EXPECT_FALSE(visibleSnack(QString()));
}

TEST_F(StudentDetailRouted, AnUnknownStudentSaysSoAndThePageStays) {
    routerOf(scope).go(location::student(t.group, 9999));
    auto* page = qobject_cast<StudentDetailScreen*>(routerOf(scope).topPage());
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(waitForState(page, QStringLiteral("noStudent")));
    test::deliverPosted();
    // The same page object must still be on top once posted events ran: a page that closes itself
    // on a missing student, as after a deletion, would be gone.
    EXPECT_EQ(routerOf(scope).topPage(), page);
    EXPECT_FALSE(page->pdfButton()->isVisible());
    EXPECT_FALSE(page->findChild<QWidget*>(QStringLiteral("student-detail-edit"))->isVisible());
    EXPECT_EQ(page->findChild<QLabel*>(QStringLiteral("student-detail-title"))->text(),
              QStringLiteral("Fitxa de l'alumne"));
}

TEST_F(StudentDetailRouted, AnActivityOpensTheRubricAssessmentOrTheGradeEntry) {
    StudentDetailScreen* page = openFromStudentsTab(t.abad);
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(waitForState(page, QStringLiteral("student")));
    // The mural has a rubric and the exam has none: that decides between rubricAssess and
    // activity. The first is reached by keys, Return on the block and Space on the row, the second
    // by clicks.
    auto* block = page->findChild<QWidget*>(QStringLiteral("report-block-%1").arg(t.treballs));
    ASSERT_NE(block, nullptr);
    block->setFocus();
    QTest::keyClick(block, Qt::Key_Return);
    auto* mural = page->findChild<QWidget*>(QStringLiteral("report-activity-%1").arg(t.mural));
    // The row exists while its block is closed, so being visible is what shows that the block
    // opened.
    ASSERT_TRUE(pumpUntil([&] { return mural->isVisible(); }));
    mural->setFocus();
    QTest::keyClick(mural, Qt::Key_Space);
    EXPECT_TRUE(pumpUntil(
        [&] { return routerOf(scope).location() == location::rubricAssess(t.group, t.mural, t.abad); }));
    routerOf(scope).pop();
    // Going back must uncover the same page object, or the widgets found through page would no
    // longer be its own.
    ASSERT_TRUE(pumpUntil([&] { return routerOf(scope).topPage() == page; }));
    // The block stayed open while the page was covered.
    auto* examen = page->findChild<QWidget*>(QStringLiteral("report-activity-%1").arg(t.examen));
    test::click(page->findChild<QWidget*>(QStringLiteral("report-block-%1").arg(t.proves)));
    ASSERT_TRUE(pumpUntil([&] { return examen->isVisible(); }));
    test::click(examen);
    EXPECT_TRUE(
        pumpUntil([&] { return routerOf(scope).location() == location::activity(t.group, t.examen); }));
}

TEST_F(StudentDetailRouted, PdfStoresTheFreshCommentFirstAndSavesTheReport) {
    test::TempDir dir;
    native.saveAnswer = dir.file(QStringLiteral("informe.pdf"));
    StudentDetailScreen* page = openFromStudentsTab(t.abad);
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(waitForState(page, QStringLiteral("student")));
    auto* edit = page->findChild<QPlainTextEdit*>(QStringLiteral("report-comment"));
    ASSERT_NE(edit, nullptr);
    edit->setFocus();
    // The typed text is still in the focused field, not yet saved, when the PDF is asked for.
    QTest::keyClicks(edit, QStringLiteral("Treballa amb constancia"));
    // At once, well within the pending-save wait.
    QTest::keyClick(page->pdfButton(), Qt::Key_Space);
    ASSERT_TRUE(pumpUntil([&] { return qobject_cast<ReportPreviewScreen*>(routerOf(scope).topPage()); }));
    auto* preview = qobject_cast<ReportPreviewScreen*>(routerOf(scope).topPage());
    EXPECT_EQ(preview->fileName(), QStringLiteral("Informe - Abad, Àlex - 1r trimestre.pdf"));
    // Read straight from the database with the preview on top: the comment is stored by then, so
    // the report can include it.
    EXPECT_EQ(await(scope.database().run([id = t.abad, term = t.term](Db& db) {
                  return GradebookRepository::getComment(db, id, term);
              })),
              QStringLiteral("Treballa amb constancia"));
    // Waiting for the end of building, not for shown, lets a failed build fail at the next line at
    // once instead of by timeout.
    ASSERT_TRUE(pumpUntil([&] { return preview->state() != ReportPreviewScreen::State::building; }));
    ASSERT_EQ(preview->state(), ReportPreviewScreen::State::shown);

    // "Desa" from the keyboard writes the report where the save dialog said.
    auto* save = preview->findChild<QAbstractButton*>(QStringLiteral("preview-save"));
    ASSERT_NE(save, nullptr);
    save->setFocus();
    QTest::keyClick(save, Qt::Key_Space);
    ASSERT_TRUE(pumpUntil([&] { return visibleSnack(QStringLiteral("Desat")); }));
    ASSERT_EQ(native.saveRequests.size(), 1);
    EXPECT_EQ(native.saveRequests[0].suggestedName, preview->fileName());
    QFile saved(*native.saveAnswer);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    // The bytes on disk are parsed, so the check covers what was saved and not what the preview
    // holds.
    test::PdfFile pdf(saved.readAll());
    EXPECT_TRUE(pdf.passesCheck());
    EXPECT_TRUE(test::flat(pdf.text(1)).contains(QStringLiteral("Treballa amb constancia")));
    // The preview is closed while the temporary folder and the window still exist.
    routerOf(scope).pop();
    test::deliverPosted();
}

// ---- without routes ----------------------------------------------------------------------------

class StudentDetailPage : public PageTest {
protected:
    // The caller owns the page, which ends with the test body and so before the fixture's scope it
    // refers to. There is no router around it, and the size is set before the page is shown.
    std::unique_ptr<StudentDetailScreen> page(qint64 studentId, QSize size = QSize(1280, 900)) {
        auto p = std::make_unique<StudentDetailScreen>(scope, t.group, studentId);
        p->resize(size);
        p->show();
        return p;
    }
};

TEST_F(StudentDetailPage, WithoutAnyTermItSaysSoAndOffersNoPdf) {
    await(scope.database().transaction([](Db& db) {
        db.exec(QStringLiteral("DELETE FROM terms"));
        db.declareWritten({QStringLiteral("terms")});
    }));
    auto p = page(t.abad);
    ASSERT_TRUE(waitForState(p.get(), QStringLiteral("noTerm")));
    EXPECT_FALSE(p->pdfButton()->isVisible());
    EXPECT_TRUE(p->findChild<QWidget*>(QStringLiteral("student-detail-edit"))->isVisible());
}

TEST_F(StudentDetailPage, AStudentOfAnotherGroupIsNotFoundInTheBody) {
    // The student exists, but in 2n B, while the page is opened for the fixture's group: the body
    // must tell this from noStudent.
    const qint64 other =
        test::seed::student(scope.database(), test::seed::group(scope.database(), QStringLiteral("2n B")),
                            QStringLiteral("Pere"));
    auto p = page(other);
    ASSERT_TRUE(waitForState(p.get(), QStringLiteral("notInGroup")));
    // The app bar keeps the student's name.
    auto* title = p->findChild<GroupAppBarTitle*>(QStringLiteral("student-detail-group-title"));
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->secondLineText(), QStringLiteral("Pere"));
}

TEST_F(StudentDetailPage, TheEvolutionCardComesWithTheSecondScoredActivity) {
    auto p = page(t.zuloaga);
    ASSERT_TRUE(waitForState(p.get(), QStringLiteral("student")));
    auto* evolution = p->findChild<QWidget*>(QStringLiteral("evolution-card"));
    // The card is built from the start and hidden, so the test follows its visibility and not its
    // presence. The student has fewer than two scored activities until the write below.
    EXPECT_FALSE(evolution->isVisible());
    await(scope.database().transaction(
        [this](Db& db) { GradebookRepository::setGrade(db, t.projecte, t.zuloaga, 12.0); }));
    EXPECT_TRUE(pumpUntil([&] { return evolution->isVisible(); }));
}

TEST_F(StudentDetailPage, TwoColumnsFromEightHundredFortyPixels) {
    auto p = page(t.abad, QSize(839, 900));
    ASSERT_TRUE(waitForState(p.get(), QStringLiteral("student")));
    StudentDetailBody* body = p->body();
    ASSERT_TRUE(pumpUntil([&] { return body->width() > 0; }));
    // Lists the cards in the order the body gives them, which differs between the layouts:
    // attendance-card is fourth in one column and seventh in two.
    const auto names = [&] {
        QStringList out;
        for (QWidget* card : body->shownCards())
            out << card->objectName();
        return out;
    };
    // The body is as wide as the page.
    p->resize(839, 900);
    ASSERT_TRUE(pumpUntil([&] { return body->width() == 839; }));
    EXPECT_FALSE(body->twoColumns());
    EXPECT_EQ(names(),
              (QStringList{"student-header-card", "term-grade-card", "blocks-card", "attendance-card",
                           "points-card", "competencies-card", "evolution-card", "comment-card"}));
    // One pixel more crosses the limit: 839 is one column, 840 two.
    p->resize(840, 900);
    ASSERT_TRUE(pumpUntil([&] { return body->twoColumns(); }));
    EXPECT_EQ(names(),
              (QStringList{"student-header-card", "term-grade-card", "blocks-card", "competencies-card",
                           "comment-card", "evolution-card", "attendance-card", "points-card"}));
}

TEST_F(StudentDetailPage, ChangingTermStoresTheTypingUnderThePreviousTerm) {
    const qint64 second = test::seed::term(scope.database(), QStringLiteral("2n trimestre"),
                                           QStringLiteral("2025-01-07"), QStringLiteral("2025-03-31"));
    auto p = page(t.abad);
    ASSERT_TRUE(waitForState(p.get(), QStringLiteral("student")));
    auto* edit = p->findChild<QPlainTextEdit*>(QStringLiteral("report-comment"));
    edit->setFocus();
    QTest::keyClicks(edit, QStringLiteral("Primer trimestre"));
    std::optional<Term> next;
    // selectInGroup takes a whole Term, so the seeded id is looked up in the scope's list; an
    // unloaded list counts as empty and fails the assertion below.
    for (const Term& term : scope.terms().valueOr({}))
        if (term.id == second)
            next = term;
    ASSERT_TRUE(next);
    // The term changes through the scope's shared selection while typed text is still in the
    // field. The page has to store that text under the term it was typed for, not the one now
    // chosen.
    scope.selectedTerms().selectInGroup(t.group, 2024, *next);
    const auto comment = [&](qint64 term) {
        return await(scope.database().run(
            [id = t.abad, term](Db& db) { return GradebookRepository::getComment(db, id, term); }));
    };
    EXPECT_TRUE(pumpUntil([&] { return comment(t.term) == QStringLiteral("Primer trimestre"); }));
    EXPECT_TRUE(pumpUntil([&] { return edit->toPlainText().isEmpty(); }));
    // The emptied field reflects the new term's missing comment; the typed text must not have been
    // stored there too.
    EXPECT_EQ(comment(second), QString());
}

} // namespace
} // namespace brevalo
