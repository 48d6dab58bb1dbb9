/*
 * The shared base of the formula tests: it seeds a group with its terms, opens the formula screen
 * over it, and offers short ways to write blocks and to read them back. SetUp has to run before
 * the helpers, since they use the ids it stores, and open() before those that look at the screen.
 * The stored helpers ask the database and the shown ones ask the widgets, so a test can compare
 * the two sides or catch the moment when they differ. Each database helper blocks until its job is
 * done.
 */
#pragma once

#include "data/app_database.h"
#include "data/repositories/formula_queries.h"
#include "data/repositories/gradebook_repository.h"
#include "features/formula/category_list.h"
#include "features/formula/formula_screen.h"
#include "support/input.h"
#include "support/page_fixture.h"
#include "support/qstring_printer.h"
#include "support/seed.h"
#include "support/wait.h"
#include "ui/widgets/card.h"
#include "ui/widgets/empty_state.h"
#include "ui/widgets/snack_bar.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace brevalo::test {

// A group with this school year's three terms (today is 16 November 2026, in the first) and last
// year's first term, and the formula screen over them.
class FormulaFixture : public PageFixture {
protected:
    // Seeds the group without terms of its own, so that the four added here are the only ones and
    // their ids are known to the tests.
    void SetUp() override {
        setUpHost(QSize(800, 760));
        groupId = seedGroupWithoutTerms({.subject = QStringLiteral("Matemàtiques")});
        first = seed::term(f.db(), QStringLiteral("1r trimestre"), QStringLiteral("2026-09-10"),
                           QStringLiteral("2026-12-20"));
        second = seed::term(f.db(), QStringLiteral("2n trimestre"), QStringLiteral("2027-01-08"),
                            QStringLiteral("2027-03-26"));
        third = seed::term(f.db(), QStringLiteral("3r trimestre"), QStringLiteral("2027-04-06"),
                           QStringLiteral("2027-06-20"));
        lastYear = seed::term(f.db(), QStringLiteral("1r trimestre"), QStringLiteral("2025-09-10"),
                              QStringLiteral("2025-12-20"));
    }
    // Deletes dialogs that a test left open, for example after a failed ASSERT. deleteLater only
    // posts the deletion, so the posted events are delivered here and no dialog is left for the
    // next test to find by name.
    void TearDown() override {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<QDialog*>(w))
                w->deleteLater();
        deliverPosted();
    }

    // Shows the screen in the host and returns its view once the body has data. The host is made
    // the active window because Qt gives keyboard focus only to widgets in the active one.
    FormulaView* open() {
        screen = new FormulaScreen(*f.scope, groupId, &host);
        host.layout()->addWidget(screen);
        host.show();
        QApplication::setActiveWindow(&host);
        // Until the view shows its blocks (or the empty term), also after what the load set off.
        auto ready = [&] {
            // The view is fetched anew at each try, as it does not exist until the terms have
            // loaded and may be replaced later.
            FormulaView* v = screen->view();
            auto* body = v ? v->findChild<AsyncValueView*>(QStringLiteral("formula-body")) : nullptr;
            return body && body->state() == AsyncValueView::State::data;
        };
        EXPECT_TRUE(pumpUntil(ready));
        drain(f.db());
        EXPECT_TRUE(pumpUntil(ready));
        return screen->view();
    }
    // Needs a screen, so call it after open(). The result can be null, as it is for a group
    // without terms.
    FormulaView* view() const { return screen->view(); }

    // Adds a block and returns its id. A group of 0 stands for the fixture's own group, here and
    // in the stored helpers.
    qint64 block(qint64 termId, const QString& name, double weight,
                 CategoryKind kind = CategoryKind::standard, qint64 group = 0) {
        const qint64 g = group ? group : groupId;
        return await(f.db().transaction(
            [=](Db& db) { return GradebookRepository::addCategory(db, g, termId, name, weight, kind); }));
    }
    qint64 activity(qint64 blockId, const QString& name = QStringLiteral("Prova")) {
        return await(f.db().transaction([=](Db& db) {
            return GradebookRepository::addActivity(db, blockId, name, QStringLiteral("2026-10-01"), 10, 1,
                                                    ActivityType::numeric, std::nullopt, QString());
        }));
    }
    QList<GradeCategory> stored(qint64 termId, qint64 group = 0) {
        const qint64 g = group ? group : groupId;
        return await(f.db().run([=](Db& db) { return GradebookRepository::getCategories(db, g, termId); }));
    }
    QStringList storedNames(qint64 termId, qint64 group = 0) {
        QStringList names;
        for (const GradeCategory& c : stored(termId, group))
            names << c.name;
        return names;
    }
    int dailyBlocks(qint64 termId) {
        int n = 0;
        for (const GradeCategory& c : stored(termId))
            n += c.kind == CategoryKind::dailyPoints ? 1 : 0;
        return n;
    }
    // Names in the list's own order of tiles, or none when the view has no list, as on an empty
    // term. It says nothing about where the rows are drawn; rowsOnScreen() does.
    QStringList shownNames() {
        QStringList names;
        if (CategoryList* list = view()->list())
            for (CategoryTile* tile : list->tiles())
                names << tile->block().name;
        return names;
    }
    // Names in the order the rows stand on screen.
    QStringList rowsOnScreen() {
        // Sorts a copy of the list by vertical position, so a layout that disagrees with the
        // list's order is noticed.
        QList<CategoryTile*> tiles = view()->list()->tiles();
        std::sort(tiles.begin(), tiles.end(),
                  [](CategoryTile* a, CategoryTile* b) { return a->geometry().y() < b->geometry().y(); });
        QStringList names;
        for (CategoryTile* t : tiles)
            names << t->block().name;
        return names;
    }
    // Answers the question on screen.
    static QString answer(bool confirm) {
        QWidget* dialog = waitTopLevel(QStringLiteral("confirm-dialog"));
        if (!dialog)
            return QStringLiteral("<no question>");
        const QString message = dialog->findChild<QLabel*>(QStringLiteral("confirm-message"))->text();
        test::click(dialog->findChild<QPushButton*>(confirm ? QStringLiteral("confirm-ok")
                                                            : QStringLiteral("confirm-cancel")),
                    Qt::LeftButton);
        return message;
    }

    // Created by open() as a child of the host, which owns it.
    FormulaScreen* screen = nullptr;
    qint64 groupId = 0;
    // Row ids of the seeded terms. Only the first is current on the fixture's date, so the screen
    // opens on it when no other term is selected.
    qint64 first = 0, second = 0, third = 0, lastYear = 0;
};

} // namespace brevalo::test
