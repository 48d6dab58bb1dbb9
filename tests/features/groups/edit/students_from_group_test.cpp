/*
 * Tests the import of students from another group, from the sorting of groups by school year to
 * the list of ids handed back. The sorting and the labels are plain functions and are checked
 * without a window. The rest goes through StudentsPicker: openPicker() starts the picking
 * coroutine and returns with the group list on top, openGroup() clicks through to the students of
 * one group, and the answer lands in picked when the pages close. Tests write to the database that
 * the pages follow, so a change reaches them after a wait.
 */
#include "features/groups/edit/group_edit_test_support.h"
#include "features/groups/edit/pick_students_pages.h"
#include "features/groups/edit/students_from_group.h"

#include "data/repositories/groups_repository.h"
#include "ui/widgets/card.h"

#include "support/input.h"
#include <QCheckBox>

using namespace brevalo;
using test::GroupFormHarness;
namespace seed = test::seed;

namespace {

// The school year is not part of the row: the functions under test get it from a separate hash,
// keyed by this id.
ClassGroup groupRow(qint64 id, const QString& name) {
    ClassGroup g;
    g.id = id;
    g.name = name;
    return g;
}

QStringList names(const PickGroupSection& section) {
    QStringList out;
    for (const ClassGroup& g : section.groups)
        out << g.name;
    return out;
}

struct StudentsPicker : GroupFormHarness {
    // Two levels, to tell three states apart: outer empty while the picker is open, outer set with
    // an empty inner value when the user went back, both set when students were picked.
    std::optional<std::optional<StudentsFromGroup>> picked;

    // Opens the group list above the home page, as the form does.
    QWidget* openPicker() {
        router->go(QStringLiteral("/"));
        // Without this, a wait for picked could end at once on the answer of an earlier round.
        picked.reset();
        // The fixture comes in as a parameter, not a capture: the coroutine keeps its parameters,
        // while captures would go with the lambda when openPicker returns, long before the picker
        // answers.
        auto task = [](StudentsPicker* self) -> QCoro::Task<void> {
            self->picked = co_await pickStudentsFromGroup(self->router->topPage(), self->scope);
        };
        // Nobody awaits the task here. The callback is empty because the result travels through
        // picked.
        QCoro::connect(task(this), router.get(), [] {});
        // No wait is needed: the task has run up to its first suspension by now, with the group
        // list already pushed.
        QWidget* page = router->topPage();
        EXPECT_EQ(page->objectName(), QStringLiteral("pick-group-page"));
        return page;
    }
    QWidget* openGroup(QWidget* groupsPage, qint64 group) {
        const QString name = QStringLiteral("pick-group-%1").arg(group);
        // EXPECT and not ASSERT, since the ASSERT macros need a function that returns void.
        EXPECT_TRUE(test::pumpUntil([&] { return shown(groupsPage, name); }));
        test::click(find<QWidget>(groupsPage, name), Qt::LeftButton);
        EXPECT_TRUE(test::pumpUntil(
            [&] { return router->topPage()->objectName() == QStringLiteral("pick-students-page"); }));
        return router->topPage();
    }
};

} // namespace

TEST(PickGroupSections, PastYearsNewestFirstThenThisYear) {
    const QList<ClassGroup> groups{groupRow(1, "A"), groupRow(2, "B"), groupRow(3, "C"),
                                   groupRow(4, "D"), groupRow(5, "E"), groupRow(6, "F")};
    QHash<qint64, GroupCourses> courses;
    courses.insert(1, GroupCourses{{}, 2024});
    courses.insert(2, GroupCourses{{}, 2026});
    courses.insert(3, GroupCourses{{}, 2025});
    courses.insert(4, GroupCourses{{}, 2024});
    courses.insert(5, GroupCourses{{}, 2027}); // a later year counts as this one
    // 6 has no entry: this year's too.
    const auto sections = pickGroupSections(groups, courses, 2026);
    ASSERT_EQ(sections.size(), 3);
    EXPECT_EQ(sections[0].course, 2025);
    EXPECT_EQ(names(sections[0]), QStringList{"C"});
    EXPECT_EQ(sections[1].course, 2024);
    EXPECT_EQ(names(sections[1]), (QStringList{"A", "D"}));
    EXPECT_EQ(sections[2].course, std::nullopt);
    EXPECT_EQ(names(sections[2]), (QStringList{"B", "E", "F"}));

    // Without groups of this year there is no section for it.
    EXPECT_EQ(pickGroupSections({groupRow(1, "A")}, courses, 2026).size(), 1);
    // A past year is added to the name, 2024 as "(2024-25)"; a group of this year keeps its bare
    // name.
    EXPECT_EQ(pickGroupLabel(groupRow(1, "1r A"), 2024), QStringLiteral("1r A (2024-25)"));
    EXPECT_EQ(pickGroupLabel(groupRow(1, "1r A"), std::nullopt), QStringLiteral("1r A"));
}

TEST_F(StudentsPicker, NoStudentsAnywhereMeansNothingToImport) {
    StudentsToImport flag(scope);
    const qint64 group = seed::group(f.db(), QStringLiteral("1r A"));
    // Let the first read finish, or false could merely mean that nothing has loaded yet.
    test::drain(f.db());
    EXPECT_FALSE(flag.value());
    const qint64 student = seed::student(f.db(), group, QStringLiteral("Laia"), QStringLiteral("Serra"));
    EXPECT_TRUE(test::pumpUntil([&] { return flag.value(); }));
    test::await(scope.database().transaction([=](Db& db) { GroupsRepository::deleteStudent(db, student); }));
    EXPECT_TRUE(test::pumpUntil([&] { return !flag.value(); }));
}

