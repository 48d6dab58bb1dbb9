/*
 * Checks the cards of a student's page against a database: blocks, competencies, attendance,
 * points, header and term grade. A test writes its data, opens the page, finds widgets by object
 * name and compares their texts, often writing again to see the open page follow. The page is kept
 * in m_page, and opening another replaces it, so widgets found earlier are no longer valid. Cards
 * that load with a read of their own are waited for with pumpUntil, since the state "student" says
 * nothing about them.
 */
#include "data/repositories/gradebook_repository.h"
#include "data/repositories/points_actions.h"
#include "data/repositories/points_repository.h"
#include "data/repositories/rubrics_repository.h"
#include "features/reports/widgets/report_widgets.h"
#include "features/reports/widgets/student_section_parts.h"
#include "student_detail_test_support.h"
#include "support/input.h"
#include "support/seed.h"
#include "ui/theme.h"
#include "ui/widgets/score_badge.h"
#include "ui/widgets/snack_bar.h"

#include <QAbstractButton>
#include <QLabel>
#include <QPointer>
#include <QTest>

namespace brevalo {
namespace {

using namespace test::student_detail;
using test::await;
using test::pumpUntil;
using Fixture = test::ReportTerm;

class StudentSections : public PageTest {
protected:
    // Waits for the body, though not for cards with their own reads. A timeout is reported with
    // EXPECT and the page returned all the same, as ASSERT cannot be used in a function that
    // returns a value. The assignment destroys the page of an earlier call after the new one is
    // made.
    StudentDetailScreen* open(qint64 studentId) {
        m_page = std::make_unique<StudentDetailScreen>(scope, t.group, studentId);
        m_page->resize(1280, 900);
        m_page->show();
        EXPECT_TRUE(waitForState(m_page.get(), QStringLiteral("student")));
        return m_page.get();
    }
    // Searches the whole page and gives null when no widget of that type has the name, which tests
    // also use to see that a row is gone.
    template <class T = QWidget> T* find(const QString& name) const { return m_page->findChild<T*>(name); }
    ListTile* tile(const QString& name) const { return find<ListTile>(name); }
    // The visible rows of a card whose names start with `prefix`.
    int visibleRows(const QString& card, const QString& prefix) const {
        int n = 0;
        // isVisible also takes the parents into account, so rows in a hidden part of the card are
        // left out.
        for (QWidget* w : find(card)->findChildren<QWidget*>())
            if (w->objectName().startsWith(prefix) && w->isVisible())
                ++n;
        return n;
    }
    QStringList rowTitles(const QString& card) const {
        QStringList titles;
        for (ListTile* row : find(card)->findChildren<ListTile*>())
            if (row->isVisible())
                titles << row->titleLabel()->text();
        return titles;
    }
    // Returns after the transaction has ended, so lambdas may capture locals by reference and the
    // ids they fill in are ready on the next line.
    void write(std::function<void(Db&)> fn) { await(scope.database().transaction(std::move(fn))); }
    // Waits for the page to show what the database now holds.
    void settle() { test::drain(scope.database()); }

