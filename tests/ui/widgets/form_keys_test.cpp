// The keys that save a form or a dialog, required fields, and where the focus goes when a card or a
// file chooser opens and closes.
#include "support/fake_native_services.h"
#include "support/input.h"
#include "support/wait.h"
#include "ui/desktop_conventions.h"
#include "ui/dialog_host.h"
#include "ui/form_keys.h"
#include "ui/open_dialog.h"
#include "ui/share_files.h"
#include "ui/theme.h"
#include "ui/widgets/edit_dialog_frame.h"
#include "ui/widgets/focus_ring.h"

#include <QApplication>
#include <QCoroTask>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace brevalo {
namespace {

using test::pumpUntil;

template <class W> W* named(QWidget* parent, const QString& name) {
    auto* w = new W(parent);
    w->setObjectName(name);
    return w;
}

// A window holding a form page: a plain field, a field that answers Return itself (it moves on),
// a required field, a multi-line text and the save button; beside the form, a field of no form.
class FormKeysTest : public ::testing::Test {
protected:
    void SetUp() override {
        applyTheme(Brightness::light);
        window.resize(700, 560);
        auto* column = new QVBoxLayout(&window);
        form = new QWidget(&window);
        auto* formColumn = new QVBoxLayout(form);
        plain = named<QLineEdit>(form, QStringLiteral("plain"));
        ownReturn = named<QLineEdit>(form, QStringLiteral("own-return"));
        required = named<QLineEdit>(form, QStringLiteral("required"));
        requiredError = named<QLabel>(form, QStringLiteral("required-error"));
        text = named<QPlainTextEdit>(form, QStringLiteral("text"));
        save = new QPushButton(QStringLiteral("Desa"), form);
        save->setObjectName(QStringLiteral("save"));
        for (QWidget* w :
             std::initializer_list<QWidget*>{plain, ownReturn, required, requiredError, text, save})
            formColumn->addWidget(w);
        outside = named<QLineEdit>(&window, QStringLiteral("outside"));
        column->addWidget(form);
        column->addWidget(outside);
        QObject::connect(save, &QPushButton::clicked, [this] { ++saves; });
        QObject::connect(ownReturn, &QLineEdit::returnPressed, [this] { ++ownReturns; });
        QObject::connect(required, &QLineEdit::returnPressed, [this] { plain->setFocus(); });
        setFormSave(form, save);
        markRequired(required, requiredError);
        hostDialogsIn(&window);
        window.show();
        window.activateWindow();
        ASSERT_TRUE(pumpUntil([&] { return QApplication::activeWindow() == &window; }));
    }

    QWidget* focused() const { return window.focusWidget(); }

