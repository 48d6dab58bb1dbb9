/*
 * Draws the students screens with sample data and saves an image of each, once in the light theme
 * and once in the dark. The fixture seeds one filled group and one empty group through a shared
 * scope, then the test drives real widgets by object name, as a user would with clicks, keys and
 * text. Each image is saved only after the database has been drained, and where a screen changes
 * by itself the test first polls for a visible sign of it. The steps depend on their order, since
 * one window carries its state from the list to the gallery and on to the search.
 */
#include "data/app_database.h"
#include "data/repositories/groups_repository.h"
#include "features/students/bulk_add_sheet.h"
#include "features/students/import/import_students_screen.h"
#include "features/students/student_actions.h"
#include "features/students/students_tab.h"
#include "shell/routes.h"
#include "support/app_scope_fixture.h"
#include "support/screenshots.h"
#include "support/seed.h"
#include "support/wait.h"
#include "ui/router.h"
#include "ui/theme.h"
#include "ui/widgets/snack_bar.h"

#include <QDir>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace brevalo {
namespace {

// Writes what the students screens look like, when BREVALO_SCREENSHOTS names a folder.
class StudentsScreenshots : public test::ScreenshotTest<> {
protected:
    qint64 group(const QString& name) {
        return test::seed::group(f.db(), name,
                                 {.subject = QStringLiteral("Matemàtiques"), .color = 0xFF3B5BDB});
    }
    // Adds all twelve students in one transaction and waits for it, so the rows are in place
    // before a tab reads them.
    void fill(qint64 groupId) {
        const QList<ParsedStudent> names = {{QStringLiteral("Anna Maria"), QStringLiteral("Puig i Soler")},
                                            {QStringLiteral("Marc"), QStringLiteral("Vidal Roca")},
                                            {QStringLiteral("Laia"), QStringLiteral("Ferrer Pons")},
                                            {QStringLiteral("Pol"), QStringLiteral("Serra Mas")},
                                            {QStringLiteral("Núria"), QStringLiteral("Casals Bosch")},
                                            {QStringLiteral("Jordi"), QStringLiteral("Martí Font")},
                                            {QStringLiteral("Aina"), QStringLiteral("Roig Camps")},
                                            {QStringLiteral("Oriol"), QStringLiteral("Sala Pujol")},
                                            {QStringLiteral("Berta"), QStringLiteral("Giménez Vila")},
                                            {QStringLiteral("Arnau"), QStringLiteral("Coll Riera")},
                                            {QStringLiteral("Júlia"), QStringLiteral("Torrent d'Andreu")},
                                            {QStringLiteral("Èric"), QStringLiteral("Navarro Gil")}};
        test::await(f.db().transaction(
            [groupId, names](Db& db) { return addStudentsReturningIds(db, groupId, names); }));
    }
    // Once what the page reads has arrived and been laid out.
    void save(QWidget* widget, const QString& name) {
        test::drain(f.db());
        saveAs(widget, name);
    }
    // The caller owns the returned window. Its layout has no margins, so a tab added to it fills
    // the whole 1280 by 800 image.
    QWidget* host() {
        auto* w = new QWidget();
        w->setAttribute(Qt::WA_DeleteOnClose);
        w->resize(1280, 800);
        auto* layout = new QVBoxLayout(w);
        layout->setContentsMargins(0, 0, 0, 0);
        new SnackMessenger(w);
        return w;
    }

