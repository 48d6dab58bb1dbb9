// The competency and criterion dialogs: how their fields are bounded and how they grow.
#include "features/competencies/competencies_test_support.h"
#include "features/competencies/competency_dialogs.h"
#include "state/app_scope.h"
#include "support/growing_field.h"
#include "ui/error_reporting.h"

#include <QClipboard>
#include <QLineEdit>
#include <QPlainTextEdit>

namespace brevalo {
namespace {

using test::pumpUntil;

class CompetencyDialogsTest : public test::CompetenciesFixture {
protected:
    Competency stored(const QString& code) {
        for (const Competency& c : CompetenciesFixture::stored())
            if (c.code == code)
                return c;
        return {};
    }
    QWidget* openCriterionDialog(const Competency& competency) {
        QWidget* context = &host;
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
    competency(QStringLiteral("CE1"));
    const Competency ce1 = stored(QStringLiteral("CE1"));
    place(new QWidget());
    QWidget* dialog = openCriterionDialog(ce1);
    ASSERT_NE(dialog, nullptr);
    auto* code = dialog->findChild<QLineEdit*>(QStringLiteral("criterion-code"));
    auto* counter = dialog->findChild<QLabel*>(QStringLiteral("criterion-code-counter"));
    ASSERT_NE(code, nullptr);
    ASSERT_NE(counter, nullptr) << "the number has its counter";
    EXPECT_TRUE(counter->isVisible());
    EXPECT_EQ(code->text(), QStringLiteral("1.1"));
    EXPECT_EQ(counter->text(), QStringLiteral("3/20"));

    const QString decomposed = QStringLiteral("e\u0301");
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
        code->selectAll();
        QTest::keyClick(code, Qt::Key_Delete);
        if (c.paste) {
            QGuiApplication::clipboard()->setText(c.typed);
            QTest::keySequence(code, QKeySequence::Paste);
        } else {
            // Typed one character at a time, marks and letters outside ASCII too.
            for (const QChar ch : c.typed) {
                QTest::sendKeyEvent(QTest::Press, code, Qt::Key_unknown, QString(ch), Qt::NoModifier);
                QTest::sendKeyEvent(QTest::Release, code, Qt::Key_unknown, QString(ch), Qt::NoModifier);
            }
        }
        EXPECT_EQ(code->text(), c.kept);
        EXPECT_EQ(counter->text(), QStringLiteral("%1/20").arg(c.kept.size()));
    }
    static_cast<QDialog*>(dialog)->reject();
}

TEST_F(CompetencyDialogsTest, TheLongTextsGrowWithinTheirBounds) {
    competency(QStringLiteral("CE1"));
    const Competency ce1 = stored(QStringLiteral("CE1"));
    place(new QWidget());
    QWidget* criterionDialog = openCriterionDialog(ce1);
    ASSERT_NE(criterionDialog, nullptr);
    test::expectGrowsBetween(
        criterionDialog->findChild<QPlainTextEdit*>(QStringLiteral("criterion-description")), 3, 8);
    static_cast<QDialog*>(criterionDialog)->reject();
    ASSERT_TRUE(pumpUntil([&] { return topLevel(QStringLiteral("criterion-dialog")) == nullptr; }));

    QWidget* competencyDialog = openCompetencyDialog();
    ASSERT_NE(competencyDialog, nullptr);
    test::expectGrowsBetween(
        competencyDialog->findChild<QPlainTextEdit*>(QStringLiteral("competency-description")), 2, 4);
    static_cast<QDialog*>(competencyDialog)->reject();
}

} // namespace
} // namespace brevalo
