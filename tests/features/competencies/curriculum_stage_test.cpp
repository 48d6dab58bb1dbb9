/*
 * Checks how a group's curriculum stage is settled: by the group's own stage, by the competencies
 * loaded into it or by the remembered setting, with ESO as the fallback. One small music subject
 * is loaded through addFromCurriculum() into groups that differ in what they already tell, and the
 * tests then read back competencies, criteria and the setting. Within a test the steps share one
 * database and build on each other, so their order matters.
 */
#include "features/competencies/curriculum_stage.h"

#include "data/curriculum/curriculum_rules.h"
#include "data/repositories/gradebook_repository.h"
#include "data/repositories/groups_repository.h"
#include "data/repositories/settings_repository.h"
#include "data/settings_keys.h"
#include "data/tables/table_ops.h"
#include "support/app_scope_fixture.h"
#include "support/seed.h"
#include "support/wait.h"

#include <gtest/gtest.h>

using namespace brevalo;

namespace {

// A primary subject with three competencies, each with one criterion for the first cycle and two
// for the second. Both cycles use the code n.1 with different texts, so a mix-up of cycles shows
// in the descriptions as well as in the counts.
CurriculumSubject music() {
    CurriculumSubject s;
    s.name = QStringLiteral("Música");
    s.stage = CurriculumStage::primary;
    for (int n : {1, 2, 3}) {
        CurriculumCompetency c;
        c.number = n;
        c.statement = QStringLiteral("Competència %1").arg(n);
        c.criteria = {{QStringLiteral("Cicle inicial (1r i 2n)"),
                       {{QStringLiteral("%1.1").arg(n), QStringLiteral("Inicial")}}},
                      {QStringLiteral("Cicle mitjà (3r i 4t)"),
                       {{QStringLiteral("%1.1").arg(n), QStringLiteral("Mitjà a")},
                        {QStringLiteral("%1.2").arg(n), QStringLiteral("Mitjà b")}}}};
        s.competencies << c;
    }
    return s;
}

struct CurriculumStageTest : ::testing::Test {
    test::ScopeFixture f;
    // Has to stay below f: members are initialised in the order they are declared, and this
    // reference is taken from f.
    AppDatabase& db = f.db();

    // Waits for the transaction to end and hands back its result, so each step sees what the one
    // before it wrote.
    template <class F> auto run(F fn) { return test::await(db.transaction(std::move(fn))); }
    // Reads the stored text itself rather than the parsed stage, so the exact name written can be
    // compared.
    QString remembered() {
        return run(
            [](Db& d) { return SettingsRepository::readValues(d).value(settingKey::curriculumStage); });
    }
};

} // namespace

TEST(CurriculumStageSetting, ReadsAStageNameOrFallsBackToEso) {
    EXPECT_EQ(curriculumStageFromSetting(std::nullopt), CurriculumStage::eso);
    EXPECT_EQ(curriculumStageFromSetting(QStringLiteral("primary")), CurriculumStage::primary);
    EXPECT_EQ(curriculumStageFromSetting(QStringLiteral("batxillerat")), CurriculumStage::batxillerat);
    // The setting holds identifiers, not displayed names, so the Catalan name is unknown and falls
    // back to ESO, as the empty text does.
    EXPECT_EQ(curriculumStageFromSetting(QStringLiteral("Primària")), CurriculumStage::eso);
    EXPECT_EQ(curriculumStageFromSetting(QString()), CurriculumStage::eso);
}

TEST_F(CurriculumStageTest, AddsTheChosenCompetenciesWithTheCycleCriteria) {
    const qint64 group = test::seed::group(db, QStringLiteral("3r A"), {.stage = CurriculumStage::primary});
    const CurriculumAddResult result = run([&](Db& d) {
        // Competencies are chosen by their number, and the cycle by the full name it has in
        // music().
        return addFromCurriculum(d, QStringLiteral("Cicle mitjà (3r i 4t)"), group, {1, 3}, music());
    });
    EXPECT_EQ(result.added, 2);
    EXPECT_EQ(result.skipped, 0);
    EXPECT_EQ(result.stage, CurriculumStage::primary);
    const auto competencies = run([&](Db& d) { return GradebookRepository::getCompetencies(d, group); });
    ASSERT_EQ(competencies.size(), 2);
    EXPECT_EQ(competencies[0].code, QStringLiteral("CE1"));
    // The code follows the curriculum's number and not the position: the second one stored is CE3,
    // as 2 was not chosen.
    EXPECT_EQ(competencies[1].code, QStringLiteral("CE3"));
    EXPECT_EQ(competencies[1].description, QStringLiteral("Competència 3"));
    EXPECT_EQ(competencies[0].origin,
              curriculumOrigin(QStringLiteral("Música"), QStringLiteral("Cicle mitjà (3r i 4t)")));
    const auto criteria = run([&](Db& d) { return GradebookRepository::getCriteria(d, group); });
    // Two competencies with two criteria each for the middle cycle; the first cycle would have
    // given two in all.
    ASSERT_EQ(criteria.size(), 4);
    EXPECT_EQ(criteria[1].code, QStringLiteral("1.2"));
    EXPECT_EQ(criteria[1].description, QStringLiteral("Mitjà b"));
    // Group and subject agree on primary, so that is the stage remembered after the load.
    EXPECT_EQ(remembered(), QStringLiteral("primary"));
    EXPECT_EQ(run([&](Db& d) { return groupCurriculumStage(d, group); }), CurriculumStage::primary);

    // Again: the same competencies are skipped.
    const CurriculumAddResult again = run([&](Db& d) {
        return addFromCurriculum(d, QStringLiteral("Cicle mitjà (3r i 4t)"), group, {1, 2, 3}, music());
    });
    // 1 and 3 are there from the first load, so only 2 is new.
    EXPECT_EQ(again.added, 1);
    EXPECT_EQ(again.skipped, 2);
}

