// A page that is open while the theme changes, either way, looks exactly as the same page opened
// afresh in the new theme: nothing keeps a colour, a style sheet or an icon of the old theme. Every
// page of the router is tried over the demo class, and the start-up failure frame too.
#include "data/demo/demo_data.h"
#include "data/repositories/settings_repository.h"
#include "data/settings_keys.h"
#include "shell/app.h"
#include "shell/routes.h"
#include "support/app_scope_fixture.h"
#include "support/fake_system_theme.h"
#include "support/input.h"
#include "support/keyboard_walk.h"
#include "support/screenshots.h"
#include "support/seed.h"
#include "support/started_program.h"
#include "support/wait.h"
#include "ui/error_reporting.h"
#include "ui/router.h"
#include "ui/routes.h"
#include "ui/theme.h"
#include "ui/theme_transition.h"

#include <QAbstractAnimation>
#include <QAbstractButton>
#include <QApplication>
#include <QCursor>
#include <QLineEdit>
#include <QRegularExpression>
#include <QSet>
#include <QStyleHints>
#include <QTest>
#include <QVariantAnimation>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>

#include <gtest/gtest.h>

namespace brevalo {
namespace {

// Where two grabs of the same window differ.
struct Difference {
    int pixels = 0;
    QRect box;
    // The innermost widgets under the differing pixels, each with a few of its parents.
    QStringList widgets;
};

QString describe(QWidget* w, QWidget* root) {
    QStringList path;
    for (; w != nullptr && w != root && path.size() < 4; w = w->parentWidget())
        path << QString::fromLatin1(w->metaObject()->className()) +
                    (w->objectName().isEmpty() ? QString() : QLatin1Char('#') + w->objectName());
    return path.join(QStringLiteral(" < "));
}

Difference differenceOf(const QImage& live, const QImage& fresh, QWidget* root) {
    Difference d;
    if (live.size() != fresh.size()) {
        d.pixels = -1;
        return d;
    }
    const QImage a = live.convertToFormat(QImage::Format_RGB32);
    const QImage b = fresh.convertToFormat(QImage::Format_RGB32);
    // Exactly the same drawing, up to the rounding of a blend.
    constexpr int kTolerance = 2;
    QSet<QWidget*> seen;
    for (int y = 0; y < a.height(); ++y) {
        const auto* ra = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const auto* rb = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            if (std::abs(qRed(ra[x]) - qRed(rb[x])) <= kTolerance &&
                std::abs(qGreen(ra[x]) - qGreen(rb[x])) <= kTolerance &&
                std::abs(qBlue(ra[x]) - qBlue(rb[x])) <= kTolerance)
                continue;
            ++d.pixels;
            d.box |= QRect(x, y, 1, 1);
            QWidget* under = root->childAt(x * root->width() / a.width(), y * root->height() / a.height());
            if (d.widgets.size() < 8 && !seen.contains(under)) {
                seen.insert(under);
                d.widgets << describe(under, root);
            }
        }
    }
    return d;
}

// What the window shows once nothing more is coming: the database's answers are in and two
// grabs in a row are the same.
QImage settled(QWidget* root, std::function<void()> drain) {
    drain();
    test::deliverPosted();
    QImage last = root->grab().toImage();
    QImage now;
    test::pumpUntil(
        [&] {
            drain();
            test::deliverPosted();
            now = root->grab().toImage();
            const bool same = now == last;
            last = now;
            const QList<QAbstractAnimation*> animations = root->findChildren<QAbstractAnimation*>();
            return same && std::none_of(animations.begin(), animations.end(), [](QAbstractAnimation* a) {
                       return a->state() == QAbstractAnimation::Running;
                   });
        },
        5000);
    return now;
}

// The cross-fade of a change of theme over `window` runs to its end and goes.
bool fadeEndsOn(QWidget* window) {
    if (auto* fade = window->findChild<QVariantAnimation*>(QStringLiteral("theme-transition-animation")))
        fade->setCurrentTime(kThemeTransitionMs);
    return test::pumpUntil([&] {
        test::deliverPosted();
        return window->findChild<QWidget*>(QStringLiteral("theme-transition")) == nullptr;
    });
}

// `live`, grabbed after a change to `now`, against `fresh`, the same page opened in `now`.
void expectSameLook(const QImage& live, const QImage& fresh, QWidget* window, const QString& page,
                    Brightness now) {
    const Difference d = differenceOf(live, fresh, window);
    const QString tag = QStringLiteral("%1, changed to %2").arg(page, test::themeName(now));
    EXPECT_EQ(d.pixels, 0) << tag.toStdString() << ": differs inside (" << d.box.x() << "," << d.box.y()
                           << " " << d.box.width() << "x" << d.box.height() << "), in "
                           << d.widgets.join(QStringLiteral("; ")).toStdString();
    if (const QString folder = test::screenshotFolder(); !folder.isEmpty()) {
        QString slug = page;
        slug.replace(QRegularExpression(QStringLiteral("[^a-z0-9]+")), QStringLiteral("-"));
        slug.remove(QRegularExpression(QStringLiteral("^-+|-+$")));
        const QString name = QStringLiteral("theme-follow-%1-%2").arg(slug, test::themeName(now));
        live.save(folder + QLatin1Char('/') + name + QStringLiteral("-live.png"));
        if (d.pixels != 0)
            fresh.save(folder + QLatin1Char('/') + name + QStringLiteral("-fresh.png"));
    }
}

// Where a page or frame puts the focus as it shows is no matter of the theme, and may differ
// between two showings of it: no control keeps the focus.
void dropFocus() {
    if (QWidget* focus = QApplication::focusWidget())
        focus->clearFocus();
}

Brightness other(Brightness b) {
    return b == Brightness::dark ? Brightness::light : Brightness::dark;
}

QString preferenceOf(Brightness b) {
    return b == Brightness::dark ? QStringLiteral("dark") : QStringLiteral("light");
}

class ThemeFollow : public ::testing::Test {
protected:
    void SetUp() override {
        // A caret that blinks would differ between two grabs of the same page.
        m_flash = QGuiApplication::styleHints()->cursorFlashTime();
        QGuiApplication::styleHints()->setCursorFlashTime(0);
        applyTheme(Brightness::light);
    }
    void TearDown() override {
        root.reset();
        QGuiApplication::styleHints()->setCursorFlashTime(m_flash);
        SystemTheme::setInstance(nullptr);
        applyTheme(Brightness::light);
    }

