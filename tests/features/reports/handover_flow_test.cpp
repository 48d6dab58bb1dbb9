/*
 * Follows the handover report from the home screen to the finished PDF and back, using the router,
 * the pages and the database together. The first test types notes, prints them at once, and checks
 * them both in the PDF's text and in the database. The second makes the group older and checks
 * that its page opens on the school year of its data. Pages load on their own time, so each step
 * waits for the next page or widget before touching it.
 */
#include "features/reports/handover_test_support.h"

#include "data/settings_keys.h"
#include "features/groups/group_card.h"
#include "features/groups/home_screen.h"
#include "features/reports/report_preview_screen.h"
#include "support/input.h"
#include "support/pdf_readers.h"
#include "ui/router.h"

#include <QAbstractButton>
#include <QLabel>

namespace brevalo {
namespace {

using test::await;
using test::pumpUntil;

// The running app's road: the home screen's group menu, the handover page, the PDF preview.
class HandoverFlowTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The onboarding flag lets the app start at the home screen, and the school's name is
        // looked for in the PDF later.
        await(f.db().transaction([](Db& db) {
            SettingsRepository::setValue(db, settingKey::onboardingDone, QStringLiteral("true"));
            SettingsRepository::setValue(db, settingKey::schoolName, QStringLiteral("Institut del Pla"));
        }));
        groupId =
            test::seed::group(f.db(), QStringLiteral("2n ESO C"), {.subject = QStringLiteral("Ciències")});
        marta = test::seed::student(f.db(), groupId, QStringLiteral("Marta"), QStringLiteral("Soler"));
        pol = test::seed::student(f.db(), groupId, QStringLiteral("Pol"), QStringLiteral("Ribas"));
        // The window comes after the seeding, so the home screen finds the group when it opens.
        window = std::make_unique<test::RoutedWindow>(scope);
        appRouter(scope).go(QStringLiteral("/"));
        ASSERT_TRUE(
            pumpUntil([&] { return qobject_cast<HomeScreen*>(appRouter(scope).topPage()) != nullptr; }));
    }
    void TearDown() override {
        // The window goes first; what it leaves in the event queue and the database is then
        // finished while f is still alive.
        window.reset();
        test::deliverPosted();
        test::drain(f.db());
    }
    GroupCard* waitCard(qint64 id) {
        return window->waitFor<GroupCard>(QStringLiteral("group-card-%1").arg(id));
    }
    // A shown widget of the top page.
    template <class W = QWidget> W* onTop(const QString& name) {
        QWidget* top = appRouter(scope).topPage();
        if (!top)
            return nullptr;
        for (W* w : top->findChildren<W*>(name))
            if (w->isVisible())
                return w;
        return nullptr;
    }

    test::ScopeFixture f;
    // Refers into f, so it has to be declared after it: members are initialised in the order of
    // declaration.
    AppScope& scope = *f.scope;
    std::unique_ptr<test::RoutedWindow> window;
    qint64 groupId = 0;
    qint64 marta = 0;
    qint64 pol = 0;
};

