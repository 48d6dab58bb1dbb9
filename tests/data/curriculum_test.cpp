/*
 * Checks how curriculum JSON becomes subjects, competencies and criteria, and how text rules name,
 * classify and search them. A small inline document tests parsing and its failures, the catalogues
 * supplied with the program are loaded through futures and held to stricter rules, and the last
 * tests run on plain strings. The two halves meet in the origin string, which joins a subject and
 * a cycle and from which the stage is read back. A wording change in a catalogue can therefore
 * break stage detection.
 */
#include "base/app_error.h"
#include "data/curriculum/curriculum_catalog.h"
#include "data/curriculum/curriculum_rules.h"
#include "support/qstring_printer.h"
#include "support/temp_dir.h"

#include <QFile>

#include <QRegularExpression>
#include <QSet>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

using namespace brevalo;
using Json = nlohmann::ordered_json;

namespace {

// Two subjects; the second lists its cycles out of alphabetical order and leaves one out.
const char* fixture = R"({
  "font": {"titol": "T", "url": "https://example.invalid", "norma": "Decret 1/2000", "extra": 1},
  "materies": [
    {"materia": "Matemàtiques", "nota": "ignored",
     "competencies": [
       {"numero": 1, "enunciat": "Resoldre", "criteris": {
         "1r i 2n d'ESO": [{"codi": "1.1", "text": "Primer"}, {"codi": "1.2", "text": "Segon"}]}}]},
    {"materia": "Educació Física",
     "competencies": [
       {"numero": 2, "enunciat": "Moure's", "criteris": {
         "Z cicle": [{"codi": "2.1", "text": "a"}],
         "A cicle": []}},
       {"numero": 3, "enunciat": "Jugar", "criteris": {
         "B cicle": [{"codi": "3.1", "text": "b"}],
         "Z cicle": [{"codi": "3.2", "text": "c"}]}}]}
  ]})";

// The stage comes from the caller, as the JSON has no key for it. The ordered JSON type matters
// too: the default one sorts object keys, which would put "A cicle" before "Z cicle" and lose the
// file order.
CurriculumCatalog fixtureCatalog() {
    return CurriculumCatalog::fromJson(Json::parse(fixture), CurriculumStage::primary);
}

// ASSERT_TRUE returns from the function it stands in, which must be void, so a failed open ends
// this helper and not the calling test. The file closes on return, which flushes the bytes before
// the loader opens it.
void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

} // namespace

TEST(CurriculumCatalogTest, BuildsSubjectsCompetenciesAndCriteriaInFileOrder) {
    const CurriculumCatalog catalog = fixtureCatalog();
    EXPECT_EQ(catalog.stage, CurriculumStage::primary);
    EXPECT_EQ(catalog.norm, "Decret 1/2000");
    ASSERT_EQ(catalog.subjects.size(), 2);
    const CurriculumSubject& pe = catalog.subjects[1];
    EXPECT_EQ(pe.name, "Educació Física");
    EXPECT_EQ(pe.stage, CurriculumStage::primary);
    ASSERT_EQ(pe.competencies.size(), 2);
    EXPECT_EQ(pe.competencies[0].number, 2);
    EXPECT_EQ(pe.competencies[0].statement, "Moure's");
    // "A cicle" has an empty list and is still kept as an entry.
    ASSERT_EQ(pe.competencies[0].criteria.size(), 2);
    EXPECT_EQ(pe.competencies[0].criteria[0].cycle, "Z cicle");
    EXPECT_EQ(pe.competencies[0].criteriaOf("Z cicle"), (QList<CurriculumCriterion>{{"2.1", "a"}}));
    // "B cicle" exists in this subject, but under the other competency. An absent cycle gives an
    // empty list, not an error.
    EXPECT_TRUE(pe.competencies[0].criteriaOf("B cicle").isEmpty());
    // Each cycle once, in order of first appearance.
    EXPECT_EQ(pe.cycles(), (QStringList{"Z cicle", "A cicle", "B cicle"}));
    EXPECT_EQ(catalog.subjects[0].cycles(), QStringList{"1r i 2n d'ESO"});
}

TEST(CurriculumCatalogTest, SubjectLookupIsExact) {
    const CurriculumCatalog catalog = fixtureCatalog();
    ASSERT_TRUE(catalog.subject("Educació Física").has_value());
    EXPECT_EQ(catalog.subject("Educació Física")->competencies.size(), 2);
    // Case, accents and partial names matter here, unlike in curriculumSubjectMatches, which is
    // made for typed searches.
    EXPECT_FALSE(catalog.subject("educació física").has_value());
    EXPECT_FALSE(catalog.subject("Educacio Fisica").has_value());
    EXPECT_FALSE(catalog.subject("Educació").has_value());
}

