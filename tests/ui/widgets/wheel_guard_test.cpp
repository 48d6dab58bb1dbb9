// The mouse wheel over a page's controls that hold a value: without the focus they let the page
// scroll and keep their value; with it they step as always. Scroll bars and a drop-down's open
// list keep the wheel.
#include "support/keyboard_walk.h"
#include "support/real_mouse.h"
#include "ui/theme.h"
#include "ui/wheel_guard.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QSpinBox>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <functional>

namespace brevalo {
namespace {

using test::RealMouse;

struct Kind {
    const char* name;
    std::function<QWidget*(QWidget*)> make;
    std::function<QString(QWidget*)> value;
};

const Kind kKinds[] = {
    {"drop-down",
     [](QWidget* parent) {
         auto* box = new QComboBox(parent);
         for (int i = 0; i < 6; ++i)
             box->addItem(QStringLiteral("Opció %1").arg(i));
         box->setCurrentIndex(2);
         return box;
     },
     [](QWidget* w) { return static_cast<QComboBox*>(w)->currentText(); }},
    {"drop-down with nothing chosen",
     [](QWidget* parent) {
         auto* box = new QComboBox(parent);
         box->addItems({QStringLiteral("Treballs"), QStringLiteral("Exàmens")});
         box->setCurrentIndex(-1);
         return box;
     },
     [](QWidget* w) { return static_cast<QComboBox*>(w)->currentText(); }},
    {"spin box",
     [](QWidget* parent) {
         auto* spin = new QSpinBox(parent);
         spin->setRange(0, 100);
         spin->setValue(50);
         return spin;
     },
     [](QWidget* w) { return QString::number(static_cast<QSpinBox*>(w)->value()); }},
    {"decimal spin box",
     [](QWidget* parent) {
         auto* spin = new QDoubleSpinBox(parent);
         spin->setRange(0, 10);
         spin->setValue(5);
         return spin;
     },
     [](QWidget* w) { return QString::number(static_cast<QDoubleSpinBox*>(w)->value()); }},
    {"date field", [](QWidget* parent) { return new QDateEdit(QDate(2025, 3, 14), parent); },
     [](QWidget* w) { return static_cast<QDateEdit*>(w)->date().toString(Qt::ISODate); }},
    {"slider",
     [](QWidget* parent) {
         auto* slider = new QSlider(Qt::Horizontal, parent);
         slider->setRange(0, 100);
         slider->setValue(50);
         return slider;
     },
     [](QWidget* w) { return QString::number(static_cast<QSlider*>(w)->value()); }},
};

// A window whose page scrolls, with `kind`'s control in the middle of its first screen.
class WheelGuardTest : public ::testing::Test {
protected:
    void SetUp() override {
        applyTheme(Brightness::light);
        installWheelGuard();
    }
    QWidget* open(const Kind& kind) {
        auto* area = new QScrollArea(&window);
        area->setWidgetResizable(true);
        auto* page = new QWidget();
        auto* column = new QVBoxLayout(page);
        column->addSpacing(150);
        control = kind.make(page);
        column->addWidget(control);
        column->addSpacing(900);
        area->setWidget(page);
        (new QVBoxLayout(&window))->addWidget(area);
        test::showWithKeyboard(&window, QSize(400, 320));
        bar = area->verticalScrollBar();
        test::pumpUntil([&] { return bar->maximum() > 0 && aimed(); });
        return control;
    }
    // The place of the window at the middle of the control, where the pointer finds it.
    bool aimed() {
        test::deliverPosted();
        QWidget* under = window.childAt(RealMouse::centreOf(control));
        return under == control || control->isAncestorOf(under);
    }
    void wheel(int notches) {
        ASSERT_TRUE(aimed()) << "the control is not under the pointer";
        RealMouse(&window).wheel(RealMouse::centreOf(control), notches);
    }

    QWidget window;
    QWidget* control = nullptr;
    QScrollBar* bar = nullptr;
};

// Down and back up over each kind: its value stays, it never takes the focus, and the page scrolls
// down and back where it was.
TEST_F(WheelGuardTest, WithoutTheFocusTheWheelScrollsThePage) {
    for (const Kind& kind : kKinds) {
        SCOPED_TRACE(kind.name);
        open(kind);
        const QString before = kind.value(control);
        for (const int notches : {-1, 1}) {
            const int scrolled = bar->value();
            wheel(notches);
            EXPECT_EQ(kind.value(control), before) << "the wheel " << notches << " stepped the value";
            EXPECT_NE(bar->value(), scrolled) << "the wheel " << notches << " did not scroll the page";
            EXPECT_FALSE(control->hasFocus()) << "the wheel gave the control the focus";
        }
        EXPECT_EQ(bar->value(), 0);
        delete window.layout();
        qDeleteAll(window.findChildren<QWidget*>(Qt::FindDirectChildrenOnly));
    }
}

// With the focus (a click or Tab gave it) each kind steps with the wheel and the page stays.
TEST_F(WheelGuardTest, WithTheFocusTheControlTakesTheWheel) {
    for (const Kind& kind : kKinds) {
        SCOPED_TRACE(kind.name);
        open(kind);
        control->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(test::pumpUntil([&] { return control->hasFocus(); }));
        const QString before = kind.value(control);
        const int scrolled = bar->value();
        wheel(-1);
        EXPECT_NE(kind.value(control), before);
        EXPECT_EQ(bar->value(), scrolled);
        delete window.layout();
        qDeleteAll(window.findChildren<QWidget*>(Qt::FindDirectChildrenOnly));
    }
}

// A scroll bar of the page's own takes the wheel without the focus.
TEST_F(WheelGuardTest, AScrollBarKeepsTheWheel) {
    open({"scroll bar",
          [](QWidget* parent) {
              auto* own = new QScrollBar(Qt::Vertical, parent);
              own->setRange(0, 100);
              own->setValue(50);
              own->setFixedHeight(120);
              return own;
          },
          {}});
    auto* own = static_cast<QScrollBar*>(control);
    wheel(-1);
    EXPECT_GT(own->value(), 50);
    EXPECT_EQ(bar->value(), 0);
}

// A drop-down's open list scrolls with the wheel and nothing is chosen by it.
TEST_F(WheelGuardTest, AnOpenListScrolls) {
    open({"long drop-down",
          [](QWidget* parent) {
              auto* box = new QComboBox(parent);
              for (int i = 0; i < 60; ++i)
                  box->addItem(QStringLiteral("Criteri %1").arg(i));
              return box;
          },
          {}});
    auto* box = static_cast<QComboBox*>(control);
    RealMouse mouse(&window);
    mouse.click(RealMouse::centreOf(box));
    QWidget* popup = nullptr;
    ASSERT_TRUE(test::pumpUntil([&] { return (popup = QApplication::activePopupWidget()) != nullptr; }));
    QScrollBar* listBar = box->view()->verticalScrollBar();
    ASSERT_GT(listBar->maximum(), 0) << "the list shows every item";
    const int listed = listBar->value();
    const int page = bar->value();
    RealMouse onList(popup);
    QWidget* rows = box->view()->viewport();
    onList.wheel(rows->mapTo(popup, rows->rect().center()), -1);
    EXPECT_GT(listBar->value(), listed) << "the open list did not scroll";
    EXPECT_EQ(bar->value(), page);
    EXPECT_EQ(box->currentIndex(), 0);
    box->hidePopup();
}

} // namespace
} // namespace brevalo
