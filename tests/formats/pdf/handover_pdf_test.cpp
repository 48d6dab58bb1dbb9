/*
 * Writes handover reports to PDF and reads them back with external readers, checking page text and
 * document properties instead of bytes. The fixtures build a group whose values follow from each
 * student's number, so missing grades, missing surnames and weak points fall on known students.
 * Tests then change single fields before writing. Each rendered file must pass the validity check
 * before its text is examined, since later expectations mean little on a broken file. Note
 * shortening and the file name are tested directly, without a PDF.
 */
#include "formats/pdf/handover_pdf.h"

#include "l10n/app_localizations.h"

#include "support/pdf_readers.h"

#include <gtest/gtest.h>

#include <QDir>

using namespace brevalo;
using brevalo::test::PdfFile;

namespace {

const AppLocalizations& l10n() {
    return AppLocalizations::of();
}

// Values are arithmetic on i, so every run gives the same report. Student 7 has no last name,
// student 9 no final score, and student 5 no grade in the first term. Student 1 gets a final score
// of 4.0 + 17 / 10 = 5.7.
HandoverStudent student(int i, int terms) {
    HandoverStudent s;
    s.firstName = QStringLiteral("Alumne%1").arg(i, 2, 10, QLatin1Char('0'));
    s.lastName = i % 7 == 0 ? QString() : QStringLiteral("Cognom Segon");
    // Term finals range from 3.5 to 9.4, so passing and failing grades both occur. For student 5,
    // the second term gives (65 + 7) % 60 = 12, hence 4.7.
    for (int t = 0; t < terms; ++t)
        s.termFinals << (i % 5 == 0 && t == 0 ? std::nullopt
                                              : std::optional<double>(3.5 + ((i * 13 + t * 7) % 60) / 10.0));
    s.finalScore = i % 9 == 0 ? std::nullopt : std::optional<double>(4.0 + (i * 17 % 55) / 10.0);
    s.absences = i % 4;
    s.lates = i % 3;
    s.attendanceRate = 0.9;
    s.positivePoints = i % 6;
    s.negativePoints = i % 4 == 0 ? 0 : 2;
    // Every third student has weak points; 3.94 is chosen with two decimals so that its rounding
    // to "3,9" can be seen in the printed text.
    if (i % 3 == 0)
        s.weakPoints = {{QStringLiteral("CE2"), QStringLiteral("Comunicar el raonament"), 3.94},
                        {QStringLiteral("CE1"), QStringLiteral("Interpretar i modelitzar…"), 4.2}};
    s.note = i % 2 ? QStringLiteral("Treballa bé en grup; cal reforçar la lectura comprensiva.") : QString();
    return s;
}

// Students are numbered from 1 while the list counts from 0, so students[0] is "Alumne01". Passing
// zero terms leaves both the term names and every student's term finals empty.
HandoverReportData report(int students, int terms) {
    HandoverReportData r;
    r.schoolName = QStringLiteral("Escola Montseny");
    r.teacherName = QStringLiteral("Jordi Puig");
    r.groupName = QStringLiteral("6è B");
    r.subject = QStringLiteral("Llengua catalana");
    r.course = 2024;
    r.generatedDay = QStringLiteral("2025-06-20");
    r.scale = GradeScale::catalan;
    for (int t = 1; t <= terms; ++t)
        r.terms << QStringLiteral("%1r trimestre").arg(t);
    r.groupNote =
        QStringLiteral("Grup participatiu i cohesionat.\n\nCal vigilar la puntualitat a primera hora.");
    for (int i = 1; i <= students; ++i)
        r.students << student(i, terms);
    return r;
}

// Saves page images for a person to look at. Without the BREVALO_SCREENSHOTS variable, or if the
// folder can't be created, it does nothing and the test goes on.
void renderForLook(const PdfFile& pdf, const QString& prefix) {
    const QString folder = qEnvironmentVariable("BREVALO_SCREENSHOTS");
    if (!folder.isEmpty() && QDir().mkpath(folder))
        pdf.renderTo(folder, prefix);
}

TEST(HandoverPdf, PagesAreNumberedOverTheDocumentAndTheTableHeaderRepeats) {
    // 48 students are enough to push the table over at least three pages, which the checks on
    // repeated headers depend on.
    const PdfFile pdf(writeHandoverPdf(report(48, 3), l10n()));
    renderForLook(pdf, QStringLiteral("handover"));
    ASSERT_TRUE(pdf.passesCheck()) << pdf.check().out.toStdString();
    const int pages = pdf.pages();
    ASSERT_GE(pages, 3);
    EXPECT_EQ(pdf.infoField(QStringLiteral("Title")),
              QStringLiteral("Informe per al professor nou · 6è B · 2024-25"));
    EXPECT_EQ(pdf.infoField(QStringLiteral("Author")), QStringLiteral("Jordi Puig"));
    const QString running =
        QStringLiteral("Informe per al professor nou · 6è B · Llengua catalana · Curs 2024-25");
    // The footer names the total number of pages, so it is compared on each page against the count
    // the reader reports.
    for (int p = 1; p <= pages; ++p) {
        const QString text = pdf.text(p);
        EXPECT_TRUE(
            text.contains(QStringLiteral("Document intern del centre · Fet amb Brevalo · Pàgina %1 de %2")
                              .arg(p)
                              .arg(pages)))
            << "page " << p;
        // The running title belongs to page 2 onwards; the comparison with p > 1 also fails if it
        // appears on page 1, where the cover heading stands.
        EXPECT_EQ(text.contains(running), p > 1) << "page " << p;
        if (p > 1) {
            EXPECT_TRUE(text.contains(QStringLiteral("On li ha costat més"))) << "page " << p;
        }
    }
    const QString first = test::flat(pdf.text(1));
    for (const QString& e :
         {QStringLiteral("Docent: Jordi Puig"), QStringLiteral("Generat: 20/06/2025"),
          QStringLiteral("6è B · Curs 2024-25"), QStringLiteral("Llengua catalana · 48 alumnes"),
          QStringLiteral("Document intern del centre:"), QStringLiteral("1. Com és el grup"),
          QStringLiteral("Cal vigilar la puntualitat a primera hora."),
          QStringLiteral("MITJANA FINAL DEL GRUP"), QStringLiteral("QUALIFICACIÓ FINAL"),
          QStringLiteral("Assoliment excel·lent"), QStringLiteral("1T, 2T i 3T:"),
          QStringLiteral("Per trimestres:")})
        EXPECT_TRUE(first.contains(e)) << e.toStdString();
    // Weak points with their averages, failing term finals, unsigned zero points.
    const QString all = test::flat(pdf.text());
    EXPECT_TRUE(all.contains(QStringLiteral("CE2 Comunicar el raonament (3,9)")));
    EXPECT_TRUE(all.contains(QStringLiteral("Cognom Segon, Alumne01")));
    EXPECT_TRUE(all.contains(QStringLiteral("Alumne07")));
    // Student 7 has no last name, so the name must print without the comma that normally joins the
    // two parts.
    EXPECT_FALSE(all.contains(QStringLiteral(", Alumne07")));
}

// With no final scores there is no total to take percentages of, so the levels print a dash in
// place of a share, and all three students are reported as not counted.
TEST(HandoverPdf, GroupWithoutTermsOrGradesOrNames) {
    HandoverReportData r = report(3, 0);
    r.schoolName.clear();
    r.teacherName.clear();
    for (HandoverStudent& s : r.students)
        s.finalScore.reset();
    const PdfFile pdf(writeHandoverPdf(r, l10n()));
    ASSERT_TRUE(pdf.passesCheck());
    EXPECT_EQ(pdf.pages(), 1);
    EXPECT_TRUE(pdf.infoField(QStringLiteral("Author")).isEmpty());
    const QString text = pdf.text();
    EXPECT_FALSE(text.contains(QStringLiteral("1T")));
    EXPECT_FALSE(text.contains(QStringLiteral("Per trimestres")));
    EXPECT_FALSE(text.contains(QStringLiteral("Docent:")));
    EXPECT_TRUE(text.contains(QStringLiteral("3 alumnes sense nota final: no compten als percentatges.")));
    EXPECT_TRUE(text.contains(QStringLiteral("0 alumnes · \u2014")));
    EXPECT_TRUE(text.contains(QStringLiteral("Cap amb la nota final")));
}

TEST(HandoverPdf, LevelPercentagesAndUnicodeNames) {
    // One student in each of three levels gives 33.3 % apiece. Rounding all of them down would add
    // up to 99, so one level prints 34 % and the total is 100; the empty level prints 0 %.
    HandoverReportData r = report(3, 1);
    r.students[0].finalScore = 4.0; // NA
    r.students[1].finalScore = 5.5; // AS
    r.students[2].finalScore = 7.5; // AN
    // The letter Ł is outside the built-in fonts' encoding, so finding it unchanged shows that the
    // report chose a font able to draw it.
    r.students[2].firstName = QStringLiteral("Łucja");
    const PdfFile pdf(writeHandoverPdf(r, l10n()));
    ASSERT_TRUE(pdf.passesCheck());
    const QString text = test::flat(pdf.text());
    for (const QString& e : {QStringLiteral("1 alumne · 34 %"), QStringLiteral("1 alumne · 33 %"),
                             QStringLiteral("0 alumnes · 0 %"), QStringLiteral("Łucja")})
        EXPECT_TRUE(text.contains(e)) << e.toStdString() << "\n" << text.toStdString();
}

// The limit is 400 UTF-16 units, ellipsis included, so a longer note keeps at most 399 of its own.
// In the case of 398 letters and a face, unit 399 is the first half of the pair; keeping it would
// leave a broken character, so the cut moves back to 398. With 397 letters the pair ends exactly
// at 399 and stays.
TEST(HandoverPdf, NoteCellCutsLongNotesWithoutSplittingAPair) {
    const QString face = QStringLiteral("\U0001F600"); // two UTF-16 units
    const struct {
        const char* name;
        QString note;
        QString expected;
    } cases[] = {
        {"400 units print whole", QString(400, QLatin1Char('a')), QString(400, QLatin1Char('a'))},
        {"401 units keep 399 and an ellipsis", QString(401, QLatin1Char('a')),
         QString(399, QLatin1Char('a')) + QChar(0x2026)},
        {"trailing spaces go before the ellipsis",
         QString(395, QLatin1Char('a')) + QString(6, QLatin1Char(' ')),
         QString(395, QLatin1Char('a')) + QChar(0x2026)},
        {"a pair across the cut is left out whole",
         QString(398, QLatin1Char('a')) + face + QStringLiteral("bb"),
         QString(398, QLatin1Char('a')) + QChar(0x2026)},
        {"a pair before the cut stays", QString(397, QLatin1Char('a')) + face + QStringLiteral("bbb"),
         QString(397, QLatin1Char('a')) + face + QChar(0x2026)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(handoverNoteCell(c.note), c.expected) << c.name;
}

TEST(HandoverPdf, FileName) {
    // The slash and the colon of the group name become hyphens, and the course's starting year
    // 2024 is written as "2024-25".
    EXPECT_EQ(handoverFileNameFor(QStringLiteral("3r/ESO: A"), 2024, l10n()),
              QStringLiteral("Informe per al professor nou - 3r-ESO- A - 2024-25.pdf"));
}

} // namespace
