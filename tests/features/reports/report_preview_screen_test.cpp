/*
 * Checks the page that builds a PDF, shows it and offers to save or print it. The builder passed
 * to the page is a fake that counts its calls and can be held back or made to fail, and the native
 * dialogs are replaced by a service that records requests and gives prepared answers. The tests
 * follow the bytes from the builder to the view, the saved file and the print job, and check that
 * saving reuses the one build. The last test opens the page through the router instead of placing
 * it in the host window.
 */
#include "features/reports/report_preview_screen.h"

#include "base/app_error.h"
#include "shell/routes.h"
#include "support/app_scope_fixture.h"
#include "support/fake_native_services.h"
#include "support/pdf_readers.h"
#include "support/qstring_printer.h"
#include "support/task_wait.h"
#include "support/temp_dir.h"
#include "support/wait.h"
#include "ui/router.h"
#include "ui/widgets/empty_state.h"
#include "ui/widgets/snack_bar.h"

#include <QApplication>
#include <QBuffer>
#include <QCoroFuture>
#include <QFile>
#include <QLabel>
#include <QPainter>
#include <QPdfDocument>
#include <QPdfView>
#include <QPdfWriter>
#include <QPromise>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace brevalo {
namespace {

// A two-page PDF made by the toolkit's own writer.
QByteArray samplePdf() {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setPageSize(QPageSize(QPageSize::A4));
    QPainter painter(&writer);
    painter.drawText(QPointF(200, 400), QStringLiteral("Informe de prova"));
    writer.newPage();
    painter.drawText(QPointF(200, 400), QStringLiteral("Segona pàgina"));
    // Ending the painter makes the writer complete the PDF in the buffer. Bytes returned before
    // that would lack the end of the file.
    painter.end();
    return bytes;
}

// Turns the end of a task into a flag that a test can poll while it is still pending. The flag has
// to outlive the task, and it stays false if the task throws.
QCoro::Task<void> markWhenDone(QCoro::Task<void> task, bool* done) {
    co_await task;
    *done = true;
}

class ReportPreview : public ::testing::Test {
protected:
    void SetUp() override {
        host.resize(800, 900);
        new QVBoxLayout(&host);
        host.layout()->setContentsMargins(0, 0, 0, 0);
    }
    void TearDown() override {
        delete page.data();
        // Runs what the deleted page left in the event queue while the fixture's services and gate
        // are still alive.
        test::deliverPosted();
    }

    // A builder that counts its calls and answers when `release` is called (at once by default).
    PdfBuilder builder(bool fails = false) {
        // The lambda keeps a pointer to the fixture, so settings such as holdBuild are read when
        // the page calls the builder and not when it is made.
        return [this, fails]() -> QCoro::Task<QByteArray> {
            // Counted before the wait and the throw, so held and failed builds are included.
            ++builds;
            // The wait comes before the failure check, so a build that is both held and failing
            // would throw after the gate is finished.
            if (holdBuild) {
                QFuture<void> opened = gate.future();
                co_await opened;
            }
            if (fails)
                throw AppError(QStringLiteral("No s'ha trobat l'alumne"));
            co_return samplePdf();
        };
    }
    ReportPreviewScreen* open(PdfBuilder b,
                              const QString& fileName = QStringLiteral("Informe - Anna - 1r A.pdf")) {
        // `page` simply follows the newest page, which the host owns through its layout. The
        // helpers below look into that page, so an earlier one has to be deleted by the test.
        page = new ReportPreviewScreen(QStringLiteral("Anna Puig Vidal"), fileName, std::move(b));
        host.layout()->addWidget(page);
        host.show();
        QApplication::setActiveWindow(&host);
        return page;
    }
    // Reads the messenger that belongs to the page and not one of the host, so a page has to be
    // open.
    QString snackText() const {
        SnackMessenger* m = page->messenger();
        return m && m->current() ? m->current()->text() : QString();
    }
    QToolButton* button(const QString& name) const { return page->findChild<QToolButton*>(name); }

    test::FakeNativeServices services;
    test::TempDir dir;
    QWidget host;
    QPointer<ReportPreviewScreen> page;
    int builds = 0;
    bool holdBuild = false;
    QPromise<void> gate;
};

TEST_F(ReportPreview, BuildsOnceShowsThePagesAndSavesTheSameBytes) {
    ReportPreviewScreen* p = open(builder());
    ASSERT_TRUE(test::pumpUntil([&] { return p->state() == ReportPreviewScreen::State::shown; }));
    auto* view = p->findChild<QPdfView*>(QStringLiteral("preview-pages"));
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->document()->pageCount(), 2);
    EXPECT_EQ(view->pageMode(), QPdfView::PageMode::MultiPage);

