// The keyboard, the mouse's back button, dialogs as cards, sheets and snacks, as every screen gets them.
#include "support/input.h"
#include "support/wait.h"
#include "ui/desktop_conventions.h"
#include "ui/dialog_host.h"
#include "ui/feedback.h"
#include "ui/focus_keeper.h"
#include "ui/open_dialog.h"
#include "ui/router.h"
#include "ui/theme.h"
#include "ui/widgets/bottom_sheet.h"
#include "ui/widgets/edit_dialog_frame.h"
#include "ui/widgets/focus_ring.h"
#include "ui/widgets/page_scaffold.h"
#include "ui/widgets/snack_bar.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <optional>

#include <gtest/gtest.h>

namespace brevalo {
namespace {

using test::pumpUntil;

QPushButton* button(const QString& name, QWidget* parent) {
    auto* b = new QPushButton(name, parent);
    b->setObjectName(name);
    return b;
}

// The focused control of `w`'s window.
QWidget* focused(QWidget* w) {
    return w->window()->focusWidget();
}

QStringList tabWalk(QWidget* start, int steps, bool forward = true) {
    QStringList names;
    for (int i = 0; i < steps; ++i) {
        QTest::keyClick(focused(start) ? focused(start) : start, forward ? Qt::Key_Tab : Qt::Key_Backtab);
        names << (focused(start) ? focused(start)->objectName() : QString());
    }
    return names;
}

class DesktopConventionsTest : public ::testing::Test {
protected:
    void SetUp() override { applyTheme(Brightness::light); }
};

// A button floating at the bottom right made first, the page's rows made later (as a page that
// loads its data does): Tab still reads the page from the top, line by line.
TEST_F(DesktopConventionsTest, TabMovesInReadingOrderAndWraps) {
    QWidget window;
    window.resize(600, 400);
    QPushButton* fab = button(QStringLiteral("fab"), &window);
    auto* column = new QVBoxLayout(&window);
    auto* top = new QHBoxLayout();
    column->addLayout(top);
    column->addStretch(1);
    window.show();
    fab->setGeometry(480, 340, 100, 48);
    auto* right = button(QStringLiteral("top-right"), &window);
    auto* left = button(QStringLiteral("top-left"), &window);
    top->addWidget(left);
    top->addWidget(right);
    auto* field = new QLineEdit(&window);
    field->setObjectName(QStringLiteral("field"));
    column->insertWidget(1, field);
    for (QWidget* w :
         {static_cast<QWidget*>(left), static_cast<QWidget*>(right), static_cast<QWidget*>(field)})
        w->show();
    ASSERT_TRUE(pumpUntil([&] { return left->y() < field->y() && field->isVisible(); }));
    window.activateWindow();
    left->setFocus();
    EXPECT_EQ(tabWalk(&window, 4), (QStringList{QStringLiteral("top-right"), QStringLiteral("field"),
                                                QStringLiteral("fab"), QStringLiteral("top-left")}));
    EXPECT_EQ(tabWalk(&window, 2, false), (QStringList{QStringLiteral("fab"), QStringLiteral("field")}));
    EXPECT_EQ(tabOrder(&window).first(), left);
}

TEST_F(DesktopConventionsTest, EnterPressesTheFocusedButtonAndTheRingShowsOnlyForTheKeyboard) {
    QWidget window;
    auto* row = new QHBoxLayout(&window);
    QPushButton* push = button(QStringLiteral("push"), &window);
    auto* tool = new QToolButton(&window);
    tool->setObjectName(QStringLiteral("tool"));
    auto* check = new QCheckBox(QStringLiteral("check"), &window);
    row->addWidget(push);
    row->addWidget(tool);
    row->addWidget(check);
    window.show();
    int pushes = 0;
    int tools = 0;
    QObject::connect(push, &QPushButton::clicked, [&] { ++pushes; });
    QObject::connect(tool, &QToolButton::clicked, [&] { ++tools; });
    push->setFocus();
    QTest::keyClick(push, Qt::Key_Return);
    tool->setFocus();
    QTest::keyClick(tool, Qt::Key_Enter, Qt::KeypadModifier);
    check->setFocus();
    QTest::keyClick(check, Qt::Key_Return);
    EXPECT_EQ(pushes, 1);
    EXPECT_EQ(tools, 1);
    EXPECT_FALSE(check->isChecked()) << "Enter is not a click on a tick box";

    // The keyboard was used: the ring goes round the focused control, a little outside it.
    QTest::keyClick(check, Qt::Key_Backtab);
    FocusRing* ring = window.findChild<FocusRing*>(QStringLiteral("focus-ring"));
    ASSERT_NE(ring, nullptr);
    ASSERT_TRUE(pumpUntil([&] { return ring->isVisible() && ring->target() == tool; }));
    const QRect around(tool->mapTo(&window, QPoint(0, 0)), tool->size());
    EXPECT_TRUE(ring->geometry().contains(around));
    EXPECT_NE(ring->geometry(), around);
    // A click puts the keyboard away, and the ring with it.
    test::click(push, Qt::LeftButton);
    EXPECT_FALSE(ring->isVisible());
    EXPECT_FALSE(keyboardInUse());
}

// A control disabled under the focus as its work starts hands it on, and the page stays where it
// was; once enabled it takes the focus back. Had the page moved meanwhile (a slow machine laid it
// out again), the control comes back into view, so that the next key does not act unseen.
TEST_F(DesktopConventionsTest, AControlEnabledAgainTakesTheFocusBackInView) {
    QWidget window;
    window.resize(400, 300);
    auto* outer = new QVBoxLayout(&window);
    auto* scroll = new QScrollArea(&window);
    scroll->setWidgetResizable(true);
    outer->addWidget(scroll);
    auto* content = new QWidget();
    auto* column = new QVBoxLayout(content);
    QPushButton* copy = button(QStringLiteral("copy"), content);
    auto* other = new QCheckBox(QStringLiteral("switch"), content);
    other->setObjectName(QStringLiteral("switch"));
    column->addWidget(copy);
    column->addSpacing(1200);
    column->addWidget(other);
    scroll->setWidget(content);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QScrollBar* bar = scroll->verticalScrollBar();
    ASSERT_TRUE(pumpUntil([&] { return bar->maximum() > 0; }));
    copy->setFocus();
    revealFocus(copy);
    const auto inView = [&] {
        const QRect at(copy->mapTo(scroll->viewport(), QPoint(0, 0)), copy->size());
        return scroll->viewport()->rect().contains(at);
    };
    ASSERT_TRUE(inView());

    for (const bool moved : {false, true}) {
        SCOPED_TRACE(moved ? "the page moved meanwhile" : "the page kept its place");
        copy->setEnabled(false);
        ASSERT_TRUE(pumpUntil([&] { return focused(copy) != copy && bar->value() == 0; }))
            << (focused(copy) ? focused(copy)->objectName() : QStringLiteral("none")).toStdString() << " "
            << bar->value();
        if (moved)
            bar->setValue(bar->maximum());
        copy->setEnabled(true);
        ASSERT_TRUE(pumpUntil([&] { return focused(copy) == copy; }));
        EXPECT_TRUE(pumpUntil([&] { return inView(); })) << "at " << bar->value();
        if (!moved)
            EXPECT_EQ(bar->value(), 0);
    }
}

// A page shown again waits for the control its focus was on. When the page builds its content again
// later than the keeper looks for it (a busy machine), and gives the focus to the new namesake of
// the control that stood in, the focus still goes on to the control it waited for.
TEST_F(DesktopConventionsTest, AControlSlowerThanTheLookingStillTakesTheFocusFromTheStandInBuiltAgain) {
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    auto* page = new QWidget(&window);
    column->addWidget(page);
    auto* cards = new QVBoxLayout(page);
    const auto build = [&](const QStringList& names) {
        auto* content = new QWidget(page);
        auto* rows = new QVBoxLayout(content);
        for (const QString& name : names)
            rows->addWidget(button(name, content));
        return content;
    };
    QWidget* content = build({QStringLiteral("card-1")});
    cards->addWidget(content);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(pumpUntil([&] { return QApplication::activeWindow() == &window; }));

    focusPageAgain(page, nullptr, QStringLiteral("card-2"));
    ASSERT_TRUE(pumpUntil([&] { return focused(&window) && focused(&window)->objectName() == "card-1"; }));
    // The keeper has looked for a while, and stopped.
    bool looking = false;
    ASSERT_TRUE(pumpUntil([&] {
        auto* keeper = page->findChild<QObject*>(QStringLiteral("focus-keeper"));
        auto* poll = keeper != nullptr ? keeper->findChild<QTimer*>() : nullptr;
        looking = looking || (poll != nullptr && poll->isActive());
        return looking && poll != nullptr && !poll->isActive();
    }));

    // The content built again: the focus goes to the new card of the focused one's name first.
    QWidget* again = build({QStringLiteral("card-1"), QStringLiteral("card-2")});
    again->hide();
    cards->replaceWidget(content, again);
    delete content;
    again->show();
    again->findChild<QWidget*>(QStringLiteral("card-1"))->setFocus(Qt::OtherFocusReason);
    EXPECT_TRUE(pumpUntil([&] { return focused(&window) && focused(&window)->objectName() == "card-2"; }))
        << focused(&window)->objectName().toStdString();
}

class BackTest : public DesktopConventionsTest {
protected:
    void SetUp() override {
        DesktopConventionsTest::SetUp();
        const std::vector<RouteDef> table = {
            {QStringLiteral("/"), QStringLiteral("home"), {{QStringLiteral("a"), QStringLiteral("a"), {}}}}};
        QHash<QString, PageBuilder> builders;
        for (const QString& name : {QStringLiteral("home"), QStringLiteral("a")})
            builders.insert(name, [this, name](const RouteState&) {
                auto* page = new PageScaffold(name);
                page->setObjectName(name);
                auto* field = new QLineEdit(page);
                field->setObjectName(name + QStringLiteral("-field"));
                page->setBody(field);
                if (name == QStringLiteral("a"))
                    Router::setBackGuard(page, [this]() -> QCoro::Task<bool> { co_return leave; });
                return page;
            });
        router = std::make_unique<Router>(table, builders);
        window.resize(700, 500);
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(router->view());
        hostDialogsIn(&window);
        window.show();
        router->go(QStringLiteral("/a"));
    }
    QString top() const { return router->topPage() ? router->topPage()->objectName() : QString(); }
    QWidget* focusIn(const QString& name) {
        auto* field = router->topPage()->findChild<QLineEdit*>(name + QStringLiteral("-field"));
        field->setFocus();
        return field;
    }

