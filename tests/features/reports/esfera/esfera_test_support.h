/*
 * Seeds a small graded group and shows the app's router in a host window, so that tests can drive
 * the esfer@ pages as a user would. SetUp stores the data first, waits until the settings show the
 * finished onboarding, and only then takes the router and goes to the home page. After that a test
 * calls open() and works through the lookup helpers, which search the page on top at the moment of
 * the call and give null when nothing visible matches. Waiting is done by pumping events until a
 * condition holds, so results have to be checked after a wait that may run out.
 */
#pragma once

#include "data/app_database.h"
#include "data/repositories/gradebook_repository.h"
#include "data/repositories/settings_repository.h"
#include "data/settings_keys.h"
#include "features/reports/esfera/esfera_columns_screen.h"
#include "features/reports/esfera/esfera_screen.h"
#include "shell/routes.h"
#include "support/input.h"
#include "support/page_fixture.h"
#include "support/qstring_printer.h"
#include "support/seed.h"
#include "support/wait.h"
#include "ui/error_reporting.h"
#include "ui/router.h"
#include "ui/widgets/snack_bar.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace brevalo::test {

// A group with competencies C1 and C2, three students (one without a last name) and the three terms
// of 2026-27 (the third stored before the second), graded in the first two terms; the app's router
// inside a host window with its snack messenger.
class EsferaFixture : public PageFixture {
protected:
    // SetUp asks for it, not the constructor, so an override in a derived fixture takes effect;
    // std::nullopt seeds a group without a stage.
    virtual std::optional<CurriculumStage> stage() const { return CurriculumStage::eso; }