    const QString target = dir.file(QStringLiteral("desat.pdf"));
    services.saveAnswer = target;
    // Saving twice asks for a file name twice but must use the bytes already built, so the counter
    // stays at 1.
    test::waitTask(p->save());
    test::waitTask(p->save());
    EXPECT_EQ(builds, 1);
    ASSERT_EQ(services.saveRequests.size(), 2);
    EXPECT_EQ(services.saveRequests[0].title, QStringLiteral("Desa com a"));
    EXPECT_EQ(services.saveRequests[0].suggestedName, QStringLiteral("Informe - Anna - 1r A.pdf"));
    EXPECT_EQ(snackText(), QStringLiteral("Desat"));
    // The saved file reads as the document with a reader of its own.
    QFile saved(target);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    // The file is checked with the test's own PDF reader, so the result does not rest on the view
    // that displayed it.
    test::PdfFile pdf(saved.readAll());
    EXPECT_TRUE(pdf.passesCheck());
    EXPECT_EQ(pdf.pages(), 2);
    EXPECT_TRUE(test::flat(pdf.text(1)).contains(QStringLiteral("Informe de prova")));
}

TEST_F(ReportPreview, CancellingTheSaveDialogShowsNothing) {
    ReportPreviewScreen* p = open(builder());
    // No answer stands for a dialog that was cancelled. The request is still recorded, which shows
    // that the dialog was asked for.
    services.saveAnswer.reset();
    test::waitTask(p->save());
    EXPECT_EQ(services.saveRequests.size(), 1);
    EXPECT_EQ(snackText(), QString());
}

TEST_F(ReportPreview, SavingWhileTheDocumentIsMadeWaitsForIt) {
    holdBuild = true;
    // The gate is running before the page opens, so the builder meets a future that is not
    // finished and stays suspended there.
    gate.start();
    ReportPreviewScreen* p = open(builder());
    EXPECT_EQ(p->state(), ReportPreviewScreen::State::building);
    auto* building = p->findChild<QWidget*>(QStringLiteral("preview-building"));
    ASSERT_NE(building, nullptr);
    EXPECT_TRUE(building->isVisible());
    bool hasText = false;
    // The label is searched for by its text among all labels inside the building widget, as one
    // match is enough.
    for (QLabel* label : building->findChildren<QLabel*>())
        hasText |= label->text() == QStringLiteral("Preparant l'informe…");
    EXPECT_TRUE(hasText);
    services.saveAnswer = dir.file(QStringLiteral("d.pdf"));
    bool saved = false;
    auto saving = markWhenDone(p->save(), &saved);
    // Gives a save that did not wait the chance to go on, so that the two checks below would catch
    // it.
    test::deliverPosted();
    EXPECT_FALSE(saved);
    EXPECT_TRUE(services.saveRequests.isEmpty());
    // Finishing the gate resumes the builder. The waiting save then gets the bytes of that same
    // build, so the counter is still 1.
    gate.finish();
    ASSERT_TRUE(test::pumpUntil([&] { return saved; }));
    EXPECT_EQ(builds, 1);
    EXPECT_TRUE(QFile::exists(dir.file(QStringLiteral("d.pdf"))));
}

TEST_F(ReportPreview, AFailedBuildShowsTheErrorAndSavingNamesIt) {
    ReportPreviewScreen* p = open(builder(true));
    ASSERT_TRUE(test::pumpUntil([&] { return p->state() == ReportPreviewScreen::State::failed; }));
    auto* error = p->findChild<EmptyState*>(QStringLiteral("preview-error"));
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->title(), QStringLiteral("Alguna cosa no ha anat bé"));
    EXPECT_EQ(error->message(), QStringLiteral("No s'ha pogut fer el PDF: No s'ha trobat l'alumne"));
    // The bars stay.
    ASSERT_NE(button(QStringLiteral("preview-save")), nullptr);
    // A usable answer is ready, so the empty request list below shows that the failed build
    // stopped the save before the dialog.
    services.saveAnswer = dir.file(QStringLiteral("x.pdf"));
    test::waitTask(p->save());
    EXPECT_EQ(snackText(), QStringLiteral("No s'ha pogut desar el fitxer: No s'ha trobat l'alumne"));
    EXPECT_TRUE(services.saveRequests.isEmpty());
    // Saving after a failure reports the error already known and does not start another build.
    EXPECT_EQ(builds, 1);
}