    QWidget window;
    std::unique_ptr<Router> router;
    bool leave = true;
};

TEST_F(BackTest, EscapeAltLeftAndTheMouseBackButtonGoBackButBackspaceInAFieldDoesNot) {
    struct Case {
        const char* what;
        std::function<void(QWidget*)> press;
    };
    const Case cases[] = {
        {"Escape", [](QWidget* w) { QTest::keyClick(w, Qt::Key_Escape); }},
        {"Alt+Left", [](QWidget* w) { QTest::keyClick(w, Qt::Key_Left, Qt::AltModifier); }},
        {"mouse back", [](QWidget* w) { test::click(w, Qt::BackButton); }},
    };
    for (const Case& c : cases) {
        router->go(QStringLiteral("/a"));
        ASSERT_EQ(top(), QStringLiteral("a"));
        c.press(focusIn(QStringLiteral("a")));
        EXPECT_TRUE(pumpUntil([&] { return top() == QStringLiteral("home"); })) << c.what;
    }
    router->go(QStringLiteral("/a"));
    QTest::keyClick(focusIn(QStringLiteral("a")), Qt::Key_Backspace);
    test::deliverPosted();
    EXPECT_EQ(top(), QStringLiteral("a")) << "Backspace edits the field";
    // A page that says no stays.
    leave = false;
    QTest::keyClick(focusIn(QStringLiteral("a")), Qt::Key_Escape);
    test::deliverPosted();
    EXPECT_EQ(top(), QStringLiteral("a"));
}

TEST_F(BackTest, TheNotFoundPageHasAWayBack) {
    router->go(QStringLiteral("/nowhere"));
    QWidget* page = router->topPage();
    ASSERT_EQ(page->objectName(), QStringLiteral("not-found-page"));
    EXPECT_EQ(router->depth(), 1);
    auto* back = page->findChild<QToolButton*>(QStringLiteral("app-bar-back"));
    ASSERT_NE(back, nullptr);
    EXPECT_TRUE(back->isVisibleTo(page));
    test::click(back, Qt::LeftButton);
    ASSERT_TRUE(pumpUntil([&] { return top() == QStringLiteral("home"); }));
    EXPECT_FALSE(router->canGoBack());

    // Pushed over a page, Escape closes it.
    QCoro::Task<QVariant> pushed = router->push(QStringLiteral("/nowhere"));
    ASSERT_TRUE(
        pumpUntil([&] { return router->topPage()->objectName() == QStringLiteral("not-found-page"); }));
    router->topPage()->setFocus();
    QTest::keyClick(router->topPage(), Qt::Key_Escape);
    EXPECT_TRUE(pumpUntil([&] { return top() == QStringLiteral("home"); }));
}

TEST_F(BackTest, DialogsAreCardsInTheWindowAndKeepTheKeysToThemselves) {
    QWidget* context = focusIn(QStringLiteral("a"));
    for (bool destructive : {false, true}) {
        QCoro::Task<bool> answer = confirmDialog(context, QStringLiteral("D'acord"),
                                                 QString(80, QChar(u'G')) + QStringLiteral("?"), destructive);
        QWidget* dialog = nullptr;
        ASSERT_TRUE(
            pumpUntil([&] { return (dialog = openDialogIn(&window)) != nullptr && dialog->isVisible(); }));
        EXPECT_FALSE(dialog->isWindow()) << "no window of its own";
        QWidget* scrim = dialog->parentWidget();
        EXPECT_EQ(scrim->objectName(), QStringLiteral("dialog-scrim"));
        EXPECT_EQ(scrim->geometry(), window.rect());
        // A long title wraps inside the card: nothing is cut off.
        auto* title = dialog->findChild<QLabel*>(QStringLiteral("confirm-title"));
        EXPECT_GE(title->height(), title->heightForWidth(title->width()));
        EXPECT_TRUE(QRect(QPoint(0, 0), scrim->size()).contains(dialog->geometry()));

        // Tab goes round inside the card.
        QWidget* first = focused(&window);
        ASSERT_TRUE(dialog->isAncestorOf(first));
        EXPECT_EQ(first->objectName(),
                  destructive ? QStringLiteral("confirm-cancel") : QStringLiteral("confirm-ok"));
        for (int i = 0; i < 3; ++i) {
            QTest::keyClick(focused(&window), Qt::Key_Tab);
            EXPECT_TRUE(dialog->isAncestorOf(focused(&window)));
        }
        // Backspace and the mouse's back button leave the page alone while the dialog is open.
        QTest::keyClick(focused(&window), Qt::Key_Backspace);
        test::click(scrim, Qt::BackButton, {}, QPoint(2, 2));
        test::deliverPosted();
        EXPECT_EQ(top(), QStringLiteral("a"));
        // Enter presses the focused button: "D'acord" for a plain question, "Cancel·la" for a
        // destructive one.
        QTest::keyClick(focused(&window), Qt::Key_Tab);
        EXPECT_EQ(focused(&window)->objectName(),
                  destructive ? QStringLiteral("confirm-cancel") : QStringLiteral("confirm-ok"));
        QTest::keyClick(focused(&window), Qt::Key_Return);
        EXPECT_EQ(QCoro::waitFor(std::move(answer)), !destructive);
        ASSERT_TRUE(pumpUntil([&] { return openDialogIn(&window) == nullptr; }));
        EXPECT_EQ(top(), QStringLiteral("a"));
    }
    // Escape closes the dialog, not the page.
    QCoro::Task<bool> escaped = confirmDialog(context, QStringLiteral("D'acord"), QStringLiteral("Segur?"));
    ASSERT_TRUE(pumpUntil([&] { return openDialogIn(&window) != nullptr; }));
    QTest::keyClick(focused(&window), Qt::Key_Escape);
    EXPECT_FALSE(QCoro::waitFor(std::move(escaped)));
    test::deliverPosted();
    EXPECT_EQ(top(), QStringLiteral("a"));
}

// A question asked as soon as another is answered (a confirmation after a choice) keeps the focus:
// the page behind does not take it back when the first card goes.
TEST_F(BackTest, ADialogOpenedAsAnotherClosesKeepsTheFocus) {
    QWidget* context = focusIn(QStringLiteral("a"));
    QCoro::Task<bool> first = confirmDialog(context, QStringLiteral("D'acord"), QStringLiteral("Primer?"));
    ASSERT_TRUE(pumpUntil([&] { return openDialogIn(&window) != nullptr; }));
    QPointer<QDialog> second;
    std::optional<QCoro::Task<int>> secondResult;
    bool opened = false;
    // Opened from the first one's answer, before the event loop runs again.
    QObject::connect(qobject_cast<QDialog*>(openDialogIn(&window)), &QDialog::finished, &window, [&] {
        second = new QDialog(&window);
        auto* layout = new QVBoxLayout(second);
        auto* field = new QLineEdit(second);
        field->setObjectName(QStringLiteral("second-field"));
        layout->addWidget(field);
        field->setFocus();
        secondResult.emplace(openDialog(second));
        opened = true;
    });
    QTest::keyClick(focused(&window), Qt::Key_Return);
    EXPECT_TRUE(QCoro::waitFor(std::move(first)));
    ASSERT_TRUE(opened);
    test::deliverPosted();
    ASSERT_TRUE(pumpUntil([&] { return second && second->isVisible(); }));
    test::deliverPosted();
    EXPECT_EQ(focused(&window)->objectName(), QStringLiteral("second-field"));
    second->reject();
    QCoro::waitFor(std::move(*secondResult));
    ASSERT_TRUE(pumpUntil([&] { return openDialogIn(&window) == nullptr; }));
    test::deliverPosted();
    EXPECT_EQ(focused(&window), context) << "the page's focus comes back when the last card goes";
    delete second;
}

// The toolkit gives the focus back to the control under the card when the menu that opened the
// card closes, or when the window is activated again, and that can come after the card took it.
TEST_F(BackTest, TheFocusHandedBackUnderAnOpenCardReturnsToTheCard) {
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QWidget* context = focusIn(QStringLiteral("a"));
    auto* dialog = new QDialog(&window);
    auto* layout = new QVBoxLayout(dialog);
    auto* first = new QLineEdit(dialog);
    auto* second = new QLineEdit(dialog);
    layout->addWidget(first);
    layout->addWidget(second);
    QCoro::Task<int> result = openDialog(dialog);
    ASSERT_TRUE(pumpUntil([&] { return dialog->isVisible() && focused(&window) == first; }));
    second->setFocus(Qt::TabFocusReason);
    for (const Qt::FocusReason reason : {Qt::PopupFocusReason, Qt::ActiveWindowFocusReason}) {
        context->setFocus(reason);
        EXPECT_TRUE(pumpUntil([&] { return focused(&window) == second; }))
            << "the focus stayed under the card: " << focused(&window)->objectName().toStdString();
    }
    dialog->reject();
    QCoro::waitFor(std::move(result));
    ASSERT_TRUE(pumpUntil([&] { return openDialogIn(&window) == nullptr; }));
    test::deliverPosted();
    EXPECT_EQ(focused(&window), context) << "once the card has gone the page has its focus again";
    delete dialog;
}

TEST_F(BackTest, APressBesideASheetDismissesIt) {
    QPointer<QDialog> sheet = new QDialog(&window);
    markAsBottomSheet(sheet);
    sheet->setMaximumWidth(400);
    auto* layout = new QVBoxLayout(sheet);
    layout->addWidget(new QLineEdit(sheet));
    QCoro::Task<int> result = openDialog(sheet);
    ASSERT_TRUE(pumpUntil([&] { return sheet->isVisible(); }));
    EXPECT_EQ(sheet->geometry().bottom(), window.rect().bottom());
    EXPECT_EQ(sheet->width(), 400);
    // A press on the sheet itself keeps it.
    test::click(sheet->parentWidget(), Qt::LeftButton, {}, sheet->geometry().center());
    EXPECT_TRUE(sheet->isVisible());
    test::click(sheet->parentWidget(), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(QCoro::waitFor(std::move(result)), int(QDialog::Rejected));
    delete sheet;
}

// A bottom sheet lies inside the window and dims the page itself: without a compositor a window of
// its own would show black, not the page, around its panel.
TEST_F(BackTest, ABottomSheetDimsThePageInsideTheWindow) {
    const QPoint above(window.width() / 2, 60);
    const QColor page = window.grab().toImage().pixelColor(above);
    for (const std::optional<double> fraction : {std::optional<double>(), std::optional<double>(0.6)}) {
        QPointer<BottomSheet> sheet = new BottomSheet(router->topPage(), {.initialFraction = fraction});
        sheet->contentLayout()->addWidget(new QLineEdit(sheet->panel()));
        QCoro::Task<int> result = openDialog(sheet);
        ASSERT_TRUE(pumpUntil([&] { return sheet->isVisible(); }));
        EXPECT_FALSE(sheet->isWindow()) << "no window of its own";
        EXPECT_EQ(openSheetIn(&window), sheet.data());
        const QRect panel(sheet->panel()->mapTo(&window, QPoint(0, 0)), sheet->panel()->size());
        EXPECT_EQ(panel.bottom(), window.rect().bottom());
        ASSERT_LT(above.y(), panel.top());
        const QColor dimmed = window.grab().toImage().pixelColor(above);
        EXPECT_LT(dimmed.lightness(), page.lightness() * 0.85) << "the page is not dimmed";
        EXPECT_GT(dimmed.lightness(), page.lightness() * 0.4) << "the page is hidden";
        // A press on the dimmed page dismisses it.
        test::click(sheet, Qt::LeftButton, {}, sheet->mapFrom(&window, above));
        EXPECT_EQ(QCoro::waitFor(std::move(result)), int(QDialog::Rejected));
        delete sheet;
    }
}

// A card's scrolled body lies on the card's own colour, in either theme, and its text keeps clear
// of the scroll bar that floats over it.
TEST_F(BackTest, ACardsScrolledBodyIsTheCardsColourAndClearOfTheScrollBar) {
    for (Brightness b : {Brightness::light, Brightness::dark}) {
        applyTheme(b);
        for (bool longBody : {false, true}) {
            QPointer<QDialog> dialog = new QDialog(&window);
            const EditDialogFrame frame = editDialogFrame(dialog, QStringLiteral("Títol"), {});
            auto* gap = new QWidget(frame.body);
            gap->setObjectName(QStringLiteral("gap"));
            gap->setFixedHeight(40);
            frame.column->addWidget(gap);
            auto* text = new QLabel(QStringLiteral("paraula ").repeated(longBody ? 60 : 1), frame.body);
            text->setWordWrap(true);
            frame.column->addWidget(text);
            if (longBody)
                for (int i = 0; i < 30; ++i)
                    frame.column->addWidget(new QLabel(QStringLiteral("Línia"), frame.body));
            QCoro::Task<int> result = openDialog(dialog);
            ASSERT_TRUE(pumpUntil([&] { return dialog->isVisible() && gap->isVisible(); }));
            QCoreApplication::processEvents();
            const QColor card = currentTheme().scheme.surfaceContainerHigh;
            const QImage drawn = window.grab().toImage();
            const QPoint inGap = gap->mapTo(&window, gap->rect().center());
            EXPECT_EQ(drawn.pixelColor(inGap), card) << (b == Brightness::dark ? "dark" : "light");
            const QScrollBar* bar = frame.scroll->verticalScrollBar();
            if (longBody) {
                ASSERT_GT(bar->maximum(), 0);
                EXPECT_LE(text->geometry().right(), frame.scroll->viewport()->width() - bar->width())
                    << "the text runs under the scroll bar";
            } else {
                EXPECT_EQ(bar->maximum(), 0);
                EXPECT_EQ(text->geometry().right(), frame.body->width() - 1) << "room kept for no bar";
            }
            dialog->reject();
            QCoro::waitFor(std::move(result));
            delete dialog;
        }
    }
    applyTheme(Brightness::light);
}

// A sheet that asks before it goes: Escape reaches it through its dismiss.
class AskingSheet : public QDialog {
public:
    using QDialog::QDialog;
    void reject() override {
        ++asked;
        if (letGo)
            QDialog::reject();
    }
    int asked = 0;
    bool letGo = false;
};

TEST_F(BackTest, EscapeClosesTheTopmostSheetWhereverTheFocusIs) {
    // A sheet hosted in the window, the focus left on the page under it.
    QPointer<AskingSheet> hosted = new AskingSheet(&window);
    markAsBottomSheet(hosted);
    (new QVBoxLayout(hosted))->addWidget(new QLineEdit(hosted));
    QCoro::Task<int> hostedResult = openDialog(hosted);
    ASSERT_TRUE(pumpUntil([&] { return hosted->isVisible(); }));
    QWidget* page = router->topPage()->findChild<QLineEdit*>(QStringLiteral("a-field"));
    page->setFocus();
    QTest::keyClick(page, Qt::Key_Escape);
    EXPECT_EQ(hosted->asked, 1) << "asked through its dismiss";
    EXPECT_TRUE(hosted->isVisible()) << "it may decline";
    hosted->letGo = true;
    QTest::keyClick(page, Qt::Key_Escape);
    EXPECT_EQ(QCoro::waitFor(std::move(hostedResult)), int(QDialog::Rejected));
    test::deliverPosted();
    EXPECT_EQ(top(), QStringLiteral("a")) << "the page stays";
    delete hosted;

    // A sheet of its own window: Escape at the sheet with no control focused, then at the page
    // behind it while a second one is open.
    for (bool atPage : {false, true}) {
        QPointer<BottomSheet> sheet = new BottomSheet(router->topPage());
        sheet->contentLayout()->addWidget(new QLabel(QStringLiteral("Res a triar"), sheet->panel()));
        QCoro::Task<int> result = openDialog(sheet);
        ASSERT_TRUE(pumpUntil([&] { return sheet->isVisible(); }));
        QTest::keyClick(atPage ? page : static_cast<QWidget*>(sheet), Qt::Key_Escape);
        EXPECT_EQ(QCoro::waitFor(std::move(result)), int(QDialog::Rejected));
        test::deliverPosted();
        EXPECT_EQ(top(), QStringLiteral("a"));
        delete sheet;
    }
    // With no sheet open, Escape goes back as before.
    QTest::keyClick(page, Qt::Key_Escape);
    ASSERT_TRUE(pumpUntil([&] { return top() == QStringLiteral("home"); }));
}

TEST_F(DesktopConventionsTest, SnacksLeaveThePagesButtonsFree) {
    QWidget host;
    host.resize(600, 400);
    auto* column = new QVBoxLayout(&host);
    column->addStretch(1);
    QPushButton* save = button(QStringLiteral("save"), &host);
    column->addWidget(save);
    host.show();
    auto* messenger = new SnackMessenger(&host);
    ASSERT_TRUE(pumpUntil([&] { return save->isVisible() && save->y() > 300; }));
    SnackBar* snack = messenger->show(QStringLiteral("S'ha desat"), std::nullopt, false);
    const QRect saveRect(save->mapTo(&host, QPoint(0, 0)), save->size());
    EXPECT_FALSE(snack->geometry().intersects(saveRect));
    EXPECT_LT(snack->geometry().bottom(), saveRect.top());
    // Without a button under it, the snack keeps to the bottom.
    save->hide();
    snack = messenger->show(QStringLiteral("S'ha desat"), std::nullopt, false);
    EXPECT_EQ(snack->geometry().bottom(), host.height() - 16 - 1);

    // Buttons of a scrolled list (cards) move from under it: it stays at the bottom over them.
    auto* scroll = new QScrollArea(&host);
    scroll->setWidgetResizable(true);
    auto* list = new QWidget();
    auto* rows = new QVBoxLayout(list);
    for (int i = 0; i < 30; ++i)
        rows->addWidget(button(QStringLiteral("card-%1").arg(i), list));
    scroll->setWidget(list);
    column->insertWidget(0, scroll, 10);
    ASSERT_TRUE(pumpUntil([&] { return scroll->isVisible() && scroll->height() > 300; }));
    snack = messenger->show(QStringLiteral("29 alumnes marcats com a presents"), std::nullopt, false);
    EXPECT_EQ(snack->geometry().bottom(), host.height() - 16 - 1);
}

} // namespace
} // namespace brevalo
