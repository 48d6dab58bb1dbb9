/*
 * Exports the term seeded by ReportTerm as a CSV file, a workbook and in-memory tables, and
 * compares the outcome with fixed values. The fixture seeds a database, results() loads the stored
 * term from it, and the builders take that result together with the Catalan texts. parseCsv and
 * readXlsx read the finished bytes back, so the written files are checked as well as the tables
 * behind them. The last two tests need no database and pass hand-made input straight to the cell
 * and table functions.
 */
#include "data/reports/export_tables.h"
#include "data/reports/group_exports.h"

#include "data/reports/report_fixture.h"
#include "data/repositories/term_results_service.h"
#include "data/schema_test_support.h"
#include "support/qstring_printer.h"
#include "support/xlsx_readback.h"

#include <gtest/gtest.h>

using namespace brevalo;

namespace {

struct GroupExportsTest : ::testing::Test {
    schema_test::SchemaDb file;
    // Seeding needs an open database, so this member has to stay below file: members are
    // initialised in the order they are declared.
    test::ReportTerm t = test::ReportTerm::build(*file);
    GroupTermResults results() { return TermResultsService::load(*file, t.group, t.term).value(); }
};

// The CSV dialect read back: BOM, fields split at ";" outside quotes, "" inside quotes, CR LF lines.
QList<QStringList> parseCsv(const QByteArray& bytes) {
    // The checks in here are non-fatal, so parsing goes on after a failure and the caller still
    // gets the rows found so far.
    EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBF"));
    const QString text = QString::fromUtf8(bytes.mid(3));
    QList<QStringList> rows;
    QStringList row;
    QString field;
    bool quoted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (quoted) {
            // This has to be tested before the closing quote below. In "a""b" the first inner
            // quote sees a second one behind it, adds a single quote to the field and skips the
            // other; the field stays open and ends as a"b.
            if (c == u'"' && i + 1 < text.size() && text[i + 1] == u'"') {
                field += c;
                ++i;
            } else if (c == u'"') {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == u'"') {
            // Quotes only switch the mode and never enter the field, so "Puig; Vila" in quotes
            // gives one field with the semicolon inside.
            quoted = true;
        } else if (c == u';') {
            row << field;
            field.clear();
        } else if (c == u'\r') {
            // A lone CR counts as an error, but the row is closed and the next character skipped
            // all the same.
            EXPECT_TRUE(i + 1 < text.size() && text[i + 1] == u'\n');
            ++i;
            row << field;
            rows << row;
            row.clear();
            field.clear();
        } else {
            field += c;
        }
    }
    // A row is stored only at its CR LF, so text left over after the last one would otherwise
    // vanish from the result unnoticed.
    EXPECT_TRUE(row.isEmpty() && field.isEmpty()) << "the text must end with CR LF";
    return rows;
}

} // namespace

TEST_F(GroupExportsTest, CsvOfARealisticTermIsExactToTheByte) {
    const QString nbsp = QStringLiteral("\u00A0");
    // Proves comes to 7.375 for Abad (7.25, and 15 of 20 as 7.5) and is shown as 7,4; the final is
    // 0.6 * 7.375 + 0.3 * 8.75 + 0.1 * 5.5 = 7.6. Mas has no score in Treballs, so the final
    // divides by the weights that remain: (60 * 0 + 10 * 5) / 70 = 0.71, shown as 0,7. The
    // apostrophe before =Carla makes a spreadsheet take the name as text and not as a formula.
    // arg() fills all three %1 marks at once.
    const QString expected =
        QStringLiteral("Bloc;;Proves;Proves;Treballs;Proves;Treballs;Punts;;\r\n"
                       "Pes;;1;1;1;60;30;10;;\r\n"
                       "Cognoms;Nom;Examen (/10);Projecte (/20);Mural (/10);Proves (60%1);Treballs (30%1);"
                       "Punts (10%1);Nota final;Nivell\r\n"
                       "Abad;Àlex;7,25;15;8,75;7,4;8,8;5,5;7,6;AN\r\n"
                       "Mas;'=Carla;NP;Ex;;0;;5;0,7;NA\r\n"
                       "\"Puig; Vila\";Jan;;;;;;5;;\r\n"
                       "Zuloaga;Bea;4,95;;;5;;5;5;AS\r\n")
            .arg(nbsp + QLatin1Char('%'));
    const QByteArray csv = buildGroupCsv(results(), catalan());
    // Comparing the decoded text first gives a readable difference when it fails; the byte
    // comparison after it also covers the BOM and the encoding.
    EXPECT_EQ(QString::fromUtf8(csv.mid(3)), expected);
    EXPECT_EQ(csv, QByteArray("\xEF\xBB\xBF") + expected.toUtf8());

    // Read back as the dialect says, every row has the same width and the names survive.
    const auto rows = parseCsv(csv);
    // Three header rows and four students. The size is asserted because rows[5] is read below.
    ASSERT_EQ(rows.size(), 7);
    for (const QStringList& row : rows)
        EXPECT_EQ(row.size(), 10);
    EXPECT_EQ(rows[5][0], QStringLiteral("Puig; Vila"));
    EXPECT_EQ(rows[4][1], QStringLiteral("'=Carla"));
}

