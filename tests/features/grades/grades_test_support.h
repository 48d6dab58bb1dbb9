#pragma once

#include "data/app_database.h"
#include "data/repositories/grade_actions.h"
#include "data/repositories/gradebook_repository.h"
#include "data/repositories/settings_repository.h"
#include "features/grades/gradebook_tab.h"
#include "features/grades/grid_model.h"
#include "features/grades/grid_view.h"
#include "features/grades/quick_grade_sheet.h"
#include "features/points/points_test_support.h"
#include "support/app_scope_fixture.h"
#include "support/seed.h"
#include "support/wait.h"

#include <gtest/gtest.h>

namespace brevalo::test::grades {

// A group with the autumn term of the fixture's school year, two blocks (60 and 40), students and
// numeric activities; ids in the order made.
struct Class {
    qint64 group = 0;
    qint64 term = 0;
    qint64 exams = 0;
    qint64 work = 0;
    QList<qint64> students;
    QList<qint64> activities;
};

// The term that holds the fixture's today (2026-11-16), made when the defaults do not have it.
inline qint64 todayTerm(Db& s) {
    for (const Term& t : SettingsRepository::getTerms(s))
        if (t.startDay <= QStringLiteral("2026-11-16") && t.endDay >= QStringLiteral("2026-11-16"))
            return t.id;
    return seed::term(s, QStringLiteral("1r trimestre"), QStringLiteral("2026-09-01"),
                      QStringLiteral("2026-12-22"));
}

inline Class makeClass(AppDatabase& db, int students = 3, int activities = 2, double weight2 = 40,
                       double maxScore = 10) {
    return await(db.transaction([=](Db& s) {
        Class c;
        c.group = seed::group(s, QStringLiteral("1r A"));
        c.term = todayTerm(s);
        c.exams = GradebookRepository::addCategory(s, c.group, c.term, QStringLiteral("Exàmens"), 60,
                                                   CategoryKind::standard);
        c.work = GradebookRepository::addCategory(s, c.group, c.term, QStringLiteral("Treballs"), weight2,
                                                  CategoryKind::standard);
        c.students = seed::students(s, c.group, students);
        for (int i = 0; i < activities; ++i)
            c.activities << GradebookRepository::addActivity(
                s, i % 2 == 0 ? c.exams : c.work, QStringLiteral("Prova %1").arg(i + 1),
                QStringLiteral("2026-10-%1").arg(10 + i, 2, 10, QChar('0')), maxScore, 1,
                ActivityType::numeric, std::nullopt, QString());
        return c;
    }));
}

inline std::optional<Grade> gradeOf(AppDatabase& db, qint64 activityId, qint64 studentId) {
    return await(db.run([=](Db& s) { return GradeActions::currentGrade(s, activityId, studentId); }));
}

inline void setScore(AppDatabase& db, qint64 activityId, qint64 studentId, double score) {
    await(db.transaction([=](Db& s) { GradebookRepository::setGrade(s, activityId, studentId, score); }));
}

// The page host and window lookups of the points tests serve here too.
using points::Host;
using points::topLevel;
using points::waitForTopLevel;

// The quick sheet of the first activity, opened on the student of `row` in `tab`'s grid once the
// grid shows its `students` rows; null when it did not open.
inline QuickGradeSheet* openQuickSheet(GradebookTab* tab, qsizetype students, int row = 0) {
    if (!pumpUntil(
            [&] { return tab->table() != nullptr && tab->table()->model()->studentCount() == students; }))
        return nullptr;
    tab->table()->activate(row, 1);
    return waitForTopLevel<QuickGradeSheet>(QStringLiteral("quick-grade-sheet"));
}

// A scope over a fresh database and a window to hold the page under test.
struct ScreenTest : ::testing::Test {
    ScopeFixture fixture;
    AppScope& scope = *fixture.scope;
    AppDatabase& db = fixture.db();
    Host host;
};

} // namespace brevalo::test::grades
