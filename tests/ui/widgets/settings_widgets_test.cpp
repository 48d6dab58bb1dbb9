/*
 * Checks the dialogs and rows used on a settings page: a dialog that wants a word typed before it
 * confirms, a progress dialog that stays up while a task runs, a backup row with its local time,
 * and a settings group's width. The dialog tests start a coroutine first, pump events until its
 * dialog is visible, act on it and only then wait for the task. That order matters, because the
 * task cannot finish before the dialog has been dealt with or the work released.
 */
#include "base/app_error.h"
#include "support/task_wait.h"
#include "support/wait.h"
#include "ui/widgets/progress_dialog.h"
#include "ui/widgets/settings_widgets.h"
#include "ui/widgets/type_to_confirm_dialog.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace brevalo {
namespace {

// Looks among the window's children first and then among the top-level widgets, so a dialog is
// found with or without that parent. Hidden dialogs are skipped, so null means that none is
// showing even if a closed one has not been deleted yet.
ProgressDialog* shownProgress(QWidget* window) {
    for (auto* d : window->findChildren<ProgressDialog*>())
        if (d->isVisible())
            return d;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* d = qobject_cast<ProgressDialog*>(top); d && d->isVisible())
            return d;
    return nullptr;
}

} // namespace

TEST(TypeToConfirmDialogTest, OnlyTheWordEnablesTheConfirmingButton) {
    TypeToConfirmDialog dialog(QStringLiteral("Confirma-ho"),
                               QStringLiteral("Per esborrar-ho tot, escriu ESBORRA:"),
                               QStringLiteral("ESBORRA"), QStringLiteral("Esborra-ho tot"));
    EXPECT_FALSE(dialog.confirmButton()->isEnabled());
    EXPECT_EQ(dialog.field()->placeholderText(), QStringLiteral("ESBORRA"));
    // Case and surrounding spaces do not count, so "  EsBorra  " matches ESBORRA. An extra full
    // stop, a missing letter or an empty field does not.
    const struct {
        const char* text;
        bool enabled;
    } cases[] = {{"ESBORRA", true},   {"esborra", true}, {"  EsBorra  ", true},
                 {"ESBORRA.", false}, {"ESBORR", false}, {"", false}};
    for (const auto& c : cases) {
        dialog.field()->setText(QString::fromUtf8(c.text));
        EXPECT_EQ(dialog.confirmButton()->isEnabled(), c.enabled) << c.text;
    }
}

TEST(TypeToConfirmDialogTest, AnswersTrueFalseOrNothing) {
    QWidget window;
    window.resize(600, 400);
    window.show();
    // Opens the dialog, runs one action on it and returns the task's answer. The task is awaited
    // last because it stays suspended until the action closes the dialog.
    const auto answer = [&](const std::function<void(TypeToConfirmDialog*)>& act) {
        auto asking = TypeToConfirmDialog::ask(&window, QStringLiteral("Confirma-ho"),
                                               QStringLiteral("Escriu ESBORRA:"), QStringLiteral("ESBORRA"),
                                               QStringLiteral("Esborra-ho tot"));
        TypeToConfirmDialog* dialog = nullptr;
        test::pumpUntil([&] {
            for (auto* d : window.findChildren<TypeToConfirmDialog*>())
                if (d->isVisible())
                    dialog = d;
            for (QWidget* top : QApplication::topLevelWidgets())
                if (auto* d = qobject_cast<TypeToConfirmDialog*>(top); d && d->isVisible())
                    dialog = d;
            return dialog != nullptr;
        });
        EXPECT_TRUE(dialog);
        if (dialog)
            act(dialog);
        return test::waitTask(std::move(asking));
    };
    EXPECT_EQ(answer([](TypeToConfirmDialog* d) {
                  QTest::keyClicks(d->field(), QStringLiteral("esborra"));
                  d->confirmButton()->click();
              }),
              std::optional<bool>(true));
    EXPECT_EQ(answer([](TypeToConfirmDialog* d) {
                  d->findChild<QPushButton*>(QStringLiteral("type-confirm-cancel"))->click();
              }),
              std::optional<bool>(false));
    // Dismissing the dialog is kept apart from pressing Cancel: it gives no answer at all, where
    // the button gives false.
    EXPECT_EQ(answer([](TypeToConfirmDialog* d) { d->reject(); }), std::nullopt);
}