TEST_F(GroupExportsTest, WorkbookReadsBackValueForValue) {
    const auto sheets = test::readXlsx(buildGroupExcel(results(), catalan()));
    ASSERT_EQ(sheets.size(), 2);
    const test::XlsxSheet& notes = sheets[0];
    // The table starts at row 2, under the title: rows 2 to 4 are its headers and the students
    // fill rows 5 to 8.
    EXPECT_EQ(notes.name, QStringLiteral("Notes"));
    EXPECT_EQ(notes.text(0, 0), QStringLiteral("1r A · Notes · 1r trimestre"));
    // Row 3: "Proves" merged across its two activities; the block columns headed as one.
    EXPECT_EQ(notes.text(2, 0), QStringLiteral("Bloc"));
    EXPECT_EQ(notes.text(2, 2), QStringLiteral("Proves"));
    EXPECT_EQ(notes.text(2, 4), QStringLiteral("Treballs"));
    // The CSV repeats the block names over these columns, while the workbook puts one merged
    // heading there.
    EXPECT_EQ(notes.text(2, 5), QStringLiteral("Nota de cada bloc"));
    QList<test::XlsxMerge> merges = notes.merges;
    // The order in which merges are read back is not what is tested. Both lie in row 2, so the
    // first column alone settles their order.
    std::sort(merges.begin(), merges.end(),
              [](const auto& a, const auto& b) { return a.firstCol < b.firstCol; });
    EXPECT_EQ(merges, (QList<test::XlsxMerge>{{2, 2, 2, 3}, {2, 5, 2, 7}}));
    EXPECT_EQ(notes.number(3, 5), 60.0);
    EXPECT_EQ(notes.text(4, 6), QStringLiteral("Treballs (30\u00A0%)"));

    struct Expect {
        int row, col;
        test::XlsxValue value;
    };
    // Numbers are written as doubles so that the value holds a number and not a text. Marks keep
    // their decimals (8.75 in column 4) while block scores and finals are rounded to one (8.8 in
    // column 6). The name =Carla has no apostrophe here, unlike in the CSV.
    const Expect cells[] = {
        {5, 0, QStringLiteral("Abad")},
        {5, 1, QStringLiteral("Àlex")},
        {5, 2, 7.25},
        {5, 3, 15.0},
        {5, 4, 8.75},
        {5, 5, 7.4},
        {5, 6, 8.8},
        {5, 7, 5.5},
        {5, 8, 7.6},
        {5, 9, QStringLiteral("AN")},
        {6, 1, QStringLiteral("=Carla")},
        {6, 2, QStringLiteral("NP")},
        {6, 3, QStringLiteral("Ex")},
        {6, 5, 0.0},
        {6, 8, 0.7},
        {7, 0, QStringLiteral("Puig; Vila")},
        {7, 7, 5.0},
        {8, 2, 4.95},
        {8, 8, 5.0},
        {8, 9, QStringLiteral("AS")},
    };
    for (const Expect& e : cells)
        EXPECT_EQ(notes.at(e.row, e.col), e.value) << e.row << "," << e.col;
    for (int col : {2, 3, 4, 5, 6, 8, 9})
        EXPECT_TRUE(notes.isEmpty(7, col)) << col; // Jan has no marks and no final

    const test::XlsxSheet& attendance = sheets[1];
    EXPECT_EQ(attendance.name, QStringLiteral("Assistència"));
    EXPECT_EQ(attendance.text(2, 4), QStringLiteral("Faltes de tot el dia"));
    EXPECT_EQ(attendance.text(2, 10), QStringLiteral("% assistència"));
    // Row 3 is Abad, the first student under the single header row: 2 marks of 3 attended give 67.
    EXPECT_EQ(attendance.number(3, 10), 67.0);
}