TEST_F(StudentsPicker, ListsEveryGroupByYearAndOpensOnlyThoseWithStudents) {
    const qint64 past =
        seed::group(f.db(), QStringLiteral("1r ESO A"), {.subject = QStringLiteral("Matemàtiques")});
    seed::createdAt(f.db(), past, QDateTime(QDate(2025, 9, 10), QTime(10, 0)));
    seed::student(f.db(), past, QStringLiteral("Pau"), QStringLiteral("Roca"));
    const qint64 empty = seed::group(f.db(), QStringLiteral("2n B"));
    const qint64 archived = seed::group(f.db(), QStringLiteral("3r C"), {.archived = true});
    seed::student(f.db(), archived, QStringLiteral("Nil"), QStringLiteral("Font"));

    QWidget* groupsPage = openPicker();
    ASSERT_TRUE(
        test::pumpUntil([&] { return shown(groupsPage, QStringLiteral("pick-group-%1").arg(archived)); }));
    QStringList headers;
    for (QLabel* h : groupsPage->findChildren<QLabel*>("pick-header"))
        headers << h->text();
    // An archived group gets no section of its own: "2n B" and "3r C" are both under this year's
    // header.
    EXPECT_EQ(headers, (QStringList{"Curs 2025-26", "D'aquest curs"}));

    auto* pastTile = find<ListTile>(groupsPage, QStringLiteral("pick-group-%1").arg(past));
    EXPECT_EQ(pastTile->title(), QStringLiteral("1r ESO A (2025-26)"));
    EXPECT_EQ(pastTile->subtitle(), QStringLiteral("Matemàtiques  ·  1 alumne"));
    auto* emptyTile = find<ListTile>(groupsPage, QStringLiteral("pick-group-%1").arg(empty));
    EXPECT_EQ(emptyTile->subtitle(), QStringLiteral("Cap alumne"));
    // Having no students is what disables a tile; the archived group has one and stays enabled.
    EXPECT_FALSE(emptyTile->isEnabled());
    EXPECT_TRUE(find<ListTile>(groupsPage, QStringLiteral("pick-group-%1").arg(archived))->isEnabled());

    test::click(emptyTile, Qt::LeftButton);
    // Gives a page opened by mistake the time to appear before the check that none did.
    test::drain(f.db());
    EXPECT_EQ(router->topPage(), groupsPage);

    // Back from the list: nothing picked.
    click(groupsPage, QStringLiteral("app-bar-back"));
    ASSERT_TRUE(test::pumpUntil([&] { return picked.has_value(); }));
    // Answered, but with nothing, as opposed to not answered yet.
    EXPECT_EQ(*picked, std::nullopt);
}

// The students go in as Vidal, Àbad, puig, so neither the order of insertion nor that of character
// codes, where À comes after V, gives the expected result.
TEST_F(StudentsPicker, TicksFollowTheListAndTheResultKeepsItsOrder) {
    const qint64 group = seed::group(f.db(), QStringLiteral("4t A"));
    const qint64 vidal = seed::student(f.db(), group, QStringLiteral("Zoe"), QStringLiteral("Vidal"));
    const qint64 abad = seed::student(f.db(), group, QStringLiteral("Èric"), QStringLiteral("Àbad"));
    const qint64 puig = seed::student(f.db(), group, QStringLiteral("Arnau"), QStringLiteral("puig"));

    QWidget* studentsPage = openGroup(openPicker(), group);
    ASSERT_TRUE(
        test::pumpUntil([&] { return shown(studentsPage, QStringLiteral("pick-student-%1").arg(vidal)); }));
    auto* button = find<QPushButton>(studentsPage, "pick-import");
    EXPECT_EQ(button->text(), QStringLiteral("Importa 3 alumnes"));

    click(studentsPage, QStringLiteral("pick-untick-all"));
    // With nobody ticked the number leaves the label and the button is disabled.
    EXPECT_EQ(button->text(), QStringLiteral("Importa"));
    EXPECT_FALSE(button->isEnabled());

    click(studentsPage, QStringLiteral("pick-tick-all"));
    // Ticking all gives three again and this click takes puig out, hence 2 on the button.
    find<QCheckBox>(studentsPage, QStringLiteral("pick-student-%1").arg(puig))->click();
    EXPECT_EQ(button->text(), QStringLiteral("Importa 2 alumnes"));
    // A student added meanwhile shows up ticked.
    const qint64 bosch = seed::student(f.db(), group, QStringLiteral("Mar"), QStringLiteral("Bosch"));
    ASSERT_TRUE(
        test::pumpUntil([&] { return shown(studentsPage, QStringLiteral("pick-student-%1").arg(bosch)); }));
    EXPECT_TRUE(find<QCheckBox>(studentsPage, QStringLiteral("pick-student-%1").arg(bosch))->isChecked());
    // The refresh that brought Bosch in must not undo a choice already made.
    EXPECT_FALSE(find<QCheckBox>(studentsPage, QStringLiteral("pick-student-%1").arg(puig))->isChecked());

    click(studentsPage, QStringLiteral("pick-import"));
    ASSERT_TRUE(test::pumpUntil([&] { return picked.has_value(); }));
    ASSERT_TRUE(picked->has_value());
    // The group is of this year, so its label has no year.
    EXPECT_EQ((*picked)->label, QStringLiteral("4t A"));
    // Bosch was added last but comes second, by surname; puig was left out.
    EXPECT_EQ((*picked)->studentIds, (QList<qint64>{abad, bosch, vidal}));
    // Both picker pages have closed and home is the one page left.
    EXPECT_EQ(router->pageNames(), QStringList{route::home});
}
