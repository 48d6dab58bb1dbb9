/*
 * Checks the building blocks of a screen: text labels, section headings, buttons with symbols, a
 * scrolling column of limited width, and dialogs awaited as coroutines. The label and button tests
 * build widgets under the light theme, switch the global theme to dark and compare the same
 * widgets again, so they cover restyling as well as creation. The column test lays out a block of
 * known size at several page widths. The dialog test suspends a coroutine on an open dialog, ends
 * the dialog in different ways and reads the answer the coroutine stored.
 */
#include "support/wait.h"
#include "ui/open_dialog.h"
#include "ui/style.h"
#include "ui/theme.h"
#include "ui/widgets/screen_parts.h"
#include "ui/widgets/symbols.h"

#include <QDialog>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace brevalo {
namespace {

using test::pumpUntil;

// Every test starts and ends in the light theme.
class ScreenPartsTest : public ::testing::Test {
protected:
    // The theme is shared by the whole process, so a test that ends in dark would change the
    // starting colours of the next one without this pair of calls.
    void SetUp() override { applyTheme(Brightness::light); }
    void TearDown() override { applyTheme(Brightness::light); }
};

// Reads the palette role a QLabel paints its text with, so it sees the effective colour whether it
// was set on the label or inherited.
QColor textColor(const QWidget* widget) {
    return widget->palette().color(QPalette::WindowText);
}

// QIcon has no comparison of its own, so icons are compared as rendered pixels. The size of 20
// matches the one the tests pass to symbolIcon; another size would scale the picture and break
// equality.
QImage iconImage(const QIcon& icon) {
    return icon.pixmap(20, 20).toImage();
}

TEST_F(ScreenPartsTest, LabelsReadInTheirStyleAndKeepTheirColourRoleAcrossThemes) {
    QWidget host;
    QLabel* muted = textLabel(QStringLiteral("Només les veus tu"),
                              {.style = &TextStyles::bodySmall, .color = &ColorScheme::onSurfaceVariant},
                              &host, QStringLiteral("muted"));
    QLabel* heading =
        textLabel(QStringLiteral("Color"), {.style = &TextStyles::titleMedium, .wrap = false}, &host);
    QLabel* centred = textLabel(QStringLiteral("Motiu"), {.bold = true, .alignment = Qt::AlignCenter}, &host);
    // Taken under the light theme from a label without a colour role, to show later that switching
    // to dark leaves such a label alone.
    const QColor plainInk = textColor(heading);

    EXPECT_EQ(muted->objectName(), QStringLiteral("muted"));
    EXPECT_EQ(muted->parentWidget(), &host);
    EXPECT_EQ(muted->font().pixelSize(), currentTheme().text.bodySmall.pixelSize());
    EXPECT_TRUE(muted->wordWrap());
    EXPECT_FALSE(heading->wordWrap());
    EXPECT_EQ(heading->font().pixelSize(), currentTheme().text.titleMedium.pixelSize());
    EXPECT_EQ(centred->font().pixelSize(), currentTheme().text.bodyMedium.pixelSize());
    EXPECT_EQ(centred->font().weight(), QFont::Bold);
    EXPECT_EQ(heading->font().weight(), currentTheme().text.titleMedium.weight());
    EXPECT_EQ(centred->alignment(), Qt::AlignCenter);
    EXPECT_EQ(textColor(muted), lightTheme().scheme.onSurfaceVariant);

    applyTheme(Brightness::dark);
    EXPECT_EQ(textColor(muted), darkTheme().scheme.onSurfaceVariant);
    // Without a role the label keeps what its palette gives.
    EXPECT_EQ(textColor(heading), plainInk);

    // This heading is created after the switch, so it must pick up the dark colours at
    // construction and not through a theme change.
    QLabel* section = sectionHeading(QStringLiteral("Eines"), &host, QStringLiteral("section"));
    EXPECT_EQ(section->font().weight(), QFont::Bold);
    EXPECT_EQ(section->font().pixelSize(), currentTheme().text.titleSmall.pixelSize());
    EXPECT_EQ(section->accessibleName(), QStringLiteral("Eines"));
    EXPECT_EQ(section->accessibleDescription(), QStringLiteral("Capçalera"));
    EXPECT_EQ(textColor(section), darkTheme().scheme.onSurfaceVariant);
}

TEST_F(ScreenPartsTest, ButtonSymbolsTakeTheInkOfTheirKindAndFollowTheTheme) {
    struct Case {
        ButtonKind kind;
        // A pointer to member names the colour role and not a colour, so one table row can be read
        // against both the light and the dark scheme.
        QColor ColorScheme::*ink;
    };
    const Case cases[] = {{ButtonKind::filled, &ColorScheme::onPrimary},
                          {ButtonKind::tonal, &ColorScheme::onSecondaryContainer},
                          {ButtonKind::outlined, &ColorScheme::primary},
                          {ButtonKind::text, &ColorScheme::primary},
                          {ButtonKind::destructive, &ColorScheme::onError}};
    QWidget host;
    QList<QPushButton*> buttons;
    for (const Case& c : cases) {
        QPushButton* button =
            pushButton(QStringLiteral("Desa"), {.kind = c.kind, .symbol = QStringLiteral("check")}, &host);
        EXPECT_EQ(buttonKindOf(button), c.kind);
        EXPECT_EQ(button->cursor().shape(), Qt::PointingHandCursor);
        EXPECT_GE(button->minimumHeight(), 48);
        // The property carries an explicit ink only. Buttons coloured by their kind leave it
        // unset, unlike the remove button below, which asks for the error colour.
        EXPECT_FALSE(button->property("brevaloTextColor").isValid());
        EXPECT_EQ(iconImage(button->icon()),
                  iconImage(symbolIcon(QStringLiteral("check"), lightTheme().scheme.*c.ink, 20)));
        buttons << button;
    }
    // Overrides what the kind would give: a text button would take the primary ink and a height of
    // at least 48, while this one asks for the error ink and 52.
    QPushButton* remove = pushButton(QStringLiteral("Esborra"),
                                     {.kind = ButtonKind::text,
                                      .symbol = QStringLiteral("delete"),
                                      .minHeight = 52,
                                      .ink = &ColorScheme::error},
                                     &host, QStringLiteral("remove"));
    EXPECT_EQ(remove->objectName(), QStringLiteral("remove"));
    EXPECT_EQ(remove->minimumHeight(), 52);
    EXPECT_EQ(remove->property("brevaloTextColor").value<QColor>(), lightTheme().scheme.error);
    QPushButton* plain = pushButton(QStringLiteral("Continua"), {.kind = ButtonKind::tonal}, &host);
    EXPECT_TRUE(plain->icon().isNull());

    applyTheme(Brightness::dark);
    // Buttons were appended in table order, so the index pairs each button with the case that made
    // it.
    for (int i = 0; i < buttons.size(); ++i)
        EXPECT_EQ(iconImage(buttons[i]->icon()),
                  iconImage(symbolIcon(QStringLiteral("check"), darkTheme().scheme.*cases[i].ink, 20)))
            << "kind " << int(cases[i].kind);
    EXPECT_EQ(remove->property("brevaloTextColor").value<QColor>(), darkTheme().scheme.error);
    EXPECT_EQ(iconImage(remove->icon()),
              iconImage(symbolIcon(QStringLiteral("delete"), darkTheme().scheme.error, 20)));
}

// 300 wide at least, 400 by preference.
class Block : public QWidget {
public:
    // The minimum width is what later stops the column from shrinking, while sizeHint gives the
    // 400 that a column which does not fill settles on.
    explicit Block(int minWidth, QWidget* parent) : QWidget(parent) { setMinimumSize(minWidth, 40); }
    QSize sizeHint() const override { return {400, 40}; }
};

TEST_F(ScreenPartsTest, AScrollColumnFillsUpToItsWidthAndStaysCentred) {
    struct Case {
        const char* name;
        ColumnLook look;
        int pageWidth;
        int columnX;
        int columnWidth;
        bool sidewaysBar;
    };
    // On the wide page the column stops at 600 and starts at (1000 - 600) / 2 = 200. On the narrow
    // one the 16-pixel side margins leave 500 - 32 = 468, and margins of 8 leave 484. Without fill
    // the block's preferred 400 counts, centred at 300. On a page of 300 only 268 would remain, so
    // the minimum of 350 holds and the content overflows sideways, with or without a bar to show
    // it.
    const Case cases[] = {
        {"wide page", {.maxWidth = 600}, 1000, 200, 600, false},
        {"narrow page", {.maxWidth = 600}, 500, 16, 468, false},
        {"own margins", {.maxWidth = 600, .margins = {8, 8, 8, 24}}, 500, 8, 484, false},
        {"as wide as asked", {.maxWidth = 600, .fill = false}, 1000, 300, 400, false},
        {"kept minimum", {.maxWidth = 600, .minWidth = 350}, 300, 16, 350, true},
        {"never sideways",
         {.maxWidth = 600, .minWidth = 350, .sideways = Qt::ScrollBarAlwaysOff},
         300,
         16,
         350,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ScrollColumn page = scrollColumn(c.look, nullptr, QStringLiteral("column-page"));
        // The scroll area is created without a parent, so this pointer owns it and deletes it with
        // its contents at the end of each case.
        const std::unique_ptr<QScrollArea> scroll(page.scroll);
        page.layout->addWidget(new Block(300, page.column));
        EXPECT_EQ(scroll->objectName(), QStringLiteral("column-page"));
        EXPECT_EQ(scroll->frameShape(), QFrame::NoFrame);
        EXPECT_EQ(page.layout->parentWidget(), page.column);
        EXPECT_EQ(page.layout->contentsMargins(), QMargins());
        scroll->resize(c.pageWidth, 400);
        scroll->show();
        // Layout happens through events after show, so the geometry is read only once the column
        // has a width and the posted events have been delivered.
        ASSERT_TRUE(pumpUntil([&] { return page.column->width() > 0; }));
        test::deliverPosted();
        EXPECT_EQ(page.column->x(), c.columnX);
        EXPECT_EQ(page.column->width(), c.columnWidth);
        EXPECT_EQ(scroll->horizontalScrollBar()->isVisible(), c.sidewaysBar);
    }
}

// The arguments are plain parameters, which are copied into the coroutine frame, so nothing
// depends on the lifetime of a lambda's captures. The optional behind the result pointer must
// outlive the task.
QCoro::Task<void> awaitDialog(QDialog* dialog, std::optional<int>* result) {
    *result = co_await openDialog(dialog);
}

TEST_F(ScreenPartsTest, AnOpenedDialogAnswersItsResultAlsoWhenItGoesAwayUnanswered) {
    enum class End { accept, reject, done, destroy };
    struct Case {
        End end;
        int expected;
    };
    // The value 7 differs from both Accepted and Rejected, so it shows that the dialog's own code
    // is passed on and not reduced to yes or no. A destroyed dialog counts as rejected.
    const Case cases[] = {{End::accept, QDialog::Accepted},
                          {End::reject, QDialog::Rejected},
                          {End::done, 7},
                          {End::destroy, QDialog::Rejected}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.end));
        // QPointer turns null when the dialog is deleted, whether by the destroy case or
        // otherwise, which makes the final delete harmless in every case.
        QPointer<QDialog> dialog = new QDialog();
        std::optional<int> result;
        QCoro::Task<void> waiting = awaitDialog(dialog, &result);
        ASSERT_TRUE(pumpUntil([&] { return dialog->isVisible(); }));
        EXPECT_FALSE(result.has_value());
        switch (c.end) {
        case End::accept:
            dialog->accept();
            break;
        case End::reject:
            dialog->reject();
            break;
        case End::done:
            dialog->done(7);
            break;
        case End::destroy:
            delete dialog;
            break;
        }
        // The coroutine resumes through the event loop, so the result may arrive some turns after
        // the dialog has ended.
        ASSERT_TRUE(pumpUntil([&] { return result.has_value(); }));
        EXPECT_EQ(*result, c.expected);
        EXPECT_TRUE(waiting.isReady());
        delete dialog;
    }
}

} // namespace
} // namespace brevalo