TEST_F(GroupExportsTest, AttendanceTableSplitsDaysWithTwoLists) {
    const ExportTable table = attendanceTable(results(), catalan());
    ASSERT_EQ(table.rows.size(), 5);
    EXPECT_EQ(table.headerRows, 1);
    // Collects the figures of one row, skipping the two name columns. A blank cell becomes
    // nullopt, and std::get throws if a cell holds text where a number is expected.
    auto numbers = [&](int row) {
        QList<std::optional<double>> out;
        for (int c = 2; c < table.rows[row].size(); ++c) {
            const auto& cell = table.rows[row][c];
            out << (cell ? std::optional(std::get<NumberCell>(*cell).value) : std::nullopt);
        }
        return out;
    };
    using V = QList<std::optional<double>>;
    // Present, absence days, full days, half days, justified, lates, justified lates, marks, %.
    EXPECT_EQ(numbers(1), (V{2, 1, 0, 1, 0, 0, 0, 3, 67}));
    // Mas was absent from both lists of one day, which makes one full day and not two absences.
    // The late mark counts as attended, hence 1 of 3 or 33.
    EXPECT_EQ(numbers(2), (V{0, 1, 1, 0, 0, 1, 1, 3, 33}));
    // With no marks at all the percentage is blank and not 0, since there is nothing to divide by.
    EXPECT_EQ(numbers(3), (V{0, 0, 0, 0, 0, 0, 0, 0, std::nullopt}));
    EXPECT_EQ(numbers(4), (V{1, 0, 0, 0, 0, 0, 0, 1, 100}));
}

TEST_F(GroupExportsTest, TermWithoutBlocksOrSecondListsKeepsTheFixedColumns) {
    // The second term of the year holds nothing but one point event.
    const auto terms = SettingsRepository::getTerms(*file);
    const auto second = std::find_if(terms.cbegin(), terms.cend(), [](const Term& term) {
        return term.name == QStringLiteral("2n trimestre");
    });
    // Fatal on purpose: second is dereferenced just below.
    ASSERT_NE(second, terms.cend());
    const auto r = TermResultsService::load(*file, t.group, second->id).value();
    const ExportTable grades = gradesTable(r, catalan());
    EXPECT_EQ(grades.headerRows, 3);
    for (const auto& row : grades.rows)
        EXPECT_EQ(row.size(), 4);
    EXPECT_EQ(grades.rows[2][2], textCell(QStringLiteral("Nota final")));
    const ExportTable attendance = attendanceTable(r, catalan());
    // Two columns fewer than in the first term, where some days have two lists.
    EXPECT_EQ(attendance.rows[0].size(), 9);
    EXPECT_EQ(termFileLabel(*second), QStringLiteral("2n trimestre 2024-25"));
}

TEST(ExportCells, MarksBecomeTextsOrNumbers) {
    const auto& l10n = catalan();
    // The status wins over a stored score: the 6 does not appear.
    EXPECT_EQ(activityCell(l10n, 6, GradeStatus::notSubmitted, ActivityType::numeric),
              textCell(QStringLiteral("NP")));
    EXPECT_EQ(activityCell(l10n, std::nullopt, GradeStatus::exempt, ActivityType::rubric),
              textCell(QStringLiteral("Ex")));
    EXPECT_EQ(activityCell(l10n, std::nullopt, std::nullopt, ActivityType::numeric), std::nullopt);
    // Marks are rounded to two decimals, so 7.456 becomes 7.46.
    EXPECT_EQ(activityCell(l10n, 7.456, GradeStatus::normal, ActivityType::rubric), numberCell(7.46));
    EXPECT_EQ(activityCell(l10n, 15, GradeStatus::normal, ActivityType::numeric), numberCell(15));
}

TEST(ExportCells, AttendancePercentOfAnExactHalfRoundsUp) {
    // 20 present and 3 late of 40 marks: 57.5 %, though 23.0 / 40 * 100 is 57.49999… in binary.
    GroupTermResults r;
    Student student;
    student.id = 1;
    student.firstName = QStringLiteral("Anna");
    student.lastName = QStringLiteral("Puig");
    r.students = {student};
    StudentTermData data;
    data.student = student;
    data.attendance.present = 20;
    data.attendance.late = 3;
    data.attendance.absentMarks = 17;
    data.attendance.absentDays = 17;
    // The student has to be in both places: the students list and the data looked up by id.
    r.byStudent.insert(student.id, data);
    const ExportTable table = attendanceTable(r, catalan());
    ASSERT_EQ(table.rows.size(), 2);
    EXPECT_EQ(table.rows[1].back(), numberCell(58));
}
