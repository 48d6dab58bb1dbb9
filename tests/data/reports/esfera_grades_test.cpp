/*
 * Follows a grade table from its columns to its exported text. Column definitions and competencies
 * give the columns, term or course results fill one cell per column for each student, and
 * esferaText writes the rows as lines split by tabs. The earlier tests use values made by hand;
 * the last two load a report fixture, so their expected rows depend on the grades it seeds.
 */
#include "data/reports/esfera_grades.h"

#include "data/reports/report_fixture.h"
#include "data/repositories/term_results_service.h"
#include "data/schema_test_support.h"
#include "support/qstring_printer.h"

#include <gtest/gtest.h>

using namespace brevalo;

namespace {

Competency competency(qint64 id, const QString& code, const std::optional<QString>& uid = std::nullopt) {
    Competency c;
    c.id = id;
    c.code = code;
    c.description = QStringLiteral("Comprendre textos orals.");
    c.uid = uid;
    return c;
}

EsferaColumnDef columnDef(const QString& name, EsferaColumnKind kind, const QStringList& keys = {}) {
    return EsferaColumnDef{name, kind, keys};
}

} // namespace

TEST(EsferaColumns, DefaultAndCustomShapes) {
    const QList<Competency> competencies = {competency(1, QStringLiteral("C1"), QStringLiteral("u-1")),
                                            competency(2, QStringLiteral("C2"))};
    // With no definitions there is one column per competency, then the subject: two competencies
    // make three columns, the subject at index 2.
    const auto defaults = esferaColumnsOf(competencies, std::nullopt);
    ASSERT_EQ(defaults.size(), 3);
    EXPECT_EQ(defaults[0].competencyId, 1);
    EXPECT_TRUE(defaults[2].isSubject());
    EXPECT_EQ(esferaColumnsOf({}, QList<EsferaColumnDef>{}).size(), 1); // the subject column alone

    // One competency named twice and a deleted one: its id once.
    const auto custom = esferaColumnsOf(
        competencies, QList<EsferaColumnDef>{columnDef(QStringLiteral("Oral"), EsferaColumnKind::competencies,
                                                       {QStringLiteral("u-1"), QStringLiteral("u-9"),
                                                        QStringLiteral("u-1"), QStringLiteral("id:2")}),
                                             columnDef(QStringLiteral("Nota"), EsferaColumnKind::subject),
                                             columnDef(QStringLiteral("Buida"), EsferaColumnKind::empty)});
    ASSERT_EQ(custom.size(), 3);
    // Key u-9 matches no competency and adds nothing, the second u-1 is skipped, and id:2 finds
    // the competency that has no uid.
    EXPECT_EQ(custom[0].competencyIds, (QList<qint64>{1, 2}));
    EXPECT_EQ(custom[1].index, 1);
    // A custom column of the subject kind still answers false: isSubject tells the default column,
    // not what the cells hold.
    EXPECT_FALSE(custom[1].isSubject());

    // Identity: two default subject columns are equal; a custom column never equals a default one.
    EXPECT_EQ(defaults[2], esferaColumnsOf({}, std::nullopt)[0]);
    // Equal columns must hash alike, or a QSet or QHash lookup could miss one that compares equal.
    EXPECT_EQ(qHash(defaults[2]), qHash(esferaColumnsOf({}, std::nullopt)[0]));
    EXPECT_NE(custom[0], defaults[0]);
    EXPECT_NE(custom[1], defaults[2]);

    // The full stop that ends the description is dropped from the label.
    EXPECT_EQ(esferaColumnLabel(defaults[0], false), QStringLiteral("C1 · Comprendre textos orals"));
    EXPECT_EQ(esferaColumnLabel(defaults[2], false), QStringLiteral("Nota de la matèria"));
    EXPECT_EQ(esferaColumnLabel(defaults[2], true), QStringLiteral("Nota de l'àrea"));
    EXPECT_EQ(esferaColumnLabel(custom[2], true), QStringLiteral("Buida"));
    // A description of spaces counts as none, so no separator is left after the code.
    EXPECT_EQ(esferaCompetencyLabel(QStringLiteral("C9"), QStringLiteral("  ")), QStringLiteral("C9"));
}

TEST(EsferaText, HeaderNamesAndCellsByteForByte) {
    EsferaGrades grades;
    grades.columns = {EsferaColumn{}, EsferaColumn{}};
    grades.rows = {{1,
                    QStringLiteral("Anna\tMaria"),
                    QStringLiteral("Puig\r\nVila"),
                    {QStringLiteral("AN"), QStringLiteral("AS")}},
                   {2, QStringLiteral(" Pau "), QStringLiteral("Roig"), {std::nullopt, QStringLiteral("NA")}},
                   {3, QStringLiteral("Èric"), QStringLiteral("Solé"), {std::nullopt, std::nullopt}}};
    // The surname comes first, though the rows hold the first name before it. A tab or line break
    // inside a name would split the line, so each such character becomes one space: \r\n leaves
    // two in Puig  Vila. A missing level still takes its tab, which keeps later cells under their
    // own column.
    EXPECT_EQ(esferaText(grades), QStringLiteral("Brevalo esfer@ 1\n"
                                                 "Puig  Vila\tAnna Maria\tAN\tAS\n"
                                                 "Roig\t Pau \t\tNA\n"
                                                 "Solé\tÈric\t\t"));
    grades.numbers = true;
    grades.rows.clear();
    // The header ends in 2 for numbers and 1 for levels; without rows it stands alone, with no
    // line break.
    EXPECT_EQ(esferaText(grades), QStringLiteral("Brevalo esfer@ 2"));
}