    qint64 competency(const QString& code, const QString& description) {
        // Copied to a local so that the [=] lambda holds the id itself and not a pointer to the
        // fixture.
        const qint64 g = groupId;
        return write([=](Db& db) { return GradebookRepository::addCompetency(db, code, description, g); });
    }
    // An activity of the term's block, assessing the competency.
    qint64 activity(qint64 term, qint64 competencyId) {
        const qint64 g = groupId;
        return write([=](Db& db) {
            // Each call adds a block of its own, and the activity belongs to the term through that
            // block; its fixed date plays no part in that here.
            const qint64 block = GradebookRepository::addCategory(db, g, term, QStringLiteral("Proves"), 100,
                                                                  CategoryKind::standard);
            const qint64 id = GradebookRepository::addActivity(
                db, block, QStringLiteral("Prova"), QStringLiteral("2026-10-01"), 10, 1,
                ActivityType::numeric, std::nullopt, QString());
            GradebookRepository::setActivityCompetencies(db, id, {competencyId});
            return id;
        });
    }
    void SetUp() override {
        // The clipboard outlives a single test, so text left by an earlier one could pass for a
        // fresh copy.
        QGuiApplication::clipboard()->clear();
        setUpHost(QSize(1000, 900));
        groupId = seedGroupWithoutTerms({.subject = QStringLiteral("Català"), .stage = stage()});
        t1 = seed::term(f.db(), QStringLiteral("1r trimestre"), QStringLiteral("2026-09-10"),
                        QStringLiteral("2026-12-20"));
        // Storing order and date order differ on purpose of the data: a list in storing order
        // would show the third term before the second.
        t3 = seed::term(f.db(), QStringLiteral("3r trimestre"), QStringLiteral("2027-04-06"),
                        QStringLiteral("2027-06-20"));
        t2 = seed::term(f.db(), QStringLiteral("2n trimestre"), QStringLiteral("2027-01-08"),
                        QStringLiteral("2027-03-26"));
        c1 = competency(QStringLiteral("C1"), QStringLiteral("Comprendre textos orals"));
        c2 = competency(QStringLiteral("C2"), QStringLiteral("Produir textos escrits"));
        anna = seed::student(f.db(), groupId, QStringLiteral("Anna"), QStringLiteral("Puig"));
        pau = seed::student(f.db(), groupId, QStringLiteral("Pau"), QStringLiteral("Roig"));
        bea = seed::student(f.db(), groupId, QStringLiteral("Bea"), QString());
        // The first term assesses only C1, with grades for Anna and Pau; the second only C2, with
        // one for Anna. Bea has no grade at all, and the third term has no activity.
        const qint64 first = activity(t1, c1);
        grade(first, anna, 7.5);
        grade(first, pau, 4.2);
        const qint64 second = activity(t2, c2);
        grade(second, anna, 9.0);
        write([](Db& db) {
            SettingsRepository::setValue(db, settingKey::onboardingDone, QStringLiteral("true"));
        });
        // The stored flag shows up in the scope's settings only after events have run. If it never
        // does, the assertion ends SetUp here and router stays null.
        ASSERT_TRUE(pumpUntil(
            [&] { return f.scope->settings().hasValue() && f.scope->settings().value()->onboardingDone; }));
        router = &appRouter(*f.scope);
        host.layout()->addWidget(router->view());
        router->go(QStringLiteral("/"));
        host.show();
        QApplication::setActiveWindow(&host);
    }
    void TearDown() override {
        // The loader is set through a free function and not held by the fixture, so one set by a
        // test has to be taken back here.
        setEsferaBookmarkletLoader({});
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<QDialog*>(w))
                w->deleteLater();
        // deleteLater only queues the deletion of dialogs left open, so the queue is worked off
        // before the test ends.
        deliverPosted();
    }

    void grade(qint64 activityId, qint64 studentId, double score) {
        write([=](Db& db) { GradebookRepository::setGrade(db, activityId, studentId, score); });
    }
    Term term(qint64 id) {
        return await(f.db().run([id](Db& db) {
            for (const Term& t : SettingsRepository::getTerms(db))
                if (t.id == id)
                    return t;
            // An unknown id gives a default Term, not a failure.
            return Term{};
        }));
    }

    EsferaScreen* open(const Term& pageTerm) {
        // Opening is started but not awaited; the loop below watches the router instead, until the
        // top page is an EsferaScreen that has its grades. When time runs out the result is null
        // if another page is on top, or the page still without grades.
        runDetached(openEsferaScreen(router->view(), *f.scope, groupId, pageTerm));
        EsferaScreen* page = nullptr;
        pumpUntil([&] {
            page = qobject_cast<EsferaScreen*>(router->topPage());
            return page && page->shownGrades().has_value();
        });
        return page;
    }
    EsferaColumnsScreen* columnsPage() { return qobject_cast<EsferaColumnsScreen*>(router->topPage()); }

    // The visible widget of that name on the top page.
    template <class W = QWidget> W* shown(const QString& name) {
        QWidget* top = router->topPage();
        if (!top)
            return nullptr;
        // Several widgets may carry the same name, some of them hidden; the first visible one is
        // taken.
        for (W* w : top->findChildren<W*>(name))
            if (w->isVisible())
                return w;
        return nullptr;
    }
    QCheckBox* box(const QString& name) { return shown<QCheckBox>(name); }
    QString rowText(const QString& name) {
        QLabel* label = shown<QLabel>(name + QStringLiteral("-text"));
        // A missing label and an empty one both give an empty string.
        return label ? label->text() : QString();
    }
    static QWidget* topLevel(const QString& name) {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == name && w->isVisible())
                return w;
        // A dialog placed inside another widget is not among the top-level widgets, so all widgets
        // are searched as well, but only dialogs count there.
        for (QWidget* w : QApplication::allWidgets())
            if (w->objectName() == name && w->isVisible() && qobject_cast<QDialog*>(w))
                return w;
        return nullptr;
    }
    static QWidget* waitTopLevel(const QString& name) {
        pumpUntil([&] { return topLevel(name) != nullptr; });
        // Looked up again after the wait, so it is null when the time ran out.
        return topLevel(name);
    }
    // Answers the open yes/no question; its title, or "<no question>".
    static QString answer(bool confirm) {
        QWidget* dialog = waitTopLevel(QStringLiteral("confirm-dialog"));
        if (!dialog)
            return QStringLiteral("<no question>");
        // The title is read before the click, because the dialog goes away with the answer. The
        // method returns after waiting for that, so a following question isn't mistaken for this
        // one.
        QString title;
        for (QLabel* label : dialog->findChildren<QLabel*>())
            if (label->objectName() == QStringLiteral("confirm-title"))
                title = label->text();
        click(dialog->findChild<QPushButton*>(confirm ? QStringLiteral("confirm-ok")
                                                      : QStringLiteral("confirm-cancel")));
        pumpUntil([&] { return topLevel(QStringLiteral("confirm-dialog")) == nullptr; });
        return title;
    }
    static QString clipboard() { return QGuiApplication::clipboard()->text(); }

    Router* router = nullptr;
    qint64 groupId = 0, t1 = 0, t2 = 0, t3 = 0, c1 = 0, c2 = 0;
    qint64 anna = 0, pau = 0, bea = 0;
};

} // namespace brevalo::test
