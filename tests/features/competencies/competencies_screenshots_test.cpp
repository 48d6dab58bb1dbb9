/*
 * Takes pictures of the competency and activity pages in the light and then the dark theme, moving
 * between them with the program's own router. Rows are seeded once, and both passes of the loop
 * use the same database, scope and router. Each pass therefore has to undo what it opens: dialogs
 * are rejected, the import page is left and the simulated read failure is switched off. save()
 * lets pending work finish before each picture, and the waits in between make sure that the state
 * to be shown has been reached.
 */
#include "base/app_error.h"
#include "data/repositories/settings_repository.h"
#include "data/settings_keys.h"
#include "data/tables/table_ops.h"
#include "features/activities/activity_form.h"
#include "features/competencies/competencies_screen.h"
#include "features/competencies/competencies_test_support.h"
#include "features/competencies/competency_dialogs.h"
#include "features/competencies/curriculum_import_page.h"
#include "shell/routes.h"
#include "support/screenshots.h"
#include "ui/dialog_host.h"
#include "ui/error_reporting.h"
#include "ui/router.h"
#include "ui/routes.h"
#include "ui/theme.h"
#include "ui/widgets/card.h"
#include "ui/widgets/empty_state.h"

#include <QDir>
#include <QPlainTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

namespace brevalo {
namespace {

// Writes what the competency and activity pages look like, when BREVALO_SCREENSHOTS names a folder.
class CompetenciesScreenshots : public test::ScreenshotTest<test::CompetenciesFixture> {
protected:
    // The dialogs take a whole Competency, so it is read back from the stored list. An unknown id
    // gives a default one.
    Competency storedCompetency(qint64 id) {
        for (const Competency& c : stored())
            if (c.id == id)
                return c;
        return {};
    }
    // Settles database work first and posted events second, since results that have just arrived
    // may still have to reach the widgets before the picture is taken.
    void save(QWidget* widget, const QString& name) {
        test::drain(f.db());
        test::deliverPosted();
        saveAs(widget, name);
    }
};

TEST_F(CompetenciesScreenshots, CompetencyAndActivityPagesInBothThemes) {
    const qint64 ce1 = competency(QStringLiteral("CE1"), QStringLiteral("Comprendre i produir textos orals"));
    const qint64 first =
        criterion(ce1, QStringLiteral("1.1"), QStringLiteral("Identificar el sentit global d'un text oral"));
    criterion(ce1, QStringLiteral("1.2"), QStringLiteral("Interpretar la intenció de l'emissor"));
    const qint64 ce2 = competency(
        QStringLiteral("CE2"),
        QStringLiteral("Produir textos escrits i multimodals coherents, cohesionats i adequats a la situació "
                       "comunicativa, amb correcció gramatical i ortogràfica, planificant-los i revisant-los "
                       "per construir coneixement i comunicar-se amb eficàcia"));
    write([=, this](Db& db) {
        return executeSql(db, QStringLiteral("UPDATE competencies SET origin = ? WHERE id = ?"),
                          {QStringLiteral("Llengua Catalana i Literatura · 1r i 2n d'ESO"), ce2});
    });
    const qint64 exams = block(termId);
    const qint64 a = activity(exams, QStringLiteral("Examen del tema 3"));
    // The date has to lie outside the term and the description to have three lines: the form is
    // later awaited by its activity-date-outside widget.
    const qint64 outside = write([=](Db& db) {
        return GradebookRepository::addActivity(
            db, exams, QStringLiteral("Sortida al museu"), QStringLiteral("2027-02-01"), 10, 1,
            ActivityType::numeric, std::nullopt,
            QStringLiteral("Visita guiada\nAmb el grup B\nTorna a les 13 h"));
    });
    // Shared because the reader below keeps its own copy of the pointer; the test can then switch
    // the failure on and off after handing the reader over.
    auto failPrimary = std::make_shared<bool>(false);
    // Only the primary stage can fail, and only while the flag is set; everything else loads as
    // usual. The error travels in the returned future, not as an exception thrown from the call.
    f.setCurriculumReader([failPrimary](CurriculumStage stage) -> QFuture<CurriculumCatalog> {
        if (stage == CurriculumStage::primary && *failPrimary)
            return QtFuture::makeExceptionalFuture<CurriculumCatalog>(
                std::make_exception_ptr(FileSystemFailure(QStringLiteral("No s'ha pogut llegir el fitxer"),
                                                          QStringLiteral("primaria.json"))));
        return loadStageCurriculum(stage);
    });
    // Criterion 1.1 is linked together with its competency, while 1.2 stays free, so the form has
    // one criterion of each kind to show.
    write([=](Db& db) {
        GradebookRepository::setActivityCompetencies(db, a, {ce1});
        GradebookRepository::setActivityCriteria(db, a, {first});
    });
    const qint64 anna = write([=, this](Db& db) {
        const qint64 id = test::seed::student(db, groupId, QStringLiteral("Anna"), QStringLiteral("Puig"));
        executeSql(db, QStringLiteral("UPDATE students SET support_plan = 1 WHERE id = ?"), {id});
        return id;
    });
    write([=, this](Db& db) {
        return GradebookRepository::addCompetency(db, QStringLiteral("P1"),
                                                  QStringLiteral("Sumes sense portar-ne"), groupId, anna);
    });

    write(
        [](Db& db) { SettingsRepository::setValue(db, settingKey::onboardingDone, QStringLiteral("true")); });
    // The write alone does not mean that the scope has read its settings again, so the router is
    // not asked for until the new value is there.
    ASSERT_TRUE(test::pumpUntil(
        [&] { return f.scope->settings().hasValue() && f.scope->settings().value()->onboardingDone; }));
    Router& router = appRouter(*f.scope);
    for (Brightness b : {Brightness::light, Brightness::dark}) {
        // Set before the page is opened, so that the widgets made in this pass start out in its
        // theme.
        applyTheme(b);
        const QString suffix = b == Brightness::light ? QStringLiteral("-light") : QStringLiteral("-dark");
        router.go(location::competencies(groupId));
        QWidget* view = router.view();
        view->resize(1000, 900);
        view->show();
        ASSERT_TRUE(test::pumpUntil(
            [&] { return view->findChild<QWidget*>(QStringLiteral("competency-%1").arg(ce1)); }));
        // The card is opened first, so that its criteria are in the picture.
        auto* toggle = view->findChild<QToolButton*>(QStringLiteral("competency-toggle-%1").arg(ce1));
        ASSERT_NE(toggle, nullptr);
        toggle->click();
        save(view, QStringLiteral("competencies") + suffix);

        auto* screen = qobject_cast<CompetenciesScreen*>(
            view->findChild<QWidget*>(QStringLiteral("competencies-screen")));
        ASSERT_NE(screen, nullptr);
        // Started without waiting for it, because the sheet stays open until the test itself
        // closes it further down.
        runDetached(screen->addSeveral());
        QWidget* sheet = waitTopLevel(QStringLiteral("bulk-competencies-sheet"));
        ASSERT_NE(sheet, nullptr);
        // Three kinds of line: a plain one, one with a bullet and a colon, and one that repeats
        // CE1 in lower case.
        sheet->findChild<QPlainTextEdit*>(QStringLiteral("bulk-competencies-text"))
            ->setPlainText(QStringLiteral("CE3 Interactuar oralment\n- CE4: Llegir\nce1 repetida"));
        save(sheet, QStringLiteral("competencies-bulk") + suffix);
        static_cast<QDialog*>(sheet)->reject();
        // The sheet must be gone before the next action starts on the same screen.
        ASSERT_TRUE(
            test::pumpUntil([&] { return topLevel(QStringLiteral("bulk-competencies-sheet")) == nullptr; }));

        runDetached(screen->loadFromCurriculum());
        ASSERT_TRUE(test::pumpUntil(
            [&] { return view->findChild<QWidget*>(QStringLiteral("curriculum-import")) != nullptr; }));
        auto* import = qobject_cast<CurriculumImportPage*>(
            view->findChild<QWidget*>(QStringLiteral("curriculum-import")));
        ASSERT_NE(import, nullptr);
        ASSERT_TRUE(test::pumpUntil(
            [&] { return import->findChild<QWidget*>(QStringLiteral("curriculum-search")); }));
        save(view, QStringLiteral("curriculum-subjects") + suffix);
        // Another stage whose catalogue fails: the selector stays above the error.
        *failPrimary = true;
        // The flag matters only when the reader runs. The retry at the end of the light pass has
        // already loaded this stage, so the dark pass would have no failure to show unless the
        // catalogue were forgotten first.
        f.scope->forgetCurriculum(CurriculumStage::primary);
        import->chooseStage(CurriculumStage::primary);
        auto* body = import->findChild<AsyncValueView*>(QStringLiteral("curriculum-body"));
        // On a timeout the message gives the body's state and the chosen stage as numbers.
        ASSERT_TRUE(test::pumpUntil([&] { return body->state() == AsyncValueView::State::error; }))
            << int(body->state()) << " " << int(*import->stage());
        save(view, QStringLiteral("curriculum-failed") + suffix);
        *failPrimary = false;
        // The flag was cleared just before, so this second read succeeds and the list comes back.
        test::click(import->findChild<QWidget*>(QStringLiteral("async-retry")));
        // The search field may still exist from the earlier list while hidden, so its visibility
        // is checked too.
        ASSERT_TRUE(test::pumpUntil([&] {
            auto* search = import->findChild<QWidget*>(QStringLiteral("curriculum-search"));
            return search && search->isVisible();
        }));
        import->chooseStage(CurriculumStage::eso);
        ASSERT_TRUE(test::pumpUntil([&] { return import->stage() == CurriculumStage::eso; }));
        ListTile* tile = nullptr;
        // The subject tiles share one object name and are told apart by title. If this stage has
        // no such subject, tile stays null and the assert below stops the test.
        for (ListTile* t : import->findChildren<ListTile*>(QStringLiteral("curriculum-subject")))
            if (t->title() == QStringLiteral("Llengua Catalana i Literatura"))
                tile = t;
        ASSERT_NE(tile, nullptr);
        test::click(tile);
        // The cycle button is the sign that the chosen subject has opened; only then is a cycle
        // picked, by a direct call instead of through the button.
        ASSERT_TRUE(test::pumpUntil(
            [&] { return import->findChild<QPushButton*>(QStringLiteral("curriculum-cycle")); }));
        import->pickCycle(QStringLiteral("1r i 2n d'ESO"));
        ASSERT_TRUE(test::pumpUntil(
            [&] { return import->findChild<QWidget*>(QStringLiteral("curriculum-competency-1")); }));
        save(view, QStringLiteral("curriculum-preview") + suffix);
        import->clearSubject();
        // The subject has been cleared, so this step leaves the import page itself. Posted events
        // are then delivered before the router moves on.
        router.back();
        test::deliverPosted();

        router.go(location::activityEdit(groupId, a));
        // Asked for again after navigating, as the pointer from the page before need not be the
        // current view.
        view = router.view();
        ASSERT_TRUE(
            test::pumpUntil([&] { return view->findChild<QWidget*>(QStringLiteral("activity-name")); }));
        save(view, QStringLiteral("activity-form") + suffix);
        view->resize(700, 1700); // what it evaluates, further down
        save(view, QStringLiteral("activity-form-curriculum") + suffix);
        // Back to the common size, so that the tall shape serves only the picture above.
        view->resize(1000, 900);

        // A date outside the term, and a description of three lines.
        router.go(location::activityEdit(groupId, outside));
        view = router.view();
        ASSERT_TRUE(test::pumpUntil(
            [&] { return view->findChild<QWidget*>(QStringLiteral("activity-date-outside")); }));
        save(view, QStringLiteral("activity-form-outside") + suffix);

        // The criterion and competency dialogs, their texts grown.
        QWidget* page = view;
        // The lambda captures nothing and takes all it needs as parameters. It is a temporary that
        // dies at the end of this statement while its coroutine is still waiting for the dialog,
        // so captures would dangle; parameters are kept in the coroutine's own frame.
        runDetached([](QWidget* context, AppScope& scope, Competency c) -> QCoro::Task<void> {
            co_await showCriterionDialog(context, scope, c, {});
        }(page, *f.scope, storedCompetency(ce1)));
        QWidget* criterionDialog = waitTopLevel(QStringLiteral("criterion-dialog"));
        ASSERT_NE(criterionDialog, nullptr);
        criterionDialog->findChild<QPlainTextEdit*>(QStringLiteral("criterion-description"))
            ->setPlainText(QStringLiteral("Identificar el sentit global d'un text oral\ni les idees "
                                          "principals\ni secundàries\nen situacions properes"));
        save(criterionDialog, QStringLiteral("criterion-dialog") + suffix);
        static_cast<QDialog*>(criterionDialog)->reject();
        // Rejecting lets the waiting coroutine go on and end. The next dialog is opened only once
        // this one has gone.
        ASSERT_TRUE(test::pumpUntil([&] { return topLevel(QStringLiteral("criterion-dialog")) == nullptr; }));
        // Parameters instead of captures here too, for the same reason. The empty third argument
        // opens the dialog for a new competency.
        runDetached([](QWidget* context, AppScope& scope, qint64 group) -> QCoro::Task<void> {
            co_await showCompetencyDialog(context, scope, {}, group);
        }(page, *f.scope, groupId));
        QWidget* competencyDialog = waitTopLevel(QStringLiteral("competency-dialog"));
        ASSERT_NE(competencyDialog, nullptr);
        competencyDialog->findChild<QPlainTextEdit*>(QStringLiteral("competency-description"))
            ->setPlainText(
                QStringLiteral("Comprendre i produir textos orals\ni escrits\nde la vida quotidiana"));
        save(competencyDialog, QStringLiteral("competency-dialog") + suffix);
        static_cast<QDialog*>(competencyDialog)->reject();
        ASSERT_TRUE(
            test::pumpUntil([&] { return topLevel(QStringLiteral("competency-dialog")) == nullptr; }));

        // As a card in the window, as the program shows it: empty, then grown to its last line.
        QWidget window;
        window.resize(900, 700);
        new QVBoxLayout(&window);
        // From here a dialog opened from this window is shown inside it. It is therefore looked
        // for among the window's children below, and not with waitTopLevel().
        hostDialogsIn(&window);
        window.show();
        runDetached([](QWidget* context, AppScope& scope, Competency c) -> QCoro::Task<void> {
            co_await showCriterionDialog(context, scope, c, {});
        }(&window, *f.scope, storedCompetency(ce1)));
        QWidget* card = nullptr;
        // The card is found and kept in the same step; it must also be visible, because it can
        // exist before it is shown.
        ASSERT_TRUE(test::pumpUntil([&] {
            card = window.findChild<QWidget*>(QStringLiteral("criterion-dialog"));
            return card != nullptr && card->isVisible();
        }));
        // Takes the whole window, so the picture shows the card in its place.
        save(&window, QStringLiteral("criterion-card-empty") + suffix);
        auto* text = card->findChild<QPlainTextEdit*>(QStringLiteral("criterion-description"));
        text->setPlainText(QStringLiteral("Identificar el sentit global d'un text oral\ni les idees "
                                          "principals\ni secundàries\nen situacions properes\ni "
                                          "formals\ndel context escolar\ni social\ni familiar"));
        // The field grows with its text, but its new height comes only with a later layout.
        // Waiting until the height equals the size hint keeps a half-grown card out of the
        // picture.
        ASSERT_TRUE(test::pumpUntil([&] { return text->height() == text->sizeHint().height(); }));
        save(&window, QStringLiteral("criterion-card-grown") + suffix);
        // The coroutine was given a pointer to window, which is destroyed at the end of this pass,
        // so the card is closed and posted events are delivered while the window still exists.
        static_cast<QDialog*>(card)->reject();
        test::deliverPosted();
    }
}

} // namespace
} // namespace brevalo