TEST(EsferaText, WithoutHiddenColumnsAndStudents) {
    EsferaGrades grades;
    EsferaColumn c1;
    c1.competencyId = 1;
    grades.columns = {c1, EsferaColumn{}};
    grades.rows = {
        {1, QStringLiteral("A"), QStringLiteral("B"), {QStringLiteral("AN"), QStringLiteral("AS")}},
        {2, QStringLiteral("C"), QStringLiteral("D"), {std::nullopt, QStringLiteral("NA")}}};
    // A default EsferaColumn is the subject column, and 1 is a student's id. What is left is
    // student 2 with the null cell of c1, so hasAnyLevel turns false.
    const EsferaGrades cut = grades.without({EsferaColumn{}}, {1});
    ASSERT_EQ(cut.columns.size(), 1);
    ASSERT_EQ(cut.rows.size(), 1);
    EXPECT_EQ(cut.rows[0].cells, (QList<std::optional<QString>>{std::nullopt}));
    EXPECT_FALSE(cut.hasAnyLevel());
    const EsferaGrades none = grades.without({c1, EsferaColumn{}}, {});
    EXPECT_TRUE(none.rows[0].cells.isEmpty());
    EXPECT_FALSE(none.hasAnyLevel());
    // The cuts above were made on copies: this table keeps its levels.
    EXPECT_TRUE(grades.hasAnyLevel());
}

TEST(EsferaGradesOfATerm, LevelsForEveryStudentAndCourseMeans) {
    schema_test::SchemaDb file;
    const auto t = test::ReportTerm::build(*file);
    const auto first = TermResultsService::load(*file, t.group, t.term).value();
    const EsferaGrades grades = esferaTermGrades(first, std::nullopt);
    EXPECT_FALSE(grades.numbers);
    // The columns are one competency and the subject. Nobody has a competency level, hence the
    // empty cell before AN; Jan has neither level and still gets a row.
    EXPECT_EQ(esferaText(grades), QStringLiteral("Brevalo esfer@ 1\n"
                                                 "Abad\tÀlex\t\tAN\n"
                                                 "Mas\t=Carla\t\tNA\n"
                                                 "Puig; Vila\tJan\t\t\n"
                                                 "Zuloaga\tBea\t\tAS"));

    // A course: the second term has no final for anybody, so the course equals the first term.
    const auto terms = SettingsRepository::getTerms(*file);
    const auto second = TermResultsService::load(*file, t.group, terms.value(1).id).value();
    const EsferaGrades course = esferaCourseGrades({first, second}, std::nullopt);
    EXPECT_EQ(esferaText(course), esferaText(grades));
    const EsferaGrades empty = esferaCourseGrades({}, std::nullopt);
    EXPECT_TRUE(empty.rows.isEmpty());
    EXPECT_FALSE(empty.numbers);
    ASSERT_EQ(empty.columns.size(), 1);

    // Custom columns: the mean of competencies (none here), the subject, and an empty column.
    const auto custom = esferaTermGrades(
        first, QList<EsferaColumnDef>{columnDef(QStringLiteral("Comp"), EsferaColumnKind::competencies,
                                                {esferaCompetencyKey(first.competencies[0])}),
                                      columnDef(QStringLiteral("Nota"), EsferaColumnKind::subject),
                                      columnDef(QStringLiteral("Res"), EsferaColumnKind::empty)});
    EXPECT_EQ(custom.rows[0].cells,
              (QList<std::optional<QString>>{std::nullopt, QStringLiteral("AN"), std::nullopt}));
}

TEST(EsferaGradesOfATerm, BatxilleratWritesWholeNumbers) {
    schema_test::SchemaDb file;
    auto t = test::ReportTerm::build(*file);
    auto results = TermResultsService::load(*file, t.group, t.term).value();
    // The stage is changed on the loaded results, not in the database, so the fixture's grades
    // come out as numbers.
    results.stage = CurriculumStage::batxillerat;
    const EsferaGrades grades = esferaTermGrades(results, std::nullopt);
    EXPECT_TRUE(grades.numbers);
    QStringList subject;
    // The subject is the last default column; the dash is this test's own mark for a missing cell.
    for (const auto& row : grades.rows)
        subject << row.cells.last().value_or(QStringLiteral("-"));
    EXPECT_EQ(subject, (QStringList{"8", "1", "-", "5"})); // 7.6, 0.71, none, 4.957
}