TEST(CurriculumCatalogTest, AnyMissingOrMistypedKeyFailsTheWholeCatalogue) {
    // Each case patches the fixture at one JSON pointer; nullopt removes the member.
    struct Case {
        const char* pointer;
        // A JSON null, as in the case for norma, is a value of the wrong type and not a removal.
        std::optional<Json> value;
    };
    // The patches under /materies/1 hit the second subject while the first stays valid, so one bad
    // leaf must fail the load instead of giving a partial catalogue. The value 3.5 checks that a
    // fraction is refused and not cut to 3.
    const Case cases[] = {
        {"/font", std::nullopt},
        {"/font", Json::array()},
        {"/font/titol", 3},
        {"/font/url", std::nullopt},
        {"/font/norma", nullptr},
        {"/materies", Json::object()},
        {"/materies/1", "text"},
        {"/materies/1/materia", std::nullopt},
        {"/materies/1/competencies", std::nullopt},
        {"/materies/1/competencies/1/numero", "3"},
        {"/materies/1/competencies/1/numero", 3.5},
        {"/materies/1/competencies/1/enunciat", false},
        {"/materies/1/competencies/1/criteris", Json::array()},
        {"/materies/1/competencies/1/criteris/B cicle", Json::object()},
        {"/materies/1/competencies/1/criteris/B cicle/0/codi", std::nullopt},
        {"/materies/1/competencies/1/criteris/B cicle/0/text", 1},
        {"/materies/1/competencies/1/criteris/B cicle/0", "3.1"},
    };
    for (const auto& c : cases) {
        // Parsed anew for each case, so that one patch cannot cause the failure expected of the
        // next.
        Json json = Json::parse(fixture);
        const Json::json_pointer pointer(c.pointer);
        // Removal has to go through the parent, since a value cannot erase itself: for /font/url
        // the parent is /font and the erased key is url.
        if (c.value)
            json[pointer] = *c.value;
        else
            json[pointer.parent_pointer()].erase(pointer.back());
        EXPECT_THROW(CurriculumCatalog::fromJson(json, CurriculumStage::eso), FormatFailure) << c.pointer;
    }
    EXPECT_THROW(CurriculumCatalog::fromJson(Json::array(), CurriculumStage::eso), FormatFailure);
}

TEST(CurriculumCatalogTest, LoadFailsOnMissingFileBadJsonOrWrongTopLevel) {
    test::TempDir dir;
    EXPECT_THROW(loadCurriculum(dir.file("absent.json"), CurriculumStage::eso), FileSystemFailure);

    // Cut off after a key, so the JSON parser itself fails, and its error has to come out as a
    // FormatFailure.
    const QString broken = dir.file("broken.json");
    writeFile(broken, "{\"font\": ");
    EXPECT_THROW(loadCurriculum(broken, CurriculumStage::eso), FormatFailure);

    // Valid JSON this time, so the rejection comes from the check of the top-level type.
    const QString list = dir.file("list.json");
    writeFile(list, "[]");
    EXPECT_THROW(loadCurriculum(list, CurriculumStage::eso), FormatFailure);

    const QString good = dir.file("good.json");
    writeFile(good, fixture);
    EXPECT_EQ(loadCurriculum(good, CurriculumStage::batxillerat),
              CurriculumCatalog::fromJson(Json::parse(fixture), CurriculumStage::batxillerat));

    // The failure reaches the future's reader unchanged.
    auto future = loadCurriculumInBackground(broken, CurriculumStage::eso);
    EXPECT_THROW(future.waitForFinished(), FormatFailure);
}

TEST(CurriculumCatalogTest, ShippedCataloguesLoadAndTheirCyclesGiveTheirStage) {
    const std::pair<QFuture<CurriculumCatalog>, CurriculumStage> loads[] = {
        {loadEsoCurriculum(), CurriculumStage::eso},
        {loadPrimaryCurriculum(), CurriculumStage::primary},
        {loadBatxilleratCurriculum(), CurriculumStage::batxillerat},
    };
    for (const auto& [future, stage] : loads) {
        CurriculumCatalog catalog = future.result();
        EXPECT_EQ(catalog.stage, stage);
        EXPECT_FALSE(catalog.norm.isEmpty());
        ASSERT_FALSE(catalog.subjects.isEmpty());
        for (const auto& subject : catalog.subjects) {
            EXPECT_FALSE(subject.competencies.isEmpty()) << subject.name.toStdString();
            EXPECT_FALSE(subject.cycles().isEmpty()) << subject.name.toStdString();
            // Cycles with unknown wording count as eso, so a reworded primary or batxillerat cycle
            // would silently change stage. Passing the real names through the origin string
            // catches that.
            for (const auto& cycle : subject.cycles())
                EXPECT_EQ(curriculumOriginStage(curriculumOrigin(subject.name, cycle)), stage)
                    << cycle.toStdString();
        }
    }
}

