// The mouse wheel over the program's forms, with the demo class, as a hand scrolls a form while the
// pointer crosses a drop-down: the page scrolls and the drop-down keeps what the teacher chose (or
// that nothing was), so that a later "Desa" stores nothing the teacher did not choose.
#include "data/repositories/rubrics_repository.h"
#include "support/demo_day.h"
#include "support/qstring_printer.h"
#include "support/real_mouse.h"
#include "support/seed.h"

#include <QComboBox>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>

#include <gtest/gtest.h>

namespace brevalo {
namespace {

using test::RealMouse;

class WheelOverForms : public test::DemoDayByKeyboard {
protected:
    // Goes to `where` and waits for its drop-down `name`, filled and laid out where the pointer
    // reaches it in the middle of its page.
    QComboBox* openAt(const QString& where, const QString& name) {
        // Each form anew, whatever the one before it was left with.
        router().go(location::home());
        test::deliverPosted();
        router().go(where);
        QComboBox* box = nullptr;
        const auto filled = [&] {
            box = shown<QComboBox>(name);
            return box != nullptr && box->count() > 1;
        };
        // The form builds its fields again once it has read what it shows.
        test::pumpUntil(filled);
        test::drain(f.db());
        test::deliverPosted();
        if (!test::pumpUntil(filled)) {
            ADD_FAILURE() << "no drop-down " << name.toStdString() << " at " << where.toStdString();
            return nullptr;
        }
        if (QScrollArea* area = areaOf(box))
            area->ensureWidgetVisible(box, 0, area->viewport()->height() / 3);
        if (!test::pumpUntil([&] { return aimed(box); })) {
            ADD_FAILURE() << name.toStdString() << " is out of the pointer's reach";
            return nullptr;
        }
        return box;
    }
    static QScrollArea* areaOf(QWidget* w) {
        for (QWidget* up = w->parentWidget(); up != nullptr; up = up->parentWidget())
            if (auto* area = qobject_cast<QScrollArea*>(up))
                return area;
        return nullptr;
    }
    // Whether the pointer at the middle of `w` is over it, once what was laid out anew has settled.
    bool aimed(QWidget* w) {
        test::deliverPosted();
        QWidget* under = root->childAt(RealMouse::centreOf(w));
        return under != nullptr && (under == w || w->isAncestorOf(under));
    }
    void wheelOver(QWidget* w, int notches) {
        ASSERT_TRUE(aimed(w)) << test::describe(w).toStdString() << " is not under the pointer";
        RealMouse(root.get()).wheel(RealMouse::centreOf(w), notches);
        test::drain(f.db());
    }
    qint64 numericActivity() {
        return number(
            QStringLiteral("SELECT a.id FROM activities a JOIN categories c ON c.id = a.category_id "
                           "WHERE c.group_id = %1 AND a.type = 'numeric' ORDER BY a.id")
                .arg(groupId));
    }
};

// Every drop-down of the program's forms, in a window low enough for each form to scroll: the
// wheel turned down and back up over it scrolls the page and leaves its choice and the focus.
TEST_F(WheelOverForms, DropDownsKeepTheirChoiceWhileThePageScrolls) {
    // An activity assessed with the rubric "Exposició", and another rubric it could take.
    const test::seed::RubricActivity rubric = test::await(f.db().transaction([g = groupId](Db& db) {
        RubricsRepository::createRubric(db, QStringLiteral("Debat"), QString(), {{QStringLiteral("Bé"), 10}},
                                        {{QString(), QStringLiteral("Arguments"), 1}});
        return test::seed::threeLevelRubricActivity(db, g,
                                                    {QStringLiteral("Contingut"), QStringLiteral("Ordre")});
    }));
    const qint64 numeric = numericActivity();
    ASSERT_GT(numeric, 0);
    root->resize(1000, 520);
    const struct {
        const char* form;
        QString where;
        QString box;
    } cases[] = {
        {"activity form, its block", location::activityEdit(groupId, numeric),
         QStringLiteral("activity-block")},
        {"new activity, no block yet", location::activityNew(groupId), QStringLiteral("activity-block")},
        {"rubric activity, its rubric", location::activityEdit(groupId, rubric.activity),
         QStringLiteral("activity-rubric")},
        {"rubric activity, the criterion \"Contingut\" linked to none",
         location::activityEdit(groupId, rubric.activity),
         QStringLiteral("rubric-link-%1").arg(rubric.criteria.value(0))},
        {"new group, no subject yet", location::groupNew(), QStringLiteral("curriculum-subject")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.form);
        // A choice the form answers by building its fields anew takes the drop-down with it.
        QPointer<QComboBox> box = openAt(c.where, c.box);
        if (box == nullptr)
            continue;
        QPointer<QScrollBar> page = areaOf(box)->verticalScrollBar();
        ASSERT_GT(page->maximum(), 0) << "the form does not scroll in this window";
        const int index = box->currentIndex();
        const QString text = box->currentText();
        bool scrolled = false;
        for (const int notches : {-1, 1}) {
            const int before = page->value();
            wheelOver(box, notches);
            if (box == nullptr || page == nullptr) {
                ADD_FAILURE() << "the wheel " << notches << " made the form build its fields anew";
                break;
            }
            EXPECT_EQ(box->currentIndex(), index)
                << "the wheel " << notches << " chose " << box->currentText().toStdString();
            EXPECT_EQ(box->currentText(), text);
            EXPECT_FALSE(box->hasFocus()) << "the wheel gave the drop-down the focus";
            scrolled = scrolled || page->value() != before;
        }
        EXPECT_TRUE(scrolled) << "the page did not scroll under the wheel";
    }
}

// A drop-down the teacher is in (Tab or a click put the focus there) still steps with the wheel.
TEST_F(WheelOverForms, AFocusedDropDownTakesTheWheel) {
    QComboBox* box = openAt(location::activityNew(groupId), QStringLiteral("activity-block"));
    ASSERT_NE(box, nullptr);
    ASSERT_EQ(box->currentIndex(), -1);
    box->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(test::pumpUntil([&] { return box->hasFocus(); }));
    wheelOver(box, -1);
    EXPECT_EQ(box->currentIndex(), 0);
}

} // namespace
} // namespace brevalo
