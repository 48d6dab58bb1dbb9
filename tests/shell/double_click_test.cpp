// A mouse that clicks twice, over the whole program with the demo class: the second press of a
// double click lands where the first one did, after the program answered the first, and must
// neither reach what that answer brought under the pointer nor do the same thing twice; the
// controls made for quick taps (the attendance cycle, points in burst mode) still take each one.
#include "data/app_database.h"
#include "data/demo/demo_data.h"
#include "data/repositories/points_repository.h"
#include "features/grades/gradebook_tab.h"
#include "features/grades/grid_model.h"
#include "features/grades/grid_view.h"
#include "features/grades/quick_grade_sheet.h"
#include "features/groups/group_card.h"
#include "features/points/points_tab.h"
#include "features/points/points_tab_views.h"
#include "support/demo_day.h"
#include "support/qstring_printer.h"
#include "support/real_mouse.h"
#include "support/seed.h"
#include "ui/dialog_host.h"
#include "ui/error_reporting.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QMenu>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTableView>

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

namespace brevalo {
namespace {

using test::RealMouse;

// Counts the double clicks a widget gets.
struct DoubleClicksSeen : QObject {
    explicit DoubleClicksSeen(QWidget* w) { w->installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::MouseButtonDblClick)
            ++count;
        return false;
    }
    int count = 0;
};

// Where the program stands: its page and the dialog open over it.
struct Answer {
    QString location;
    QString dialog;
    bool operator==(const Answer&) const = default;
};
void PrintTo(const Answer& a, std::ostream* os) {
    *os << a.location.toStdString() << " [" << a.dialog.toStdString() << "]";
}

class DoubleClicks : public test::DemoDayByKeyboard {
protected:
    QPoint at(const QWidget* w) { return RealMouse::centreOf(w); }
    // What a student has in an activity: the score, or the status when there is none.
    QString markOf(qint64 student, qint64 activity) {
        return text(
            QStringLiteral("SELECT COALESCE(CAST(score AS TEXT), status) FROM grades WHERE student_id = "
                           "%1 AND activity_id = %2")
                .arg(student)
                .arg(activity));
    }
    bool waitFor(const std::function<bool()>& done) {
        const bool ok = test::pumpUntil(done);
        test::drain(f.db());
        return ok;
    }
    // Double-clicks `button`; the second press comes once `answered` holds. Answers what the page
    // was then, to compare with what it is after the second press.
    Answer doubleClickUntil(QWidget* button, const std::function<bool()>& answered) {
        Answer seen;
        EXPECT_TRUE(reachable(button));
        RealMouse mouse(root.get());
        mouse.doubleClick(at(button), [&] {
            EXPECT_TRUE(test::pumpUntil(answered)) << "the first press was not answered";
            test::drain(f.db());
            test::deliverPosted();
            seen = now();
        });
        test::drain(f.db());
        test::deliverPosted();
        return seen;
    }
    Answer now() {
        QWidget* dialog = openDialogIn(root.get());
        return {router().location(), dialog != nullptr ? dialog->objectName() : QString()};
    }
    bool popupOpen() { return QApplication::activePopupWidget() != nullptr; }
    // Waits until a press at the middle of `w` lands on it: the page that holds it has come in.
    bool reachable(QWidget* w) {
        // What is laid out anew comes as posted events: the place looked at is the one it settles on.
        test::deliverPosted();
        const bool ok = test::pumpUntil([&] {
            test::deliverPosted();
            QWidget* under = root->childAt(at(w));
            return under != nullptr && (under == w || w->isAncestorOf(under));
        });
        if (!ok) {
            QWidget* under = root->childAt(at(w));
            ADD_FAILURE() << test::describe(w).toStdString() << " in "
                          << test::describe(w->window()).toStdString() << ", under the pointer: "
                          << (under != nullptr ? test::describe(under).toStdString() : "nothing");
        }
        return ok;
    }
    void clickOn(QWidget* w) {
        reachable(w);
        RealMouse(root.get()).click(at(w));
    }
    // Opens `where` over the page shown, as the program's own links do.
    void open(const QString& where) {
        runDetached(
            [](Router* r, QString to) -> QCoro::Task<void> { co_await r->push(to); }(&router(), where));
    }
    // Scrolls `w` into its page's view, where a pointer can reach it.
    void reveal(QWidget* w) {
        for (QWidget* up = w->parentWidget(); up != nullptr; up = up->parentWidget())
            if (auto* area = qobject_cast<QScrollArea*>(up)) {
                area->ensureWidgetVisible(w);
                break;
            }
        test::deliverPosted();
    }
};

// The grid and the quick sheet: a cell double-clicked opens the sheet and marks nothing; a key
// double-clicked, on the sheet just opened and on a settled one, is one mark and one step on.
TEST_F(DoubleClicks, GridCellAndQuickSheetKeys) {
    ctrlTab(GroupTab::grades);
    auto* tab = qobject_cast<GradebookTab*>(shell->tabPage(GroupTab::grades));
    ASSERT_NE(tab, nullptr);
    ASSERT_TRUE(test::pumpUntil([&] { return tab->table() && tab->table()->model()->studentCount() > 3; }));
    GradebookGridModel* model = tab->table()->model();
    QTableView* cells = tab->table()->cellsView();
    const auto numeric = [&](int c) {
        const auto& activity = model->gridColumn(c).activity;
        return activity && activity->type == ActivityType::numeric && activity->maxScore == 10;
    };
    const auto cellAt = [&](int r, int c) {
        return cells->viewport()->mapTo(root.get(), cells->visualRect(model->index(r, c)).center());
    };
    const auto shownCell = [&](int r, int c) {
        return cells->viewport()->rect().contains(cells->visualRect(model->index(r, c)).center());
    };
    RealMouse mouse(root.get());

    // Where the sheet's keys stand once it is open over the grid.
    int first = -1;
    for (int c = 1; c < model->columnCount() && first < 0; ++c)
        if (numeric(c) && shownCell(0, c))
            first = c;
    ASSERT_GE(first, 0) << "the demo class has no numeric activity out of 10";
    mouse.click(cellAt(0, first));
    QPointer<QuickGradeSheet> sheet = waitShown<QuickGradeSheet>(QStringLiteral("quick-grade-sheet"));
    ASSERT_TRUE(sheet);
    QRect keypad;
    for (QAbstractButton* k : sheet->findChildren<QAbstractButton*>())
        if (k->objectName().startsWith(QStringLiteral("quick-key-")))
            keypad |= QRect(k->mapTo(root.get(), QPoint()), k->size());
    key(Qt::Key_Escape);
    ASSERT_TRUE(test::pumpUntil([&] { return !shown(QStringLiteral("quick-grade-sheet")); }));
    test::deliverPosted();

    // A marked cell under those keys, with students after it.
    int row = -1, column = -1;
    for (int c = 1; c < model->columnCount() && column < 0; ++c)
        for (int r = 0; r + 3 < model->studentCount() && column < 0; ++r)
            if (numeric(c) && shownCell(r, c) && keypad.contains(cellAt(r, c)) &&
                !model->index(r, c).data().toString().isEmpty())
                row = r, column = c;
    ASSERT_GE(column, 0) << "no marked cell of the grid stands under the quick sheet's keys";
    const qint64 activity = model->gridColumn(column).activity->id;
    QList<qint64> rows;
    for (int r = row; r < row + 3; ++r)
        rows << model->rowData(r).student.id;
    QStringList before;
    for (qint64 s : rows)
        before << markOf(s, activity);

    mouse.doubleClick(cellAt(row, column), [&] {
        test::pumpUntil([&] {
            sheet = shown<QuickGradeSheet>(QStringLiteral("quick-grade-sheet"));
            return !sheet.isNull();
        });
        test::deliverPosted();
    });
    test::drain(f.db());
    for (int i = 0; i < rows.size(); ++i)
        EXPECT_EQ(markOf(rows[i], activity), before[i]) << "the cell's second press marked row " << row + i;
    ASSERT_TRUE(sheet && sheet->isVisible()) << "the cell's second press closed the sheet";
    ASSERT_EQ(sheet->currentStudentId(), rows[0]);

    // Keys of the sheet, each double-clicked once the first press has saved and moved on.
    const struct {
        const char* key;
        QString mark;
    } keys[] = {{"quick-key-5", QStringLiteral("5.0")}, {"quick-key-7", QStringLiteral("7.0")}};
    for (int i = 0; i < 2; ++i) {
        auto* key = shown<QAbstractButton>(QString::fromLatin1(keys[i].key));
        ASSERT_NE(key, nullptr) << keys[i].key;
        mouse.doubleClick(at(key), [&] {
            test::pumpUntil([&] {
                return markOf(rows[i], activity) == keys[i].mark && !sheet->isSaving() &&
                       sheet->currentStudentId() == rows[i + 1];
            });
            test::deliverPosted();
        });
        test::drain(f.db());
        EXPECT_EQ(markOf(rows[i], activity), keys[i].mark) << keys[i].key;
        EXPECT_EQ(markOf(rows[i + 1], activity), before[i + 1])
            << keys[i].key << " marked the next student too";
        EXPECT_EQ(sheet->currentStudentId(), rows[i + 1]) << keys[i].key << " stepped on twice";
        EXPECT_FALSE(sheet->halfOn()) << keys[i].key << " switched \"+0,5\" on";
    }

    // The field under the pointer keeps its double click: a word of it chosen, nothing saved.
    auto* field = shown<QLineEdit>(QStringLiteral("quick-field"));
    ASSERT_NE(field, nullptr);
    field->setFocus();
    QTest::keyClicks(field, QStringLiteral("8"));
    DoubleClicksSeen seen(field);
    mouse.doubleClick(at(field), [] { test::deliverPosted(); });
    EXPECT_EQ(seen.count, 1) << "the field lost its double click";
    EXPECT_EQ(markOf(rows[2], activity), before[2]);
}

// A rubric: a level double-clicked sets one criterion (not the next one, scrolled under the
// pointer), on the last criterion it stays chosen, and "Següent ›" steps on once.
TEST_F(DoubleClicks, RubricLevelsAndNext) {
    const test::seed::RubricActivity made = test::await(f.db().transaction([g = groupId](Db& db) {
        return test::seed::threeLevelRubricActivity(
            db, g, {QStringLiteral("Veu"), QStringLiteral("Ordre"), QStringLiteral("Suport")});
    }));
    ASSERT_EQ(made.criteria.size(), 3);
    root->resize(1000, 560); // the criteria do not all fit: choosing one scrolls to the next
    router().go(location::rubricAssess(groupId, made.activity, students[0]));
    ASSERT_TRUE(waitShown(QStringLiteral("criterion-card-%1").arg(made.criteria[2])));
    const auto level = [&](qint64 criterion) -> QWidget* {
        QList<QAbstractButton*> found;
        for (QAbstractButton* w : root->findChildren<QAbstractButton*>())
            if (w->isVisible() && w->objectName().startsWith(QStringLiteral("level-%1-").arg(criterion)))
                found << w;
        std::sort(found.begin(), found.end(), [](QAbstractButton* a, QAbstractButton* b) {
            return a->mapTo(a->window(), QPoint()).x() < b->mapTo(b->window(), QPoint()).x();
        });
        return found.size() == 3 ? found[1] : nullptr;
    };
    const auto chosen = [&](qint64 criterion) {
        return number(QStringLiteral("SELECT COUNT(*) FROM rubric_assessments WHERE activity_id = %1 AND "
                                     "student_id = %2 AND criterion_id = %3")
                          .arg(made.activity)
                          .arg(students[0])
                          .arg(criterion));
    };
    RealMouse mouse(root.get());
    for (int c : {0, 2}) {
        QWidget* middle = level(made.criteria[c]);
        ASSERT_NE(middle, nullptr);
        if (auto* list = shown<QScrollArea>(QStringLiteral("assess-list")))
            list->ensureWidgetVisible(middle);
        test::deliverPosted();
        mouse.doubleClick(at(middle), [&] {
            test::pumpUntil([&] { return chosen(made.criteria[c]) == 1; });
            test::drain(f.db());
        });
        test::drain(f.db());
        EXPECT_EQ(chosen(made.criteria[c]), 1) << "criterion " << c << ": the level was taken off again";
        if (c + 1 < 3) {
            EXPECT_EQ(chosen(made.criteria[c + 1]), 0) << "criterion " << c << ": the next one was set too";
        }
    }

    auto* next = waitShown<QAbstractButton>(QStringLiteral("assess-next"));
    ASSERT_NE(next, nullptr);
    const QString second = location::rubricAssess(groupId, made.activity, students[1]);
    mouse.doubleClick(at(next), [&] {
        test::pumpUntil([&] { return router().location() == second; });
        test::drain(f.db());
    });
    test::drain(f.db());
    EXPECT_EQ(router().location(), second) << "\"Següent ›\" double-clicked skipped a student";
}

// Points: in burst mode each press on a card is a point; a snack's "Desfés" double-clicked takes
// one point off and gives none to the card under it; "Ajuda un company" double- and
// triple-clicked in a student's sheet is one point.
TEST_F(DoubleClicks, PointsBurstUndoAndSheet) {
    const QList<PointReason> reasons =
        test::await(f.db().run([](Db& db) { return PointsRepository::getReasons(db); }));
    ASSERT_FALSE(reasons.isEmpty());
    const auto pointCount = [&] { return number(QStringLiteral("SELECT COUNT(*) FROM point_events")); };
    root->resize(1000, 620); // cards reach down under the snacks
    ctrlTab(GroupTab::points);
    auto* points = qobject_cast<PointsTab*>(shell->tabPage(GroupTab::points));
    ASSERT_NE(points, nullptr);
    const auto card = [&](int i) { return shown(QStringLiteral("points-student-%1").arg(students[i])); };
    ASSERT_TRUE(test::pumpUntil([&] { return card(0) != nullptr; }));
    RealMouse mouse(root.get());

    // Burst mode: two quick presses on a card, two points.
    QWidget* chip = shown(QStringLiteral("points-reason-%1").arg(reasons.first().id));
    ASSERT_NE(chip, nullptr);
    mouse.click(at(chip));
    ASSERT_TRUE(test::pumpUntil([&] { return points->burstReasonId() == reasons.first().id; }));
    qint64 before = pointCount();
    // The second press comes once the card shows the first point.
    mouse.doubleClick(at(card(0)), [&] {
        test::pumpUntil([&] { return pointCount() == before + 1; });
        test::drain(f.db());
        test::deliverPosted();
    });
    EXPECT_TRUE(waitFor([&] { return pointCount() == before + 2; })) << "burst mode took one of two taps";
    // A tap swells the card, and its name grows under a pointer just beside it: that press is on
    // the same card, a point too.
    auto* name = card(1)->findChild<QWidget*>(QStringLiteral("points-student-name"));
    ASSERT_NE(name, nullptr);
    const QPoint beside(name->mapTo(root.get(), QPoint(-1, name->height() / 2)));
    ASSERT_EQ(mouse.under(beside), card(1));
    before = pointCount();
    bool grown = false;
    mouse.doubleClick(beside, [&] { grown = test::pumpUntil([&] { return mouse.under(beside) == name; }); });
    EXPECT_TRUE(grown) << "the card's swell never brought its name under the pointer";
    EXPECT_TRUE(waitFor([&] { return pointCount() == before + 2; })) << "the press on its name was dropped";

    // The snack's "Desfés", double-clicked: the snack goes with the first press.
    closeSnacks();
    before = pointCount();
    mouse.click(at(card(0)));
    ASSERT_TRUE(test::pumpUntil([&] { return pointCount() == before + 1; }));
    auto* undo = waitShown<QAbstractButton>(QStringLiteral("snack-action"));
    ASSERT_NE(undo, nullptr);
    QScrollArea* area = nullptr;
    for (QWidget* w = card(0); w != nullptr && area == nullptr; w = w->parentWidget())
        area = qobject_cast<QScrollArea*>(w);
    ASSERT_NE(area, nullptr);
    // Scrolls the cards so that one of them stands under a place of `target`, as in a longer class;
    // gives that place.
    const auto cardUnder = [&](const QWidget* target) -> std::optional<QPoint> {
        const QRect rect(target->mapTo(root.get(), QPoint()), target->size());
        const int viewportTop = area->viewport()->mapTo(root.get(), QPoint()).y();
        for (StudentPointCard* c : area->widget()->findChildren<StudentPointCard*>()) {
            const int cardLeft = c->mapTo(root.get(), QPoint()).x();
            const int left = std::max(rect.left(), cardLeft + 4);
            const int right = std::min(rect.right(), cardLeft + c->width() - 4);
            const int scroll =
                viewportTop + c->mapTo(area->widget(), QPoint()).y() + c->height() / 2 - rect.center().y();
            if (left > right || scroll < 0 || scroll > area->verticalScrollBar()->maximum())
                continue;
            area->verticalScrollBar()->setValue(scroll);
            test::deliverPosted();
            return QPoint((left + right) / 2, rect.center().y());
        }
        return std::nullopt;
    };
    const std::optional<QPoint> undoPlace = cardUnder(undo);
    ASSERT_TRUE(undoPlace) << "no card can stand under the snack's \"Desfés\"";
    const QPoint undoAt = *undoPlace;
    const auto inCard = [](QWidget* w) {
        for (; w != nullptr; w = w->parentWidget())
            if (qobject_cast<StudentPointCard*>(w) != nullptr)
                return true;
        return false;
    };
    bool onCard = false;
    QString below;
    mouse.doubleClick(undoAt, [&] {
        test::pumpUntil([&] { return pointCount() == before && snack() == nullptr; });
        test::deliverPosted();
        QWidget* w = mouse.under(undoAt);
        onCard = inCard(w);
        below = w != nullptr ? test::describe(w) : QStringLiteral("nothing");
    });
    EXPECT_TRUE(onCard) << "no card under the snack's \"Desfés\" but " << below.toStdString()
                        << ": the case shows nothing";
    EXPECT_TRUE(waitFor([&] { return pointCount() == before; }))
        << "the second press gave a point to the card under the snack";
    chip = shown(QStringLiteral("points-reason-%1").arg(reasons.first().id));
    mouse.click(at(chip));
    ASSERT_TRUE(test::pumpUntil([&] { return !points->burstReasonId(); }));
    closeSnacks();

    // "Ajuda un company" in a student's sheet: the sheet closes with the first press.
    const auto helps = std::find_if(reasons.begin(), reasons.end(), [](const PointReason& r) {
        return r.label == QStringLiteral("Ajuda un company");
    });
    ASSERT_NE(helps, reasons.end());
    for (const int presses : {2, 3}) {
        area->ensureWidgetVisible(card(1));
        test::deliverPosted();
        mouse.click(at(card(1)));
        QWidget* reason = waitShown(QStringLiteral("points-sheet-reason-%1").arg(helps->id));
        ASSERT_NE(reason, nullptr);
        before = pointCount();
        const std::optional<QPoint> reasonPlace = cardUnder(reason);
        ASSERT_TRUE(reasonPlace) << "no card can stand under the reason";
        const QPoint reasonAt = *reasonPlace;
        mouse.click(reasonAt);
        test::pumpUntil(
            [&] { return pointCount() == before + 1 && !shown(QStringLiteral("student-points-sheet")); });
        test::deliverPosted();
        for (int p = 1; p < presses; ++p)
            mouse.click(reasonAt, RealMouse::kQuick);
        test::drain(f.db());
        EXPECT_EQ(pointCount(), before + 1) << presses << " quick presses gave more than one point";
        EXPECT_EQ(shown(QStringLiteral("student-points-sheet")), nullptr)
            << presses << " quick presses opened another student's sheet";
        closeSnacks();
    }
}

// The attendance cycle takes two quick taps as two steps ("Falta" from nothing).
TEST_F(DoubleClicks, AttendanceCycleTakesBothTaps) {
    ctrlTab(GroupTab::attendance);
    const QString today = f.scope->today().value();
    const auto status = [&](qint64 s) {
        return text(
            QStringLiteral("SELECT status FROM attendance_records WHERE student_id = %1 AND day = '%2'")
                .arg(s)
                .arg(today));
    };
    // Nothing and late become present, present becomes absent, absent becomes late.
    const auto next = [](const QString& now) {
        return now == QStringLiteral("present")  ? QStringLiteral("absent")
               : now == QStringLiteral("absent") ? QStringLiteral("late")
                                                 : QStringLiteral("present");
    };
    qint64 student = students[2];
    for (qint64 s : students)
        if (status(s).isEmpty()) {
            student = s;
            break;
        }
    const QString first = next(status(student));
    QWidget* card = nullptr;
    ASSERT_TRUE(test::pumpUntil(
        [&] { return (card = shown(QStringLiteral("attendance-card-%1").arg(student))) != nullptr; }));
    RealMouse mouse(root.get());
    mouse.doubleClick(at(card), [&] { test::pumpUntil([&] { return status(student) == first; }); });
    EXPECT_TRUE(waitFor([&] { return status(student) == next(first); }))
        << "two quick taps left " << status(student).toStdString();
}

// A form's "Desa" double-clicked saves and goes back, and opens nothing of the page under it.
TEST_F(DoubleClicks, FormSaveOpensNothingUnderIt) {
    ctrlTab(GroupTab::students);
    ASSERT_TRUE(
        test::pumpUntil([&] { return shown(QStringLiteral("student-row-%1").arg(students.first())); }));
    const QString list = router().location();
    runDetached([](Router* r, QString where) -> QCoro::Task<void> {
        co_await r->push(where);
    }(&router(), location::groupEdit(groupId)));
    auto* save = waitShown<QAbstractButton>(QStringLiteral("save-button"));
    ASSERT_NE(save, nullptr);
    RealMouse mouse(root.get());
    mouse.doubleClick(at(save), [&] {
        test::pumpUntil([&] { return router().location() == list; });
        test::deliverPosted();
    });
    test::drain(f.db());
    EXPECT_EQ(router().location(), list) << "the second press opened " << router().location().toStdString();
}

// A confirmed "Esborra" double-clicked deletes once and goes back; the second press opens nothing
// of the page it went back to.
TEST_F(DoubleClicks, ConfirmedDeleteOpensNothingUnderIt) {
    const qint64 activity = number(QStringLiteral("SELECT a.id FROM activities a JOIN categories c ON "
                                                  "c.id = a.category_id WHERE c.group_id = %1 ORDER BY a.id")
                                       .arg(groupId));
    ASSERT_GT(activity, 0);
    ctrlTab(GroupTab::grades);
    open(location::activityEdit(groupId, activity));
    // The form has read the activity and built its fields for it.
    ASSERT_TRUE(test::pumpUntil([&] {
        auto* name = shown<QLineEdit>(QStringLiteral("activity-name"));
        return name != nullptr && !name->text().isEmpty();
    }));
    test::drain(f.db());
    test::deliverPosted();
    auto* remove = waitShown<QAbstractButton>(QStringLiteral("activity-delete"));
    ASSERT_NE(remove, nullptr);
    reveal(remove);
    clickOn(remove);
    QWidget* dialog = nullptr;
    ASSERT_TRUE(test::pumpUntil([&] {
        dialog = openDialogIn(root.get());
        return dialog != nullptr && dialog->objectName() == QStringLiteral("confirm-dialog");
    }));
    auto* confirm = dialog->findChild<QAbstractButton*>(QStringLiteral("confirm-ok"));
    ASSERT_NE(confirm, nullptr);
    const auto gone = [&] {
        return number(QStringLiteral("SELECT COUNT(*) FROM activities WHERE id = %1").arg(activity)) == 0;
    };
    const Answer answered = doubleClickUntil(confirm, [&] {
        return gone() && router().location() != location::activityEdit(groupId, activity) &&
               openDialogIn(root.get()) == nullptr;
    });
    EXPECT_TRUE(gone());
    EXPECT_EQ(now(), answered) << "the second press opened what came under it";
    EXPECT_FALSE(popupOpen());
}

// The student form's ✓ double-clicked saves and goes back to the list, and opens no row's menu.
TEST_F(DoubleClicks, StudentFormSaveOpensNoRowMenu) {
    ctrlTab(GroupTab::students);
    ASSERT_TRUE(
        test::pumpUntil([&] { return shown(QStringLiteral("student-row-%1").arg(students.first())); }));
    const QString list = router().location();
    open(location::studentEdit(groupId, students[1]));
    auto* save = waitShown<QAbstractButton>(QStringLiteral("student-save-action"));
    ASSERT_NE(save, nullptr);
    const Answer answered = doubleClickUntil(save, [&] { return router().location() == list; });
    EXPECT_EQ(now(), answered) << "the second press opened what came under it";
    EXPECT_FALSE(popupOpen()) << "the second press opened a row's menu";
}

// A rubric: "Desa" of "Nou nivell" double-clicked adds one level to the editor and opens no other level's
// dialog; "Nova rúbrica" double-clicked opens its sheet and leaves it open.
TEST_F(DoubleClicks, RubricDialogSaveAndNewRubric) {
    const test::seed::RubricActivity made = test::await(f.db().transaction([g = groupId](Db& db) {
        return test::seed::threeLevelRubricActivity(db, g, {QStringLiteral("Veu"), QStringLiteral("Ordre")});
    }));
    const qint64 rubric =
        number(QStringLiteral("SELECT rubric_id FROM activities WHERE id = %1").arg(made.activity));
    ASSERT_GT(rubric, 0);
    // The levels the editor shows: those it will save.
    const auto levels = [&] {
        qint64 n = 0;
        for (QWidget* w : root->findChildren<QWidget*>())
            n += w->isVisible() && w->objectName().startsWith(QStringLiteral("level-delete-"));
        return n;
    };
    open(location::rubric(rubric));
    // The editor has read the rubric and built its levels for it.
    ASSERT_TRUE(test::pumpUntil([&] { return levels() == 3; }));
    test::drain(f.db());
    test::deliverPosted();
    auto* add = waitShown<QWidget>(QStringLiteral("level-add"));
    ASSERT_NE(add, nullptr);
    const qint64 before = levels();
    reveal(add);
    clickOn(add);
    auto* name = waitShown<QLineEdit>(QStringLiteral("level-name"));
    ASSERT_NE(name, nullptr);
    ASSERT_TRUE(name->text().isEmpty()) << "the press opened the level " << name->text().toStdString();
    name->setFocus();
    QTest::keyClicks(name, QStringLiteral("Excel·lent"));
    auto* score = waitShown<QLineEdit>(QStringLiteral("level-score"));
    ASSERT_NE(score, nullptr);
    score->setFocus();
    QTest::keyClicks(score, QStringLiteral("5"));
    auto* save = waitShown<QAbstractButton>(QStringLiteral("dialog-save"));
    ASSERT_NE(save, nullptr);
    const Answer answered =
        doubleClickUntil(save, [&] { return levels() == before + 1 && openDialogIn(root.get()) == nullptr; });
    EXPECT_EQ(levels(), before + 1);
    EXPECT_EQ(now(), answered) << "the second press opened another row's dialog";

    router().go(location::rubrics());
    ASSERT_TRUE(test::pumpUntil([&] { return shown(QStringLiteral("rubrics-screen")) != nullptr; }));
    QAbstractButton* fab = nullptr;
    for (QAbstractButton* b : root->findChildren<QAbstractButton*>())
        if (b->isVisible() && b->text() == QStringLiteral("Nova rúbrica"))
            fab = b;
    ASSERT_NE(fab, nullptr);
    doubleClickUntil(fab, [&] { return shown(QStringLiteral("new-rubric-sheet")) != nullptr; });
    EXPECT_TRUE(test::pumpUntil([&] { return shown(QStringLiteral("new-rubric-sheet")) != nullptr; }))
        << "the second press closed the sheet the first opened";
    EXPECT_EQ(router().location(), location::rubrics());
}

// "No presentat" double-clicked on a student's rubric is one toggle: the status stays.
TEST_F(DoubleClicks, NotSubmittedDoubleClickedStays) {
    const test::seed::RubricActivity made = test::await(f.db().transaction([g = groupId](Db& db) {
        return test::seed::threeLevelRubricActivity(db, g, {QStringLiteral("Veu")});
    }));
    router().go(location::rubricAssess(groupId, made.activity, students[0]));
    auto* chip = waitShown<QWidget>(QStringLiteral("assess-not-submitted"));
    ASSERT_NE(chip, nullptr);
    QString first;
    doubleClickUntil(chip, [&] {
        first = markOf(students[0], made.activity);
        return !first.isEmpty();
    });
    EXPECT_EQ(markOf(students[0], made.activity), first) << "the second press took the status off again";
}

// A group's "Desarxiva" double-clicked in its menu: the menu closes under the pointer and the
// second press, on the card that comes under it, opens nothing.
TEST_F(DoubleClicks, UnarchiveFromTheMenuOpensNothingUnderIt) {
    test::await(f.db().transaction(
        [g = groupId](Db& db) { return GroupsRepository::updateGroup(db, g, {.archived = true}); }));
    router().go(location::home());
    auto* folded = waitShown<QAbstractButton>(QStringLiteral("archivedGroups"));
    ASSERT_NE(folded, nullptr);
    RealMouse mouse(root.get());
    mouse.click(at(folded));
    QWidget* card = nullptr;
    ASSERT_TRUE(test::pumpUntil([&] { return (card = shown(groupCardName(groupId))) != nullptr; }));
    auto* menuButton = card->findChild<QAbstractButton*>(QStringLiteral("group-menu"));
    ASSERT_NE(menuButton, nullptr);
    mouse.click(at(menuButton));
    QMenu* menu = nullptr;
    ASSERT_TRUE(
        test::pumpUntil([&] { return (menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())); }));
    QAction* unarchive = menu->findChild<QAction*>(QStringLiteral("group-menu-archive"));
    ASSERT_NE(unarchive, nullptr);
    const QPoint inMenu = menu->actionGeometry(unarchive).center();
    RealMouse onMenu(menu);
    onMenu.click(inMenu, RealMouse::kApart);
    ASSERT_TRUE(test::pumpUntil([&] {
        return number(QStringLiteral("SELECT archived FROM groups WHERE id = %1").arg(groupId)) == 0 &&
               !popupOpen();
    }));
    test::drain(f.db());
    test::deliverPosted();
    const Answer answered = now();
    // The same spot of the screen, now over the main window.
    const QPoint spot = onMenu.sameSpotIn(root.get(), inMenu);
    onMenu.into(root.get());
    onMenu.click(spot, RealMouse::kQuick);
    test::drain(f.db());
    test::deliverPosted();
    EXPECT_EQ(now(), answered) << "the second press opened what came under it";
    EXPECT_FALSE(popupOpen());
}

