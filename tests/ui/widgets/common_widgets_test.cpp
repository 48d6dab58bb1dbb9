/*
 * Tries the shared widgets one by one through what a user or a screen reader would get from them:
 * pixels, texts, sizes, focus and signals. The drawing tests paint the same thing twice, once
 * through the program and once by a plain reference, and compare the images. The tests of menus
 * and views send clicks or new data and pump events until the widget has caught up. The label
 * tests change the width, font or text and check that the shortened text or the kept height
 * follows. Expected colours are mostly asked from the current theme, which belongs to the whole
 * process, so the test that switches it goes back to light.
 */
#include "base/app_error.h"
#include "support/input.h"
#include "support/wait.h"
#include "ui/theme.h"
#include "ui/widgets/common_widgets.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/min_tap_target.h"
#include "ui/widgets/symbol_codepoints.h"
#include "ui/widgets/symbols.h"
#include "ui/widgets/text_field.h"
#include "ui/widgets/wrapped_label.h"

#include "l10n/app_localizations.h"
#include <QLineEdit>

#include <QAbstractButton>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QRawFont>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTest>
#include <QTextDocument>
#include <QTextLayout>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <thread>

namespace brevalo {
namespace {

using Kind = TermMenuEntry::Kind;

// What `paint` draws into a square of `pixels`, as a fresh pixmap would hold it.
QImage paintedSquare(int pixels, const std::function<void(QPainter*, const QRectF&)>& paint) {
    QPixmap pixmap(pixels, pixels);
    // A new pixmap holds undefined pixels; without the fill two equal drawings could differ in
    // their background.
    pixmap.fill(Qt::transparent);
    {
        // The painter lives in a block of its own because it has to finish before the pixmap is
        // read.
        QPainter painter(&pixmap);
        paint(&painter, QRectF(0, 0, pixels, pixels));
    }
    return pixmap.toImage();
}

// Icons are painted at the scale they are shown at, when first shown: each scale gets its own
// pixels, and a request for more pixels than the normal ones hold gets the high-density ones.
TEST(PaintedIconTest, EachScaleIsPaintedAtItsOwnSizeWhenAskedFor) {
    const QColor ink(0x20, 0x40, 0x80);
    QIcon icon;
    {
        // What the icon draws is held by the icon, not by its maker's locals.
        const AppIcon shape = AppIcon::check;
        // This copy and the shape are gone when the block ends, yet the icon paints later. The
        // closure therefore captures by value; references would dangle.
        const QColor colour = ink;
        icon = iconFromPainter(24, [=](QPainter* p, const QRectF& r) { paintIcon(p, shape, r, colour); });
    }
    auto expected = [&](int pixels) {
        return paintedSquare(pixels,
                             [&](QPainter* p, const QRectF& r) { paintIcon(p, AppIcon::check, r, ink); });
    };
    struct Case {
        QSize size;
        qreal scale;
        int pixels; // of the pixmap shown
        qreal pixmapScale;
        bool asPainted; // not a scaled copy
    };
    // Smaller requests are scaled down from the normal pixmap; larger ones on a normal screen get
    // it as it is.
    for (const Case& c : {Case{{24, 24}, 1.0, 24, 1.0, true}, Case{{40, 40}, 1.0, 24, 1.0, true},
                          Case{{16, 16}, 1.0, 16, 1.0, false}, Case{{24, 24}, 2.0, 48, 2.0, true}}) {
        SCOPED_TRACE(testing::Message() << c.size.width() << " at " << c.scale);
        // The size is in logical pixels: 24 at a scale of 2.0 asks for 48 real ones and gets the
        // high-density pixmap, while 40 at 1.0 gets the 24 one, since an icon is not enlarged.
        const QPixmap shown = icon.pixmap(c.size, c.scale);
        QImage image = shown.toImage();
        EXPECT_EQ(image.width(), c.pixels);
        EXPECT_EQ(shown.devicePixelRatio(), c.pixmapScale);
        // A scaled copy is smoothed and has no exact reference, so its size and ratio are as far
        // as the check goes.
        if (!c.asPainted)
            continue;
        image.setDevicePixelRatio(1.0);
        // Images in different formats do not compare equal even with the same pixels, so both
        // sides are converted to one format first.
        EXPECT_EQ(image.convertToFormat(QImage::Format_ARGB32_Premultiplied),
                  expected(c.pixels).convertToFormat(QImage::Format_ARGB32_Premultiplied));
    }
    EXPECT_EQ(icon.availableSizes(), QList<QSize>({QSize(24, 24), QSize(48, 48)}));
}

// A symbol is its name drawn in the symbol font, centred in its square: drawn from its glyph, at
// any size and in any square, it looks the same. A name the font has no symbol for is drawn as text.
TEST(SymbolTest, DrawsWhatTheSymbolFontDrawsForTheName) {
    const QColor ink(0x20, 0x40, 0x80);
    auto asText = [&](const QString& name, const QRectF& square) {
        // The returned function runs after this call is over, so it keeps copies of the name and
        // the square.
        return [=](QPainter* p, const QRectF&) {
            QFont font(symbolFamily());
            // The shorter side sets the size: in the 56 by 40 square the symbol is 40 pixels high
            // and is centred in the extra width.
            font.setPixelSize(int(std::min(square.width(), square.height())));
            font.setStyleStrategy(QFont::PreferAntialias);
            font.setHintingPreference(QFont::PreferNoHinting);
            p->setRenderHint(QPainter::TextAntialiasing);
            p->setFont(font);
            p->setPen(ink);
            p->drawText(square, Qt::AlignCenter, name);
        };
    };
    struct Case {
        QString name;
        QRectF square;
        int pixels;
        // False for a name that the font has no symbol for and that is therefore drawn as letters.
        bool symbol = true;
    };
    // Besides two plain squares, the cases cover one that does not start at the origin, one wider
    // than high, and a name that is no symbol.
    for (const Case& c : {Case{QStringLiteral("settings"), {0, 0, 24, 24}, 24},
                          Case{QStringLiteral("more_vert"), {0, 0, 20, 20}, 20},
                          Case{QStringLiteral("sticky_note_2"), {4, 4, 14, 14}, 22},
                          Case{QStringLiteral("settings"), {0, 0, 56, 40}, 56},
                          Case{QStringLiteral("not_a_symbol"), {0, 0, 24, 24}, 24, false}}) {
        SCOPED_TRACE(c.name.toStdString() + " in " + std::to_string(c.square.width()));
        const QImage drawn = paintedSquare(
            c.pixels, [&](QPainter* p, const QRectF&) { paintSymbol(p, c.name, c.square, ink); });
        const QImage expected = paintedSquare(c.pixels, asText(c.name, c.square));
        EXPECT_EQ(drawn, expected);
        if (c.symbol) {
            // Two blank images would also be equal, for instance if both drawings came out empty,
            // so the result is compared with an untouched square too.
            EXPECT_NE(drawn, paintedSquare(c.pixels, [](QPainter*, const QRectF&) {})) << "nothing drawn";
        }
    }
    // A name the font lacks but the program draws (the competencies' empty state) gets its
    // stand-in, not the name as text.
    auto symbolAt24 = [&](const QString& name) {
        return paintedSquare(24, [&](QPainter* p, const QRectF&) {
            paintSymbol(p, name, {0, 0, 24, 24}, ink);
        });
    };
    EXPECT_EQ(symbolAt24(QStringLiteral("target")), symbolAt24(QStringLiteral("adjust")));
    EXPECT_NE(symbolAt24(QStringLiteral("target")),
              paintedSquare(24, asText(QStringLiteral("target"), {0, 0, 24, 24})));
    // Off the interface's thread (into an image) a symbol is drawn all the same.
    auto intoImage = [&](const QString& name) {
        // An image and not a pixmap, because Qt lets a thread other than the interface's paint
        // into a QImage.
        QImage image(24, 24, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        paintSymbol(&painter, name, QRectF(0, 0, 24, 24), ink);
        return image;
    };
    QImage elsewhere;
    // The join comes before the image is read, so the two threads do not touch it at the same
    // time.
    std::thread([&] { elsewhere = intoImage(QStringLiteral("settings")); }).join();
    EXPECT_EQ(elsewhere, intoImage(QStringLiteral("settings")));
}

// The code points the program knows must be the glyphs the font makes of the names as ligatures,
// in the order their lookup relies on.
TEST(SymbolTest, KnownCodepointsAreTheFontsLigatures) {
    QFont font(symbolFamily());
    font.setPixelSize(24);
    const QRawFont face = QRawFont::fromFont(font);
    // Qt may quietly hand over another font when the family is not found. Glyph numbers have a
    // meaning only within one font, so the test stops there.
    ASSERT_EQ(face.familyName(), symbolFamily());
    // Names the program draws that the font has no ligature for: another of its glyphs.
    const QStringList kStandIns{QStringLiteral("target")};
    const char* previous = "";
    for (const SymbolCodepoint& entry : symbolCodepoints()) {
        SCOPED_TRACE(entry.name);
        // Strictly less, so a repeated name fails just like one out of order. The comparison
        // starts from an empty string, which a first name with letters passes.
        EXPECT_LT(std::strcmp(previous, entry.name), 0) << "out of order after " << previous;
        previous = entry.name;
        const QString name = QString::fromLatin1(entry.name);
        EXPECT_EQ(symbolCodepoint(name), entry.codepoint);
        // A code point may need two UTF-16 units, which fromUcs4 takes care of.
        const QList<quint32> glyph = face.glyphIndexesForString(QString::fromUcs4(&entry.codepoint, 1));
        if (kStandIns.contains(name)) {
            ASSERT_EQ(glyph.size(), 1);
            EXPECT_NE(glyph.first(), 0u) << "the stand-in is not in the font";
            continue;
        }
        // Shapes the name as ordinary text in the symbol font. When the font knows it as a
        // ligature, the letters collapse into one glyph: the eight of "settings" give a single
        // index, which must be the one found through the code point.
        QTextLayout layout(name, font);
        layout.beginLayout();
        layout.createLine();
        layout.endLayout();
        const QList<QGlyphRun> runs = layout.glyphRuns();
        ASSERT_EQ(runs.size(), 1);
        ASSERT_EQ(runs.first().glyphIndexes().size(), 1) << "not a ligature of the font";
        EXPECT_EQ(glyph, runs.first().glyphIndexes());
    }
    // Three ways to miss: a name not in the table, a known name followed by a letter outside
    // ASCII, and one of 60 letters. The lookup answers with an empty value and neither a partial
    // match nor a neighbour.
    EXPECT_EQ(symbolCodepoint(u"not_a_symbol"), std::nullopt);
    EXPECT_EQ(symbolCodepoint(u"settings\u00e9"), std::nullopt);
    EXPECT_EQ(symbolCodepoint(QString(60, u'a')), std::nullopt);
}

TEST(TermLabelTest, NamesTheSchoolYearOnlyWhenItIsNotTheCurrentOne) {
    const AppLocalizations& l10n = catalan();
    EXPECT_EQ(termLabel(l10n, {1, QStringLiteral("1r trimestre"), 2025}, 2025),
              QStringLiteral("1r trimestre"));
    // The term is of 2024 while the current year is 2025, so the year is added in brackets; in the
    // case above both are 2025 and the name stands alone.
    EXPECT_EQ(termLabel(l10n, {1, QStringLiteral("1r trimestre"), 2024}, 2025),
              QStringLiteral("1r trimestre (2024-25)"));
    // The word "trimestre" is shortened to "T." whether or not it begins with a capital; a name
    // without it stays whole.
    EXPECT_EQ(termShortName(QStringLiteral("Primer Trimestre")), QStringLiteral("Primer T."));
    EXPECT_EQ(termShortName(QStringLiteral("2n trimestre")), QStringLiteral("2n T."));
    EXPECT_EQ(termShortName(QStringLiteral("Estiu")), QStringLiteral("Estiu"));
    // The second half of the label is the last two digits of the next year: 2100 gives 00, written
    // with both digits.
    EXPECT_EQ(schoolYearLabel(2099), QStringLiteral("2099-00"));
}

QList<TermChoice> threeYears() {
    // The years go from old to new, the reverse of the menu, so the order in the menu has to be
    // made by termMenuEntries.
    return {{1, QStringLiteral("1r trimestre"), 2023}, {2, QStringLiteral("2n trimestre"), 2023},
            {3, QStringLiteral("1r trimestre"), 2024}, {4, QStringLiteral("2n trimestre"), 2024},
            {5, QStringLiteral("1r trimestre"), 2025}, {6, QStringLiteral("2n trimestre"), 2025}};
}

TEST(TermMenuTest, OpensTheCurrentAndSelectedYearsAndClosesTheRest) {
    // Term 3 is selected and belongs to 2024, and the current year is 2025, so these two years are
    // open. 2023 is neither and folds into a single row. The last argument holds the years opened
    // by hand, none so far.
    const QList<TermMenuEntry> entries = termMenuEntries(threeYears(), 3, 2025, {});
    // A term row carries its id as the value and headers carry 0, while a closed year carries its
    // year with a minus sign, -2023, which sets it apart from these positive ids. The last text of
    // a closed year also says what choosing it does.
    const QList<TermMenuEntry> expected = {
        {Kind::header, QStringLiteral("Curs 2025-26"), 0, QStringLiteral("Curs 2025-26")},
        {Kind::term, QStringLiteral("1r trimestre"), 5, QStringLiteral("1r trimestre")},
        {Kind::term, QStringLiteral("2n trimestre"), 6, QStringLiteral("2n trimestre")},
        {Kind::divider, {}, 0, {}},
        {Kind::header, QStringLiteral("Curs 2024-25"), 0, QStringLiteral("Curs 2024-25")},
        {Kind::term, QStringLiteral("1r trimestre"), 3, QStringLiteral("1r trimestre")},
        {Kind::term, QStringLiteral("2n trimestre"), 4, QStringLiteral("2n trimestre")},
        {Kind::closedYear, QStringLiteral("Curs 2023-24"), -2023,
         QStringLiteral("Curs 2023-24: mostra els trimestres")},
    };
    EXPECT_EQ(entries, expected);

    const QList<TermMenuEntry> opened = termMenuEntries(threeYears(), 3, 2025, {2023});
    // Three years of a header and two terms make 9 rows, and the two dividers between them make
    // 11. The divider at 7 is new: a closed year has none before it.
    ASSERT_EQ(opened.size(), 11);
    EXPECT_EQ(opened[7].kind, Kind::divider);
    EXPECT_EQ(opened[8].text, QStringLiteral("Curs 2023-24"));
    EXPECT_EQ(opened[9].value, 1);
    EXPECT_EQ(opened[10].value, 2);

    const QList<TermChoice> oneYear = {{7, QStringLiteral("1r"), 2025}, {8, QStringLiteral("2n"), 2025}};
    const QList<TermMenuEntry> plain = termMenuEntries(oneYear, std::nullopt, 2025, {});
    // With a single year there is nothing to tell apart, so the menu has the two terms and no
    // header.
    ASSERT_EQ(plain.size(), 2);
    EXPECT_EQ(plain[0].kind, Kind::term);
    EXPECT_EQ(plain[1].value, 8);
}

TEST(TermSelectorButtonTest, ReopensAClosedYearAndReportsTheChosenTerm) {
    QWidget window;
    auto* selector = new TermSelectorButton(9, &window);
    // Without terms the selector takes up no room at all.
    EXPECT_EQ(selector->sizeHint(), QSize(0, 0));
    selector->setTerms(threeYears(), 3, 2025);
    window.resize(300, 100);
    window.show();
    // The face is short for the eye, with the abbreviated name and the year on its own, while the
    // accessible name keeps the full term label.
    EXPECT_EQ(selector->faceName(), QStringLiteral("1r T."));
    EXPECT_EQ(selector->faceYear(), QStringLiteral("2024-25"));
    auto* face = selector->findChild<QAbstractButton*>(QStringLiteral("term-selector-face"));
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(face->toolTip(), QStringLiteral("Canvia de trimestre"));
    EXPECT_EQ(face->accessibleName(), QStringLiteral("1r trimestre (2024-25)"));
    EXPECT_EQ(face->height(), 40);
    auto* target = selector->findChild<MinTapTarget*>();
    ASSERT_NE(target, nullptr);
    // The visible face is 40 high, but the area around it that takes the tap is at least 48.
    EXPECT_GE(target->height(), 48);

    test::click(face, Qt::LeftButton);
    QMenu* menu = selector->menu();
    ASSERT_NE(menu, nullptr);
    auto* closedYear = menu->findChild<QAction*>(QStringLiteral("term-year-2023"));
    ASSERT_NE(closedYear, nullptr);
    // Clicks in the middle of the row as a user would. Choosing a closed year adds it to the
    // opened ones.
    test::click(menu, Qt::LeftButton, {}, menu->actionGeometry(closedYear).center());
    EXPECT_TRUE(selector->openedYears().contains(2023));
    // The menu opens again once the closing one is gone.
    ASSERT_TRUE(
        test::pumpUntil([&] { return selector->menu() != nullptr && selector->menu()->isVisible(); }));
    // The menu is asked for again and not taken from the earlier pointer, which belongs to the one
    // that closed. Term 1 is of 2023, so it has a row only now that the year is open.
    QAction* term1 = selector->menu()->findChild<QAction*>(QStringLiteral("term-1"));
    ASSERT_NE(term1, nullptr);

    QSignalSpy chosen(selector, &TermSelectorButton::termChosen);
    term1->trigger();
    ASSERT_EQ(chosen.count(), 1);
    EXPECT_EQ(chosen.first().first().value<TermChoice>().id, 1);
}

TEST(StudentAvatarTest, ThePaletteEntryFollowsTheId) {
    EXPECT_EQ(avatarColorFor(12).rgba(), 0xFF8E24AAu);
    EXPECT_EQ(avatarColorFor(8).rgba(), 0xFF3949ABu);
    EXPECT_EQ(avatarColorFor(-3).rgba(), 0xFFF4511Eu);
    // The smallest 64-bit number has no positive counterpart, so simply dropping its sign would
    // overflow. It still has to land on an entry of the palette, here the same one as id 8.
    EXPECT_EQ(avatarColorFor(std::numeric_limits<qint64>::min()).rgba(), 0xFF3949ABu);
    StudentAvatar avatar(12, QStringLiteral("Anna"), QStringLiteral("Puig"), 20);
    // The last argument is a radius: 20 gives a square of 40.
    EXPECT_EQ(avatar.size(), QSize(40, 40));
    EXPECT_EQ(avatar.initialsText(), QStringLiteral("AP"));
    // Bytes that do not decode as an image leave the avatar on its initials.
    avatar.setPhoto(QByteArray("not an image"));
    EXPECT_FALSE(avatar.showsPhoto());
}

TEST(ScoreBadgeTest, TextColourAndTooltip) {
    ScoreBadge none;
    EXPECT_EQ(none.text(), QStringLiteral("—"));
    EXPECT_EQ(none.color(), AppColors::readable(AppColors::scoreNone, currentTheme().brightness));
    EXPECT_TRUE(none.toolTip().isEmpty());

    // The score is shown with one decimal and a comma, so 4.95 reads 5,0, and its colour is that
    // of a pass: text and colour agree on the rounded score. The last argument marks the score as
    // incomplete, which brings the tooltip.
    ScoreBadge level(4.95, QStringLiteral("AS"), true);
    EXPECT_EQ(level.text(), QStringLiteral("5,0 · AS"));
    EXPECT_EQ(level.color(), AppColors::readable(AppColors::scorePass, currentTheme().brightness));
    EXPECT_EQ(level.toolTip(), QStringLiteral("Encara falta la nota d'algun bloc de la fórmula"));
    // Here the badge works out the level itself from the scale, AS for 4.95. The case below turns
    // the level off and keeps the number.
    ScoreBadge scaled(4.95, GradeScale::catalan, false, true, false);
    EXPECT_EQ(scaled.text(), QStringLiteral("5,0 · AS"));
    EXPECT_EQ(ScoreBadge(4.95, GradeScale::catalan, false, false, false).text(), QStringLiteral("5,0"));
    // Without a score there is no level either: the dash stands alone although the level was asked
    // for.
    EXPECT_EQ(ScoreBadge(std::nullopt, GradeScale::numeric, false, true, false).text(), QStringLiteral("—"));
    ScoreBadge large(7.5, std::nullopt, false, true);
    EXPECT_EQ(large.text(), QStringLiteral("7,5"));
    EXPECT_GT(large.sizeHint().height(), ScoreBadge(7.5).sizeHint().height());
}

// Badges one under another line up: every figure is as wide as any other.
TEST(ScoreBadgeTest, FiguresAreTabular) {
    for (const bool large : {false, true}) {
        // The figure 1 is the narrowest in most fonts, so it serves as the measure: with figures
        // of unequal width the other scores would come out wider.
        const int ones = ScoreBadge(1.1, std::nullopt, false, large).sizeHint().width();
        for (const double score : {0.0, 4.4, 7.7, 8.8})
            EXPECT_EQ(ScoreBadge(score, std::nullopt, false, large).sizeHint().width(), ones) << score;
    }
}

TEST(OldCourseStripTest, ShowsTheStripOnlyForAPastYear) {
    struct Case {
        std::optional<int> term;
        std::optional<int> group;
        std::optional<int> past;
    };
    // The current year is 2025 throughout. One past year is enough, whether it comes from the term
    // or from the group, and a missing year does not count as past. With both in the past, 2023
    // and 2024, the answer is 2023.
    for (const Case& c : {Case{2025, 2025, std::nullopt}, Case{2024, 2025, 2024}, Case{2025, 2023, 2023},
                          Case{std::nullopt, std::nullopt, std::nullopt}, Case{2023, 2024, 2023}}) {
        EXPECT_EQ(oldCoursePastYear(2025, c.term, c.group), c.past);
    }
    auto* content = new QWidget();
    OldCourseStrip strip(
        [](const QString& group, const QString& now) { return group + QStringLiteral(" / ") + now; }, content,
        new QPushButton(QStringLiteral("Continua")));
    strip.setCourses(2025, 2025, 2025);
    EXPECT_FALSE(strip.stripShown());
    strip.setCourses(2025, 2024, 2025);
    EXPECT_TRUE(strip.stripShown());
    // The past year comes first and the current one second, also when, as here, it is the term and
    // not the group that is old.
    EXPECT_EQ(strip.sentence(), QStringLiteral("2024-25 / 2025-26"));
}

TEST(GroupAppBarTitleTest, ShowsSubjectOrSubtitleAndTheGroupDot) {
    GroupAppBarTitle plain(std::nullopt, std::nullopt);
    EXPECT_TRUE(plain.nameText().isEmpty());
    plain.setGroup(GroupHeading{QStringLiteral("3r B"), QStringLiteral("Matemàtiques"), QColor(0xFF2E7D32)});
    EXPECT_EQ(plain.nameText(), QStringLiteral("3r B"));
    EXPECT_EQ(plain.secondLineText(), QStringLiteral("Matemàtiques"));
    // The new group has no subject, so the second line has to be cleared and must not go on
    // showing the subject of the previous one.
    plain.setGroup(GroupHeading{QStringLiteral("3r B"), QString(), QColor(0xFF2E7D32)});
    EXPECT_TRUE(plain.secondLineText().isEmpty());

    GroupAppBarTitle withSubtitle(QStringLiteral("Llista"), std::nullopt);
    withSubtitle.setGroup(
        GroupHeading{QStringLiteral("3r B"), QStringLiteral("Matemàtiques"), QColor(0xFF2E7D32)});
    // A subtitle given at construction takes the second line even though the group has a subject.
    EXPECT_EQ(withSubtitle.secondLineText(), QStringLiteral("Llista"));

    GroupAppBarTitle titled(std::nullopt, QStringLiteral("Assistència"));
    // Until a group arrives the dot has a neutral colour; afterwards it takes the group's colour,
    // adapted to the brightness.
    EXPECT_EQ(titled.dotColor(), currentTheme().scheme.outlineVariant);
    titled.setGroup(GroupHeading{QStringLiteral("3r B"), QString(), QColor(0xFF2E7D32)});
    EXPECT_EQ(titled.dotColor(), AppColors::groupInk(QColor(0xFF2E7D32), currentTheme().brightness));
}

TEST(AsyncValueViewTest, LoadingErrorAndData) {
    AsyncValueView view;
    EXPECT_EQ(view.currentWidget()->objectName(), QStringLiteral("async-loading"));

    view.showError(std::make_exception_ptr(AppError(QStringLiteral("No hi ha connexió"))));
    auto* error = qobject_cast<EmptyState*>(view.currentWidget());
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->title(), QStringLiteral("Alguna cosa no ha anat bé"));
    EXPECT_EQ(error->message(), QStringLiteral("Error: No hi ha connexió"));
    // Nobody has said how to try again yet, so no button is offered.
    EXPECT_EQ(view.findChild<QPushButton*>(QStringLiteral("async-retry")), nullptr);

    int retries = 0;
    // The error is already on show when the handler arrives, and the view still has to gain its
    // button. That takes some events, hence the wait, which looks in the current widget anew at
    // each turn.
    view.setOnRetry([&] { ++retries; });
    QPushButton* retry = nullptr;
    ASSERT_TRUE(test::pumpUntil([&] {
        retry = view.currentWidget()->findChild<QPushButton*>(QStringLiteral("async-retry"));
        return retry != nullptr;
    }));
    EXPECT_EQ(retry->text(), QStringLiteral("Torna-ho a provar"));
    view.resize(400, 400);
    view.show();
    test::click(retry, Qt::LeftButton);
    EXPECT_EQ(retries, 1);
    EXPECT_GE(retry->height(), 48);

    auto* data = new QWidget();
    view.showData(data);
    EXPECT_EQ(view.currentWidget(), data);
    // The argument says whether data already shown may stay during the load: with true the same
    // widget remains, and with false the view goes back to loading.
    view.showLoading(true);
    EXPECT_EQ(view.currentWidget(), data);
    view.showLoading(false);
    EXPECT_EQ(view.state(), AsyncValueView::State::loading);
}

TEST(AsyncValueViewTest, SnapshotsKeepThePreviousValueWhileReloading) {
    AsyncValueView view;
    // Counts the widgets built, to tell a value that stayed in place from one that was built again
    // with the same look.
    int builds = 0;
    auto build = [&](int value) {
        ++builds;
        auto* label = new QLabel(QString::number(value));
        label->setObjectName(QStringLiteral("value"));
        return label;
    };
    // The fields are whether a load is running, the failure and the value. With no value yet, the
    // view can only show that it is loading.
    showAsyncValue(view, AsyncSnapshot<int>{true, nullptr, std::nullopt}, build);
    EXPECT_EQ(view.state(), AsyncValueView::State::loading);
    showAsyncValue(view, AsyncSnapshot<int>{false, nullptr, 4}, build);
    ASSERT_EQ(view.state(), AsyncValueView::State::data);
    showAsyncValue(view, AsyncSnapshot<int>{true, nullptr, 4}, build);
    EXPECT_EQ(view.state(), AsyncValueView::State::data);
    // The reload still carries the value 4, so the widget built for it stays and build is not
    // called a second time.
    EXPECT_EQ(builds, 1);
    showAsyncValue(view, AsyncSnapshot<int>{false, std::make_exception_ptr(AppError(QStringLiteral("x"))), 4},
                   build);
    // A failure wins over the old value: the snapshot still carries 4, but the view shows the
    // error.
    EXPECT_EQ(view.state(), AsyncValueView::State::error);
}

// A list built again from new data keeps the focus on the control of the same name, and one whose
// control went away puts it on the control that took its place, never on its scrolling container.
TEST(AsyncValueViewTest, AViewBuiltAgainKeepsTheFocusOnItsNamesake) {
    QWidget window;
    auto* view = new AsyncValueView(&window);
    auto* before = new QPushButton(QStringLiteral("Abans"), &window);
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(before);
    layout->addWidget(view);
    window.resize(300, 400);
    window.show();
    auto list = [](const QStringList& names) {
        auto* scroll = new QScrollArea();
        scroll->setObjectName(QStringLiteral("list-scroll"));
        auto* column = new QWidget();
        auto* rows = new QVBoxLayout(column);
        for (const QString& name : names) {
            auto* row = new QPushButton(name, column);
            // The object name is what ties a row to its successor when the list is built again.
            row->setObjectName(name);
            rows->addWidget(row);
        }
        scroll->setWidget(column);
        scroll->setWidgetResizable(true);
        return scroll;
    };
    view->showData(list({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}));
    view->findChild<QWidget*>(QStringLiteral("b"))->setFocus(Qt::TabFocusReason);
    // Asks the window for its focus widget and not the application, so the answer does not depend
    // on the window being the active one.
    ASSERT_EQ(window.focusWidget()->objectName(), QStringLiteral("b"));

    view->showData(list({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}));
    // Compares the widget itself and not its name: the old "b" had the same name, and the focus
    // has to be on the new one.
    EXPECT_EQ(window.focusWidget(), view->dataView()->findChild<QWidget*>(QStringLiteral("b")));

    // "b" went: "c" took its place.
    view->showData(list({QStringLiteral("a"), QStringLiteral("c")}));
    // "b" was second of three, and the second control of the new list is "c".
    EXPECT_EQ(window.focusWidget(), view->dataView()->findChild<QWidget*>(QStringLiteral("c")));
    // "c" went too, from the end of the list: the list's last control.
    view->showData(list({QStringLiteral("a")}));
    // "c" was second, but the new list has a single control, so the place is brought back to the
    // last one there is.
    EXPECT_EQ(window.focusWidget(), view->dataView()->findChild<QWidget*>(QStringLiteral("a")));

    // Focus elsewhere stays where it is.
    before->setFocus(Qt::TabFocusReason);
    view->showData(list({QStringLiteral("a"), QStringLiteral("c")}));
    EXPECT_EQ(window.focusWidget(), before);
}

TEST(TextFieldTest, TheLabelFloatsWithFocusOrContent) {
    QWidget window;
    auto* field = new TextField(QStringLiteral("Nom"), &window);
    auto* other = new QLineEdit(&window);
    other->move(0, 80);
    window.show();
    // Moves the focus away first, so that the empty field is at rest when its label is checked.
    other->setFocus();
    EXPECT_FALSE(field->labelFloats());
    EXPECT_EQ(field->accessibleName(), QStringLiteral("Nom"));
    EXPECT_GE(field->sizeHint().height(), 48);
    field->setText(QStringLiteral("Anna"));
    EXPECT_TRUE(field->labelFloats());
    field->clear();
    field->setFocus();
    // Whether setFocus takes effect at once depends on the window being active, so the check does
    // not demand focus. It demands that the empty field's label agrees with it, whichever way it
    // went.
    EXPECT_EQ(field->hasFocus(), field->labelFloats());
}

// Resting, the label sits where the hint would be drawn: the hint shows only while the label floats,
// however the focus (the window's activation too) or the hint changed.
TEST(TextFieldTest, TheHintShowsOnlyWhileTheLabelFloats) {
    const QString hint = QStringLiteral("Ex.: 1r trimestre");
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    auto* field = new TextField(QStringLiteral("Nom"), &window);
    // The same field without a hint: what a resting field must look like.
    auto* bare = new TextField(QStringLiteral("Nom"), &window);
    auto* other = new QLineEdit(&window);
    column->addWidget(field);
    column->addWidget(bare);
    column->addWidget(other);
    window.resize(320, 200);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    other->setFocus();
    // Both signs are needed: the pixels show that nothing of the hint is drawn, and the empty
    // placeholder that it is not just hidden for the moment.
    const auto drawsNoHint = [&] {
        return field->grab().toImage() == bare->grab().toImage() && field->placeholderText().isEmpty();
    };

    // Set after show, through the field and through a plain line-edit pointer (as forms keep them).
    field->setPlaceholderText(hint);
    EXPECT_FALSE(field->labelFloats());
    EXPECT_TRUE(drawsNoHint());
    // setPlaceholderText is not virtual in Qt, so this call goes straight to QLineEdit and the
    // field has to notice the new hint in some other way.
    static_cast<QLineEdit*>(field)->setPlaceholderText(hint);
    EXPECT_TRUE(drawsNoHint());

    field->setFocus();
    ASSERT_TRUE(field->labelFloats());
    // The hint set at rest was kept aside and comes back as soon as the label floats.
    EXPECT_EQ(field->placeholderText(), hint);

    // Another window takes the activation: the label rests again, and so does the hint.
    QWidget elsewhere;
    elsewhere.resize(100, 100);
    elsewhere.show();
    elsewhere.activateWindow();
    // The focus within the window has not moved; losing the activation is enough to bring the
    // label down, and it arrives as an event.
    ASSERT_TRUE(test::pumpUntil([&] { return !field->labelFloats(); }));
    EXPECT_TRUE(drawsNoHint());
    window.activateWindow();
    ASSERT_TRUE(test::pumpUntil([&] { return field->labelFloats(); }));
    EXPECT_EQ(field->placeholderText(), hint);

    // Shown unfocused in a window that is not active.
    TextField lone(QStringLiteral("Nom"));
    lone.setPlaceholderText(hint);
    TextField loneBare(QStringLiteral("Nom"));
    lone.resize(240, 56);
    loneBare.resize(240, 56);
    // Neither field has been shown yet, so the hint must already be out of the way in the first
    // picture drawn.
    EXPECT_EQ(lone.grab().toImage(), loneBare.grab().toImage());
    lone.show();
    // Showing the lone field may have activated it, so the activation is handed back before its
    // resting state is checked.
    window.activateWindow();
    ASSERT_TRUE(test::pumpUntil([&] { return field->labelFloats(); }));
    EXPECT_FALSE(lone.labelFloats());
    EXPECT_TRUE(lone.placeholderText().isEmpty());
    lone.setText(QStringLiteral("2n"));
    // Content makes the label float without focus, so the hint is in place again, though the text
    // covers it.
    EXPECT_EQ(lone.placeholderText(), hint);
}

TEST(ThemeFollowTest, TextColoursFollowASwitchOfTheme) {
    applyTheme(Brightness::light);
    ListTile tile(QStringLiteral("Anna"), QStringLiteral("3 activitats"));
    auto* subtitle = tile.findChild<QLabel*>(QStringLiteral("tile-subtitle"));
    EXPECT_EQ(subtitle->palette().color(QPalette::WindowText), lightTheme().scheme.onSurfaceVariant);
    applyTheme(Brightness::dark);
    // The same label object as before the switch: its colour has to follow without the tile being
    // made again.
    EXPECT_EQ(subtitle->palette().color(QPalette::WindowText), darkTheme().scheme.onSurfaceVariant);
    applyTheme(Brightness::light);
}

TEST(EmptyStateTest, MessageIsOptional) {
    EmptyState bare(AppIcon::inbox, QStringLiteral("Encara no hi ha grups"));
    EXPECT_TRUE(bare.message().isEmpty());
    EmptyState full(AppIcon::inbox, QStringLiteral("Encara no hi ha grups"), QStringLiteral("Crea'n un."));
    EXPECT_EQ(full.message(), QStringLiteral("Crea'n un."));
}

TEST(ElidedLabelTest, AKeptEndStaysWholeAndTheTextBeforeItGivesWay) {
    const QString count = QStringLiteral("  ·  24 alumnes");
    // 120 wide letters cannot fit in the 260 pixels given below, so the cut is certain whatever
    // the font.
    ElidedLabel label(QString(120, QChar(u'M')) + count);
    label.setKeptEnd(count);
    label.resize(260, 20);
    label.show();
    ASSERT_TRUE(test::pumpUntil([&] { return label.text() != label.fullText(); }));
    EXPECT_TRUE(label.text().endsWith(count)) << label.text().toStdString();
    EXPECT_TRUE(label.text().contains(QChar(u'…')));
    // The kept end counts towards the width: shortened text, ellipsis and end together have to
    // fit.
    EXPECT_LE(label.fontMetrics().horizontalAdvance(label.text()), 260);
    // Too narrow even for the end: the whole text is cut as before.
    label.resize(40, 20);
    // No events are pumped after the resize, so the new cut has to be made during it.
    EXPECT_FALSE(label.text().endsWith(count));
}

// The same text set again lays nothing out anew, but a new font in the same width cuts it anew.
TEST(ElidedLabelTest, ANewFontCutsTheSameTextAnew) {
    const QString full = QStringLiteral("Bon dia, Marta Puigdomènech i Casademont");
    ElidedLabel label(full);
    label.resize(200, 30);
    label.show();
    ASSERT_TRUE(test::pumpUntil([&] { return label.text() != full; }));
    const QString small = label.text();
    label.setFullText(full);
    // Setting the full text again must lead back to the same cut; the shortened text is not taken
    // for the new full one.
    EXPECT_EQ(label.text(), small);
    QFont larger = label.font();
    larger.setPixelSize(28);
    label.setFont(larger);
    // The width is still 200, so a cut remembered by text and width alone would be wrong here.
    EXPECT_NE(label.text(), small);
    EXPECT_LE(label.fontMetrics().horizontalAdvance(label.text()), 200);
}

// Its kept heights answer only while the label stays as it was measured: after each change, with
// or without an event, it answers as a label made anew that way.
TEST(WrappedLabelTest, KeptHeightsFollowEveryChangeOfTheLabel) {
    const QString text = QStringLiteral("Les dades només es desen en aquest dispositiu: si el perds o "
                                        "s'espatlla, les perdràs.");
    struct Change {
        const char* what;
        // Takes a plain QLabel, so the same change goes to both labels, and through QLabel's own
        // setters where those are not virtual.
        std::function<void(QLabel&)> apply;
    };
    const Change changes[] = {
        {"text", [](QLabel& l) { l.setText(l.text() + QStringLiteral(" I encara una frase més, llarga.")); }},
        {"same text", [](QLabel& l) { l.setText(l.text()); }},
        {"font",
         [](QLabel& l) {
             QFont f = l.font();
             f.setPixelSize(22);
             l.setFont(f);
         }},
        {"margin", [](QLabel& l) { l.setMargin(12); }},
        {"indent", [](QLabel& l) { l.setIndent(30); }},
        {"contents margins", [](QLabel& l) { l.setContentsMargins(20, 10, 20, 10); }},
        {"frame",
         [](QLabel& l) {
             l.setFrameStyle(QFrame::Box | QFrame::Plain);
             l.setLineWidth(6);
         }},
        {"minimum width", [](QLabel& l) { l.setMinimumWidth(260); }},
        {"no wrap", [](QLabel& l) { l.setWordWrap(false); }},
        {"rich text",
         [](QLabel& l) { l.setText(QStringLiteral("<h1>") + l.text() + QStringLiteral("</h1>")); }},
    };
    // New labels for each change, so that the effects do not add up and a failure points to one of
    // them.
    for (const Change& change : changes) {
        SCOPED_TRACE(change.what);
        WrappedLabel kept(text);
        QLabel fresh(text);
        // A plain QLabel does not wrap until told to, while the WrappedLabel beside it needs no
        // such call.
        fresh.setWordWrap(true);
        // This round is what fills the kept heights. Without it nothing old could be given back
        // after the change.
        for (const int width : {120, 200, 320})
            EXPECT_EQ(kept.heightForWidth(width), fresh.heightForWidth(width));
        change.apply(kept);
        change.apply(fresh);
        // 120 is asked twice: the first time measures it after the change, and the second, with
        // other widths in between, may come from what was kept.
        for (const int width : {120, 200, 320, 120})
            EXPECT_EQ(kept.heightForWidth(width), fresh.heightForWidth(width)) << width;
    }
}

// A text longer than two lines ends with an ellipsis on its second line; a larger font cuts it
// anew, and a wider place shows it whole again.
TEST(TwoLineLabelTest, CutsToTwoLinesForItsWidthAndFont) {
    const QString full = QStringLiteral("No porta el material de plàstica ni el de tecnologia ni el llibre");
    TwoLineLabel label(full);
    label.resize(160, 60);
    label.show();
    ASSERT_TRUE(test::pumpUntil([&] { return label.text() != full; }));
    auto twoLinesAtMost = [&] {
        // Two line heights and 2 pixels to spare for rounding; a third line would go well beyond
        // that.
        return label.heightForWidth(label.width()) <= 2 * label.fontMetrics().lineSpacing() + 2;
    };
    EXPECT_TRUE(label.text().endsWith(QChar(u'…'))) << label.text().toStdString();
    EXPECT_TRUE(twoLinesAtMost());
    const QString small = label.text();
    QFont larger = label.font();
    larger.setPixelSize(24);
    label.setFont(larger);
    EXPECT_NE(label.text(), small);
    EXPECT_TRUE(twoLinesAtMost());
    label.resize(2000, 60);
    // The whole text comes back, which works only if the cut starts from the full text and not
    // from the one already shortened.
    EXPECT_EQ(label.text(), full);
    EXPECT_EQ(label.fullText(), full);
}

// A label of three lines with a bold lead: cut with an ellipsis on its third line, the lead
// still bold, whole again in a wider place.
TEST(CappedLabelTest, CutsToItsLinesAndKeepsTheLeadBold) {
    const QString full =
        QStringLiteral("CE1 · Interpreta textos orals i multimodals de la vida quotidiana, "
                       "dels mitjans de comunicació i de l'àmbit acadèmic amb sentit crític");
    CappedLabel label(full, 3);
    // Counts characters: the first three are "CE1".
    label.setBoldLead(3);
    label.resize(150, 200);
    label.show();
    auto plainShown = [&] {
        // With a bold lead the label's text is markup, so it is turned back into what a reader
        // sees before it is compared with the full text.
        QTextDocument document;
        document.setHtml(label.text());
        return document.toPlainText();
    };
    ASSERT_TRUE(test::pumpUntil([&] { return plainShown() != full; }));
    EXPECT_EQ(label.textFormat(), Qt::RichText);
    EXPECT_TRUE(label.text().startsWith(QStringLiteral("<b>CE1</b>"))) << label.text().toStdString();
    EXPECT_TRUE(plainShown().endsWith(QChar(u'…'))) << plainShown().toStdString();
    const int lineSpacing = label.fontMetrics().lineSpacing();
    // More than two lines and at most three: the text has to use the third line and not stop short
    // of it.
    EXPECT_GT(label.heightForWidth(label.width()), 2 * lineSpacing + 2);
    EXPECT_LE(label.heightForWidth(label.width()), 3 * lineSpacing + 2);
    label.resize(4000, 200);
    EXPECT_EQ(plainShown(), full);
    EXPECT_EQ(label.fullText(), full);
    // Never markup of its own: a text with tags reads as typed.
    CappedLabel typed(QStringLiteral("<b>no</b>"), 2);
    // Without a bold lead the label needs no markup of its own, so it stays in plain text and the
    // typed tags are shown as characters.
    EXPECT_EQ(typed.textFormat(), Qt::PlainText);
}

} // namespace
} // namespace brevalo