TEST(CurriculumCatalogTest, ShippedCataloguesAreWellFormed) {
    for (QFuture<CurriculumCatalog> future :
         {loadEsoCurriculum(), loadPrimaryCurriculum(), loadBatxilleratCurriculum()}) {
        const CurriculumCatalog catalog = future.result();
        // Declared per catalogue: a name may appear in two stages, but inside one it must be
        // unique because subject() finds by name alone.
        QSet<QString> names;
        for (const auto& subject : catalog.subjects) {
            SCOPED_TRACE(subject.name.toStdString());
            EXPECT_FALSE(subject.name.trimmed().isEmpty());
            EXPECT_FALSE(names.contains(subject.name)) << "the name repeats";
            names.insert(subject.name);
            for (qsizetype i = 0; i < subject.competencies.size(); ++i) {
                const CurriculumCompetency& competency = subject.competencies[i];
                // Numbers have to run from 1 without a gap, in file order. The parser does not
                // enforce this, as the fixture starts at 2.
                EXPECT_EQ(competency.number, i + 1);
                EXPECT_FALSE(competency.statement.trimmed().isEmpty());
                // For competency 3 this accepts 3.1 and 3.12 but not 3.0, 3.01 or 2.1, which ties
                // a code to the competency it stands under.
                const QRegularExpression code(QStringLiteral("^%1\\.[1-9][0-9]*$").arg(competency.number));
                for (const auto& cycle : competency.criteria) {
                    EXPECT_FALSE(cycle.cycle.trimmed().isEmpty());
                    EXPECT_FALSE(cycle.criteria.isEmpty());
                    for (const auto& criterion : cycle.criteria) {
                        EXPECT_TRUE(code.match(criterion.code).hasMatch()) << criterion.code.toStdString();
                        EXPECT_FALSE(criterion.text.trimmed().isEmpty()) << criterion.code.toStdString();
                    }
                }
            }
        }
    }
}

TEST(CurriculumCatalogTest, TheEsoCatalogueHoldsEveryOptionalSubject) {
    const CurriculumCatalog eso = loadEsoCurriculum().result();
    // The table below lists 12 of these 21, so the total guards the rest.
    EXPECT_EQ(eso.subjects.size(), 21);
    struct Expected {
        const char* name;
        const char* prefix;
        const char* cycle;
        // Counted over the whole subject, while the next field counts criteria in the named cycle
        // alone.
        int competencies;
        int criteria;
    };
    const Expected expected[] = {
        {"Música", "MÚS", "1r, 2n i 3r d'ESO", 4, 10},
        {"Educació Plàstica, Visual i Audiovisual", "EPVA", "1r, 2n i 3r d'ESO", 6, 20},
        {"Educació en Valors Cívics i Ètics", "VCE", "1r, 2n, 3r o 4t d'ESO", 4, 18},
        {"Cultura Clàssica", "CCL", "1r, 2n i 3r d'ESO", 4, 13},
        {"Digitalització", "DIG", "4t d'ESO", 5, 21},
        {"Expressió Artística", "EA", "4t d'ESO", 6, 20},
        {"Llatí: Llengua i Cultura", "LLAT", "4t d'ESO", 5, 17},
        {"Formació i Orientació Personal i Professional", "FOPP", "4t d'ESO", 5, 15},
        {"Emprenedoria", "EMP", "1r, 2n i 3r d'ESO", 5, 15},
        {"Economia Bàsica", "EB", "4t d'ESO", 5, 15},
        {"Emprenedoria (4t)", "EMP", "4t d'ESO", 10, 30},
        {"Segona Llengua Estrangera", "SLE", "1r, 2n, 3r i 4t d'ESO", 10, 23},
    };
    for (const Expected& e : expected) {
        const QString name = QString::fromUtf8(e.name);
        SCOPED_TRACE(e.name);
        const std::optional<CurriculumSubject> subject = eso.subject(name);
        // A missing name ends the test, later rows included, because the optional is dereferenced
        // below.
        ASSERT_TRUE(subject);
        EXPECT_EQ(curriculumCodePrefix(name), QString::fromUtf8(e.prefix));
        EXPECT_TRUE(subject->cycles().contains(QString::fromUtf8(e.cycle)));
        EXPECT_EQ(curriculumOriginStage(curriculumOrigin(name, QString::fromUtf8(e.cycle))),
                  CurriculumStage::eso);
        EXPECT_EQ(subject->competencies.size(), e.competencies);
        int criteria = 0;
        for (const auto& competency : subject->competencies)
            criteria += int(competency.criteriaOf(QString::fromUtf8(e.cycle)).size());
        EXPECT_EQ(criteria, e.criteria);
    }
}