TEST_F(CurriculumStageTest, RemembersTheStageOnlyWhenTheGroupHasNoOtherOne) {
    const qint64 eso = test::seed::group(db, QStringLiteral("1r ESO A"), {.stage = CurriculumStage::eso});
    const qint64 plain = test::seed::group(db, QStringLiteral("Taller"));
    // Nothing remembered and nothing loaded: no known stage, ESO for the pages.
    run([](Db& d) {
        executeSql(d, QStringLiteral("DELETE FROM settings WHERE key = ?"), {settingKey::curriculumStage});
    });
    // knownCurriculumStage() keeps an unknown stage apart from ESO, while groupCurriculumStage()
    // turns the unknown into ESO.
    EXPECT_EQ(run([&](Db& d) { return knownCurriculumStage(d, plain); }), std::nullopt);
    EXPECT_EQ(run([&](Db& d) { return groupCurriculumStage(d, plain); }), CurriculumStage::eso);

    run([](Db& d) { rememberCurriculumStage(d, CurriculumStage::batxillerat); });
    // An ESO group keeps the remembered stage when a primary area is loaded into it.
    run([&](Db& d) {
        return addFromCurriculum(d, QStringLiteral("Cicle inicial (1r i 2n)"), eso, {1}, music());
    });
    EXPECT_EQ(remembered(), QStringLiteral("batxillerat"));
    // A group that tells nothing itself is known by the remembered stage, which stays.
    EXPECT_EQ(run([&](Db& d) { return knownCurriculumStage(d, plain); }), CurriculumStage::batxillerat);
    // Through the setting this group counts as batxillerat, so a primary subject differs from its
    // known stage and the setting is not overwritten.
    run([&](Db& d) {
        return addFromCurriculum(d, QStringLiteral("Cicle inicial (1r i 2n)"), plain, {2}, music());
    });
    EXPECT_EQ(remembered(), QStringLiteral("batxillerat"));
    // Loaded competencies tell the stage whatever is remembered.
    EXPECT_EQ(run([&](Db& d) { return loadedCurriculumStage(d, plain); }), CurriculumStage::primary);

    // With nothing remembered the loaded subject's stage is remembered.
    const qint64 fresh = test::seed::group(db, QStringLiteral("Taller 2"));
    // Removed again, or batxillerat would be the known stage of the new group too, as it was for
    // the one before.
    run([](Db& d) {
        executeSql(d, QStringLiteral("DELETE FROM settings WHERE key = ?"), {settingKey::curriculumStage});
    });
    run([&](Db& d) {
        return addFromCurriculum(d, QStringLiteral("Cicle inicial (1r i 2n)"), fresh, {1}, music());
    });
    EXPECT_EQ(remembered(), QStringLiteral("primary"));
    // A stored name that differs only by case is no remembered stage.
    run([](Db& d) {
        SettingsRepository::setValue(d, settingKey::curriculumStage, QStringLiteral("Primary"));
    });
    EXPECT_EQ(run([](Db& d) { return rememberedCurriculumStage(d); }), std::nullopt);
}

TEST_F(CurriculumStageTest, WatchesTheRememberedStage) {
    Live<CurriculumStage> last;
    last.follow(watchLastCurriculumStage(db));
    // The first value arrives through the event loop, so value() is dereferenced only after this
    // wait.
    ASSERT_TRUE(test::pumpUntil([&] { return last.hasValue(); }));
    EXPECT_EQ(*last.value(), CurriculumStage::eso);
    run([](Db& d) { rememberCurriculumStage(d, CurriculumStage::primary); });
    EXPECT_TRUE(test::pumpUntil([&] { return last.value() == CurriculumStage::primary; }));
    // An unknown name is no stage, so the watcher has to go back to ESO and not hold on to the
    // primary it reported before.
    run([](Db& d) { SettingsRepository::setValue(d, settingKey::curriculumStage, QStringLiteral("cap")); });
    EXPECT_TRUE(test::pumpUntil([&] { return last.value() == CurriculumStage::eso; }));
}
