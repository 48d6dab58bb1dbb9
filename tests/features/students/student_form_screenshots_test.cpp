/*
 * Renders the student form to PNG files for looking at, in the light and the dark theme, and does
 * so only when BREVALO_SCREENSHOTS names a folder. One student with a photo, notes and a support
 * plan is seeded; then a router per theme walks through the new form, the edit form and a missing
 * student, grabbing the window at each stop. That gives five pictures per theme, ten in all. The
 * images are not compared with anything: the test fails only if a page does not open, does not
 * finish loading or cannot be saved.
 */
#include "data/app_database.h"
#include "data/repositories/groups_repository.h"
#include "features/students/student_form/student_edit_screen.h"
#include "shell/routes.h"
#include "support/app_scope_fixture.h"
#include "support/seed.h"
#include "support/wait.h"
#include "ui/router.h"
#include "ui/theme.h"

#include <QBuffer>
#include <QDir>
#include <QLabel>
#include <QLinearGradient>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

using namespace brevalo;

namespace {

// A made-up portrait: a head and shoulders on a soft background.
QByteArray portrait() {
    // Painted in code, so no picture file has to be shipped with the tests; the result is returned
    // as JPEG bytes, the form in which setPhoto gets it.
    QImage image(400, 400, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, 400);
    sky.setColorAt(0, QColor(0x9C, 0xC8, 0xE8));
    sky.setColorAt(1, QColor(0xE8, 0xD9, 0xC4));
    painter.fillRect(image.rect(), sky);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0x2F, 0x4A, 0x7A));
    // Reaches down to y = 490 in an image 400 high, so the lower part is cut off and only the
    // shoulders show.
    painter.drawEllipse(QRectF(80, 270, 240, 220));
    painter.setBrush(QColor(0xE0, 0xAC, 0x8A));
    painter.drawEllipse(QRectF(135, 95, 130, 160));
    painter.setBrush(QColor(0x4A, 0x30, 0x22));
    // Qt counts these angles in sixteenths of a degree, so 180 * 16 is half a turn from three
    // o'clock: the upper half of the ellipse, as hair.
    painter.drawChord(QRectF(128, 80, 144, 120), 0, 180 * 16);
    // The painter has to let go of the image before it is saved.
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 80);
    return bytes;
}

} // namespace

TEST(StudentFormScreenshots, NewAndEditInBothThemes) {
    const QByteArray folder = qgetenv("BREVALO_SCREENSHOTS");
    // An unset and an empty variable are treated alike, and an ordinary test run skips here before
    // anything is created.
    if (folder.isEmpty())
        GTEST_SKIP() << "BREVALO_SCREENSHOTS is not set";
    QDir().mkpath(QString::fromLocal8Bit(folder));

    test::ScopeFixture f;
    AppScope& scope = *f.scope;
    // One transaction for the group, the student and the photo; both ids are needed afterwards to
    // build the routes.
    const auto [group, student] = test::await(scope.database().transaction([](Db& db) {
        const qint64 g =
            test::seed::group(db, QStringLiteral("2n ESO B"), {.subject = QStringLiteral("Matemàtiques")});
        const qint64 s =
            test::seed::student(db, g, QStringLiteral("Aina"), QStringLiteral("Puigdemont Casals"),
                                {.notes = QStringLiteral("Seu a primera fila: ulleres noves des d'octubre."),
                                 .supportPlan = true});
        GroupsRepository::setPhoto(db, s, portrait());
        return std::pair{g, s};
    }));

    for (Brightness brightness : {Brightness::light, Brightness::dark}) {
        // Applied before the router and its pages are built, so they are created under the theme
        // being photographed.
        applyTheme(brightness);
        const QString suffix =
            brightness == Brightness::light ? QStringLiteral("light") : QStringLiteral("dark");
        QHash<QString, PageBuilder> builders;
        builders.insert(route::group, [](const RouteState&) { return new QLabel(QStringLiteral("grup")); });
        builders.insert(route::studentNew, [&scope](const RouteState& s) -> QWidget* {
            return new StudentEditScreen(scope, routeId(s, QStringLiteral("groupId")));
        });
        builders.insert(route::studentEdit, [&scope](const RouteState& s) -> QWidget* {
            return new StudentEditScreen(scope, routeId(s, QStringLiteral("groupId")),
                                         routeId(s, QStringLiteral("studentId")));
        });
        // A fresh router per theme, destroyed at the end of the pass, so no page is carried over
        // from the light pass to the dark one.
        Router router(appRouteTable(), builders);
        router.view()->resize(1280, 800);
        router.view()->show();

        // Once what the page reads has arrived and been laid out.
        auto shoot = [&](const QString& name) {
            // Without this the grab could show a half-filled page. The theme ends the file name,
            // as in student_form_edit_dark.png.
            test::drain(scope.database());
            const QString path = QDir(QString::fromLocal8Bit(folder)).filePath(name + u'_' + suffix + ".png");
            EXPECT_TRUE(router.view()->grab().save(path)) << path.toStdString();
        };

        router.go(QStringLiteral("/groups/%1/students/new").arg(group));
        auto* page = qobject_cast<StudentEditScreen*>(router.topPage());
        ASSERT_NE(page, nullptr);
        // Taken before typing, to show the form as it first appears.
        shoot(QStringLiteral("student_form_new_empty"));
        QTest::keyClicks(page->findChild<QLineEdit*>("student-first-name"), QStringLiteral("Jan"));
        QTest::keyClicks(page->findChild<QLineEdit*>("student-last-name"), QStringLiteral("Ribas Oliver"));
        shoot(QStringLiteral("student_form_new_typed"));

        router.go(QStringLiteral("/groups/%1/students/%2/edit").arg(group).arg(student));
        // Each go() leads to another page, so the pointer is fetched again before it is used.
        page = qobject_cast<StudentEditScreen*>(router.topPage());
        ASSERT_NE(page, nullptr);
        ASSERT_TRUE(test::pumpUntil([page] { return !page->isLoading(); }));
        shoot(QStringLiteral("student_form_edit"));
        // The lower half: the save and delete buttons.
        if (auto* scroll = page->findChild<QScrollArea*>("student-form"))
            scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
        shoot(QStringLiteral("student_form_edit_bottom"));

        // Only one student was seeded, so 999 stands for one that does not exist and the page
        // shows its not-found state.
        router.go(QStringLiteral("/groups/%1/students/999/edit").arg(group));
        page = qobject_cast<StudentEditScreen*>(router.topPage());
        ASSERT_NE(page, nullptr);
        ASSERT_TRUE(test::pumpUntil([page] { return !page->isLoading(); }));
        shoot(QStringLiteral("student_form_not_found"));
    }
    // The theme is application-wide, so it is put back to light for tests that run later in the
    // same process.
    applyTheme(Brightness::light);
}
