// Renders a sample page in both themes. With BREVALO_SHOTS_DIR set, the images are written there
// as PNG files so the look can be checked by eye.
#include "base/format.h"
#include "support/wait.h"
#include "ui/feedback.h"
#include "ui/style.h"
#include "ui/theme.h"
#include "ui/widgets/common_widgets.h"
#include "ui/widgets/guide_link.h"
#include "ui/widgets/text_field.h"
#include "ui/widgets/weight_choice.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>
#include <QVBoxLayout>
#include <QWindow>

#include <gtest/gtest.h>

namespace brevalo {
namespace {

// Builds the page from top to bottom: app bar, old course strip, then a body with a student list
// beside a form and an empty state. The theme is read once during construction for the bar height
// and the heading font, so the wanted theme must be applied before the call.
QWidget* samplePage(QWidget* window) {
    const AppTheme& theme = currentTheme();
    auto* page = new QWidget(window);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* bar = new QWidget(page);
    bar->setFixedHeight(theme.shapes.appBarHeight);
    auto* barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(16, 0, 8, 0);
    auto* title = new GroupAppBarTitle(std::nullopt, QStringLiteral("Llista de classe"), bar);
    title->setGroup(
        GroupHeading{QStringLiteral("3r B · ESO"), QStringLiteral("Matemàtiques"), QColor(0xFF00897B)});
    barLayout->addWidget(title, 1);
    auto* selector = new TermSelectorButton(1, bar);
    selector->setTerms({{1, QStringLiteral("1r trimestre"), 2024}, {2, QStringLiteral("2n trimestre"), 2025}},
                       2, 2025);
    barLayout->addWidget(selector);
    barLayout->addWidget(new GuideIconButton(WebGuide::competencies, bar));
    layout->addWidget(bar);

    // The strip receives its wording as a function of the two course names and its button ready
    // made. The lambda that makes the button is called on the spot, so that the button can be
    // styled inside the argument list.
    auto* strip = new OldCourseStrip(
        [](const QString& group, const QString& now) {
            return QStringLiteral("Aquest grup és del curs ") + group + QStringLiteral(". Ara som al curs ") +
                   now + QStringLiteral(".");
        },
        nullptr,
        [] {
            auto* b = new QPushButton(QStringLiteral("Continua al curs actual"));
            setButtonKind(b, ButtonKind::text);
            return b;
        }());
    strip->setCourses(2025, 2024, 2024);
    layout->addWidget(strip);

    auto* body = new QWidget(page);
    auto* bodyLayout = new QHBoxLayout(body);
    // The 16-pixel margin leaves a band of bare page at the left edge. The test samples its
    // background pixel at x 4, inside this band, so a margin of 4 or less would put a card under
    // the sample.
    bodyLayout->setContentsMargins(16, 16, 16, 16);
    bodyLayout->setSpacing(16);

    auto* card = new Card(body);
    card->contentLayout()->setContentsMargins(8, 12, 8, 12);
    card->contentLayout()->setSpacing(0);
    struct Row {
        qint64 id;
        QString first, last;
        std::optional<double> score;
        QString level;
        bool incomplete;
    };
    // The rows cover the different looks of a score badge: four scores with different levels, one
    // of them marked incomplete, and one student with neither score nor level.
    const Row rows[] = {
        {12, QStringLiteral("Anna"), QStringLiteral("Puig Vidal"), 9.2, QStringLiteral("AE"), false},
        {8, QStringLiteral("Biel"), QStringLiteral("Roca"), 7.45, QStringLiteral("AN"), false},
        {3, QStringLiteral("Carla"), QStringLiteral("Soler"), 5.5, QStringLiteral("AS"), true},
        {5, QStringLiteral("David"), QStringLiteral("Ferrer"), 3.2, QStringLiteral("NA"), false},
        {6, QStringLiteral("Elna"), QStringLiteral("Martí"), std::nullopt, QString(), false}};
    for (const Row& row : rows) {
        auto* tile =
            new ListTile(row.first + QLatin1Char(' ') + row.last,
                         row.incomplete ? QStringLiteral("Falta una nota") : QStringLiteral("3 activitats"));
        tile->setLeading(new StudentAvatar(row.id, row.first, row.last, 20));
        // An empty level becomes nullopt, so the badge is told that there is no level instead of
        // being given a blank one. For Elna both optionals are empty.
        tile->setTrailing(new ScoreBadge(
            row.score, row.level.isEmpty() ? std::nullopt : std::optional(row.level), row.incomplete));
        tile->setClickable(true);
        card->contentLayout()->addWidget(tile);
    }
    // Takes up the spare height below the last row, so the tiles stay together at the top of the
    // card.
    card->contentLayout()->addStretch(1);
    // The factors 3 here and 2 for the side column share out the width. Of 1100 pixels, 1100 - 32
    // for the margins - 16 for the gap = 1052 remain, so about 631 and 421 where the minimum sizes
    // allow it.
    bodyLayout->addWidget(card, 3);

    auto* side = new QWidget(body);
    auto* sideLayout = new QVBoxLayout(side);
    sideLayout->setContentsMargins(0, 0, 0, 0);
    sideLayout->setSpacing(12);
    auto* form = new Card(side);
    auto* heading = new QLabel(QStringLiteral("Nova activitat"), form);
    heading->setFont(theme.text.titleMedium);
    form->contentLayout()->addWidget(heading);
    // Left empty next to a filled field, so one picture shows the label in both states.
    form->contentLayout()->addWidget(new TextField(QStringLiteral("Nom de l'activitat"), form));
    auto* filled = new TextField(QStringLiteral("Descripció"), form);
    filled->setText(QStringLiteral("Examen tema 3"));
    form->contentLayout()->addWidget(filled);
    auto* combo = new QComboBox(form);
    combo->addItems({QStringLiteral("Numèrica"), QStringLiteral("Rúbrica")});
    form->contentLayout()->addWidget(combo);
    form->contentLayout()->addWidget(new QCheckBox(QStringLiteral("Compta per a la nota"), form));
    WeightChoice::Options weight;
    weight.label = QStringLiteral("Quant compta dins del bloc?");
    weight.describe = [](double w) {
        return QStringLiteral("Compta ") + formatNumber(w) + QStringLiteral(" vegades.");
    };
    // The starting weight is written with a decimal comma, as the Catalan interface shows numbers.
    // The controller belongs to the form, so it lives as long as the field that uses it.
    auto* weightText = new TextController(QStringLiteral("1,5"), form);
    form->contentLayout()->addWidget(new WeightChoice(weightText, weight, form));
    auto* buttons = new QHBoxLayout();
    auto* cancel = new QPushButton(QStringLiteral("Cancel·la"), form);
    setButtonKind(cancel, ButtonKind::text);
    auto* outlined = new QPushButton(QStringLiteral("Duplica"), form);
    setButtonKind(outlined, ButtonKind::outlined);
    auto* save = new QPushButton(QStringLiteral("Desa"), form);
    setButtonKind(save, ButtonKind::filled);
    // The stretch comes first and pushes the three buttons to the right edge of the form.
    buttons->addStretch(1);
    buttons->addWidget(cancel);
    buttons->addWidget(outlined);
    buttons->addWidget(save);
    form->contentLayout()->addLayout(buttons);
    form->contentLayout()->addWidget(new GuideLinkButton(WebGuide::esfera, form));
    sideLayout->addWidget(form);

    auto* emptyCard = new Card(side);
    auto* add = new QPushButton(QStringLiteral("Afegeix alumnes"));
    setButtonKind(add, ButtonKind::filled);
    emptyCard->contentLayout()->addWidget(
        new EmptyState(AppIcon::inbox, QStringLiteral("Encara no hi ha alumnes"),
                       QStringLiteral("Afegeix-los un a un o importa una llista."), add));
    // A stretch of 1 gives the empty state the height the form does not need.
    sideLayout->addWidget(emptyCard, 1);
    bodyLayout->addWidget(side, 2);
    layout->addWidget(body, 1);
    return page;
}

// Runs once per theme; the parameter is the brightness to apply.
class ScreenshotTest : public ::testing::TestWithParam<Brightness> {
protected:
    // The theme outlives the test, so light is restored for whatever runs next in the same
    // process.
    void TearDown() override { applyTheme(Brightness::light); }
};

TEST_P(ScreenshotTest, SamplePageRendersInTheTheme) {
    // Has to come before samplePage, which copies theme values into its widgets as it builds them.
    applyTheme(GetParam());
    QWidget window;
    window.setObjectName(QStringLiteral("sample-window"));
    window.setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(samplePage(&window));
    window.resize(1100, 960);
    window.show();
    auto* messenger = new SnackMessenger(&window);
    // A minute on display keeps the snack from expiring before the window is grabbed.
    messenger->setDisplayTime(60000);
    showSnackOn(messenger, QStringLiteral("S'ha esborrat la nota d'Anna Puig"),
                SnackAction{QStringLiteral("Desfés"), [] {}});
    // An exposed window can be painted, and the snack has to be visible too, or the picture would
    // miss it. The null checks come first because neither the native window nor the snack need
    // exist yet.
    ASSERT_TRUE(test::pumpUntil([&] {
        return window.windowHandle() != nullptr && window.windowHandle()->isExposed() &&
               messenger->current() != nullptr && messenger->current()->isVisible();
    }));
    test::deliverPosted();
    const QImage image = window.grab().toImage();
    ASSERT_FALSE(image.isNull());
    // The page background is the theme's surface colour.
    EXPECT_EQ(image.pixelColor(4, image.height() / 2).rgb(), currentTheme().scheme.surface.rgb());

    const QString folder = qEnvironmentVariable("BREVALO_SHOTS_DIR");
    // Without a folder the menu and dialog steps are skipped along with the files, so an ordinary
    // run ends at the pixel check above.
    if (!folder.isEmpty()) {
        QDir().mkpath(folder);
        // The theme is part of each file name, as in sample-dark.png, so the second run does not
        // overwrite the pictures of the first.
        const QString name =
            GetParam() == Brightness::dark ? QStringLiteral("dark") : QStringLiteral("light");
        image.save(folder + QStringLiteral("/sample-") + name + QStringLiteral(".png"));
        // The term menu, with a closed past year.
        if (auto* selector = window.findChild<TermSelectorButton*>()) {
            // Replaces the two terms of the page with five from three years, so the menu has
            // earlier years to draw next to 2025.
            selector->setTerms({{1, QStringLiteral("1r trimestre"), 2023},
                                {2, QStringLiteral("1r trimestre"), 2024},
                                {3, QStringLiteral("2n trimestre"), 2024},
                                {4, QStringLiteral("1r trimestre"), 2025},
                                {5, QStringLiteral("2n trimestre"), 2025}},
                               2, 2025);
            // The call returns while the menu is still open, which leaves time to wait for it,
            // grab it and close it here.
            QMenu* menu = selector->openMenu();
            ASSERT_TRUE(test::pumpUntil([&] { return menu->isVisible(); }));
            test::deliverPosted();
            menu->grab().save(folder + QStringLiteral("/menu-") + name + QStringLiteral(".png"));
            menu->close();
        }
        // The confirmation dialog too.
        QCoro::Task<bool> task =
            confirmDialog(&window, QStringLiteral("Esborra"), QStringLiteral("Esborrar el grup 3r B?"), true);
        // The dialog is looked up among the top-level widgets by object name, because
        // confirmDialog hands back only a task and no pointer to the dialog.
        ASSERT_TRUE(test::pumpUntil([] {
            for (QWidget* top : QApplication::topLevelWidgets())
                if (top->objectName() == QStringLiteral("confirm-dialog") && top->isVisible())
                    return true;
            return false;
        }));
        test::deliverPosted();
        // The list is returned by value, so closing a dialog inside the loop does not disturb the
        // iteration.
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top->objectName() == QStringLiteral("confirm-dialog") && top->isVisible()) {
                top->grab().save(folder + QStringLiteral("/dialog-") + name + QStringLiteral(".png"));
                top->close();
            }
        // The task ends only once its dialog has been answered or closed, so this wait must come
        // after the close above, or it would block. The answer itself is not checked.
        QCoro::waitFor(std::move(task));
    }
}

// Creates both instances; a further theme would need its own file name above, where anything but
// dark counts as light.
INSTANTIATE_TEST_SUITE_P(Themes, ScreenshotTest, ::testing::Values(Brightness::light, Brightness::dark));

} // namespace
} // namespace brevalo
