/*
 * Follows names from a class list on their way to becoming students: tidying the text, splitting a
 * full name, refusing entries that are not a person, and leaving out those already in the group.
 * The tests share no state and mostly run tables of UTF-8 literals, which u() turns into QString.
 * The import check depends on the same folding of names that the key test pins down.
 */
#include "formats/class_list/student_names.h"
#include "formats/class_list_test_support.h"

#include "support/qstring_printer.h"

#include <gtest/gtest.h>

using namespace brevalo;
using brevalo::test::names;
using brevalo::test::u;
using namespace brevalo::class_list_detail;

// Text with a lower-case letter keeps its capitals, as "DeMaria" does. In text all in capitals,
// particles go to lower case except at the start: "L'ESTANY" gives "L'Estany", but "D'ANDREU"
// after another word gives "d'Andreu".
TEST(StudentNamesTest, TidyTitleCasesOnlyCapitals) {
    const struct {
        const char* input;
        const char* expected;
    } cases[] = {
        {"GARCÍA D'ANDREU", "García d'Andreu"},
        {"MARIA DE LA PAU", "Maria de la Pau"},
        {"L'ESTANY", "L'Estany"},
        {"L’ESTANY I D’OSONA", "L’Estany i d’Osona"},
        {"ANNA-MARIA", "Anna-Maria"},
        {"RUIZ-GIMÉNEZ DELS ÀNGELS", "Ruiz-Giménez dels Àngels"},
        {"DE LA FUENTE", "De la Fuente"}, // a particle first is capitalised
        {"Anna de la Fuente", "Anna de la Fuente"},
        {"Joan DeMaria", "Joan DeMaria"},
        {", Anna;", "Anna"},
        {" ;.Anna M.", "Anna M."}, // a trailing point stays
        {"Anna\u00A0\u00A0 Puig\u200B", "Anna Puig"},
        {"123", "123"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(tidy(u(c.input)), u(c.expected)) << c.input;
    // Without a letter there are no capitals to convert; digits beside capital letters do not
    // matter.
    EXPECT_FALSE(isAllCaps(u("123")));
    EXPECT_TRUE(isAllCaps(u("ÀNNA 2")));
}

TEST(StudentNamesTest, SplitFullName) {
    // A comma overrides lastFirst, so the first two rows agree. Without one, the flag decides
    // which end holds the first name, a single word: the first word when false, the last when
    // true. A lone word is the first name either way.
    const struct {
        const char* input;
        bool lastFirst;
        const char* first;
        const char* last;
    } cases[] = {
        {"Puig i Soler, Anna", false, "Anna", "Puig i Soler"},
        {"Puig i Soler, Anna", true, "Anna", "Puig i Soler"},
        {"Anna Puig i Soler", false, "Anna", "Puig i Soler"},
        {"Puig Soler Anna", true, "Anna", "Puig Soler"},
        {"Anna", false, "Anna", ""},
        {"Anna", true, "Anna", ""},
        {"  Vidal,  Roca , Marc ", false, "Marc", "Vidal, Roca"}, // the last comma splits
    };
    for (const auto& c : cases) {
        const auto [first, last] = splitFullName(u(c.input), c.lastFirst);
        EXPECT_EQ(first, u(c.first)) << c.input;
        EXPECT_EQ(last, u(c.last)) << c.input;
    }
}

TEST(StudentNamesTest, NormalizeStudent) {
    const auto student = [](const char* first, const char* last) {
        return normalizeStudent(u(first), u(last));
    };
    // A student needs a first name, so a last name on its own moves into that place.
    EXPECT_EQ(student("", "Puig"), (ParsedStudent{u("Puig"), QString()}));
    EXPECT_EQ(student("ANNA", "PUIG I SOLER"), (ParsedStudent{u("Anna"), u("Puig i Soler")}));
    // Summary rows, addresses, names with digits and text that tidies to nothing give no student.
    for (const char* notAName : {"Total", "MITJANA", " Promedio ", "anna@escola.cat", "Anna 2", "", "  ,;"})
        EXPECT_EQ(student(notAName, ""), std::nullopt) << notAName;
    EXPECT_EQ(student("Anna", "Puig 2"), std::nullopt);

    // 79 letters, a blank and two letters are cut to 80, which leaves the blank at the end;
    // trimming then gives 79. The last name is cut to 120 and ends at 119 in the same way.
    const QString first81 = QString(79, u'a') + QStringLiteral(" bc");
    const QString last121 = QString(119, u'b') + QStringLiteral(" c");
    const auto cut = normalizeStudent(first81, last121);
    ASSERT_TRUE(cut);
    EXPECT_EQ(cut->firstName, QString(79, u'a')); // cut to 80, then trimmed
    EXPECT_EQ(cut->lastName, QString(119, u'b'));
    EXPECT_EQ(cut->toString(),
              QStringLiteral("ParsedStudent(") + cut->firstName + " | " + cut->lastName + ")");

    // A cut never keeps half of a surrogate pair.
    const QString emoji = u("\xF0\x9F\x98\x80");
    const auto pair = normalizeStudent(QString(79, u'a') + emoji, QString());
    ASSERT_TRUE(pair);
    EXPECT_EQ(pair->firstName, QString(79, u'a'));
}

TEST(StudentNamesTest, NameKeyFoldsCaseAccentsBlanksAndApostrophes) {
    const QString key = studentNameKey(u("Anna"), u("Puig d'Osona"));
    for (const auto& [first, last] : QList<std::pair<const char*, const char*>>{{"Anna ", " Puig  d'Osona"},
                                                                                {"anna", "puig d'osona"},
                                                                                {"ÀNNA", "PUIG D’OSONA"},
                                                                                {"Ánna", "Puig d’Osona"}})
        EXPECT_EQ(studentNameKey(u(first), u(last)), key) << first << " " << last;
    // Folding does not drop particles: one more "i" makes another student.
    EXPECT_NE(studentNameKey(u("Anna"), u("Puig")), studentNameKey(u("Anna"), u("Puig i")));
}

TEST(StudentNamesTest, PlanImportLeavesOutStudentsAlreadyInTheGroup) {
    EXPECT_EQ(planImport({}, {}), ImportPlan());

    // A type local to the test shows that existingStudentKeys accepts any row with these two
    // members, whose names therefore matter.
    struct Row {
        QString firstName;
        QString lastName;
    };
    const QSet<QString> keys = existingStudentKeys(QList<Row>{{u("Marc"), u("Vidal Roca")}});
    // The second entry differs from the existing student in case and has a double blank, yet its
    // key is the same, so it is counted and not added.
    const QList<ParsedStudent> parsed = {{u("Anna"), u("Puig")}, {u("MARC"), u("vidal  roca")}};
    const ImportPlan plan = planImport(parsed, keys);
    EXPECT_EQ(plan.newStudents, QList<ParsedStudent>{parsed.first()});
    EXPECT_EQ(plan.alreadyInGroup, 1);
}