TEST(CurriculumRulesTest, OriginSplitsAtTheLastSeparator) {
    EXPECT_EQ(curriculumOrigin("Matemàtiques", "1r i 2n d'ESO"),
              QString::fromUtf8("Matemàtiques · 1r i 2n d'ESO"));
    // Builds "A · B · 3r i 4t d'ESO". Splitting at the last separator gives back the subject "A ·
    // B" whole, so a subject may contain the separator but a cycle may not.
    const QString twice = curriculumOrigin(curriculumOrigin("A", "B"), "3r i 4t d'ESO");
    EXPECT_EQ(curriculumOriginSubject(twice), QString::fromUtf8("A · B"));
    EXPECT_EQ(curriculumOriginStage(twice), CurriculumStage::eso);
    // The spaces belong to the separator, so "A·B" does not split. Without a separator there is an
    // empty subject and no stage.
    for (const QString& origin :
         {QString(), QStringLiteral("Matemàtiques"), QStringLiteral("A·B"), QStringLiteral("A - B")}) {
        EXPECT_EQ(curriculumOriginSubject(origin), "") << origin.toStdString();
        EXPECT_EQ(curriculumOriginStage(origin), std::nullopt) << origin.toStdString();
    }
}

TEST(CurriculumRulesTest, StageOfACycle) {
    // Matching is on exact wording, case and the typographic apostrophe included, and what is not
    // recognised falls to eso. An empty cycle is eso too, because the origin "X · " still has its
    // separator.
    const std::pair<QString, CurriculumStage> cases[] = {
        {QStringLiteral("Cicle inicial (1r i 2n)"), CurriculumStage::primary},
        {QStringLiteral("Cicle mitjà (3r i 4t)"), CurriculumStage::primary},
        {QStringLiteral("Cicle superior (5è i 6è)"), CurriculumStage::primary},
        {QStringLiteral("Tots els cursos de l\u2019àrea"), CurriculumStage::primary},
        {QStringLiteral("Tots els cursos de l'àrea"), CurriculumStage::eso}, // plain apostrophe
        {QStringLiteral("cicle inicial (1r i 2n)"), CurriculumStage::eso},
        {QStringLiteral("1r de batxillerat"), CurriculumStage::batxillerat},
        {QStringLiteral("Batxillerat"), CurriculumStage::eso},
        {QStringLiteral("4t d'ESO"), CurriculumStage::eso},
        {QString(), CurriculumStage::eso},
    };
    for (const auto& [cycle, stage] : cases)
        EXPECT_EQ(curriculumOriginStage(curriculumOrigin("X", cycle)), stage) << cycle.toStdString();
    EXPECT_TRUE(isBatxilleratCurriculumCycle("2n de batxillerat"));
    EXPECT_FALSE(isBatxilleratCurriculumCycle("2n de Batxillerat"));
}