    test::ScopeFixture f;
};

TEST_F(StudentsScreenshots, StudentsScreensInBothThemes) {
    const qint64 full = group(QStringLiteral("1r ESO A"));
    // Never filled, which is what brings its tab to the students-empty state awaited below.
    const qint64 empty = group(QStringLiteral("2n ESO B"));
    fill(full);
    for (Brightness b : {Brightness::light, Brightness::dark}) {
        // Set before this pass builds its widgets, which are created anew for each theme over the
        // same seeded rows.
        applyTheme(b);
        const QString suffix = b == Brightness::light ? QStringLiteral("-light") : QStringLiteral("-dark");

        std::unique_ptr<QWidget> window(host());
        auto* tab = new StudentsTab(*f.scope, full, window.get());
        window->layout()->addWidget(tab);
        window->show();
        // The lookups below use their results without a null check, so the page has to be built
        // first.
        test::pumpUntil(
            [&] { return tab->findChild<QWidget*>(QStringLiteral("students-header")) != nullptr; });
        save(window.get(), QStringLiteral("students-list") + suffix);
        tab->findChild<QToolButton*>(QStringLiteral("students-view"))->click();
        save(window.get(), QStringLiteral("students-gallery") + suffix);
        // A second click undoes the first, so the search starts from the list and not the gallery.
        tab->findChild<QToolButton*>(QStringLiteral("students-view"))->click();
        // Opened from the keyboard, as the focus shows then.
        auto* searchButton = tab->findChild<QToolButton*>(QStringLiteral("students-search"));
        searchButton->setFocus(Qt::TabFocusReason);
        QTest::keyClick(searchButton, Qt::Key_Space);
        auto* searchField = tab->findChild<QLineEdit*>(QStringLiteral("students-search-field"));
        test::pumpUntil([&] { return searchField->hasFocus(); }, 2000);
        // Ignoring case, three seeded students contain this text: Anna Maria, Marc and Jordi
        // Martí.
        QTest::keyClicks(searchField, QStringLiteral("mar"));
        save(window.get(), QStringLiteral("students-search") + suffix);

        std::unique_ptr<QWidget> emptyWindow(host());
        auto* emptyTab = new StudentsTab(*f.scope, empty, emptyWindow.get());
        emptyWindow->layout()->addWidget(emptyTab);
        emptyWindow->show();
        test::pumpUntil(
            [&] { return emptyTab->findChild<QWidget*>(QStringLiteral("students-empty")) != nullptr; });
        save(emptyWindow.get(), QStringLiteral("students-empty") + suffix);

        auto* sheet = new BulkAddSheet(window.get());
        sheet->show();
        // Six lines that mix the cases: a heading, then five names of which Anna Puig Soler
        // appears twice, leaving four distinct students.
        sheet->findChild<QPlainTextEdit*>(QStringLiteral("bulk-add-text"))
            ->setPlainText(
                QStringLiteral("Llista de 3r B\nAnna Puig Soler\nMarc Vidal Roca\nAnna Puig Soler\nPol "
                               "Serra Mas\nLaia Ferrer Pons"));
        save(sheet, QStringLiteral("bulk-add") + suffix);
        // Deleted ahead of its parent window, which Qt allows because a child removes itself from
        // its parent when destroyed.
        delete sheet;

        // The tab inside the group's shell, as the route opens it.
        Router& router = appRouter(*f.scope);
        router.go(QStringLiteral("/groups/%1?tab=students").arg(full));
        QWidget* view = router.view();
        view->resize(1280, 800);
        view->show();
        save(view, QStringLiteral("students-in-shell") + suffix);
        // Leaves the group's route, so the next pass has to navigate into the shell again.
        router.go(QStringLiteral("/"));

        // Has no parent, hence the delete at the end of the pass.
        auto* import = new ImportStudentsScreen(*f.scope, full, std::nullopt);
        import->resize(1280, 800);
        import->show();
        import->findChild<QPushButton*>(QStringLiteral("import-show-paste"))->click();
        // Taken with the paste box open but still empty. The text that follows has a header, a
        // student in capitals, a repeated Vidal Roca row and a closing total. Of its names only
        // Clara Roca is not already in the group.
        save(import, QStringLiteral("import-first") + suffix);
        import->findChild<QPlainTextEdit*>(QStringLiteral("import-paste-text"))
            ->setPlainText(
                QStringLiteral("Cognoms;Nom\nPUIG I SOLER;ANNA MARIA\nVidal Roca;Marc\nRoca;Clara\nVidal "
                               "Roca;Marc\nCasals Bosch;Núria\nTotal;5"));
        import->findChild<QPushButton*>(QStringLiteral("import-continue"))->click();
        test::pumpUntil([&] { return import->inPreview(); });
        save(import, QStringLiteral("import-preview") + suffix);
        delete import;
    }
}

} // namespace
} // namespace brevalo
