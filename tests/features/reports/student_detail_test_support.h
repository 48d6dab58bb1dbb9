#pragma once

#include "data/reports/report_fixture.h"
#include "features/groups/home_test_support.h"
#include "features/reports/student_detail_body.h"
#include "features/reports/student_detail_screen.h"
#include "shell/routes.h"
#include "support/app_scope_fixture.h"
#include "support/qstring_printer.h"
#include "support/wait.h"
#include "ui/routes.h"
#include "ui/widgets/group_views.h"

#include <QLabel>

#include <gtest/gtest.h>

namespace brevalo::test::student_detail {

// A scope whose today lies in the first term of 2024-25, the term of the report fixture.
inline QDateTime fixtureNow() {
    return QDateTime(QDate(2024, 11, 16), QTime(10, 0));
}

// The report fixture's group over a fresh database, with onboarding done so that routes open.
struct PageTest : ::testing::Test {
    PageTest() {
        t = await(f.db().transaction([](Db& db) { return ReportTerm::build(db); }));
        setSetting(scope, QStringLiteral("onboardingDone"), QStringLiteral("true"));
    }

    // Waits until the page shows `state` ("student", "noTerm", ...).
    static bool waitForState(StudentDetailScreen* page, const QString& state) {
        return pumpUntil([&] { return page->bodyState() == state; });
    }
    // The texts of the labels under `root`, joined by new lines.
    static QString textsOf(const QWidget* root) {
        QStringList texts;
        for (const QLabel* label : root->findChildren<QLabel*>())
            if (!label->text().isEmpty() && label->isVisibleTo(root))
                texts << label->text();
        return texts.join(QLatin1Char('\n'));
    }

    ScopeFixture f{fixtureNow()};
    AppScope& scope = *f.scope;
    ReportTerm t;
};

} // namespace brevalo::test::student_detail
