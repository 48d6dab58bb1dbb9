// What the program shows in a narrow window, or one narrowed while something is open, stays whole
// inside the window and never draws one control over another.
#include "data/repositories/gradebook_repository.h"
#include "data/repositories/settings_repository.h"
#include "data/settings_keys.h"
#include "features/grades/grades_test_support.h"
#include "features/grades/grid_model.h"
#include "features/grades/grid_view.h"
#include "features/grades/quick_grade_sheet.h"
#include "support/demo_day.h"
#include "support/geometry_printer.h"
#include "support/qstring_printer.h"
#include "support/real_mouse.h"
#include "support/screenshots.h"
#include "support/seed.h"
#include "support/wait.h"
#include "ui/routes.h"

#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTableView>

#include <gtest/gtest.h>

namespace brevalo {
namespace {

// With BREVALO_SCREENSHOTS set, what the window shows now, light and dark.
void shoot(QWidget* window, const QString& name) {
    const QString folder = test::screenshotFolder();
    if (folder.isEmpty())
        return;
    test::inEachTheme([&](Brightness brightness) {
        test::deliverPosted();
        test::saveScreenshot(window, folder, name + QLatin1Char('-') + test::themeName(brightness));
    });
}

// A rectangle of `w` in its window's coordinates.
QRect inWindow(const QWidget* w) {
    return QRect(w->mapTo(w->window(), QPoint(0, 0)), w->size());
}

class NarrowWindowTest : public test::ProgramByKeyboard {
protected:
    void SetUp() override {
        applyTheme(Brightness::light);
        test::await(f.db().transaction([this](Db& db) {
            groupId = test::seed::group(db, QStringLiteral("1r A"));
            longNamed = test::seed::student(db, groupId, QStringLiteral("Maria Immaculada"),
                                            QStringLiteral("Puigdomènech Vilafranca"));
            students = test::seed::students(db, groupId, 3);
            const qint64 term = test::grades::todayTerm(db);
            const qint64 exams = GradebookRepository::addCategory(
                db, groupId, term, QStringLiteral("Exàmens"), 100, CategoryKind::standard);
            GradebookRepository::addActivity(db, exams, QStringLiteral("Dictat"),
                                             QStringLiteral("2026-10-10"), 10, 1, ActivityType::numeric,
                                             std::nullopt, QString());
            SettingsRepository::setValue(db, settingKey::onboardingDone, QStringLiteral("true"));
        }));
    }

