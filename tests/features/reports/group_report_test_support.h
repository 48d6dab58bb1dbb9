/*
 * Builds the report data of one term and opens the group report on it through the app's router, at
 * a chosen width. SetUp stores the data and waits for the settings; open() must come before
 * screen-based lookups, because shown() and snackText() use the current page without a null check.
 * TearDown leaves the page before the scope goes away.
 */
#pragma once

#include "data/app_database.h"
#include "data/reports/report_fixture.h"
#include "data/repositories/settings_repository.h"
#include "data/settings_keys.h"
#include "features/reports/group_report_screen.h"
#include "shell/routes.h"
#include "support/app_scope_fixture.h"
#include "support/fake_native_services.h"
#include "support/qstring_printer.h"
#include "support/temp_dir.h"
#include "support/wait.h"
#include "ui/router.h"
#include "ui/routes.h"
#include "ui/widgets/snack_bar.h"

#include <QApplication>

#include <gtest/gtest.h>

namespace brevalo::test {

// The realistic first term of 2024-25 of "1r A", seen on 16 November 2024, with the group report
// opened through the app's router.
class GroupReportFixture : public ::testing::Test {
protected:
    GroupReportFixture() : f(QDateTime(QDate(2024, 11, 16), QTime(10, 0))) {}

    void SetUp() override {
        // The flag and the term are stored in one transaction, so neither is seen without the
        // other.
        t = await(f.db().transaction([](Db& db) {
            SettingsRepository::setValue(db, settingKey::onboardingDone, QStringLiteral("true"));
            return ReportTerm::build(db);
        }));
        ASSERT_TRUE(pumpUntil(
            [&] { return f.scope->settings().hasValue() && f.scope->settings().value()->onboardingDone; }));
    }
    void TearDown() override {
        // The router is null when a test never called open(). Going home first takes the report
        // off the top, then posted events and waiting database work are finished while f still
        // exists.
        if (m_router)
            m_router->go(location::home());
        deliverPosted();
        drain(f.db());
    }

    // Opens the group's report at `width` and waits for `state`.
    GroupReportScreen* open(qint64 groupId, int width = 1000,
                            const QString& state = QStringLiteral("content")) {
        m_router = &appRouter(*f.scope);
        m_router->go(location::groupReport(groupId));
        QWidget* view = m_router->view();
        view->resize(width, 900);
        view->show();
        QApplication::setActiveWindow(view->window());
        // A fatal assertion can't be used in a function that returns a value, so on a timeout the
        // test goes on with the current page, possibly null. The message names the state that was
        // reached.
        EXPECT_TRUE(pumpUntil([&] { return screen() && screen()->bodyState() == state; }))
            << (screen() ? screen()->bodyState() : QStringLiteral("no page")).toStdString();
        return screen();
    }
    GroupReportScreen* screen() const {
        return m_router ? qobject_cast<GroupReportScreen*>(m_router->topPage()) : nullptr;
    }
    template <class W = QWidget> W* shown(const QString& name) const {
        for (W* w : screen()->findChildren<W*>(name))
            if (w->isVisibleTo(screen()))
                return w;
        return nullptr;
    }
    QString snackText() const {
        SnackMessenger* m = screen()->messenger();
        return m && m->current() ? m->current()->text() : QString();
    }

    ScopeFixture f;
    ReportTerm t;
    FakeNativeServices services;
    TempDir dir;

private:
    Router* m_router = nullptr;
};

} // namespace brevalo::test
