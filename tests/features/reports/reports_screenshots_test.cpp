/*
 * Captures the group report wide and narrow and then the PDF preview it leads to, once per theme.
 * Within a round the report is opened, resized and its export button pressed from the keyboard,
 * and the router goes home before the next theme.
 */
#include "features/reports/group_report_test_support.h"

#include "features/reports/report_preview_screen.h"
#include "formats/pdf/student_report_pdf.h"
#include "l10n/app_localizations.h"
#include "support/screenshots.h"
#include "ui/theme.h"

#include <QDir>
#include <QPushButton>
#include <QTest>

namespace brevalo {
namespace {

// Writes what the group report and the preview look like, when BREVALO_SCREENSHOTS names a folder.
class ReportsScreenshots : public test::ScreenshotTest<test::GroupReportFixture> {
protected:
    // Pending database work and posted events are let through first, otherwise the image could
    // show a page still loading.
    void save(QWidget* widget, const QString& name) {
        test::drain(f.db());
        test::deliverPosted();
        saveAs(widget, name);
    }
};

TEST_F(ReportsScreenshots, GroupReportAndPreviewInBothThemes) {
    for (Brightness b : {Brightness::light, Brightness::dark}) {
        applyTheme(b);
        const QString suffix = b == Brightness::light ? QStringLiteral("-light") : QStringLiteral("-dark");
        GroupReportScreen* page = open(t.group, 1100);
        ASSERT_NE(page, nullptr);
        QWidget* view = page->window();
        save(view, QStringLiteral("group-report-wide") + suffix);
        view->resize(600, 1300);
        // The narrow layout is waited for, since the image must not catch the wide one.
        ASSERT_TRUE(test::pumpUntil([&] { return !page->wide(); }));
        save(view, QStringLiteral("group-report-narrow") + suffix);
        view->resize(1100, 900);

        // The preview of the whole group's PDF, once it shows the pages.
        shown<QPushButton>(QStringLiteral("export-pdf"))->setFocus();
        QTest::keyClick(shown<QPushButton>(QStringLiteral("export-pdf")), Qt::Key_Space);
        Router& router = appRouter(*f.scope);
        ReportPreviewScreen* preview = nullptr;
        ASSERT_TRUE(test::pumpUntil([&] {
            // The cast gives null as long as another page is on top, so the state is read just
            // from a preview.
            preview = qobject_cast<ReportPreviewScreen*>(router.topPage());
            return preview && preview->state() == ReportPreviewScreen::State::shown;
        }));
        // Lets the view render its first pages.
        test::pumpUntil([] { return false; }, 600);
        save(view, QStringLiteral("report-preview") + suffix);
        router.pop();
        router.go(location::home());
        test::deliverPosted();
    }
}

} // namespace
} // namespace brevalo
