/*
 * Captures the page of a student with notes, a comment and many incidents and that of one with no
 * data, in each theme. SetUp writes that data on top of the fixture; shoot builds a fresh page per
 * image, waits for its data, opens the tiles and saves it.
 */
#include "data/repositories/gradebook_repository.h"
#include "features/reports/widgets/student_section_parts.h"
#include "student_detail_test_support.h"
#include "support/screenshots.h"
#include "ui/theme.h"

#include <QDir>

namespace brevalo {
namespace {

using namespace test::student_detail;
using test::await;

// Writes what a student's page looks like, with full data and for a student without any, in both
// themes and both layouts, when BREVALO_SCREENSHOTS names a folder.
class StudentDetailScreenshots : public test::ScreenshotTest<PageTest> {
protected:
    void SetUp() override {
        ScreenshotTest::SetUp();
        // A skip in the base SetUp returns just from that function, so it is asked for again here
        // to keep the data from being written in vain.
        if (IsSkipped())
            return;
        await(scope.database().transaction([this](Db& db) {
            db.exec(QStringLiteral("UPDATE students SET notes = 'Seu a primera fila. Parlar amb la família "
                                   "abans de les proves.' WHERE id = %1")
                        .arg(t.abad));
            db.declareWritten({QStringLiteral("students")});
            GradebookRepository::setComment(
                db, t.abad, t.term, QStringLiteral("Ha treballat amb constància i ha millorat molt."));
            // Odd days are late, even ones absent; days 6 and 9 go to the second list, and day 5
            // is the justified one. So 4 is an absence on the first list and 9 a late on the
            // second.
            for (int day = 4; day <= 9; ++day)
                test::ReportTerm::mark(db, t.group, t.abad,
                                       day % 2 ? AttendanceStatus::late : AttendanceStatus::absent,
                                       QStringLiteral("2024-11-%1").arg(day, 2, 10, QLatin1Char('0')),
                                       day % 3 ? 0 : 1, day == 5);
        }));
        empty =
            test::seed::student(scope.database(), t.group, QStringLiteral("Joana"), QStringLiteral("Vidal"));
    }

    void shoot(qint64 student, QSize size, const QString& name) {
        StudentDetailScreen page(scope, t.group, student);
        page.resize(size);
        page.show();
        ASSERT_TRUE(waitForState(&page, QStringLiteral("student")));
        // Rows brought by later reads must exist before findChildren collects the tiles, or theirs
        // would stay closed.
        test::drain(scope.database());
        // Every block and competency open, to show their rows.
        for (CollapsibleTile* tile : page.findChildren<CollapsibleTile*>())
            tile->setExpanded(true);
        QCoreApplication::processEvents();
        saveAs(&page, name);
    }

    qint64 empty = 0;
};

TEST_F(StudentDetailScreenshots, FullAndEmptyStudentInBothThemesAndLayouts) {
    for (const Brightness b : {Brightness::light, Brightness::dark}) {
        applyTheme(b);
        const QString suffix = b == Brightness::dark ? QStringLiteral("-dark") : QStringLiteral("-light");
        shoot(t.abad, QSize(1280, 1500), QStringLiteral("student-detail-wide") + suffix);
        // Below 840 pixels the cards stand in one column, hence the greater height.
        shoot(t.abad, QSize(600, 2600), QStringLiteral("student-detail-narrow") + suffix);
        shoot(empty, QSize(1100, 1000), QStringLiteral("student-detail-empty") + suffix);
    }
}

} // namespace
} // namespace brevalo
