// The competency and criterion dialogs: how their fields are bounded and how they grow.
#include "features/competencies/competencies_test_support.h"
#include "features/competencies/competency_dialogs.h"
#include "state/app_scope.h"
#include "support/growing_field.h"
#include "ui/dialog_host.h"
#include "ui/error_reporting.h"

#include <QClipboard>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>

namespace brevalo {
namespace {

using test::pumpUntil;

class CompetencyDialogsTest : public test::CompetenciesFixture {
protected:
    // Hides the base's stored(), hence the qualified call inside. An unknown code gives a default
    // Competency, not a test failure.
    Competency stored(const QString& code) {
        for (const Competency& c : CompetenciesFixture::stored())
            if (c.code == code)
                return c;
        return {};
    }
    // A competency "CE1" of the group, stored, with a page placed to open its dialogs over.
    Competency placedCE1() {
        competency(QStringLiteral("CE1"));
        place(new QWidget());
        return stored(QStringLiteral("CE1"));
    }
    QWidget* openCriterionDialog(const Competency& competency) {
        QWidget* context = &host;
        // The coroutine lambda captures nothing and takes all it needs as parameters. Parameters
        // are kept in the coroutine's frame, while captures would live in the closure, a temporary
        // that is gone after this statement although the dialog is still awaited. The competency
        // is taken by value for the same reason; the page and the scope belong to the fixture and
        // have to outlive the dialog.
        runDetached([](QWidget* page, AppScope& scope, Competency c) -> QCoro::Task<void> {
            co_await showCriterionDialog(page, scope, c, {});
        }(context, *f.scope, competency));
        return waitTopLevel(QStringLiteral("criterion-dialog"));
    }
    QWidget* openCompetencyDialog() {
        QWidget* context = &host;
        runDetached([](QWidget* page, AppScope& scope, qint64 group) -> QCoro::Task<void> {
            co_await showCompetencyDialog(page, scope, {}, group);
        }(context, *f.scope, groupId));
        return waitTopLevel(QStringLiteral("competency-dialog"));
    }
};

TEST_F(CompetencyDialogsTest, TheCriterionNumberStopsAtTwentyStoredUnitsAndCountsThem) {
    const Competency ce1 = placedCE1();
    QWidget* dialog = openCriterionDialog(ce1);
    ASSERT_NE(dialog, nullptr);
    auto* code = dialog->findChild<QLineEdit*>(QStringLiteral("criterion-code"));
    auto* counter = dialog->findChild<QLabel*>(QStringLiteral("criterion-code-counter"));
    ASSERT_NE(code, nullptr);
    ASSERT_NE(counter, nullptr) << "the number has its counter";
    EXPECT_TRUE(counter->isVisible());
    // CE1 has no criteria yet and the field opens with 1.1 filled in; its three characters make
    // the 3/20 of the counter.
    EXPECT_EQ(code->text(), QStringLiteral("1.1"));
    EXPECT_EQ(counter->text(), QStringLiteral("3/20"));

    // An e followed by a combining acute, two units that compose to the single unit U+00E9. The
    // case below types 21 pairs, 42 units in all, and expects 20 composed letters to be kept.
    const QString decomposed = QStringLiteral("e\u0301");
    // Nineteen digits and one character that QString stores as a surrogate pair: 19 + 2 = 21
    // units, one over the limit. The pair has to be dropped whole, leaving 19 units; keeping 20
    // would leave half a character.
    const QString emojiLast = QStringLiteral("1234567890123456789") + QString::fromUtf8("\xF0\x9F\x98\x80");
    struct Case {
        const char* what;
        QString typed;
        bool paste;
        QString kept;
    } cases[] = {
        {"25 letters typed", QString(25, QLatin1Char('a')), false, QString(20, QLatin1Char('a'))},
        {"accents typed as separate marks count once", decomposed.repeated(21), false,
         QString(20, QChar(0x00E9))},
        {"a paste is cut before the character that passes", emojiLast, true,
         QStringLiteral("1234567890123456789")},
        {"a paste of 30 letters", QString(30, QLatin1Char('b')), true, QString(20, QLatin1Char('b'))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        code->setFocus();
        // Empties the field first, so the limit meets only this case's text and not what the case
        // before left.
        code->selectAll();
        QTest::keyClick(code, Qt::Key_Delete);
        if (c.paste) {
            // A paste arrives as one insertion, so the field has to cut a whole string, while the
            // typed cases reach the limit one key at a time.
            QGuiApplication::clipboard()->setText(c.typed);
            QTest::keySequence(code, QKeySequence::Paste);
        } else {
            // Typed one character at a time, marks and letters outside ASCII too.
            for (const QChar ch : c.typed) {
                // The field inserts the text carried by the event, so a mark without a key of its
                // own can still be typed. Each mark arrives in a later event than its letter,
                // which means that composing has to work across two keystrokes.
                QTest::sendKeyEvent(QTest::Press, code, Qt::Key_unknown, QString(ch), Qt::NoModifier);
                QTest::sendKeyEvent(QTest::Release, code, Qt::Key_unknown, QString(ch), Qt::NoModifier);
            }
        }
        EXPECT_EQ(code->text(), c.kept);
        // size() counts UTF-16 units, the measure the limit uses too: the cut paste reads 19/20,
        // the other cases 20/20.
        EXPECT_EQ(counter->text(), QStringLiteral("%1/20").arg(c.kept.size()));
    }
    static_cast<QDialog*>(dialog)->reject();
}

TEST_F(CompetencyDialogsTest, TheLongTextsGrowWithinTheirBounds) {
    const Competency ce1 = placedCE1();
    QWidget* criterionDialog = openCriterionDialog(ce1);
    ASSERT_NE(criterionDialog, nullptr);
    test::expectGrowsBetween(
        criterionDialog->findChild<QPlainTextEdit*>(QStringLiteral("criterion-description")), 3, 8);
    static_cast<QDialog*>(criterionDialog)->reject();
    // Waits until the first dialog is gone from the top levels before the second one is opened
    // over the same host.
    ASSERT_TRUE(pumpUntil([&] { return topLevel(QStringLiteral("criterion-dialog")) == nullptr; }));

    QWidget* competencyDialog = openCompetencyDialog();
    ASSERT_NE(competencyDialog, nullptr);
    test::expectGrowsBetween(
        competencyDialog->findChild<QPlainTextEdit*>(QStringLiteral("competency-description")), 2, 4);
    static_cast<QDialog*>(competencyDialog)->reject();
}

// The dialog grows with its long text up to the field's last line and shrinks back with it, as a
// window of its own and as a card in the window: the field is never cut or squeezed, and where the
// room runs out the dialog stops at its bounds with its buttons in view and its body scrolls.
TEST_F(CompetencyDialogsTest, TheDialogsGrowAndShrinkWithTheirLongText) {
    const Competency ce1 = placedCE1();
    // A dialog in its own window is found among the top levels, a card among what the host shows,
    // so one lookup serves both rounds. openCriterionDialog() and openCompetencyDialog() wait for
    // a top level only and would miss a card.
    const auto find = [&](const QString& name) {
        QWidget* own = topLevel(name);
        return own != nullptr ? own : shown(name);
    };
    const auto open = [&](bool criterion) -> QWidget* {
        QWidget* context = &host;
        if (criterion)
            runDetached([](QWidget* page, AppScope& scope, Competency c) -> QCoro::Task<void> {
                co_await showCriterionDialog(page, scope, c, {});
            }(context, *f.scope, ce1));
        else
            runDetached([](QWidget* page, AppScope& scope, qint64 group) -> QCoro::Task<void> {
                co_await showCompetencyDialog(page, scope, {}, group);
            }(context, *f.scope, groupId));
        const QString name =
            criterion ? QStringLiteral("criterion-dialog") : QStringLiteral("competency-dialog");
        // The result of the wait is not checked here: after a timeout find() returns null, and the
        // caller's ASSERT_NE reports it.
        pumpUntil([&] { return find(name) != nullptr; });
        return find(name);
    };
    const struct {
        bool criterion;
        const char* field;
        int minLines, maxLines;
    } kinds[] = {{true, "criterion-description", 3, 8}, {false, "competency-description", 2, 4}};
    // A window of its own first: once the host holds dialogs as cards, it keeps doing so.
    for (const bool hosted : {false, true}) {
        if (hosted)
            hostDialogsIn(&host);
        for (const auto& kind : kinds) {
            SCOPED_TRACE(std::string(kind.field) + (hosted ? ", card in the window" : ", window of its own"));
            // The hosted round ends by shrinking the host, so each dialog starts again from the
            // full size.
            host.resize(820, 900);
            QWidget* dialog = open(kind.criterion);
            ASSERT_NE(dialog, nullptr);
            // Stops here if the dialog took the other form, because the bounds chosen below would
            // then be the wrong ones.
            ASSERT_EQ(dialog->isWindow(), !hosted);
            auto* field = dialog->findChild<QPlainTextEdit*>(QLatin1String(kind.field));
            auto* body = dialog->findChild<QScrollArea*>();
            auto* save = dialog->findChild<QWidget*>(QStringLiteral("dialog-save"));
            ASSERT_NE(field, nullptr);
            ASSERT_NE(body, nullptr);
            // A card has to keep 24 px from each edge of the host; a window has to fit in the part
            // of the screen the desktop leaves free.
            const QRect bounds = hosted ? host.rect().marginsRemoved(QMargins(24, 24, 24, 24))
                                        : dialog->screen()->availableGeometry();
            // A window is measured with its frame, because the title bar takes screen room too.
            // The save button's own geometry is relative to its parent, so it is mapped into the
            // dialog before the check that it lies wholly inside.
            const auto inBounds = [&] {
                return bounds.contains(hosted ? dialog->geometry() : dialog->frameGeometry()) &&
                       dialog->rect().contains(QRect(save->mapTo(dialog, QPoint(0, 0)), save->size()));
            };
            // The field shows `lines` lines, whole: as high as it asks, and the body has nothing to
            // scroll.
            // The dialog as high as it asks now: a height caught while it fits itself is no height.
            const auto fitted = [&] {
                // Wrapped text can need more height at the dialog's real width than sizeHint()
                // tells, so where the layout depends on width the larger of the two heights is the
                // one wanted.
                int wanted = dialog->sizeHint().height();
                if (dialog->layout() != nullptr && dialog->layout()->hasHeightForWidth())
                    wanted = std::max(wanted, dialog->layout()->totalHeightForWidth(dialog->width()));
                return dialog->height() == wanted;
            };
            // One predicate holds all the conditions, so that they are true in the same pass:
            // field, scroll range and dialog can settle at different moments, and checking them
            // one after another could accept a half-finished layout.
            const auto whole = [&](int lines) {
                return test::linesHigh(field) == lines && field->height() == field->sizeHint().height() &&
                       body->verticalScrollBar()->maximum() == 0 && inBounds() && fitted();
            };
            QMap<int, int> heights;
            // Empty, at the minimum, one past it, at the maximum, beyond it, and empty again. For
            // the criterion, 0, 3, 4, 8, 10 and 0 typed lines show as 3, 3, 4, 8, 8 and 3, so the
            // heights for 3 and 8 lines are met again and have to equal the earlier ones.
            for (const int typed :
                 {0, kind.minLines, kind.minLines + 1, kind.maxLines, kind.maxLines + 2, 0}) {
                SCOPED_TRACE(std::to_string(typed) + " lines typed");
                test::typeLines(field, typed);
                const int lines = std::clamp(typed, kind.minLines, kind.maxLines);
                EXPECT_TRUE(pumpUntil([&] { return whole(lines); }, 5000))
                    << "field " << field->height() << " px for a hint of " << field->sizeHint().height()
                    << ", " << test::linesHigh(field) << " lines; body scrolls "
                    << body->verticalScrollBar()->maximum() << "; dialog " << dialog->height() << " px";
                if (heights.contains(lines))
                    EXPECT_EQ(dialog->height(), heights[lines]) << "back to the same height";
                heights[lines] = dialog->height();
            }
            // Strict comparisons: the dialog itself has to gain height with the lines, or a field
            // that grew by squeezing its neighbours would pass.
            EXPECT_LT(heights[kind.minLines], heights[kind.minLines + 1]);
            EXPECT_LT(heights[kind.minLines + 1], heights[kind.maxLines]);

            // Less room than the text asks: the dialog stops at its bounds, buttons in view.
            if (hosted) {
                // Room for the dialog at its lowest, one more text line, and 48 px for the 24 px
                // margins above and below. The full text needs five more lines for the criterion
                // (8 - 3) and two more for the competency (4 - 2), so in both cases the body has
                // to scroll while the field keeps its whole height.
                host.resize(820, heights[kind.minLines] + 48 + field->fontMetrics().lineSpacing());
                test::typeLines(field, kind.maxLines);
                EXPECT_TRUE(pumpUntil(
                    [&] {
                        return inBounds() && field->height() == field->sizeHint().height() &&
                               body->verticalScrollBar()->maximum() > 0;
                    },
                    5000))
                    << "dialog " << dialog->geometry().height() << " px in " << host.height();
            }
            static_cast<QDialog*>(dialog)->reject();
            ASSERT_TRUE(pumpUntil([&] { return !dialog->isVisible(); }));
            // Delivers what closing has posted before the next round looks up a dialog by name.
            test::deliverPosted();
        }
    }
}

} // namespace
} // namespace brevalo
