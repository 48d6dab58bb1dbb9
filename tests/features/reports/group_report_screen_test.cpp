/*
 * Checks the group report page as a teacher meets it: the summary and student tiles, the layout at
 * both sides of the width limit, the exports, the empty states and the keyboard. Each test opens
 * the page through the fixture, which waits for the expected body state, and then finds widgets by
 * object name. For exports the fake native services stand in for the save dialog: saveAnswer has
 * to be set before the click, saveRequests records what was asked, and the written file is read
 * back from the temporary folder.
 */
#include "features/reports/group_report_test_support.h"

#include "data/reports/report_data.h"
#include "data/tables/table_ops.h"
#include "features/reports/report_preview_screen.h"
#include "features/reports/widgets/group_summary_card.h"
#include "support/pdf_readers.h"
#include "support/seed.h"
#include "support/xlsx_readback.h"
#include "ui/widgets/card.h"
#include "ui/widgets/empty_state.h"
#include "ui/widgets/score_badge.h"

#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

namespace brevalo {
namespace {

using test::GroupReportFixture;

QString statValue(QWidget* stat) {
    auto* value = stat ? stat->findChild<QLabel*>(QStringLiteral("report-stat-value")) : nullptr;
    return value ? value->text() : QStringLiteral("<none>");
}

// A file that can't be opened gives no bytes, so the failure shows in the caller's check of the
// content.
QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class GroupReport : public GroupReportFixture {};

TEST_F(GroupReport, ShowsTheSummaryTheExportsAndEveryStudent) {
    GroupReportScreen* page = open(t.group);
    ASSERT_NE(page, nullptr);
    auto* name = page->findChild<QWidget*>(QStringLiteral("group-report-group-name"));
    ASSERT_NE(name, nullptr);
    EXPECT_TRUE(test::pumpUntil([&] { return name->isVisible(); }));

    // The expected numbers come from the same term results that the app can watch, not from
    // literals, so the test holds the cards to summarizeGroup whatever the seeded marks are.
    const auto live = f.scope->watch<GroupTermResultsValue>({t.group, t.term});
    ASSERT_TRUE(test::pumpUntil([&] { return live->hasValue(); }));
    const GroupSummary summary = summarizeGroup(**live->value());
    EXPECT_EQ(statValue(shown(QStringLiteral("group-summary-passed"))), QString::number(summary.passed));
    EXPECT_EQ(statValue(shown(QStringLiteral("group-summary-failed"))), QString::number(summary.failed));
    // Jan Puig has neither marks nor points.
    ASSERT_GE(summary.ungraded, 1);
    EXPECT_EQ(statValue(shown(QStringLiteral("group-summary-ungraded"))), QString::number(summary.ungraded));
    for (const auto& [level, count] : summary.levelCounts) {
        // One bar is expected for each level in the summary, found by the level's code.
        auto* bar = shown<LevelBar>(QStringLiteral("level-bar-") + levelCode(level));
        ASSERT_NE(bar, nullptr) << levelCode(level).toStdString();
        EXPECT_EQ(bar->count(), count);
    }

    // Tiles: surname first, attendance of the term's marks and the points of the term only.
    auto subtitle = [&](qint64 id) {
        auto* tile = shown<ListTile>(QStringLiteral("student-tile-%1").arg(id));
        return tile ? tile->title() + QStringLiteral(" | ") + tile->subtitle() : QStringLiteral("<none>");
    };
    EXPECT_EQ(subtitle(t.abad), QStringLiteral("Abad, Àlex | Assistència 67\u00A0% · Punts +1"));
    // Without attendance marks there is no percentage, so a dash stands there, while points
    // without entries add up to 0. The semicolon in this surname also serves the CSV test below.
    EXPECT_EQ(subtitle(t.puig), QStringLiteral("Puig; Vila, Jan | Assistència — · Punts 0"));
    EXPECT_EQ(subtitle(t.zuloaga), QStringLiteral("Zuloaga, Bea | Assistència 100\u00A0% · Punts 0"));
    auto* puig = shown<ListTile>(QStringLiteral("student-tile-%1").arg(t.puig));
    // A student without a score gets no badge at all, not an empty one.
    EXPECT_EQ(puig->findChild<ScoreBadge*>(), nullptr);
    auto* abad = shown<ListTile>(QStringLiteral("student-tile-%1").arg(t.abad));
    EXPECT_NE(abad->findChild<ScoreBadge*>(), nullptr);
    auto* heading = shown<QLabel>(QStringLiteral("student-tiles-heading"));
    ASSERT_NE(heading, nullptr);
    EXPECT_EQ(heading->text(), QStringLiteral("4 alumnes"));
}

TEST_F(GroupReport, TwoPanesFrom840PixelsAndOneListBelow) {
    GroupReportScreen* page = open(t.group, 839);
    // 839 is the last width with a single list and 840 the first with two panes, so both sides of
    // the limit are tried.
    EXPECT_FALSE(page->wide());
    EXPECT_NE(shown(QStringLiteral("group-report-students-card")), nullptr);
    EXPECT_EQ(shown(QStringLiteral("group-report-left")), nullptr);

    page->window()->resize(840, 900);
    ASSERT_TRUE(test::pumpUntil([&] { return page->wide(); }));
    // wide() can already be true while layout events still wait; they have to run before the
    // pane's width is measured.
    test::deliverPosted();
    QWidget* left = shown(QStringLiteral("group-report-left"));
    ASSERT_NE(left, nullptr);
    EXPECT_EQ(left->width(), 400);
    // The card of the narrow layout is gone, but the tiles and the export buttons are still there
    // in the panes.
    EXPECT_EQ(shown(QStringLiteral("group-report-students-card")), nullptr);
    EXPECT_NE(shown(QStringLiteral("student-tile-%1").arg(t.abad)), nullptr);
    EXPECT_NE(shown(QStringLiteral("export-csv")), nullptr);
}

TEST_F(GroupReport, ExportsCsvAndExcelUnderTheGroupAndTermNames) {
    GroupReportScreen* page = open(t.group);
    auto* csv = shown<QPushButton>(QStringLiteral("export-csv"));
    ASSERT_NE(csv, nullptr);
    QList<bool> enabledWhileSaving;
    // Called while the fake save dialog is open, the only moment at which the locked buttons can
    // be seen.
    services.whileSaveDialogOpen = [&] {
        for (const QString& name :
             {QStringLiteral("export-pdf"), QStringLiteral("export-excel"), QStringLiteral("export-csv"),
              QStringLiteral("export-esfera"), QStringLiteral("export-handover")})
            enabledWhileSaving.append(shown<QPushButton>(name)->isEnabled());
    };
    services.saveAnswer = dir.file(QStringLiteral("notes.csv"));
    QTest::mouseClick(csv, Qt::LeftButton);
    ASSERT_TRUE(test::pumpUntil([&] { return !page->exporting(); }));
    // Exactly five false values: a callback that never ran would leave the list empty, and one
    // that ran twice would leave ten.
    EXPECT_EQ(enabledWhileSaving, QList<bool>(5, false));
    EXPECT_TRUE(csv->isEnabled());
    // Shows that the export really asked for a file, which the ended wait alone doesn't prove.
    ASSERT_EQ(services.saveRequests.size(), 1);
    EXPECT_EQ(services.saveRequests[0].suggestedName,
              QStringLiteral("Notes - 1r A - 1r trimestre 2024-25.csv"));
    EXPECT_EQ(snackText(), QString()); // a finished export says nothing
    // Read as a spreadsheet program would: UTF-8 with a byte-order mark, ";" between fields.
    const QByteArray bytes = readFile(dir.file(QStringLiteral("notes.csv")));
    ASSERT_TRUE(bytes.startsWith("\xEF\xBB\xBF"));
    // The byte-order mark takes three bytes in UTF-8, so the text starts at the fourth.
    const QString text = QString::fromUtf8(bytes.mid(3));
    EXPECT_TRUE(text.contains(QStringLiteral("Zuloaga")));
    // The surname contains the field separator; without the quotes it would split into two columns
    // and shift the rest of the row.
    EXPECT_TRUE(text.contains(QStringLiteral("\"Puig; Vila\"")));

    services.saveAnswer = dir.file(QStringLiteral("notes.xlsx"));
    QTest::mouseClick(shown<QPushButton>(QStringLiteral("export-excel")), Qt::LeftButton);
    // The first export has already ended, so the second is told from it by the count of requests.
    ASSERT_TRUE(test::pumpUntil([&] { return services.saveRequests.size() == 2 && !page->exporting(); }));
    EXPECT_EQ(services.saveRequests[1].suggestedName,
              QStringLiteral("Notes - 1r A - 1r trimestre 2024-25.xlsx"));
    const auto sheets = test::readXlsx(readFile(dir.file(QStringLiteral("notes.xlsx"))));
    ASSERT_EQ(sheets.size(), 2);
    EXPECT_EQ(sheets[0].name, QStringLiteral("Notes"));
    EXPECT_EQ(sheets[0].text(0, 0), QStringLiteral("1r A · Notes · 1r trimestre"));
}

TEST_F(GroupReport, CancellingTheSaveBringsTheButtonsBackAndAFailureSaysSo) {
    GroupReportScreen* page = open(t.group);
    // No answer stands for a cancelled dialog. That is not an error: the buttons come back and no
    // snack appears.
    services.saveAnswer.reset();
    QTest::mouseClick(shown<QPushButton>(QStringLiteral("export-excel")), Qt::LeftButton);
    ASSERT_TRUE(test::pumpUntil([&] { return !page->exporting(); }));
    EXPECT_TRUE(shown<QPushButton>(QStringLiteral("export-excel"))->isEnabled());
    EXPECT_EQ(snackText(), QString());

    // The folder doesn't exist, so writing fails after the dialog has been answered. Only the
    // start of the message is compared, as the cause that follows it can differ between systems.
    services.saveAnswer = dir.file(QStringLiteral("no/such/folder/notes.csv"));
    QTest::mouseClick(shown<QPushButton>(QStringLiteral("export-csv")), Qt::LeftButton);
    ASSERT_TRUE(test::pumpUntil([&] { return !page->exporting(); }));
    EXPECT_TRUE(snackText().startsWith(QStringLiteral("No s'ha pogut exportar: ")))
        << snackText().toStdString();
    EXPECT_TRUE(shown<QPushButton>(QStringLiteral("export-csv"))->isEnabled());
}

TEST_F(GroupReport, TheGroupPdfOpensThePreviewOfEveryStudent) {
    open(t.group);
    QTest::mouseClick(shown<QPushButton>(QStringLiteral("export-pdf")), Qt::LeftButton);
    Router& router = appRouter(*f.scope);
    ReportPreviewScreen* preview = nullptr;
    // Waits for the end of building, whatever its outcome, so that a failed build shows up below
    // as a wrong state and not as a timeout.
    ASSERT_TRUE(test::pumpUntil([&] {
        preview = qobject_cast<ReportPreviewScreen*>(router.topPage());
        return preview && preview->state() != ReportPreviewScreen::State::building;
    }));
    EXPECT_EQ(preview->state(), ReportPreviewScreen::State::shown);
    EXPECT_EQ(preview->fileName(), QStringLiteral("Informes - 1r A - 1r trimestre 2024-25.pdf"));
    services.saveAnswer = dir.file(QStringLiteral("informes.pdf"));
    // The save is not awaited but kept in a variable while events are pumped; the appearance of
    // the file ends the wait.
    auto saving = preview->save();
    ASSERT_TRUE(test::pumpUntil([&] { return QFile::exists(dir.file(QStringLiteral("informes.pdf"))); }));
    test::PdfFile pdf(readFile(dir.file(QStringLiteral("informes.pdf"))));
    EXPECT_TRUE(pdf.passesCheck());
    const QString text = test::flat(pdf.text());
    for (const QString& name : {QStringLiteral("Zuloaga"), QStringLiteral("Abad"), QStringLiteral("Mas")})
        EXPECT_TRUE(text.contains(name)) << name.toStdString();
    router.pop();
}

TEST_F(GroupReport, ReservedCharactersOfTheGroupNameBecomeDashes) {
    // The name is changed directly in the table, so the stored text holds the slash and the colon
    // as given.
    const qint64 id = test::await(f.db().transaction([this](Db& db) {
        executeSql(db, QStringLiteral("UPDATE groups SET name = ? WHERE id = ?"),
                   {QStringLiteral("2n B/C: tarda"), t.group});
        return t.group;
    }));
    open(id);
    // Only the suggested name matters here, so the dialog is cancelled and no file is written.
    services.saveAnswer.reset();
    QTest::mouseClick(shown<QPushButton>(QStringLiteral("export-csv")), Qt::LeftButton);
    ASSERT_TRUE(test::pumpUntil([&] { return services.saveRequests.size() == 1; }));
    // Slash and colon each become one dash and the space after the colon stays: "2n B/C: tarda"
    // gives "2n B-C- tarda".
    EXPECT_EQ(services.saveRequests[0].suggestedName,
              QStringLiteral("Notes - 2n B-C- tarda - 1r trimestre 2024-25.csv"));
}

TEST_F(GroupReport, AGroupWithoutGradesShowsEmptyBarsAndOneWithoutStudentsSaysSo) {
    // Two students and no activities, so everyone counts as ungraded and no level has anybody.
    const qint64 ungraded = test::await(f.db().transaction([](Db& db) {
        const qint64 g = test::seed::group(db, QStringLiteral("3r C"));
        test::seed::students(db, g, 2);
        return g;
    }));
    open(ungraded);
    const auto bars = screen()->findChildren<LevelBar*>();
    ASSERT_FALSE(bars.isEmpty());
    for (LevelBar* bar : bars) {
        EXPECT_EQ(bar->count(), 0);
        // An exact 0 is asked for; the NaN of a division of zero by zero would fail the comparison
        // too.
        EXPECT_EQ(bar->fraction(), 0.0);
    }
    EXPECT_EQ(statValue(shown(QStringLiteral("group-summary-ungraded"))), QStringLiteral("2"));

    const qint64 empty =
        test::await(f.db().transaction([](Db& db) { return test::seed::group(db, QStringLiteral("4t D")); }));
    open(empty, 1000, QStringLiteral("noStudents"));
    // A null name lets findChildren match widgets of any name, so the search goes by type alone.
    auto* state = shown<EmptyState>(QString());
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(state->title(), QStringLiteral("Aquest grup encara no té alumnes"));
    EXPECT_EQ(shown(QStringLiteral("export-csv")), nullptr);
}

TEST_F(GroupReport, WithoutTermsThereIsNothingToExport) {
    // The group and its students stay; only the terms go, so the page has to tell this case from a
    // group without students.
    test::await(f.db().transaction([](Db& db) { executeSql(db, QStringLiteral("DELETE FROM terms")); }));
    open(t.group, 1000, QStringLiteral("noTerm"));
    auto* state = shown<EmptyState>(QString());
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(state->title(), QStringLiteral("No hi ha cap trimestre"));
    EXPECT_EQ(shown(QStringLiteral("export-csv")), nullptr);
}

TEST_F(GroupReport, EveryActionIsReachedFromTheKeyboard) {
    GroupReportScreen* page = open(t.group);
    QWidget* csv = shown(QStringLiteral("export-csv"));
    ASSERT_NE(csv, nullptr);
    // setFocus works on a widget that Tab would pass over, so the policy is checked apart from the
    // key press.
    EXPECT_TRUE(csv->focusPolicy() & Qt::TabFocus);
    services.saveAnswer.reset();
    csv->setFocus();
    QTest::keyClick(csv, Qt::Key_Space);
    ASSERT_TRUE(test::pumpUntil([&] { return services.saveRequests.size() == 1 && !page->exporting(); }));

    // A student's tile opens the student's page with Enter.
    auto* tile = shown<ListTile>(QStringLiteral("student-tile-%1").arg(t.abad));
    ASSERT_NE(tile, nullptr);
    EXPECT_TRUE(tile->focusPolicy() & Qt::TabFocus);
    tile->setFocus();
    // The spy has to listen before the key is pressed, and the count of one also rules out a click
    // sent twice.
    QSignalSpy opened(tile, &ListTile::clicked);
    QTest::keyClick(tile, Qt::Key_Return);
    EXPECT_EQ(opened.count(), 1);
}

} // namespace
} // namespace brevalo
