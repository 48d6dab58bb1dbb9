/*
 * Turns small reports into PDF bytes with writeReportsPdf and reads them back through PdfFile, so
 * the checks see the page count, text and properties that a reader of the document would get. Most
 * tests build their own data; the GroupReport tests share one document, made once for the suite,
 * and only read it. Three tests look elsewhere: one counts the photos in a file written under a
 * memory bound, one drives the retry without photos using builders that throw, and one asks which
 * activities get a row. The last test builds on a worker and waits for the end before it takes the
 * result.
 */
#include "formats/pdf/student_report_pdf.h"

#include "base/app_error.h"
#include "l10n/app_localizations.h"

#include "formats/pdf/report_fixture.h"
#include "support/memory_bound.h"
#include "support/pdf_readers.h"
#include "support/temp_dir.h"
#include "support/wait.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QImageWriter>

using namespace brevalo;
using brevalo::test::PdfFile;

namespace {

// The expected strings below are in Catalan, so the tests hold only while the call without
// arguments gives the Catalan texts.
const AppLocalizations& l10n() {
    return AppLocalizations::of();
}

// Renders the pages for a look when BREVALO_SCREENSHOTS names a folder.
void renderForLook(const PdfFile& pdf, const QString& prefix) {
    const QString folder = qEnvironmentVariable("BREVALO_SCREENSHOTS");
    // An unset variable and an empty one both stop here, so an ordinary run leaves no pictures
    // behind.
    if (folder.isEmpty())
        return;
    // mkpath also makes missing parent folders and accepts a folder that is already there.
    QDir().mkpath(folder);
    pdf.renderTo(folder, prefix);
}

TEST(StudentReportPdf, EmptyGroupGivesOnePageWithoutAuthor) {
    const PdfFile pdf(writeReportsPdf({}, l10n()));
    // An assertion, not an expectation: the values read below mean little if the file itself is
    // malformed. The checker's output goes into the message.
    ASSERT_TRUE(pdf.passesCheck()) << pdf.check().out.toStdString();
    EXPECT_EQ(pdf.pages(), 1);
    EXPECT_EQ(pdf.text().trimmed(), QStringLiteral("Aquest grup encara no té alumnes"));
    EXPECT_EQ(pdf.infoField(QStringLiteral("Title")), QStringLiteral("Informe d'avaluació"));
    // The author comes from a report's teacher, and with no reports there is none to take.
    EXPECT_TRUE(pdf.infoField(QStringLiteral("Author")).isEmpty());
}

TEST(StudentReportPdf, TitleNamesTheStudentOrTheGroup) {
    // The fixture supplies the teacher and the group that the expected author and titles rely on;
    // the last argument is the photo, here none.
    const auto one = test::shortReport(QStringLiteral("Anna"), QStringLiteral("Puig"), std::nullopt);
    const PdfFile single(writeReportsPdf({one}, l10n()));
    EXPECT_EQ(single.infoField(QStringLiteral("Title")), QStringLiteral("Informe d'avaluació · Anna Puig"));
    EXPECT_EQ(single.infoField(QStringLiteral("Author")), QStringLiteral("Marta Soler i Vilà"));
    // With a second report the title can no longer name one student, so the group takes the place
    // of "Anna Puig".
    const PdfFile two(
        writeReportsPdf({one, test::shortReport(QStringLiteral("Pau"), {}, std::nullopt)}, l10n()));
    EXPECT_EQ(two.infoField(QStringLiteral("Title")), QStringLiteral("Informe d'avaluació · 3r ESO A"));
}

// The document's properties (a viewer's window title) name people in whatever script their names
// are written, in both families of faces; only characters beyond 16 bits are left out.
TEST(StudentReportPdf, TitleAndAuthorKeepNamesInAnyScript) {
    // The rows cover Cyrillic with Greek, a character beyond 16 bits, characters with a meaning in
    // PDF syntax (parentheses and the backslash), and Hebrew. In the second row, dropping only the
    // emoji from "Soler 😀 i" would leave two blanks, but one is expected.
    const struct {
        QString first, last, teacher, title, author;
    } cases[] = {
        {QStringLiteral("Олена"), QStringLiteral("Коваленко"), QStringLiteral("Σοφία Παπαδοπούλου"),
         QStringLiteral("Informe d'avaluació · Олена Коваленко"), QStringLiteral("Σοφία Παπαδοπούλου")},
        {QStringLiteral("Anna"), QStringLiteral("Puig"), QStringLiteral("Marta Soler 😀 i Vilà"),
         QStringLiteral("Informe d'avaluació · Anna Puig"), QStringLiteral("Marta Soler i Vilà")},
        {QStringLiteral("Zoë"), QStringLiteral("Ça ‘Puig’ (1) \\"), QStringLiteral("Ł€"),
         QStringLiteral("Informe d'avaluació · Zoë Ça ‘Puig’ (1) \\"), QStringLiteral("Ł€")},
        // No face has these letters: the pages are in Helvetica, the properties keep them.
        {QStringLiteral("Pau"), QStringLiteral("Vidal"), QStringLiteral("David כהן"),
         QStringLiteral("Informe d'avaluació · Pau Vidal"), QStringLiteral("David כהן")},
    };
    for (const auto& c : cases) {
        auto report = test::shortReport(c.first, c.last, std::nullopt);
        // shortReport sets a teacher of its own, so it has to be replaced before the document is
        // written.
        report.teacherName = c.teacher;
        const PdfFile pdf(writeReportsPdf({report}, l10n()));
        ASSERT_TRUE(pdf.passesCheck()) << c.first.toStdString();
        EXPECT_EQ(pdf.infoField(QStringLiteral("Title")), c.title);
        EXPECT_EQ(pdf.infoField(QStringLiteral("Author")), c.author);
    }
}

// A realistic group: a three-page student with a photo, a short one with initials and one
// whose photo is not an image.
class GroupReport : public ::testing::Test {
protected:
    // Runs once, before the first test of the suite. The order of the reports matters, because the
    // tests ask for pages by number: Anna has pages 1 to 3, Pau page 4 and Núria pages 5 and 6.
    static void SetUpTestSuite() {
        QList<StudentReportData> reports;
        reports << test::fullReport(QStringLiteral("Anna"), QStringLiteral("Puig Ferrer"), 62,
                                    test::jpegPhoto(Qt::darkCyan));
        reports << test::shortReport(QStringLiteral("Pau"), QStringLiteral("Vidal"), std::nullopt);
        reports << test::fullReport(QStringLiteral("Núria"), QStringLiteral("Casals"), 6,
                                    QByteArray("not a photo"));
        // The fixture owns this object until TearDownTestSuite. A test that changed it would
        // affect the others.
        s_pdf = new PdfFile(writeReportsPdf(reports, l10n()));
        renderForLook(*s_pdf, QStringLiteral("student-report"));
    }
    static void TearDownTestSuite() {
        delete s_pdf;
        s_pdf = nullptr;
    }
    static PdfFile* s_pdf;
};
PdfFile* GroupReport::s_pdf = nullptr;

TEST_F(GroupReport, FootersCountPagesPerStudentAndHeadersRunFromTheSecondPage) {
    const PdfFile& pdf = *s_pdf;
    ASSERT_TRUE(pdf.passesCheck()) << pdf.check().out.toStdString();
    // 3 + 1 + 2 pages. A different total would shift the page numbers in the table below, so the
    // test stops here.
    ASSERT_EQ(pdf.pages(), 6) << pdf.text().toStdString();
    const QString anna = QStringLiteral("Anna Puig Ferrer · 3r ESO A · 1r trimestre");
    const QString nuria = QStringLiteral("Núria Casals · 3r ESO A · 1r trimestre");
    const struct {
        int page;
        QString footer;
        QString runningHeader; // empty: none
    } pages[] = {
        {1, QStringLiteral("pàgina 1/3"), {}},   {2, QStringLiteral("pàgina 2/3"), anna},
        {3, QStringLiteral("pàgina 3/3"), anna}, {4, QStringLiteral("pàgina 1/1"), {}},
        {5, QStringLiteral("pàgina 1/2"), {}},   {6, QStringLiteral("pàgina 2/2"), nuria},
    };
    for (const auto& p : pages) {
        const QString text = pdf.text(p.page);
        EXPECT_TRUE(
            text.contains(QStringLiteral("Document confidencial · Generat amb Brevalo · ") + p.footer))
            << "page " << p.page;
        // The empty header doubles as the mark of a student's first page, which is where the
        // numbering in the footer starts again at 1.
        const bool first = p.runningHeader.isEmpty();
        if (!first) {
            EXPECT_TRUE(text.contains(p.runningHeader)) << "page " << p.page;
        }
        // A first page must not carry Anna's running line: on page 5 this shows that her header
        // does not spill over to Núria. A later page must not repeat the group line of the opening
        // block.
        EXPECT_FALSE(text.contains(first ? anna : QStringLiteral("Grup: 3r ESO A"))) << "page " << p.page;
        // Works both ways: the date has to be on a first page and has to be missing from the
        // others.
        EXPECT_EQ(text.contains(QStringLiteral("Generat: 15/12/2025")), first) << "page " << p.page;
    }
    // The activity table's header opens every page the table runs onto.
    EXPECT_TRUE(pdf.text(2).contains(QStringLiteral("Sobre 10")));
}

TEST_F(GroupReport, SectionsPrintTheirFigures) {
    // Her pages are joined before the search, so a section may move from one page to another
    // without failing the test.
    const QString anna = test::flat(s_pdf->text(1) + s_pdf->text(2) + s_pdf->text(3));
    const QStringList expected{
        QStringLiteral("Docent: Marta Soler i Vilà"),
        QStringLiteral("Grup: 3r ESO A · Matemàtiques"),
        QStringLiteral("Període: 1r trimestre"),
        QStringLiteral("NOTA DEL TRIMESTRE"),
        QStringLiteral("7,5"),
        QStringLiteral("Assoliment notable (AN)"),
        QStringLiteral("Nota parcial: encara falta la nota d'algun bloc de la fórmula."),
        QStringLiteral("Punts diaris (actitud)"),
        QStringLiteral("40 %"),
        QStringLiteral("12,5 %"),
        QStringLiteral("Sense nota"),
        QStringLiteral("3 (1 justificada)"),
        QStringLiteral("+5"),
        QStringLiteral("-2"),
        QStringLiteral("+3"),
        QStringLiteral("Motiu 8 de punts"),
        QStringLiteral("CE1 · Interpretar i modelitzar situacions"),
        QStringLiteral("1.1 Identifica les dades del problema"),
        QStringLiteral("Evolució de les notes"),
        QStringLiteral("Mitjana del grup"),
        QStringLiteral("Comentari del docent"),
        QStringLiteral("Cal que revisi els deures amb més constància."),
    };
    for (const QString& e : expected)
        EXPECT_TRUE(anna.contains(e)) << e.toStdString();
    // Left out: the ninth and tenth point rows, criteria without a score, activities without a mark.
    for (const QString& absent : {QStringLiteral("Motiu 9 de punts"), QStringLiteral("1.2 Tria"),
                                  QStringLiteral("Fitxa sense lliurar")})
        EXPECT_FALSE(anna.contains(absent)) << absent.toStdString();
    // The counterpart of the activity left out above: not handing in the work is itself a mark, so
    // this row stays.
    EXPECT_TRUE(anna.contains(QStringLiteral("Dossier no presentat")));

    // Pau's report has no figures. Some sections then vanish together with their headings, while
    // others keep their place and say in a sentence that there is nothing yet.
    const QString pau = test::flat(s_pdf->text(4));
    for (const QString& absent :
         {QStringLiteral("Notes per blocs"), QStringLiteral("Competències"),
          QStringLiteral("Evolució de les notes"), QStringLiteral("Comentari del docent")})
        EXPECT_FALSE(pau.contains(absent)) << absent.toStdString();
    for (const QString& present :
         {QStringLiteral("Encara no hi ha activitats avaluades en aquest trimestre."),
          QStringLiteral("Aquest trimestre encara no s'ha passat llista"),
          QStringLiteral("Aquest trimestre encara no té punts"), QStringLiteral("PV")})
        EXPECT_TRUE(pau.contains(present)) << present.toStdString();
    // A photo that is not an image gives the initials.
    EXPECT_TRUE(s_pdf->text(5).contains(QStringLiteral("NC")));
}

TEST(StudentReportPdf, UnicodeCommentEmbedsRobotoAndBlanksWhatNoFontHas) {
    auto report = test::shortReport(QStringLiteral("Michał"), QStringLiteral("Ŀlull"), std::nullopt);
    report.comment = QStringLiteral("Molt bé, Michał \u4E00! Preu: 5 € — col·lecció");
    const PdfFile pdf(writeReportsPdf({report}, l10n()));
    ASSERT_TRUE(pdf.passesCheck());
    const QString text = test::flat(pdf.text());
    EXPECT_TRUE(text.contains(QStringLiteral("Molt bé, Michał! Preu: 5 € — col·lecció")))
        << text.toStdString();
    // Ŀ is a letter Roboto has: it stays as it is (Helvetica would write L·).
    EXPECT_TRUE(text.contains(QStringLiteral("Michał Ŀlull")));
}

// A photo that comes back from a backup is only bounded in pixels, not in shape. A strip of
// 1 × 10 000 pixels was scaled whole to cover the avatar before its middle was cut out: 1.4 GB for
// one photo, and where that could not be had, the whole PDF came out without any photo.
TEST(StudentReportPdf, ALongThinPhotoIsDrawnWithoutGigabytesOfMemory) {
    // Only 10 000 pixels, yet enlarging it whole is costly: at n pixels wide it is 10 000 × n
    // high, so n = 100 already takes 400 MB at four bytes a pixel.
    QImage strip(1, 10000, QImage::Format_RGB32);
    strip.fill(Qt::darkCyan);
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(QImageWriter(&buffer, "jpeg").write(strip));
    // The second photo has an ordinary shape. It shows that the strip does not cost the other
    // student a photo.
    const QList<StudentReportData> reports{
        test::shortReport(QStringLiteral("Anna"), {}, jpeg),
        test::shortReport(QStringLiteral("Pau"), {}, test::jpegPhoto(Qt::red))};
    const test::TempDir dir;
    const QString path = dir.file(QStringLiteral("informe.pdf"));
    // 256 << 20 is 268 435 456, or 256 MiB. The document is built in a child, so its result comes
    // back through the file and the exit code: 0 only if the file opened and some bytes were
    // written.
    const test::ChildOutcome outcome = test::runWithinMemory(256 << 20, [&] {
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write(writeReportsPdf(reports, l10n())) > 0 ? 0 : 1;
    });
    // The exit code says something only when the child ended by itself, so this comes first.
    ASSERT_EQ(outcome.end, test::ChildEnd::exited);
    ASSERT_EQ(outcome.code, 0);
    // Both photos are in the document: "pdfimages -list" prints two lines of heading, then one a photo.
    const test::ToolRun images = test::runTool(QStringLiteral("pdfimages"), {QStringLiteral("-list"), path});
    // Two heading lines and two photos make four. Trimming removes the final line break, which
    // would otherwise add an empty fifth entry.
    EXPECT_EQ(images.out.trimmed().split(QLatin1Char('\n')).size(), 2 + 2) << images.out.toStdString();
}

TEST(StudentReportPdf, FailedBuildIsRetriedWithoutPhotos) {
    const QList<StudentReportData> reports{
        test::shortReport(QStringLiteral("Anna"), {}, test::jpegPhoto(Qt::red)),
        test::shortReport(QStringLiteral("Pau"), {}, std::nullopt)};
    QList<int> photosPerAttempt;
    // This builder fails as long as any report has a photo, so only a second call with the photos
    // taken out can succeed.
    const QByteArray bytes = withoutPhotosOnFailure(reports, [&](const QList<StudentReportData>& attempt) {
        const int photos = int(
            std::count_if(attempt.begin(), attempt.end(), [](const auto& r) { return r.photo.has_value(); }));
        photosPerAttempt << photos;
        if (photos > 0)
            throw FormatFailure(QStringLiteral("The PDF writer could not embed a photo"));
        return QByteArray("ok");
    });
    EXPECT_EQ(bytes, QByteArray("ok"));
    // Anna's photo is the only one in the first attempt, and the second has none.
    EXPECT_EQ(photosPerAttempt, (QList<int>{1, 0}));

    // Without photos there is nothing to leave out: the failure passes on, after one attempt.
    int attempts = 0;
    // The return type is written out because a body that only throws would be deduced as void.
    const auto failing = [&](const QList<StudentReportData>&) -> QByteArray {
        ++attempts;
        throw FormatFailure(QStringLiteral("broken"));
    };
    EXPECT_THROW(withoutPhotosOnFailure({reports[1]}, failing), FormatFailure);
    EXPECT_EQ(attempts, 1);
    attempts = 0;
    // Anna's photo allows a second attempt. When that fails as well, its failure reaches the
    // caller and there is no third.
    EXPECT_THROW(withoutPhotosOnFailure(reports, failing), FormatFailure);
    EXPECT_EQ(attempts, 2);
}

TEST(StudentReportPdf, ActivityRowsLeaveOutOnlyUnmarkedUnscored) {
    auto report = test::shortReport(QStringLiteral("A"), {}, std::nullopt);
    // A dash as the mark counts as unmarked. "cap" has neither mark nor score and goes; "zero"
    // stays because 0.0 is a score, so the test must be for presence and not for a value above
    // zero; "np" stays for its mark alone.
    report.activities = {
        {test::dayKey(10, 1), {}, QStringLiteral("cap"), QStringLiteral("\u2014"), std::nullopt},
        {test::dayKey(10, 2), {}, QStringLiteral("zero"), QStringLiteral("\u2014"), 0.0},
        {test::dayKey(10, 3), {}, QStringLiteral("np"), QStringLiteral("NP"), std::nullopt},
    };
    QStringList names;
    for (const auto& a : pdfActivityRows(report))
        names << a.name;
    EXPECT_EQ(names, (QStringList{QStringLiteral("zero"), QStringLiteral("np")}));
}

TEST(StudentReportPdf, BuildsOnAWorker) {
    auto future = buildStudentReportPdf(test::shortReport(QStringLiteral("Anna"), {}, std::nullopt), l10n());
    // Waiting here first keeps result() from blocking the test if the worker never finishes.
    ASSERT_TRUE(test::pumpUntil([&] { return future.isFinished(); }));
    EXPECT_TRUE(PdfFile(future.result()).passesCheck());
}

} // namespace