TEST(CurriculumRulesTest, GroupStageFromOriginsThenUid) {
    const QString primary = curriculumOrigin("Medi", "Cicle mitjà (3r i 4t)");
    const QString batx = curriculumOrigin("Física", "1r de batxillerat");
    // The first two origins have no separator and are skipped. The third decides, and the
    // batxillerat one after it has no effect.
    EXPECT_EQ(curriculumGroupStage({"", "sense separador", primary, batx}), CurriculumStage::primary);
    EXPECT_EQ(curriculumGroupStage({"", ""}), std::nullopt);
    EXPECT_EQ(curriculumGroupStage({}), std::nullopt);

    // The prefix counts with its dash and in lower case, and nothing has to follow it: "primaria-"
    // is enough, while "ESO-x" is not recognised.
    const std::pair<std::optional<QString>, std::optional<CurriculumStage>> uids[] = {
        {QStringLiteral("primaria-"), CurriculumStage::primary},
        {QStringLiteral("primaria-0123abcd"), CurriculumStage::primary},
        {QStringLiteral("eso-x"), CurriculumStage::eso},
        {QStringLiteral("batxillerat-x"), CurriculumStage::batxillerat},
        {QStringLiteral("ESO-x"), std::nullopt},
        {QStringLiteral("0123abcd"), std::nullopt},
        {QString(), std::nullopt},
        {std::nullopt, std::nullopt},
    };
    for (const auto& [uid, stage] : uids)
        EXPECT_EQ(curriculumStageOfGroupUid(uid), stage) << uid.value_or("<none>").toStdString();

    // Origins win; blank origins fall back to the uid.
    EXPECT_EQ(curriculumStageOf({"", ""}, QStringLiteral("batxillerat-1")), CurriculumStage::batxillerat);
    EXPECT_EQ(curriculumStageOf({batx}, QStringLiteral("eso-1")), CurriculumStage::batxillerat);
    EXPECT_EQ(curriculumStageOf({""}, std::nullopt), std::nullopt);

    EXPECT_EQ(curriculumGroupUid(CurriculumStage::eso, "ab"), "eso-ab");
    EXPECT_EQ(curriculumGroupUid(CurriculumStage::primary, "ab"), "primaria-ab");
    EXPECT_EQ(curriculumGroupUid(CurriculumStage::batxillerat, "ab"), "batxillerat-ab");
    // Runs over the enum itself, so a new stage also has to survive the trip into a uid and back.
    for (const auto stage : enumValues<CurriculumStage>())
        EXPECT_EQ(curriculumStageOfGroupUid(curriculumGroupUid(stage, "f00d")), stage);
    // The enum name is "primary" but the uid prefix is "primaria", so one cannot stand in for the
    // other.
    EXPECT_EQ(enumName(CurriculumStage::primary), "primary");
}

TEST(CurriculumRulesTest, CodePrefix) {
    // Two or more capitalised words give their initials, up to four: "Alfa Beta Gamma Delta
    // Èpsilon" becomes ABGD. A single capitalised word gives its first three letters, so "Llengua
    // catalana i literatura" is LLE and "història de l'Art" is ART; with none, the first word
    // serves, as in ÀLG, accent kept. Some subjects have fixed prefixes that these rules would not
    // give, such as GH, LLAT and MED. Text in brackets is dropped, and a name without letters
    // gives an empty prefix.
    const std::pair<const char*, const char*> cases[] = {
        {"Educació Física", "EF"},
        {"Matemàtiques", "MAT"},
        {"Llengua catalana i literatura", "LLE"},
        {"Llengua Catalana i Literatura", "LCL"},
        {"Ciències socials: geografia i història", "GH"},
        {"Ciències Socials: Geografia i Història", "GH"},
        {"  Llatí", "LLAT"},
        {"Aranès i literatura", "LL"},
        {"Cultura clàssica", "CCL"},
        {"Educació en Valors Cívics i Ètics", "VCE"},
        {"Coneixement del Medi Natural, Social i Cultural", "MED"},
        {"Tecnologia i Enginyeria (Optativa Extra)", "TE"},
        {"Alfa Beta Gamma Delta Èpsilon", "ABGD"},
        {"àlgebra lineal", "ÀLG"},
        {"història de l'Art", "ART"},
        {"xy", "XY"},
        {"123 - 456", ""},
        {"", ""},
    };
    for (const auto& [name, prefix] : cases)
        EXPECT_EQ(curriculumCodePrefix(QString::fromUtf8(name)), QString::fromUtf8(prefix)) << name;
}

TEST(CurriculumRulesTest, SubjectSearchWithSynonyms) {
    struct Case {
        const char* name;
        const char* search;
        bool matches;
    };
    // Case and accents are ignored, and a blank search matches. Synonyms widen the match: "mates"
    // finds Matemàtiques, and "frances" finds a foreign-language subject even when its name says
    // alemany, while "portuguès" does not. "naturals" finds Física i Química but not Biologia. The
    // words of "medi social" need not be adjacent in the name.
    const Case cases[] = {
        {"Educació Física", "", true},
        {"Educació Física", "   ", true},
        {"Educació Física", "FISICA", true},
        {"Educació Física", "quim", false},
        {"Matemàtiques", "mates", true},
        {"Matemàtiques", "Mat", true},
        {"Segona llengua estrangera: alemany", "frances", true},
        {"Llengua Estrangera", "inglés", true},
        {"Llengua Estrangera", "portuguès", false},
        {"Física i Química", "naturals", true},
        {"Biologia", "naturals", false},
        {"Coneixement del Medi Natural, Social i Cultural", "medi social", true},
        {"Educació Artística", "musica", true},
        {"Aranès i literatura", "occita", true},
        {"Història", "mates", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(curriculumSubjectMatches(QString::fromUtf8(c.name), QString::fromUtf8(c.search)), c.matches)
            << c.name << " / " << c.search;
}