    // Declared in the derived fixture, so it is destroyed before the scope and database of
    // PageTest, which the page uses.
    std::unique_ptr<StudentDetailScreen> m_page;
};

TEST_F(StudentSections, BlocksShowWeightCountOrPointsAndTheirActivities) {
    const qint64 empty = await(scope.database().transaction(
        [this](Db& db) { return Fixture::insertBlock(db, t.group, t.term, QStringLiteral("Deures"), 20); }));
    open(t.abad);
    // The two points up and one down that the fixture gives in this term make +1.
    EXPECT_EQ(tile(QStringLiteral("report-block-%1").arg(t.punts))->subtitleLabel()->text(),
              QStringLiteral("Pes: 10\u00A0% · Actitud · punts del trimestre: +1"));
    // The space before the percent sign is a no-break one, so a plain space in the expected text
    // would not match.
    EXPECT_EQ(tile(QStringLiteral("report-block-%1").arg(t.treballs))->subtitleLabel()->text(),
              QStringLiteral("Pes: 30\u00A0% · 1 activitat"));
    ListTile* emptyBlock = tile(QStringLiteral("report-block-%1").arg(empty));
    EXPECT_EQ(emptyBlock->subtitleLabel()->text(), QStringLiteral("Pes: 20\u00A0% · Cap activitat"));
    // The missing mark stands beside the tile, in the collapsible around it, so the search starts
    // from the parent.
    EXPECT_NE(textsOf(emptyBlock->parentWidget()).indexOf(QStringLiteral("Sense nota")), -1);
    // Closed at first; opening shows "Cap activitat" inside.
    auto* collapsible = qobject_cast<CollapsibleTile*>(emptyBlock->parentWidget());
    ASSERT_NE(collapsible, nullptr);
    EXPECT_FALSE(collapsible->isExpanded());
    test::click(emptyBlock);
    EXPECT_TRUE(collapsible->isExpanded());
    EXPECT_TRUE(textsOf(collapsible->content()).contains(QStringLiteral("Cap activitat")));

    // The subtitle begins with other details, so its end is compared. Marks use a decimal comma,
    // and the mural's 8.75 shows as 8,8 while the exam's 7,25 keeps both decimals.
    const auto subtitle = [&](qint64 activity) {
        return tile(QStringLiteral("report-activity-%1").arg(activity))->subtitleLabel()->text();
    };
    EXPECT_TRUE(subtitle(t.examen).endsWith(QStringLiteral(" · 7,25/10")))
        << subtitle(t.examen).toStdString();
    EXPECT_TRUE(subtitle(t.projecte).endsWith(QStringLiteral(" · 15/20")));
    EXPECT_TRUE(subtitle(t.mural).endsWith(QStringLiteral(" · 8,8/10\nRúbrica: 2 dels 2 criteris")))
        << subtitle(t.mural).toStdString();
}

// Catalan writes "dels 4 criteris" but "d'1 criteri": one takes the elided form and the singular
// noun.
TEST_F(StudentSections, RubricProgressTakesTheOneAndOtherForms) {
    qint64 fourActivity = 0, oneActivity = 0;
    write([&](Db& db) {
        // Makes a rubric with the given number of criteria and three levels, and returns its id;
        // the number is in the title so that the two differ.
        const auto rubric = [&](int criteria) {
            QList<NewRubricCriterion> list;
            for (int i = 0; i < criteria; ++i)
                list << NewRubricCriterion{QString(), QStringLiteral("Criteri %1").arg(i + 1), 1};
            return RubricsRepository::createRubric(
                db, QStringLiteral("Rúbrica %1").arg(criteria), QString(),
                {{QStringLiteral("Baix"), 3}, {QStringLiteral("Mig"), 6}, {QStringLiteral("Alt"), 9}}, list);
        };
        const qint64 four = rubric(4), one = rubric(1);
        fourActivity = Fixture::insertActivity(db, t.treballs, QStringLiteral("Debat"),
                                               QStringLiteral("2024-11-10"), 10, four);
        oneActivity = Fixture::insertActivity(db, t.treballs, QStringLiteral("Pòster"),
                                              QStringLiteral("2024-11-11"), 10, one);
        // createRubric returns just the rubric's id, so the detail supplies those of its criteria
        // and levels. It is there to be read because the rubric was made earlier in this same
        // transaction.
        const RubricDetail fourDetail = *RubricsRepository::getDetail(db, four);
        // Three of the four criteria get a level and the fourth stays open: hence 3 dels 4.
        for (int i = 0; i < 3; ++i)
            RubricsRepository::setAssessment(db, fourActivity, fourDetail.criteria[i].id,
                                             fourDetail.levels[1].id, t.abad);
        const RubricDetail oneDetail = *RubricsRepository::getDetail(db, one);
        RubricsRepository::setAssessment(db, oneActivity, oneDetail.criteria[0].id, oneDetail.levels[2].id,
                                         t.abad);
    });
    open(t.abad);
    EXPECT_TRUE(tile(QStringLiteral("report-activity-%1").arg(fourActivity))
                    ->subtitleLabel()
                    ->text()
                    .endsWith(QStringLiteral("\nRúbrica: 3 dels 4 criteris")));
    EXPECT_TRUE(tile(QStringLiteral("report-activity-%1").arg(oneActivity))
                    ->subtitleLabel()
                    ->text()
                    .endsWith(QStringLiteral("\nRúbrica: 1 d'1 criteri")));
}

TEST_F(StudentSections, CompetenciesCountTheirEvaluatedCriteria) {
    qint64 five = 0, eleven = 0;
    write([&](Db& db) {
        five =
            GradebookRepository::addCompetency(db, QStringLiteral("C2"), QStringLiteral("Raonar"), t.group);
        eleven = GradebookRepository::addCompetency(db, QStringLiteral("C3"), QString(), t.group);
        QSet<qint64> linked;
        // Five criteria, of which the first two (i = 0 and 1) are linked to the exam below. A
        // criterion counts as evaluated through a marked activity that it is linked to, which
        // gives 2 de 5.
        for (int i = 0; i < 5; ++i) {
            const qint64 id = GradebookRepository::addCriterion(db, QStringLiteral("2.%1").arg(i + 1), five,
                                                                QStringLiteral("Criteri %1").arg(i + 1));
            if (i < 2)
                linked.insert(id);
        }
        // Eleven criteria without a link test the zero and the elision: onze starts with a vowel,
        // so d'11 and not de 11.
        for (int i = 0; i < 11; ++i)
            GradebookRepository::addCriterion(db, QStringLiteral("3.%1").arg(i + 1), eleven, QString());
        GradebookRepository::setActivityCriteria(db, t.examen, linked);
    });
    open(t.abad);
    const auto subtitleOf = [&](qint64 id) {
        return tile(QStringLiteral("report-competency-%1").arg(id))->subtitleLabel()->text();
    };
    EXPECT_EQ(subtitleOf(five), QStringLiteral("Criteris avaluats: 2 de 5"));
    EXPECT_EQ(subtitleOf(eleven), QStringLiteral("Criteris avaluats: 0 d'11"));
    EXPECT_EQ(subtitleOf(t.competency), QStringLiteral("Criteris avaluats: 0 d'1"));
}

// A long description is cut to three lines of the title, ending in "…"; a short one is whole.
TEST_F(StudentSections, ALongCompetencyDescriptionEndsInAnEllipsisOnTheThirdLine) {
    // The sentence has 60 characters with its final space, 480 after repeating: more than three
    // lines at either width below.
    const QString longText =
        QStringLiteral("Interpretar i analitzar textos orals, escrits i multimodals ").repeated(8);
    qint64 wordy = 0;
    write([&](Db& db) {
        wordy = GradebookRepository::addCompetency(db, QStringLiteral("C4"), longText, t.group);
        GradebookRepository::addCriterion(db, QStringLiteral("4.1"), wordy, QStringLiteral("Criteri"));
    });
    // The page has two columns at 1280 and one at 700, so the title is cut for different widths.
    // Resizing after opening means that at 700 the cut has to follow the new width.
    for (const int width : {1280, 700}) {
        SCOPED_TRACE(width);
        open(t.abad);
        m_page->resize(width, 900);
        QLabel* title = nullptr;
        ASSERT_TRUE(pumpUntil([&] {
            ListTile* row = tile(QStringLiteral("report-competency-%1").arg(wordy));
            title = row != nullptr ? row->titleLabel() : nullptr;
            return title != nullptr && title->isVisible() && title->text().endsWith(QStringLiteral("…"));
        })) << (title ? title->text().toStdString() : std::string());
        // The code is bold markup in a rich text, and the cut has to leave the start of the
        // description whole.
        EXPECT_TRUE(title->text().startsWith(QStringLiteral("<b>C4</b> · Interpretar")));
        // Three lines of the title's text, none of a fourth.
        const double lineHeight = title->fontMetrics().lineSpacing();
        const int height = title->heightForWidth(title->width());
        // Half a line of slack on both sides absorbs rounding: with lines of 20 pixels, three
        // lines make 60, within 50 and 70, while two make 40 and four 80.
        EXPECT_LT(height, 3.5 * lineHeight);
        EXPECT_GT(height, 2.5 * lineHeight) << "three lines are kept";
        EXPECT_EQ(tile(QStringLiteral("report-competency-%1").arg(t.competency))
                      ->titleLabel()
                      ->text()
                      .endsWith(QStringLiteral("…")),
                  false);
    }
}

TEST_F(StudentSections, AttendanceFiguresAndTheTermsIncidents) {
    open(t.abad);
    // The attendance figures come with their own read.
    EXPECT_TRUE(pumpUntil([&] {
        return textsOf(find(QStringLiteral("attendance-card")))
            .contains(QStringLiteral("1 de mig dia\ncap justificada"));
    })) << textsOf(find(QStringLiteral("attendance-card"))).toStdString();
    // Àlex has a second list, so each incident names its list (once his records have loaded).
    EXPECT_TRUE(pumpUntil([&] {
        return rowTitles(QStringLiteral("attendance-card")) == QStringList{QStringLiteral("Falta · Matí")};
    })) << rowTitles(QStringLiteral("attendance-card")).join(QLatin1Char('|')).toStdString();

    // Bea: only present marks, then six lates on the first list only.
    open(t.zuloaga);
    EXPECT_TRUE(pumpUntil([&] {
        return textsOf(find(QStringLiteral("attendance-card")))
            .contains(QStringLiteral("Cap falta ni retard aquest trimestre"));
    }));
    write([this](Db& db) {
        // Six lates are one more than the five rows shown at first, and day 1 alone is justified,
        // so that both titles occur below.
        for (int day = 1; day <= 6; ++day)
            Fixture::mark(db, t.group, t.zuloaga, AttendanceStatus::late,
                          QStringLiteral("2024-11-%1").arg(day, 2, 10, QLatin1Char('0')), 0, day == 1);
    });
    ASSERT_TRUE(pumpUntil([&] { return find(QStringLiteral("attendance-show-more")) != nullptr; }));
    EXPECT_TRUE(pumpUntil([&] {
        return visibleRows(QStringLiteral("attendance-card"), QStringLiteral("report-incident-")) == 5;
    }));
    auto* more = find<ReportShowMoreButton>(QStringLiteral("attendance-show-more"));
    // The number counts the incidents in total, not those still hidden: 6, not 1.
    EXPECT_EQ(more->text(), QStringLiteral("Mostra-ho tot (6)"));
    more->setFocus();
    QTest::keyClick(more, Qt::Key_Space);
    ASSERT_TRUE(pumpUntil([&] {
        return visibleRows(QStringLiteral("attendance-card"), QStringLiteral("report-incident-")) == 6;
    }));
    // Found again by name, so the check holds whether the press kept the button or built a new
    // one.
    EXPECT_EQ(find<ReportShowMoreButton>(QStringLiteral("attendance-show-more"))->text(),
              QStringLiteral("Mostra'n menys"));
    // The focus stays on the button that was pressed.
    EXPECT_EQ(m_page->window()->focusWidget(), find(QStringLiteral("attendance-show-more")));
    const QStringList titles = rowTitles(QStringLiteral("attendance-card"));
    // With one list in use the titles leave its name out, unlike "Falta · Matí" above.
    EXPECT_FALSE(titles.join(QString()).contains(QStringLiteral("Matí")));
    EXPECT_TRUE(titles.contains(QStringLiteral("Retard justificat")));
    EXPECT_TRUE(titles.contains(QStringLiteral("Retard")));
}

TEST_F(StudentSections, PointFiguresAndDeletingAPointWithUndo) {
    qint64 reason = 0;
    qint64 event = 0;
    write([&](Db& db) {
        reason = PointsActions::addReason(db, QStringLiteral("🤝"), QStringLiteral("Ajuda"), 1);
        event = PointsRepository::addPoint(db, QStringLiteral("2024-11-12"), t.group, QStringLiteral("Ajuda"),
                                           reason, t.abad, 1);
    });
    open(t.abad);
    // The points come with their own read.
    EXPECT_TRUE(pumpUntil([&] {
        return textsOf(find(QStringLiteral("points-card"))).contains(QStringLiteral("+3\nPositius"));
    })) << textsOf(find(QStringLiteral("points-card"))).toStdString();
    // The fixture's +2 and this +1 make +3; with its -1 the total is +2.
    const QString figures = textsOf(find(QStringLiteral("points-card")));
    EXPECT_TRUE(figures.contains(QStringLiteral("-1\nNegatius")));
    EXPECT_TRUE(figures.contains(QStringLiteral("+2\nTotal")));

    // The rows come with the student's own point events.
    ASSERT_TRUE(
        pumpUntil([&] { return find(QStringLiteral("report-point-delete-%1").arg(event)) != nullptr; }));
    auto* remove = find<QAbstractButton>(QStringLiteral("report-point-delete-%1").arg(event));
    EXPECT_EQ(remove->toolTip(), QStringLiteral("Esborra el punt"));
    test::click(remove);
    SnackMessenger* messenger = m_page->messenger();
    ASSERT_TRUE(pumpUntil([&] { return messenger->current() != nullptr; }));
    EXPECT_EQ(messenger->current()->text(), QStringLiteral("S'ha esborrat el punt «Ajuda»"));
    ASSERT_TRUE(pumpUntil([&] { return find(QStringLiteral("report-point-%1").arg(event)) == nullptr; }));
    // The current snack must still be the deletion's, since its action is the undo.
    test::click(messenger->current()->findChild<QAbstractButton*>(QStringLiteral("snack-action")));
    ASSERT_TRUE(pumpUntil([&] { return find(QStringLiteral("report-point-%1").arg(event)) != nullptr; }));
    // The row alone could be a new point; the database shows the same id with its reason and
    // label.
    const QList<PointEvent> back = await(
        scope.database().run([this](Db& db) { return PointsRepository::getStudentPoints(db, t.abad); }));
    const auto it =
        std::find_if(back.cbegin(), back.cend(), [&](const PointEvent& e) { return e.id == event; });
    ASSERT_NE(it, back.cend());
    EXPECT_EQ(it->reasonId, std::optional<qint64>(reason));
    EXPECT_EQ(it->label, QStringLiteral("Ajuda"));
}

// A point deleted from the keyboard takes its row, and its button, away: the focus goes to the
// button of the point that took its place, and after the last one to the one now last.
TEST_F(StudentSections, AfterAPointIsDeletedTheFocusStaysInItsList) {
    QList<qint64> events; // newest first, as the list shows them
    // Their dates put the three right after Xerra: 20 December is second, 19 third and 18 fourth.
    write([&](Db& db) {
        for (const char* day : {"2024-12-20", "2024-12-19", "2024-12-18"})
            events.append(PointsRepository::addPoint(db, QString::fromLatin1(day), t.group,
                                                     QStringLiteral("Ajuda"), std::nullopt, t.abad, 1));
    });
    open(t.abad);
    // Looked up at each call, because deleting a point takes its button away and may rebuild the
    // others.
    const auto button = [this](qint64 event) {
        return find<QAbstractButton>(QStringLiteral("report-point-delete-%1").arg(event));
    };
    const auto removeWithSpace = [&](qint64 event) {
        ASSERT_TRUE(pumpUntil([&] { return button(event) != nullptr; }));
        button(event)->setFocus(Qt::TabFocusReason);
        // The window's focusWidget works even when the window is not the active one, where
        // QApplication's would be null.
        ASSERT_TRUE(pumpUntil([&] { return m_page->window()->focusWidget() == button(event); }));
        QTest::keyClick(button(event), Qt::Key_Space);
        ASSERT_TRUE(pumpUntil([&] { return find(QStringLiteral("report-point-%1").arg(event)) == nullptr; }));
    };
    // Xerra (23 Dec) is first; the second of the new ones is third.
    const auto focusName = [this] {
        QWidget* focus = m_page->window()->focusWidget();
        return focus ? focus->objectName().toStdString() : std::string("(none)");
    };
    // Removes 19 December; 18 December moves up into its place and must take the focus.
    removeWithSpace(events[1]);
    EXPECT_TRUE(pumpUntil([&] { return m_page->window()->focusWidget() == button(events[2]); }))
        << focusName();
    // The list's last point.
    const QString last = QStringLiteral("report-point-delete-");
    QList<QAbstractButton*> buttons;
    for (auto* b : find(QStringLiteral("points-card"))->findChildren<QAbstractButton*>())
        if (b->objectName().startsWith(last) && b->isVisible())
            buttons.append(b);
    ASSERT_FALSE(buttons.isEmpty());
    // findChildren follows the object tree, not the screen, so the buttons are sorted by their
    // height on the page to find the last.
    std::sort(buttons.begin(), buttons.end(), [](QWidget* a, QWidget* b) {
        return a->mapToGlobal(QPoint()).y() < b->mapToGlobal(QPoint()).y();
    });
    // The id is what follows the prefix: report-point-delete-42 gives 42.
    const qint64 lastEvent = buttons.last()->objectName().mid(last.size()).toLongLong();
    // The points of 20 and 18 December are still there, so a button before the last exists. Its id
    // is taken before the deletion, which makes it the last.
    const qint64 beforeLast = buttons.value(buttons.size() - 2)->objectName().mid(last.size()).toLongLong();
    removeWithSpace(lastEvent);
    EXPECT_TRUE(pumpUntil([&] { return m_page->window()->focusWidget() == button(beforeLast); }))
        << focusName();
}

// The student moved to another group before the undo: nothing comes back, and the undo says so
// instead of seeming done.
TEST_F(StudentSections, AnUndoThatCannotPutThePointBackSaysSo) {
    qint64 event = 0;
    write([&](Db& db) {
        event = PointsRepository::addPoint(db, QStringLiteral("2024-11-12"), t.group, QStringLiteral("Ajuda"),
                                           std::nullopt, t.abad, 1);
    });
    open(t.abad);
    ASSERT_TRUE(
        pumpUntil([&] { return find(QStringLiteral("report-point-delete-%1").arg(event)) != nullptr; }));
    SnackMessenger* messenger = m_page->messenger();
    messenger->setDisplayTime(600000); // the snack waits for the test, however loaded the machine
    test::click(find<QAbstractButton>(QStringLiteral("report-point-delete-%1").arg(event)));
    ASSERT_TRUE(pumpUntil([&] {
        return messenger->current() &&
               messenger->current()->text() == QStringLiteral("S'ha esborrat el punt «Ajuda»");
    }));
    // Guards against the snack being destroyed during the write: QPointer turns null, and the
    // assertion below stops before the click.
    QPointer<SnackBar> deleted = messenger->current();
    write([&](Db& db) {
        const qint64 other = test::seed::group(db, QStringLiteral("2n B"));
        // The move happens between deletion and undo, straight in the database, so the undo itself
        // has to find out that the student has left the group.
        db.exec(QStringLiteral("UPDATE students SET group_id = %1 WHERE id = %2").arg(other).arg(t.abad));
    });
    ASSERT_TRUE(deleted);
    test::click(deleted->findChild<QAbstractButton*>(QStringLiteral("snack-action")));
    EXPECT_TRUE(pumpUntil([&] {
        return messenger->current() &&
               messenger->current()->text() ==
                   QStringLiteral("No s'ha pogut desfer: l'alumne ja no és en aquest grup");
    }));
    const QList<PointEvent> left = await(
        scope.database().run([this](Db& db) { return PointsRepository::getStudentPoints(db, t.abad); }));
    EXPECT_TRUE(std::none_of(left.cbegin(), left.cend(), [&](const PointEvent& e) { return e.id == event; }));
}

// What a teacher typed shows as typed: a name or a point's label holding "<b>" or "<img src=…>" is
// never drawn as markup by the page's labels (with the program's style, as it runs).
TEST_F(StudentSections, TeachersTextIsShownAsTyped) {
    applyTheme(Brightness::light);
    const QString markup = QStringLiteral("<b>Anna</b><img src=\"/tmp/foto.png\">");
    write([&](Db& db) {
        // The text goes into the SQL as it is: it holds double quotes but no single one, which
        // would end the literal, and no %1, which the next arg would replace.
        db.exec(
            QStringLiteral("UPDATE students SET first_name = '%1' WHERE id = %2").arg(markup).arg(t.abad));
        PointsRepository::addPoint(db, QStringLiteral("2024-11-12"), t.group, markup, std::nullopt, t.abad,
                                   1);
    });
    open(t.abad);
    ASSERT_TRUE(pumpUntil([&] { return textsOf(m_page.get()).contains(markup); }))
        << textsOf(m_page.get()).toStdString();
    QStringList drawnAsMarkup;
    for (QLabel* label : m_page->findChildren<QLabel*>()) {
        // AutoText lets Qt decide from the text itself, so those labels count as rich when
        // mightBeRichText says so. Plain text labels may hold the tag.
        const bool rich = label->textFormat() == Qt::RichText ||
                          (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(label->text()));
        // The page's own titles use bold tags, so the image tag tells a teacher's text apart. An
        // escaped name in a rich label holds no literal tag and does not match.
        if (rich && label->text().contains(QStringLiteral("<img")))
            drawnAsMarkup << label->objectName() + QStringLiteral(": ") + label->text();
    }
    EXPECT_TRUE(drawnAsMarkup.isEmpty()) << drawnAsMarkup.join(QLatin1Char('\n')).toStdString();
}

TEST_F(StudentSections, APointOfZeroIsGreenAndANegativeTotalShowsItsSign) {
    open(t.zuloaga);
    // A point of 0 still counts as a point of the term, once the events have loaded.
    EXPECT_TRUE(pumpUntil([&] {
        return textsOf(find(QStringLiteral("points-card"))).contains(QStringLiteral("0\nPositius"));
    }));
    EXPECT_TRUE(textsOf(find(QStringLiteral("points-card"))).contains(QStringLiteral("0\nTotal")));
    auto* badge =
        find(QStringLiteral("points-card"))->findChild<QWidget*>(QStringLiteral("report-point-badge"));
    ASSERT_NE(badge, nullptr);
    // Zero carries no sign, in the badge as in the figures above.
    EXPECT_EQ(badge->accessibleName(), QStringLiteral("0"));
    write([this](Db& db) {
        // Three points of -1 on 1, 2 and 3 November add up to -3 beside the point of zero.
        for (int i = 0; i < 3; ++i)
            Fixture::points(db, t.group, t.zuloaga, -1, QStringLiteral("Xerra"),
                            QStringLiteral("2024-11-0%1").arg(i + 1));
    });
    EXPECT_TRUE(pumpUntil([&] {
        return textsOf(find(QStringLiteral("points-card"))).contains(QStringLiteral("-3\nNegatius"));
    }));
}

TEST_F(StudentSections, HeaderShowsGroupSubjectAndPrivateNotes) {
    write([this](Db& db) {
        db.exec(QStringLiteral("UPDATE students SET notes = '  Té dislèxia  ' WHERE id = %1").arg(t.abad));
        db.declareWritten({QStringLiteral("students")});
    });
    open(t.abad);
    EXPECT_EQ(find<QLabel>(QStringLiteral("student-header-group"))->text(),
              QStringLiteral("1r A · Matemàtiques"));
    // The blanks around the stored note are trimmed for display.
    EXPECT_EQ(find<QLabel>(QStringLiteral("student-header-notes-text"))->text(),
              QStringLiteral("Té dislèxia"));
    write([this](Db& db) {
        // A subject of blanks counts as none: the separator goes too, leaving just the group's
        // name.
        db.exec(QStringLiteral("UPDATE groups SET subject = '   ' WHERE id = %1").arg(t.group));
        db.declareWritten({QStringLiteral("groups")});
    });
    EXPECT_TRUE(pumpUntil([&] {
        auto* line = find<QLabel>(QStringLiteral("student-header-group"));
        return line && line->text() == QStringLiteral("1r A");
    }));
    open(t.zuloaga);
    // Without notes the block is not built at all, so it is null and not merely hidden.
    EXPECT_EQ(find(QStringLiteral("student-header-notes")), nullptr);
}

TEST_F(StudentSections, TermGradeShowsTheLevelOrWhyThereIsNone) {
    open(t.abad);
    auto* badge = find<ScoreBadge>(QStringLiteral("term-grade-badge"));
    ASSERT_NE(badge, nullptr);
    // The separator shows that the badge holds more than a bare mark; the exact text is left open,
    // as the course badge is compared with it below.
    EXPECT_TRUE(badge->text().contains(QStringLiteral(" · ")));
    // The label is either the level or this sentence, so being different means a level is shown.
    EXPECT_NE(find<QLabel>(QStringLiteral("term-grade-level"))->text(),
              QStringLiteral("Encara no hi ha cap nota aquest trimestre"));
    // The course badge follows the live term: the only term with a grade here.
    EXPECT_TRUE(pumpUntil([&] {
        auto* course = find<ScoreBadge>(QStringLiteral("term-grade-course-badge"));
        return course && course->text() == badge->text();
    }));
    // A student without marks or points: nothing yet.
    open(test::seed::student(scope.database(), t.group, QStringLiteral("Nou")));
    EXPECT_EQ(find<QLabel>(QStringLiteral("term-grade-level"))->text(),
              QStringLiteral("Encara no hi ha cap nota aquest trimestre"));
    // Looked up again, since opening the second student destroyed the page that badge pointed
    // into.
    EXPECT_EQ(find<ScoreBadge>(QStringLiteral("term-grade-badge"))->text(), QStringLiteral("\u2014"));
}

} // namespace
} // namespace brevalo