    void fadeEnds() { ASSERT_TRUE(fadeEndsOn(root.get())); }
    void choose(Brightness brightness) {
        test::await(f.db().run([brightness](Db& db) {
            SettingsRepository::setValue(db, settingKey::themePreference, preferenceOf(brightness));
        }));
        ASSERT_TRUE(test::pumpUntil([&] { return currentTheme().brightness == brightness; }));
        fadeEnds();
    }
    QImage settledWindow() {
        return settled(root.get(), [this] { test::drain(f.db()); });
    }
    Router& router() { return appRouter(*f.scope); }
    void goAndWait(const QString& location) {
        router().go(location);
        ASSERT_TRUE(test::pumpUntil([&] { return router().location() == location; }))
            << location.toStdString() << " shows " << router().location().toStdString();
    }

    void expectSame(const QImage& live, const QImage& fresh, const QString& page, Brightness now) {
        expectSameLook(live, fresh, root.get(), page, now);
    }

    test::ScopeFixture f;
    std::unique_ptr<NotaraApp> root;

private:
    int m_flash = 0;
};

TEST_F(ThemeFollow, EveryPageOpenWhileTheThemeChangesLooksAsOpenedAfreshInTheNewTheme) {
    struct Ids {
        qint64 group = 0, student = 0, activity = 0, rubricActivity = 0, rubric = 0, category = 0;
    };
    const Ids ids = test::await(f.db().transaction([](Db& db) {
        Ids out;
        out.group = loadDemoData(db, std::nullopt, QDateTime(QDate(2026, 11, 16), QTime(10, 0)));
        const test::seed::RubricActivity assessed = test::seed::threeLevelRubricActivity(
            db, out.group, {QStringLiteral("Contingut"), QStringLiteral("Expressió")});
        out.rubricActivity = assessed.activity;
        auto first = [&db](const QString& sql, qint64 key) {
            auto st = db.prepare(sql);
            st.bind(1, static_cast<int64_t>(key));
            return st.executeStep() ? qint64(st.getColumn(0).getInt64()) : qint64(0);
        };
        out.student =
            first(QStringLiteral("SELECT id FROM students WHERE group_id = ? ORDER BY id"), out.group);
        out.category =
            first(QStringLiteral("SELECT id FROM categories WHERE group_id = ? ORDER BY id"), out.group);
        out.activity =
            first(QStringLiteral("SELECT a.id FROM activities a JOIN categories c ON c.id = a.category_id "
                                 "WHERE c.group_id = ? AND a.rubric_id IS NULL ORDER BY a.id"),
                  out.group);
        out.rubric =
            first(QStringLiteral("SELECT rubric_id FROM activities WHERE id = ?"), out.rubricActivity);
        return out;
    }));
    ASSERT_GT(ids.student, 0);
    ASSERT_GT(ids.activity, 0);
    ASSERT_GT(ids.rubric, 0);

    root = test::startedProgram(f, QStringLiteral("light"));
    ASSERT_NE(root, nullptr);
    // The pointer away from the window: what is under it would take its hover look on one opening
    // of a page and not on the other.
    QCursor::setPos(root->mapToGlobal(QPoint(root->width() + 200, root->height() + 200)));
    const qint64 g = ids.group;
    // A page, and what the teacher does there before the theme changes (the same on the page
    // opened afresh): looks that only show after a step.
    struct Page {
        QString location;
        QString step;
        std::function<void()> take = [] {};
    };
    const QString attendance = location::group(g, GroupTab::attendance);
    const QString students = location::group(g, GroupTab::students);
    auto shownButton = [](const QString& name) { return test::shownNamed<QAbstractButton>(name); };
    const QList<Page> pages{
        {location::home(), {}},
        {location::groupNew(), {}},
        {attendance, QStringLiteral("cards")},
        {attendance, QStringLiteral("list"),
         [&] {
             // The teacher switches to the list (from the cards, where the tab remembers the list).
             QAbstractButton* view = shownButton(QStringLiteral("attendance-view"));
             ASSERT_NE(view, nullptr);
             const QString toList = QStringLiteral("Mostra la llista");
             const QString toCards = QStringLiteral("Mostra la graella");
             if (view->accessibleName() == toCards) {
                 test::click(view);
                 ASSERT_TRUE(test::pumpUntil([&] { return view->accessibleName() == toList; }));
                 settledWindow();
             }
             test::click(view);
             ASSERT_TRUE(test::pumpUntil([&] { return view->accessibleName() == toCards; }));
         }},
        {location::group(g, GroupTab::grades), {}},
        {location::group(g, GroupTab::points), {}},
        {students, {}},
        {students, QStringLiteral("search"),
         [&] {
             QAbstractButton* search = shownButton(QStringLiteral("students-search"));
             ASSERT_NE(search, nullptr);
             test::click(search);
             auto* field = test::waitShownNamed<QLineEdit>(QStringLiteral("students-search-field"));
             ASSERT_NE(field, nullptr);
             QTest::keyClicks(field, QStringLiteral("Jo"));
         }},
        {location::groupEdit(g), {}},
        {location::groupImport(g), {}},
        {location::studentNew(g), {}},
        {location::student(g, ids.student), {}},
        {location::studentEdit(g, ids.student), {}},
        {location::formula(g), {}},
        {location::competencies(g), {}},
        {location::activityNew(g, ids.category), {}},
        {location::activity(g, ids.activity), {}},
        {location::activity(g, ids.rubricActivity), {}},
        {location::activityEdit(g, ids.activity), {}},
        {location::rubricAssess(g, ids.rubricActivity, ids.student), {}},
        {location::attendanceHistory(g), {}},
        {location::groupReport(g), {}},
        {location::settings(), {}},
        {location::settingsTerms(), {}},
        {location::settingsBackup(), {}},
        {location::settingsReasons(), {}},
        {location::rubrics(), {}},
        {location::rubricNew(), {}},
        {location::rubric(ids.rubric), {}},
        {QStringLiteral("/no-such-page"), {}},
    };
    for (const Page& page : pages) {
        const QString name =
            page.step.isEmpty() ? page.location : page.location + QLatin1Char(' ') + page.step;
        SCOPED_TRACE(name.toStdString());
        // Another top-level page first, so that every page of the location is built anew.
        const QString elsewhere =
            page.location.startsWith(QStringLiteral("/settings")) ? location::home() : location::settings();
        auto open = [&] {
            goAndWait(page.location);
            settledWindow();
            page.take();
            settledWindow();
            dropFocus();
        };
        for (const Brightness from : {Brightness::light, Brightness::dark}) {
            const Brightness to = other(from);
            goAndWait(elsewhere);
            choose(from);
            open();
            settledWindow();
            choose(to);
            const QImage live = settledWindow();
            goAndWait(elsewhere);
            open();
            expectSame(live, settledWindow(), name, to);
        }
    }

    // The welcome tour, which only a first start shows.
    goAndWait(location::home());
    test::await(f.db().run([](Db& db) {
        SettingsRepository::setValue(db, settingKey::onboardingDone, QStringLiteral("false"));
    }));
    ASSERT_TRUE(test::pumpUntil([&] { return router().location() == location::onboarding(); }));
    for (const Brightness from : {Brightness::light, Brightness::dark}) {
        goAndWait(location::settingsBackup());
        choose(from);
        goAndWait(location::onboarding());
        settledWindow();
        choose(other(from));
        const QImage live = settledWindow();
        goAndWait(location::settingsBackup());
        goAndWait(location::onboarding());
        expectSame(live, settledWindow(), location::onboarding(), other(from));
    }
}

TEST_F(ThemeFollow, TheStartupFailureFollowsTheSystemsChangeAsOpenedAfresh) {
    test::FakeSystemTheme system;
    SystemTheme::setInstance(&system);
    f.setOpenFails(true);
    auto failureShown = [this] {
        root->resize(1000, 700);
        root->show();
        ASSERT_TRUE(test::pumpUntil([&] {
            return root->shownFrame() == QStringLiteral("startup-failure") && root->startupState().error &&
                   !root->startupState().loading;
        }));
    };
    auto settledFailure = [this] {
        settled(root.get(), [] {});
        dropFocus();
        return settled(root.get(), [] {});
    };
    for (const Brightness from : {Brightness::light, Brightness::dark}) {
        const Brightness to = other(from);
        system.dark = from == Brightness::dark;
        root.reset();
        root = std::make_unique<NotaraApp>(*f.scope);
        failureShown();
        ASSERT_EQ(currentTheme().brightness, from);
        settledFailure();
        system.set(to == Brightness::dark);
        ASSERT_TRUE(test::pumpUntil([&] { return currentTheme().brightness == to; }));
        fadeEnds();
        const QImage live = settledFailure();
        // The same failure, its frame built anew in the system's new theme.
        root.reset();
        root = std::make_unique<NotaraApp>(*f.scope);
        failureShown();
        expectSame(live, settledFailure(), QStringLiteral("startup-failure"), to);
    }
}

TEST_F(ThemeFollow, APageThatFailedToBuildFollowsAsShownAfresh) {
    // What the router shows in place of a page whose building failed.
    for (const Brightness from : {Brightness::light, Brightness::dark}) {
        const Brightness to = other(from);
        applyTheme(from);
        QWidget window;
        window.resize(600, 400);
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(friendlyErrorWidget());
        window.show();
        settled(&window, [] {});
        dropFocus();
        applyThemeAnimated(&window, to);
        ASSERT_TRUE(fadeEndsOn(&window));
        const QImage live = settled(&window, [] {});
        delete layout->takeAt(0)->widget();
        layout->addWidget(friendlyErrorWidget());
        settled(&window, [] {});
        dropFocus();
        expectSameLook(live, settled(&window, [] {}), &window, QStringLiteral("friendly-error"), to);
    }
}

} // namespace
} // namespace brevalo