// The first start: "Prova-ho amb dades de demostració" double-clicked loads the demo class and
// opens its attendance, and the second press marks nobody.
class FirstStart : public test::ProgramByKeyboard {};

TEST_F(FirstStart, DemoButtonDoubleClickedMarksNobody) {
    applyTheme(Brightness::light);
    showProgram();
    ASSERT_TRUE(test::showsIn(root.get(), QStringLiteral("onboarding-skip")));
    ASSERT_TRUE(test::tabTo(root.get(), QStringLiteral("onboarding-skip")));
    key(Qt::Key_Return);
    auto* demo = waitShown<QAbstractButton>(QStringLiteral("onboarding-demo"));
    ASSERT_NE(demo, nullptr);
    const QString today = f.scope->today().value();
    const auto marks = [&] {
        return text(
            QStringLiteral("SELECT group_concat(student_id || ':' || status, ' ') FROM (SELECT student_id, "
                           "status FROM attendance_records WHERE day = '%1' ORDER BY student_id)")
                .arg(today));
    };
    QString loaded;
    QString under;
    const QPoint demoAt = RealMouse::centreOf(demo);
    test::RealMouse mouse(root.get());
    mouse.doubleClick(demoAt, [&] {
        test::pumpUntil([&] {
            groupId = number(QStringLiteral("SELECT id FROM groups WHERE name = '%1'").arg(kDemoGroupName));
            return groupId > 0 && router().location() == location::group(groupId) &&
                   shown(QStringLiteral("attendance-card-%1").arg(studentsOf(groupId).value(0))) != nullptr;
        });
        test::drain(f.db());
        loaded = marks();
        QWidget* w = mouse.under(demoAt);
        under = w != nullptr ? test::describe(w) : QStringLiteral("nothing");
    });
    test::drain(f.db());
    ASSERT_GT(groupId, 0);
    EXPECT_EQ(marks(), loaded) << "the second press marked a student";
    EXPECT_TRUE(under.startsWith(QStringLiteral("attendance-card-"))) << under.toStdString();
}

// "Següent" double-clicked on the first-run pages turns one page.
TEST_F(FirstStart, NextDoubleClickedTurnsOnePage) {
    applyTheme(Brightness::light);
    showProgram();
    auto* next = waitShown<QAbstractButton>(QStringLiteral("onboarding-next"));
    auto* pages = waitShown<QStackedWidget>(QStringLiteral("onboarding-pages"));
    ASSERT_NE(next, nullptr);
    ASSERT_NE(pages, nullptr);
    ASSERT_EQ(pages->currentIndex(), 0);
    RealMouse mouse(root.get());
    mouse.doubleClick(RealMouse::centreOf(next), [&] {
        test::pumpUntil([&] { return pages->currentIndex() == 1; });
        test::deliverPosted();
    });
    test::deliverPosted();
    EXPECT_EQ(pages->currentIndex(), 1) << "a double click skipped a page";
}

} // namespace
} // namespace brevalo