    qint64 longNamed = 0;
};

// Opened wide on a student whose name does not fit a narrow sheet, then narrowed: the sheet grows
// to hold its content, its keys keep their height and their gaps, and the name ends in "…" at
// whatever width the sheet has, also when it widens again.
TEST_F(NarrowWindowTest, QuickSheetNarrowedWhileOpenKeepsItsKeysApartAndCutsTheName) {
    showProgram(QSize(1280, 800));
    router().go(location::group(groupId, GroupTab::grades));
    GradebookTable* table = nullptr;
    ASSERT_TRUE(test::pumpUntil([&] {
        table = shown<GradebookTable>(QStringLiteral("gradebook-table"));
        return table && table->model()->studentCount() == 4;
    }));
    test::deliverPosted();
    QTableView* cells = table->cellsView();
    const int row = table->model()->rowOf(longNamed);
    ASSERT_GE(row, 0);
    const QRect cell = cells->visualRect(table->model()->index(row, 1));
    test::RealMouse mouse(root.get());
    mouse.click(cells->viewport()->mapTo(root.get(), cell.center()));
    auto* sheet = waitShown<QuickGradeSheet>(QStringLiteral("quick-grade-sheet"));
    ASSERT_NE(sheet, nullptr);
    auto* name = sheet->findChild<QLabel*>(QStringLiteral("quick-name"));
    ASSERT_NE(name, nullptr);

    const auto keysApart = [&](const char* when) {
        test::deliverPosted();
        QList<QPushButton*> keys;
        for (QPushButton* b : sheet->findChildren<QPushButton*>())
            if (b->objectName().startsWith(QStringLiteral("quick-key-")) || b->objectName() == u"quick-half")
                keys << b;
        ASSERT_EQ(keys.size(), 12) << when;
        for (QPushButton* key : keys)
            EXPECT_EQ(key->height(), 56) << key->objectName().toStdString() << " " << when;
        for (int i = 0; i < keys.size(); ++i)
            for (int j = i + 1; j < keys.size(); ++j)
                EXPECT_FALSE(keys[i]->geometry().intersects(keys[j]->geometry()))
                    << keys[i]->objectName().toStdString() << " and " << keys[j]->objectName().toStdString()
                    << " " << when;
        // The panel stands inside the window, and every text and button of it within its sides
        // (a low window scrolls it up and down).
        auto* panel = sheet->panel();
        EXPECT_TRUE(root->rect().contains(inWindow(panel))) << when;
        for (QWidget* w : panel->findChildren<QWidget*>()) {
            if (w->isVisibleTo(panel) && (qobject_cast<QPushButton*>(w) || qobject_cast<QLabel*>(w))) {
                const QRect r(w->mapTo(panel, QPoint()), w->size());
                EXPECT_TRUE(r.left() >= 0 && r.right() <= panel->rect().right())
                    << w->objectName().toStdString() << " " << when << " " << testing::PrintToString(r);
            }
        }
    };
    const QString full = QStringLiteral("Maria Immaculada Puigdomènech Vilafranca");
    keysApart("wide");
    EXPECT_EQ(name->text(), full);

    root->resize(400, 800);
    keysApart("narrowed to 400");
    EXPECT_TRUE(test::pumpUntil([&] { return name->text().endsWith(QChar(u'…')); }))
        << name->text().toStdString();
    EXPECT_LE(name->fontMetrics().horizontalAdvance(name->text()), name->width());
    EXPECT_TRUE(full.startsWith(name->text().chopped(1)));
    const QString atNarrow = name->text();
    shoot(root.get(), QStringLiteral("narrow-quick-sheet-400"));

    root->resize(560, 800);
    keysApart("widened to 560");
    EXPECT_TRUE(test::pumpUntil([&] { return name->text() != atNarrow; }))
        << "not cut again for the new width";
    EXPECT_LE(name->fontMetrics().horizontalAdvance(name->text()), name->width());

    root->resize(400, 560);
    keysApart("at 400 x 560");
    shoot(root.get(), QStringLiteral("narrow-quick-sheet-400x560"));
    // What does not fit the low window is scrolled to, down to "Desa i següent".
    auto* scroll = sheet->findChild<QScrollArea*>(QStringLiteral("quick-scroll"));
    ASSERT_NE(scroll, nullptr);
    scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
    test::deliverPosted();
    auto* save = sheet->findChild<QPushButton*>(QStringLiteral("quick-save-next"));
    EXPECT_TRUE(
        scroll->viewport()->rect().contains(QRect(save->mapTo(scroll->viewport(), QPoint()), save->size())));
}

// At the window's least size, the sheet that asks which group the reports are for stands inside the
// window: its question whole (on as many lines as it takes) and every row with its chevron.
TEST_F(NarrowWindowTest, GroupPickerFitsTheSmallestWindow) {
    const qint64 other = test::seed::group(f.db(), QStringLiteral("2n B de batxillerat tecnològic"),
                                           {.subject = QStringLiteral("Matemàtiques aplicades")});
    showProgram(QSize(400, 560));
    router().go(QStringLiteral("/"));
    auto* tool = waitShown<QWidget>(QStringLiteral("tool-reports"));
    ASSERT_NE(tool, nullptr);
    ASSERT_TRUE(test::pumpUntil([&] { return shown(QStringLiteral("group-card-%1").arg(other)); }));
    // The tools stand at the end of the page: scrolled into view as a pointer user would, once the
    // page has laid out what it shows.
    const auto underPointer = [&] {
        for (QWidget* w = tool->parentWidget(); w; w = w->parentWidget())
            if (auto* area = qobject_cast<QScrollArea*>(w)) {
                area->ensureWidgetVisible(tool);
                break;
            }
        test::deliverPosted();
        QWidget* under = root->childAt(test::RealMouse::centreOf(tool));
        return under == tool || tool->isAncestorOf(under);
    };
    ASSERT_TRUE(test::pumpUntil(underPointer));
    test::RealMouse mouse(root.get());
    mouse.click(test::RealMouse::centreOf(tool));
    auto* sheet = waitShown<QDialog>(QStringLiteral("pick-group-sheet"));
    ASSERT_NE(sheet, nullptr);
    test::deliverPosted();
    shoot(root.get(), QStringLiteral("narrow-group-picker"));
    const QRect window = root->rect();
    EXPECT_TRUE(window.contains(inWindow(sheet))) << testing::PrintToString(inWindow(sheet));
    auto* title = sheet->findChild<QLabel*>(QStringLiteral("pick-group-title"));
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text(), QStringLiteral("Informes de quin grup?"));
    EXPECT_TRUE(window.contains(inWindow(title))) << testing::PrintToString(inWindow(title));
    // The whole question: as tall as its lines at its width, its text within its width.
    const QRect text = title->contentsRect();
    const QRect needs = title->fontMetrics().boundingRect(text, Qt::TextWordWrap, title->text());
    EXPECT_LE(needs.width(), text.width());
    EXPECT_LE(needs.height(), text.height());
    for (const qint64 id : {groupId, other}) {
        auto* row = sheet->findChild<QWidget*>(QStringLiteral("pick-group-%1").arg(id));
        ASSERT_NE(row, nullptr);
        EXPECT_TRUE(window.contains(inWindow(row))) << id << " " << testing::PrintToString(inWindow(row));
        EXPECT_TRUE(inWindow(sheet).contains(inWindow(row)))
            << testing::PrintToString(inWindow(sheet)) << " " << testing::PrintToString(inWindow(row));
    }
}

} // namespace
} // namespace brevalo
