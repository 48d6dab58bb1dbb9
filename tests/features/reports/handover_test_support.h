/*
 * Gives the handover tests a seeded database, a host window and short helpers for both. open()
 * builds the page in the host, shown() and the lookups based on it find its visible widgets, and
 * type() sends real key events. On the other side, store(), storedText() and stored() go straight
 * to the settings table under the key the notes are kept by, so tests can set up or check a
 * document without the page. The database helpers block until their work is done, while changes in
 * the page have to be waited for with pumpUntil().
 */
#pragma once

#include "base/app_error.h"
#include "data/app_database.h"
#include "data/documents/handover_notes.h"
#include "data/documents/settings_document.h"
#include "data/repositories/groups_repository.h"
#include "data/repositories/points_repository.h"
#include "data/repositories/settings_repository.h"
#include "features/groups/home_test_support.h"
#include "features/reports/handover_screen.h"
#include "features/reports/handover_widgets.h"
#include "support/app_scope_fixture.h"
#include "support/qstring_printer.h"
#include "support/seed.h"
#include "support/wait.h"
#include "ui/widgets/snack_bar.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

#include <gtest/gtest.h>

namespace brevalo::test {

// A group of three students made this school year (2026-27; today is 16 November 2026) and a host
// window with its snack messenger for the handover page.
class HandoverFixture : public ::testing::Test {
protected:
    void SetUp() override {
        host.resize(900, 1000);
        new QVBoxLayout(&host);
        host.layout()->setContentsMargins(0, 0, 0, 0);
        messenger = new SnackMessenger(&host);
        // The long display time keeps a message on show until snackText() has read it, however
        // slowly the test runs.
        messenger->setDisplayTime(600000);
        groupId =
            seed::group(f.db(), QStringLiteral("4t ESO B"), {.subject = QStringLiteral("Matemàtiques")});
        anna = seed::student(f.db(), groupId, QStringLiteral("Anna"), QStringLiteral("Puig Vidal"));
        biel = seed::student(f.db(), groupId, QStringLiteral("Biel"), QStringLiteral("Serra"));
        carla = seed::student(f.db(), groupId, QStringLiteral("Carla"), QString());
    }
    void TearDown() override {
        // Deleting the page can start a last save. Posted events and database work are run to the
        // end here, while the database in `f` still exists.
        delete page.data();
        deliverPosted();
        drain(f.db());
    }

    // The host's layout makes the host the parent of the page, and `page` just follows it. A page
    // opened earlier is not removed, so a test that opens another deletes the first one itself.
    HandoverScreen* open(std::optional<int> course = std::nullopt, HandoverScreen::Options options = {}) {
        page = new HandoverScreen(*f.scope, groupId, course, std::move(options));
        host.layout()->addWidget(page);
        host.show();
        // Key events and focus checks depend on the host being the active window.
        QApplication::setActiveWindow(&host);
        return page;
    }
    // Opens the page and waits for the fields of the year.
    HandoverScreen* openLoaded(std::optional<int> course = std::nullopt,
                               HandoverScreen::Options options = {}) {
        open(course, std::move(options));
        // The result of the wait is not passed on. If the fields do not appear in time,
        // groupNote() is still null when this returns.
        pumpUntil([&] { return groupNote() != nullptr; });
        return page;
    }

    template <class W = QWidget> W* shown(const QString& name) const {
        for (W* w : host.findChildren<W*>(name))
            if (w->isVisibleTo(&host))
                return w;
        return nullptr;
    }
    QPlainTextEdit* groupNote() const { return shown<QPlainTextEdit>(QStringLiteral("handover-group-note")); }
    QPlainTextEdit* studentNote(qint64 id) const {
        return shown<QPlainTextEdit>(QStringLiteral("handover-student-%1").arg(id));
    }
    QPushButton* generateButton() const { return shown<QPushButton>(QStringLiteral("handover-generate")); }
    QString snackText() const { return messenger->current() ? messenger->current()->text() : QString(); }

    static void type(QPlainTextEdit* edit, const QString& text) {
        edit->setFocus();
        // Moving to the end drops any selection, so the text is added to what is there and does
        // not replace it.
        edit->moveCursor(QTextCursor::End);
        QTest::keyClicks(edit, text);
    }

    ClassGroup group() {
        const qint64 id = groupId;
        // The result is dereferenced unchecked, so the group has to exist. storedText() and
        // store() rely on this too, and cannot be used once the group is deleted.
        return *await(f.db().run([id](Db& db) { return GroupsRepository::getGroup(db, id); }));
    }
    // The stored document of a school year, as text; none without one.
    std::optional<QString> storedText(int year) {
        const ClassGroup g = group();
        return await(
            f.db().run([g, year](Db& db) { return readSettingValue(db, handoverNotesKey(g, year)); }));
    }
    HandoverNotes stored(int year) { return HandoverNotes::decode(storedText(year)); }
    // Takes raw text rather than notes, so that a test can also store a document that does not
    // parse.
    void store(int year, const QString& text) {
        const ClassGroup g = group();
        await(f.db().transaction(
            [g, year, text](Db& db) { upsertSettingValue(db, handoverNotesKey(g, year), text); }));
    }
    // A point event on `day`, so that the group has data in its school year.
    void pointOn(const QString& day) {
        const qint64 g = groupId;
        const qint64 s = anna;
        // Copies of the ids are captured, so the lambda does not need the fixture.
        await(f.db().transaction([=](Db& db) {
            PointsRepository::addPoint(db, day, g, QStringLiteral("Participa"), std::nullopt, s, 1);
        }));
        // The point went in through the repository directly, so the shared course list has to be
        // told to reload. The reload is not awaited, and callers wait for the year to appear.
        GroupCoursesValue::reload(*f.scope);
    }
    // Saves through the database, or fail with "Disc ple" while `fail` holds.
    HandoverScreen::Options writesFailingWhile(std::shared_ptr<bool> fail) {
        AppDatabase* database = &f.db();
        HandoverScreen::Options options;
        options.write = [fail, database](const ClassGroup& g, int year, const HandoverNotes& notes,
                                         const QList<Student>& students) -> QFuture<void> {
            if (*fail)
                return QtFuture::makeExceptionalFuture(
                    std::make_exception_ptr(AppError(QStringLiteral("Disc ple"))));
            // The arguments arrive as references and the transaction can run after this function
            // has returned, so the lambda captures copies of them.
            return database->transaction([=](Db& db) { writeHandoverNotes(db, g, year, notes, students); });
        };
        return options;
    }
    // Looks the student up in the current group, since the key is made from the whole record and
    // not from the id. An id that is not in the group gives an empty key.
    QString studentKey(qint64 id) {
        const auto students =
            await(f.db().run([g = groupId](Db& db) { return GroupsRepository::getStudents(db, g); }));
        for (const Student& s : students)
            if (s.id == id)
                return handoverStudentKey(s);
        return {};
    }

    // Declared before the host, so it is destroyed after it, and widgets still in the host do not
    // outlive the scope they were given.
    ScopeFixture f;
    QWidget host;
    SnackMessenger* messenger = nullptr;
    QPointer<HandoverScreen> page;
    qint64 groupId = 0;
    qint64 anna = 0;
    qint64 biel = 0;
    qint64 carla = 0;
};

} // namespace brevalo::test