TEST_F(ReportPreview, AFailedWriteGivesTheSaveErrorAndKeepsThePage) {
    ReportPreviewScreen* p = open(builder());
    // The folders in this path are not created, so the write itself fails although the build and
    // the dialog both succeed.
    services.saveAnswer = dir.file(QStringLiteral("no/such/folder/x.pdf"));
    test::waitTask(p->save());
    // Only the page's own prefix is compared, since the reason after it comes from the failed
    // write.
    EXPECT_TRUE(snackText().startsWith(QStringLiteral("No s'ha pogut desar el fitxer: ")));
    EXPECT_TRUE(test::pumpUntil([&] { return p->state() == ReportPreviewScreen::State::shown; }));
}

TEST_F(ReportPreview, PrintingIsOfferedOnlyWhereTheDesktopCanPrint) {
    ReportPreviewScreen* without = open(builder());
    EXPECT_EQ(button(QStringLiteral("preview-print")), nullptr);
    ASSERT_NE(button(QStringLiteral("preview-save")), nullptr);
    EXPECT_EQ(button(QStringLiteral("preview-save"))->toolTip(), QStringLiteral("Desa"));
    // Removed before the next page is opened, so that the two do not share the host.
    delete without;

    // Set before the page is made, because the print button is looked up right after opening.
    services.printerAvailable = true;
    ReportPreviewScreen* p = open(builder(), QStringLiteral("Informes - 1r A.pdf"));
    QToolButton* print = button(QStringLiteral("preview-print"));
    ASSERT_NE(print, nullptr);
    // Printing does not wait for the shown state first, so the request has to hold finished PDF
    // bytes even when the build was still under way.
    test::waitTask(p->print());
    ASSERT_EQ(services.printRequests.size(), 1);
    EXPECT_EQ(services.printRequests[0].jobName, QStringLiteral("Informes - 1r A.pdf"));
    EXPECT_TRUE(services.printRequests[0].pdf.startsWith("%PDF"));
    EXPECT_EQ(builds, 2); // one per opening
}

TEST_F(ReportPreview, SaveIsReachedFromTheKeyboard) {
    ReportPreviewScreen* p = open(builder());
    ASSERT_TRUE(test::pumpUntil([&] { return p->state() == ReportPreviewScreen::State::shown; }));
    services.saveAnswer = dir.file(QStringLiteral("k.pdf"));
    QToolButton* save = button(QStringLiteral("preview-save"));
    ASSERT_NE(save, nullptr);
    // A QToolButton takes focus by Tab alone by default. The strong policy adds focus by mouse
    // click.
    EXPECT_EQ(save->focusPolicy(), Qt::StrongFocus);
    save->setFocus();
    // The space bar presses the focused button, so the save runs through the button's own signal
    // and its end is seen in the message.
    QTest::keyClick(save, Qt::Key_Space);
    ASSERT_TRUE(test::pumpUntil([&] { return snackText() == QStringLiteral("Desat"); }));
}

TEST_F(ReportPreview, OpenPushesThePageAndEndsWhenItCloses) {
    // The router needs a full application scope, which the other tests here do without.
    test::ScopeFixture f;
    Router& router = appRouter(*f.scope);
    QWidget* view = router.view();
    view->resize(800, 800);
    view->show();
    const int depth = router.depth();
    bool closed = false;
    // The task returned by open() lasts as long as the page is on the router, so the flag shows
    // when the page has closed.
    auto opening = markWhenDone(
        ReportPreviewScreen::open(view, builder(), QStringLiteral("a.pdf"), QStringLiteral("Un títol llarg")),
        &closed);
    ASSERT_TRUE(test::pumpUntil([&] { return router.depth() == depth + 1; }));
    // This page is owned by the router and not by the fixture, whose `page` stays null, so
    // TearDown() has nothing to delete.
    auto* shown = qobject_cast<ReportPreviewScreen*>(router.topPage());
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->fileName(), QStringLiteral("a.pdf"));
    EXPECT_FALSE(closed);
    // Taking the page off the router is what ends the task, and `closed` turns true once the event
    // loop has run.
    router.pop();
    ASSERT_TRUE(test::pumpUntil([&] { return closed; }));
}

} // namespace
} // namespace brevalo