    QWidget window;
    QWidget* form = nullptr;
    QLineEdit* plain = nullptr;
    QLineEdit* ownReturn = nullptr;
    QLineEdit* required = nullptr;
    QLabel* requiredError = nullptr;
    QPlainTextEdit* text = nullptr;
    QPushButton* save = nullptr;
    QLineEdit* outside = nullptr;
    int saves = 0;
    int ownReturns = 0;
};

TEST_F(FormKeysTest, CtrlReturnCtrlSAndReturnInASingleLineFieldSave) {
    struct Case {
        const char* what;
        QWidget* where;
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        int saves;      // after the key
        int ownReturns; // the field's own Return action
    };
    const Case cases[] = {
        {"Ctrl+Return in the multi-line text", text, Qt::Key_Return, Qt::ControlModifier, 1, 0},
        {"Ctrl+Enter of the keypad in a field", plain, Qt::Key_Enter,
         Qt::ControlModifier | Qt::KeypadModifier, 1, 0},
        {"Ctrl+S on the save button", save, Qt::Key_S, Qt::ControlModifier, 1, 0},
        {"Ctrl+S in a field with its own Return", ownReturn, Qt::Key_S, Qt::ControlModifier, 1, 0},
        {"Return in a plain field", plain, Qt::Key_Return, Qt::NoModifier, 1, 0},
        {"Return in a field that answers it", ownReturn, Qt::Key_Return, Qt::NoModifier, 0, 1},
        {"Return in the multi-line text", text, Qt::Key_Return, Qt::NoModifier, 0, 0},
        {"Ctrl+Return outside the form", outside, Qt::Key_Return, Qt::ControlModifier, 0, 0},
        {"Return outside the form", outside, Qt::Key_Return, Qt::NoModifier, 0, 0},
    };
    for (const Case& c : cases) {
        saves = ownReturns = 0;
        text->clear();
        QWidget* target = c.where;
        target->setFocus();
        QTest::keyClick(target, c.key, c.mods);
        EXPECT_EQ(saves, c.saves) << c.what;
        EXPECT_EQ(ownReturns, c.ownReturns) << c.what;
    }
    text->clear();
    text->setFocus();
    QTest::keyClick(text, Qt::Key_Return);
    EXPECT_EQ(text->toPlainText(), QStringLiteral("\n")) << "Return in the text is a new line, as before";
    // A save that cannot run now (disabled) takes the key and does nothing.
    saves = 0;
    save->setEnabled(false);
    QTest::keyClick(plain, Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(saves, 0);
}

TEST_F(FormKeysTest, ReturnOnABlankRequiredFieldSaysObligatoriAndStays) {
    required->setText(QStringLiteral("   "));
    required->setFocus();
    QTest::keyClick(required, Qt::Key_Return);
    EXPECT_EQ(focused(), required) << "it does not move on";
    EXPECT_FALSE(requiredError->isHidden());
    EXPECT_EQ(requiredError->text(), QStringLiteral("Obligatori"));
    EXPECT_EQ(saves, 0);
    // Typed, its Return is its own again.
    QTest::keyClicks(required, QStringLiteral("Nom"));
    EXPECT_TRUE(requiredError->isHidden());
    QTest::keyClick(required, Qt::Key_Return);
    EXPECT_EQ(focused(), plain);
}

// A card with a multi-line field: the first Tab from the field goes to the confirming button, not to
// "Cancel·la", Ctrl+Return confirms, and the form of the page under it is not saved.
TEST_F(FormKeysTest, ADialogConfirmsWithCtrlReturnAndTabsToItsConfirmFirst) {
    plain->setFocus();
    auto* dialog = new QDialog(&window);
    EditDialogFrame frame = editDialogFrame(dialog, QStringLiteral("Comentari"), {});
    auto* field = named<QPlainTextEdit>(dialog, QStringLiteral("comment"));
    field->setTabChangesFocus(true);
    frame.column->addWidget(field);
    QPushButton* confirm =
        addCancelAndConfirm(frame.buttons, dialog, QStringLiteral("Desa"), QStringLiteral("comment-cancel"),
                            QStringLiteral("comment-save"));
    QObject::connect(confirm, &QPushButton::clicked, dialog, &QDialog::accept);
    dialog->setProperty("brevaloInitialFocus", QVariant::fromValue<QObject*>(field));
    QCoro::Task<int> result = openDialog(dialog);
    ASSERT_TRUE(pumpUntil([&] { return field->hasFocus(); }));

    QTest::keyClick(field, Qt::Key_Tab);
    EXPECT_EQ(focused()->objectName(), QStringLiteral("comment-save"));
    QTest::keyClick(focused(), Qt::Key_Tab);
    EXPECT_EQ(focused()->objectName(), QStringLiteral("comment-cancel"));
    QTest::keyClick(focused(), Qt::Key_Backtab);
    QTest::keyClick(focused(), Qt::Key_Backtab);
    ASSERT_EQ(focused(), field);

    QTest::keyClicks(field, QStringLiteral("Molt bo"));
    QTest::keyClick(field, Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(QCoro::waitFor(std::move(result)), int(QDialog::Accepted));
    EXPECT_EQ(field->toPlainText(), QStringLiteral("Molt bo"));
    EXPECT_EQ(saves, 0) << "the page's form stays as it was";
    delete dialog;
}

// A card shows the ring on its first control as it opens, whether a key or a click opened it; when
// it closes, the focus goes back where it was.
TEST_F(FormKeysTest, ADialogShowsTheRingAtOnceAndGivesTheFocusBack) {
    for (bool byMouse : {false, true}) {
        plain->setFocus();
        QTest::keyClick(plain, Qt::Key_Tab);
        ASSERT_EQ(focused(), ownReturn);
        if (byMouse) {
            test::click(ownReturn);
            ASSERT_FALSE(keyboardInUse());
        }
        auto* dialog = new QDialog(&window);
        auto* layout = new QVBoxLayout(dialog);
        QPushButton* ok = named<QPushButton>(dialog, QStringLiteral("ok"));
        layout->addWidget(named<QLabel>(dialog, QStringLiteral("question")));
        layout->addWidget(ok);
        QObject::connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
        QCoro::Task<int> result = openDialog(dialog);
        FocusRing* ring = window.findChild<FocusRing*>(QStringLiteral("focus-ring"));
        ASSERT_NE(ring, nullptr);
        EXPECT_TRUE(pumpUntil([&] { return ring->isVisible() && ring->target() == ok; })) << byMouse;
        EXPECT_TRUE(ring->geometry().contains(QRect(ok->mapTo(&window, QPoint(0, 0)), ok->size())))
            << byMouse;
        QTest::keyClick(ok, Qt::Key_Return);
        EXPECT_EQ(QCoro::waitFor(std::move(result)), int(QDialog::Accepted));
        EXPECT_TRUE(pumpUntil([&] { return focused() == ownReturn; })) << byMouse;
        delete dialog;
    }
}

// The control that opened a card went while the card was open (its list was built again): the
// focus goes to the control of the same name, else to the one now in its place.
TEST_F(FormKeysTest, TheFocusGoesToWhatTookTheOpenersPlace) {
    auto* formColumn = qobject_cast<QVBoxLayout*>(form->layout());
    for (const bool sameName : {true, false}) {
        auto* opener = named<QPushButton>(form, QStringLiteral("opener"));
        formColumn->addWidget(opener);
        opener->show();
        opener->setFocus(Qt::TabFocusReason);
        ASSERT_EQ(focused(), opener);
        auto* dialog = new QDialog(&window);
        auto* layout = new QVBoxLayout(dialog);
        QPushButton* ok = named<QPushButton>(dialog, QStringLiteral("ok"));
        layout->addWidget(ok);
        QObject::connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
        QCoro::Task<int> result = openDialog(dialog);
        ASSERT_TRUE(pumpUntil([&] { return focused() == ok; }));
        const int at = formColumn->indexOf(opener);
        delete opener;
        auto* again = named<QPushButton>(form, sameName ? QStringLiteral("opener") : QStringLiteral("other"));
        formColumn->insertWidget(at, again);
        again->show();
        QTest::keyClick(ok, Qt::Key_Return);
        EXPECT_EQ(QCoro::waitFor(std::move(result)), int(QDialog::Accepted));
        EXPECT_TRUE(pumpUntil([&] { return focused() == again; }))
            << sameName << ": "
            << (focused() ? focused()->objectName().toStdString() : std::string("(none)"));
        delete again;
        delete dialog;
    }
}

// The system's file chooser is a window of its own; once it is gone, the focus is back on the control
// that asked for it.
TEST_F(FormKeysTest, TheFocusComesBackAfterTheSaveDialog) {
    test::FakeNativeServices native;
    native.saveAnswer = std::nullopt; // dismissed
    native.whileSaveDialogOpen = [this] { save->clearFocus(); };
    save->setFocus();
    ASSERT_EQ(focused(), save);
    const SaveResult result =
        QCoro::waitFor(saveBytesAs(QByteArrayLiteral("x"), QStringLiteral("a.pdf"), save));
    EXPECT_EQ(result.status, SaveResult::Status::dismissed);
    EXPECT_EQ(focused(), save);
}

} // namespace
} // namespace brevalo