TEST_F(HandoverFlowTest, TheTeacherWritesNotesAndMakesThePdfAtOnce) {
    waitCard(groupId)->runMenuEntry(QStringLiteral("handover"));
    // The page can be on top before its editors are there, so the wait is for the group's note
    // itself.
    ASSERT_TRUE(
        pumpUntil([&] { return onTop<QPlainTextEdit>(QStringLiteral("handover-group-note")) != nullptr; }));
    auto* handover = qobject_cast<HandoverScreen*>(appRouter(scope).topPage());
    ASSERT_NE(handover, nullptr);
    // A school year is named by the year in which it starts: 2026 is the course 2026-27 in the
    // file name below.
    EXPECT_EQ(handover->course(), 2026);

    auto* note = onTop<QPlainTextEdit>(QStringLiteral("handover-group-note"));
    note->setFocus();
    QTest::keyClicks(note, QStringLiteral("Grup curi"));
    // Inserted at the cursor, which typing has left at the end, so the two parts join to "Grup
    // curiós i treballador".
    note->insertPlainText(QStringLiteral("ós i treballador")); // as pasted: QTest types ASCII only
    auto* line = onTop<QPlainTextEdit>(QStringLiteral("handover-student-%1").arg(pol));
    line->setFocus();
    QTest::keyClicks(line, QStringLiteral("Li va be seure a prop de la pissarra"));
    // Pressed before the pause is over: the notes are stored and printed as typed.
    test::click(onTop<QPushButton>(QStringLiteral("handover-generate")));
    ASSERT_TRUE(
        pumpUntil([&] { return qobject_cast<ReportPreviewScreen*>(appRouter(scope).topPage()) != nullptr; }));
    auto* preview = qobject_cast<ReportPreviewScreen*>(appRouter(scope).topPage());
    EXPECT_EQ(preview->fileName(), QStringLiteral("Informe per al professor nou - 2n ESO C - 2026-27.pdf"));
    // The bytes can be ready before the preview has drawn them, so the shown state is waited for
    // separately.
    const QByteArray bytes = await(preview->bytes());
    ASSERT_TRUE(pumpUntil([&] { return preview->state() == ReportPreviewScreen::State::shown; }));

    const test::PdfFile pdf(bytes);
    EXPECT_TRUE(pdf.passesCheck()) << pdf.check().out.toStdString();
    const QString text = test::flat(pdf.text());
    EXPECT_TRUE(text.contains(QStringLiteral("Grup curiós i treballador"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Li va be seure a prop de la pissarra"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("2n ESO C · Curs 2026-27"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Institut del Pla")));

    // The optional is dereferenced without a check, since SetUp has seeded this group.
    const ClassGroup group =
        *await(f.db().run([g = groupId](Db& db) { return GroupsRepository::getGroup(db, g); }));
    // Read from the database again, because the PDF alone would not show that the notes were
    // stored.
    const HandoverNotes stored =
        await(f.db().run([group](Db& db) { return readHandoverNotes(db, group, 2026); }));
    EXPECT_EQ(stored.group, QStringLiteral("Grup curiós i treballador"));
    // Only Pol got a note; Marta's empty one leaves no entry.
    EXPECT_EQ(stored.students.size(), 1);

    // Back to the notes, then home.
    appRouter(scope).pop();
    // Compared with the earlier pointer: popping has to bring back the same page, not a new one.
    ASSERT_TRUE(pumpUntil([&] { return appRouter(scope).topPage() == handover; }));
    appRouter(scope).pop();
    ASSERT_TRUE(pumpUntil([&] { return qobject_cast<HomeScreen*>(appRouter(scope).topPage()) != nullptr; }));
}

TEST_F(HandoverFlowTest, AGroupOfAnEarlierYearOpensOnThatYear) {
    // 1 October 2024 falls in the school year 2024-25, so the group moves to the section named
    // after 2024.
    test::seed::createdAt(f.db(), groupId, QDateTime(QDate(2024, 10, 1), QTime(9, 0)));
    auto* section = window->waitFor<QAbstractButton>(QStringLiteral("courseGroups2024"));
    ASSERT_NE(section, nullptr);
    // The group is listed under its own year, so that section is clicked before its card is looked
    // for.
    section->click();
    waitCard(groupId)->runMenuEntry(QStringLiteral("handover"));
    ASSERT_TRUE(
        pumpUntil([&] { return qobject_cast<HandoverScreen*>(appRouter(scope).topPage()) != nullptr; }));
    auto* handover = qobject_cast<HandoverScreen*>(appRouter(scope).topPage());
    // The page is on top before its data is loaded, so loadedCourse() is empty for a while.
    ASSERT_TRUE(pumpUntil([&] { return handover->loadedCourse().has_value(); }));
    EXPECT_EQ(handover->loadedCourse(), 2024);
    // Its only school year is the one of its data.
    auto* line = onTop<QLabel>(QStringLiteral("handover-course-line"));
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->text(), QStringLiteral("Curs 2024-25"));
}

} // namespace
} // namespace brevalo