TEST(RunWithProgressTest, ClosesTheDialogAndHandsBackTheResultOrTheSameFailure) {
    QWidget window;
    window.resize(600, 400);
    window.show();
    bool release = false;
    // Works until the flag is set, which holds the dialog open for as long as the test needs. The
    // named std::function keeps the lambda's captures alive while the coroutine is suspended,
    // since they live in the closure and not in the coroutine frame.
    std::function<QCoro::Task<int>()> work = [&]() -> QCoro::Task<int> {
        co_await test::NextTurn{};
        while (!release)
            co_await test::NextTurn{};
        co_return 42;
    };
    auto running = runWithProgress<int>(&window, QStringLiteral("Restaurant la còpia…"), work);
    ASSERT_TRUE(test::pumpUntil([&] { return shownProgress(&window) != nullptr; }));
    ProgressDialog* dialog = shownProgress(&window);
    EXPECT_EQ(dialog->message(), QStringLiteral("Restaurant la còpia…"));
    // Neither Escape nor a close request ends it while the task runs.
    QTest::keyClick(dialog, Qt::Key_Escape);
    dialog->reject();
    test::deliverPosted();
    EXPECT_TRUE(dialog->isVisible());
    // The loop in the task sees the flag on its next turn and returns 42.
    release = true;
    EXPECT_EQ(test::waitTask(std::move(running)), 42);
    ASSERT_TRUE(test::pumpUntil([&] { return shownProgress(&window) == nullptr; }));

    // Suspends once before throwing, so the failure arrives from a resumed coroutine and not from
    // the first call.
    std::function<QCoro::Task<void>()> failing = []() -> QCoro::Task<void> {
        co_await test::NextTurn{};
        throw AppError(QStringLiteral("No s'ha pogut"));
    };
    auto failingRun = runWithProgress(&window, QStringLiteral("Un moment"), failing);
    try {
        test::waitTask(std::move(failingRun));
        FAIL() << "no failure";
    } catch (const AppError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("No s'ha pogut"));
    }
    EXPECT_TRUE(test::pumpUntil([&] { return shownProgress(&window) == nullptr; }));
}

TEST(BackupEntryTileTest, ShowsTheLocalMomentAndARestoreOnlyWithAnAction) {
    // The time zone belongs to the process, so the old value is kept and put back at the end. Each
    // change of TZ is followed by tzset, which makes the C library read it again.
    const QByteArray previous = qgetenv("TZ");
    qputenv("TZ", "Europe/Madrid");
    tzset();
    // Sunday 23:30 UTC is already Monday in Barcelona.
    const QDateTime sunday(QDate(2025, 2, 2), QTime(23, 30), Qt::UTC);
    // Madrid is one hour ahead of UTC in February, so 23:30 on the 2nd becomes 00:30 on the 3rd.
    // The empty callback leaves the restore button visible in the row's API but disabled.
    BackupEntryTile withoutAction(sunday, {});
    EXPECT_EQ(withoutAction.title(), QStringLiteral("dilluns 3 de febrer, 00:30"));
    EXPECT_FALSE(withoutAction.restoreButton()->isEnabled());
    EXPECT_EQ(withoutAction.restoreButton()->text(), QStringLiteral("Restaura"));
    int restored = 0;
    BackupEntryTile withAction(sunday, [&] { ++restored; });
    withAction.restoreButton()->click();
    EXPECT_EQ(restored, 1);
    if (previous.isEmpty())
        qunsetenv("TZ");
    else
        qputenv("TZ", previous);
    tzset();
}

TEST(SettingsGroupTest, WithoutOuterSpacingItSpansItsSection) {
    QWidget section;
    auto* layout = new QVBoxLayout(&section);
    layout->setContentsMargins(0, 0, 0, 0);
    // With zero margins on both the section and the group, the group must get the full 500 pixels.
    auto* group = new SettingsGroup({new QLabel(QStringLiteral("Fila"))}, QMargins(0, 0, 0, 0));
    layout->addWidget(group);
    section.resize(500, 200);
    section.show();
    test::deliverPosted();
    EXPECT_EQ(group->width(), 500);
}

} // namespace brevalo
