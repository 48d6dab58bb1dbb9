/*
 * Drives the activity form through its visible widgets and checks what ends up in the database.
 * Each test first writes the blocks, competencies or marks it needs, then opens the form, types
 * and clicks as a teacher would, and polls until the result appears, since loading and saving
 * finish through the event loop. Rows are read back with a separate query, so a test does not rely
 * on what the form claims to have saved. A refused save is checked from both sides: the message is
 * shown and the stored rows are unchanged.
 */
#include "data/repositories/activity_actions.h"
#include "data/repositories/activity_queries.h"
#include "data/tables/table_ops.h"
#include "domain/days.h"
#include "features/activities/activity_form.h"
#include "features/competencies/competencies_test_support.h"
#include "support/growing_field.h"
#include "ui/theme.h"
#include "ui/widgets/empty_state.h"
#include "ui/widgets/inline_note.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>

namespace brevalo {
namespace {

using test::await;
using test::pumpUntil;

class ActivityFormTest : public test::CompetenciesFixture {
protected:
    // Without an id the form starts a new activity; with one, the stored values are read to the
    // end before the form is built, since its constructor takes them. The optional routeBlock is
    // handed on unchanged as the block asked for by the caller.
    ActivityForm* open(std::optional<qint64> activityId = std::nullopt,
                       std::optional<qint64> routeBlock = {}) {
        std::optional<ActivityInitial> initial;
        if (activityId) {
            const qint64 id = *activityId;
            initial = await(f.db().run([id](Db& db) { return readActivityInitial(db, id); }));
        }
        form = new ActivityForm(*f.scope, groupId, termId, initial, routeBlock, &host);
        place(form);
        // Two outcomes end the wait, because a term without a usable block shows the no-categories
        // state and not the name field. Waiting for the name alone would run to the time limit
        // there.
        pumpUntil([&] {
            return shown(QStringLiteral("activity-name")) || shown(QStringLiteral("activity-no-categories"));
        });
        test::drain(f.db());
        return form;
    }
    // The weight is fixed at 50, which is why the combo box entry for "Exàmens" reads 50 %.
    qint64 namedBlock(const QString& name, CategoryKind kind = CategoryKind::standard) {
        return write([=, this](Db& db) {
            return GradebookRepository::addCategory(db, groupId, termId, name, 50, kind);
        });
    }
    // Reads the whole table, not just this group or term, so an empty list means that nothing at
    // all was saved. Ordering by id makes first() the row with the lowest id.
    QList<Activity> activities() {
        return await(
            f.db().run([](Db& db) { return selectRows<Activity>(db, QStringLiteral("ORDER BY id")); }));
    }
    // Null until open() has run.
    ActivityForm* form = nullptr;
};

TEST_F(ActivityFormTest, ANewActivityGoesInTheOnlyStandardBlockWithItsLinks) {
    const qint64 exams = namedBlock(QStringLiteral("Exàmens"));
    const qint64 daily = namedBlock(QStringLiteral("Actitud"), CategoryKind::dailyPoints);
    const qint64 ce = competency(QStringLiteral("CE1"));
    // The form is asked for the daily-points block, which it does not offer, so it has to settle
    // on the one standard block instead.
    open(std::nullopt, daily);
    auto* blocks = shown<QComboBox>(QStringLiteral("activity-block"));
    ASSERT_NE(blocks, nullptr);
    EXPECT_EQ(blocks->count(), 1) << "the daily-points block is not offered";
    // The space before the percent sign is a no-break space, so an ordinary space in the expected
    // text would not match.
    EXPECT_EQ(blocks->currentText(), QStringLiteral("Exàmens · 50\u00A0%"));
    test::click(shown<QPushButton>(QStringLiteral("activity-save")));
    EXPECT_TRUE(pumpUntil([&] {
        auto* error = shown<QLabel>(QStringLiteral("activity-name-error"));
        return error && error->text() == QStringLiteral("Obligatori");
    }));
    // Read once the error is on screen, so the refused save has had its chance to write a row.
    EXPECT_TRUE(activities().isEmpty());

    QTest::keyClicks(shown(QStringLiteral("activity-name")), QStringLiteral("Examen del tema 3"));
    auto* whole = waitShown<QCheckBox>(QStringLiteral("curriculum-whole-%1").arg(ce));
    ASSERT_NE(whole, nullptr);
    whole->setChecked(true);
    EXPECT_TRUE(form->isDirty());
    test::click(shown<QPushButton>(QStringLiteral("activity-save")));
    EXPECT_TRUE(waitSnack(QStringLiteral("Activitat creada")));
    // This must stop the test on failure, because first() may not be called on an empty list.
    ASSERT_EQ(activities().size(), 1);
    const Activity saved = activities().first();
    EXPECT_EQ(saved.name, QStringLiteral("Examen del tema 3"));
    EXPECT_EQ(saved.categoryId, exams);
    EXPECT_EQ(saved.day, todayKey());
    // Compared as a set: the order of the links does not matter, but a missing or an additional
    // one fails.
    EXPECT_EQ(await(f.db().run(
                  [id = saved.id](Db& db) { return ActivityQueries::getActivityCompetencyIds(db, id); })),
              QSet<qint64>{ce});
}

TEST_F(ActivityFormTest, WithTwoBlocksTheTeacherChoosesAndWithoutAnyTheFormulaComesFirst) {
    open();
    EXPECT_NE(shown<EmptyState>(QStringLiteral("activity-no-categories")), nullptr);
    // The blocks are written while the form is open, so it has to leave the empty state by itself.
    namedBlock(QStringLiteral("Exàmens"));
    namedBlock(QStringLiteral("Treballs"));
    ASSERT_TRUE(pumpUntil([&] {
        auto* blocks = shown<QComboBox>(QStringLiteral("activity-block"));
        return blocks && blocks->count() == 2;
    }));
    // An index of -1 means that no entry is current: with two blocks, neither is chosen in
    // advance.
    EXPECT_EQ(shown<QComboBox>(QStringLiteral("activity-block"))->currentIndex(), -1);
    // The name is filled in so that the missing block is what stops the save.
    QTest::keyClicks(shown(QStringLiteral("activity-name")), QStringLiteral("Treball"));
    test::click(shown<QPushButton>(QStringLiteral("activity-save")));
    EXPECT_TRUE(pumpUntil([&] { return shown(QStringLiteral("activity-block-error")) != nullptr; }));
    EXPECT_TRUE(activities().isEmpty());
}

TEST_F(ActivityFormTest, MarksLockTheTypeAndBoundTheMaximum) {
    const qint64 exams = namedBlock(QStringLiteral("Exàmens"));
    const qint64 id = activity(exams);
    const qint64 anna =
        write([=, this](Db& db) { return test::seed::student(db, groupId, QStringLiteral("Anna")); });
    // This 9 is the mark that locks the type and sets the lowest maximum the form accepts.
    write([=](Db& db) { GradebookRepository::setGrade(db, id, anna, 9.0); });
    open(id);
    ASSERT_TRUE(pumpUntil([&] { return shown(QStringLiteral("activity-locked")) != nullptr; }));
    test::click(shown<QPushButton>(QStringLiteral("activity-type-rubric")));
    // Gives a change queued by the click its turn, so the type is not checked too early.
    test::deliverPosted();
    EXPECT_EQ(form->type(), ActivityType::numeric);

    auto* max = shown<QLineEdit>(QStringLiteral("activity-max"));
    // Selecting first makes the typed digits replace the old maximum; otherwise they would be
    // added to it.
    max->selectAll();
    QTest::keyClicks(max, QStringLiteral("20"));
    auto* note = shown<InlineNote>(QStringLiteral("activity-max-changed"));
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(note->text(),
              QStringLiteral("Les notes ja posades no es tornen a calcular: un 8 sobre 10 passarà a ser "
                             "un 8 sobre 20."));
    max->selectAll();
    // The stored mark is 9, so 20 only brings up a note, while 8 is refused and the saved maximum
    // stays at 10.
    QTest::keyClicks(max, QStringLiteral("8"));
    test::click(shown<QPushButton>(QStringLiteral("activity-save")));
    EXPECT_TRUE(waitSnack(QStringLiteral("Hi ha notes de fins a 9: la nota màxima no pot ser més baixa.")));
    EXPECT_EQ(activities().first().maxScore, 10.0);
    EXPECT_FALSE(form->isBusy());
}

// The most opaque colour of a note's icon.
QColor iconInk(const InlineNote* note) {
    for (const QLabel* label : note->findChildren<QLabel*>()) {
        const QPixmap pixmap = label->pixmap();
        if (pixmap.isNull())
            continue;
        const QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
        QColor best(Qt::transparent);
        // The comparison is strict, so among equally opaque pixels the first in row order wins:
        // alphas 0, 120, 255, 255 give the third. The half-transparent pixels at the edges of the
        // drawing thus lose to its solid part.
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (const QColor c = image.pixelColor(x, y); c.alpha() > best.alpha())
                    best = c;
        return best;
    }
    return {};
}

TEST_F(ActivityFormTest, ADateOutsideTheTermIsWarnedInTheErrorColourAndStillSaves) {
    const qint64 exams = namedBlock(QStringLiteral("Exàmens"));
    const qint64 id = write([=](Db& db) {
        return GradebookRepository::addActivity(db, exams, QStringLiteral("Sortida"),
                                                QStringLiteral("2027-02-01"), 10, 1, ActivityType::numeric,
                                                std::nullopt, QString());
    });
    open(id);
    auto* note = waitShown<InlineNote>(QStringLiteral("activity-date-outside"));
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(note->text(), QStringLiteral("Compte: aquesta data és fora del trimestre (1r trimestre)."));
    // The same note is checked in both themes without reopening the form, so its icon has to
    // follow a theme change.
    for (const Brightness brightness : {Brightness::light, Brightness::dark}) {
        applyTheme(brightness);
        test::deliverPosted();
        const QColor ink = iconInk(note);
        const QColor error = currentTheme().scheme.error;
        EXPECT_GT(ink.alpha(), 200) << "the note has its icon";
        // The differences of the three channels are added up: 4 off in each makes 12 and passes, 5
        // in each makes 15 and fails.
        EXPECT_LE(std::abs(ink.red() - error.red()) + std::abs(ink.green() - error.green()) +
                      std::abs(ink.blue() - error.blue()),
                  12)
            << ink.name().toStdString() << " is not " << error.name().toStdString();
    }
    // The theme is shared by the whole program, so the light one is put back before going on.
    applyTheme(Brightness::light);
    QTest::keyClicks(shown(QStringLiteral("activity-name")), QStringLiteral(" 2"));
    test::click(shown<QPushButton>(QStringLiteral("activity-save")));
    // The name has " 2" added at its end, and the date stays as it was: the warning does not block
    // the save.
    EXPECT_TRUE(pumpUntil([&] { return activities().first().name == QStringLiteral("Sortida 2"); }));
    EXPECT_EQ(activities().first().day, QStringLiteral("2027-02-01"));
}

TEST_F(ActivityFormTest, TheDescriptionGrowsFromTwoToFiveLines) {
    // Without a standard block, open() would end on the no-categories state, which has no
    // description to measure.
    namedBlock(QStringLiteral("Exàmens"));
    open();
    test::expectGrowsBetween(shown<QPlainTextEdit>(QStringLiteral("activity-description")), 2, 5);
}

} // namespace
} // namespace brevalo
