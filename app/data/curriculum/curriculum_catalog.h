#pragma once

#include "base/assets.h"

#include "domain/enums.h"

#include <QFuture>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <utility>

namespace brevalo {

// The three school stages with an official curriculum. Stored by name under "curriculumStage".
enum class CurriculumStage { eso, primary, batxillerat };

template <> struct StoredEnum<CurriculumStage> {
    static constexpr std::string_view typeName = "CurriculumStage";
    static constexpr auto names = std::to_array<std::string_view>({"eso", "primary", "batxillerat"});
};

struct CurriculumCriterion {
    QString code;
    QString text;
    bool operator==(const CurriculumCriterion&) const = default;
};

// The criteria of one cycle of a competency.
struct CurriculumCycleCriteria {
    QString cycle;
    QList<CurriculumCriterion> criteria;
    bool operator==(const CurriculumCycleCriteria&) const = default;
};

struct CurriculumCompetency {
    int number = 0;
    QString statement;
    // Keyed by cycle name, in file order.
    QList<CurriculumCycleCriteria> criteria;

    // The criteria of a cycle; empty when the competency has none for it.
    QList<CurriculumCriterion> criteriaOf(const QString& cycle) const;
    bool operator==(const CurriculumCompetency&) const = default;
};

struct CurriculumSubject {
    QString name;
    QList<CurriculumCompetency> competencies;
    CurriculumStage stage = CurriculumStage::eso;

    // The distinct cycle names, in order of first appearance.
    QStringList cycles() const;
    QSet<int> competencyNumbers() const;
    bool operator==(const CurriculumSubject&) const = default;
};

struct CurriculumCatalog {
    CurriculumStage stage = CurriculumStage::eso;
    QList<CurriculumSubject> subjects;
    QString norm;

    // Builds the catalogue from a decoded asset. Throws FormatFailure when a required key is
    // missing or has the wrong type: never a partial catalogue.
    static CurriculumCatalog fromJson(const nlohmann::ordered_json& json, CurriculumStage stage);

    // The first subject with exactly this name (case and accents count).
    std::optional<CurriculumSubject> subject(const QString& name) const;
    bool operator==(const CurriculumCatalog&) const = default;
};

// Asset paths of the three catalogues, relative to the app's assets ("assets/curriculum/...").
inline constexpr const char* esoCurriculumAsset = "assets/curriculum/eso_catalunya.json";
inline constexpr const char* primaryCurriculumAsset = "assets/curriculum/primaria_catalunya.json";
inline constexpr const char* batxilleratCurriculumAsset = "assets/curriculum/batxillerat_catalunya.json";

// Reads, decodes and builds one catalogue. Throws FileSystemFailure for a missing or unreadable
// asset and FormatFailure for text that is not JSON or not of the catalogue's form.
CurriculumCatalog loadCurriculum(const QString& assetPath, CurriculumStage stage);

// loadCurriculum off the calling thread; the future carries the failure unchanged.
QFuture<CurriculumCatalog> loadCurriculumInBackground(const QString& assetPath, CurriculumStage stage);

// Each loads its stage's catalogue off the calling thread; the future carries the failure.
QFuture<CurriculumCatalog> loadEsoCurriculum();
QFuture<CurriculumCatalog> loadPrimaryCurriculum();
QFuture<CurriculumCatalog> loadBatxilleratCurriculum();
// The one of `stage`.
QFuture<CurriculumCatalog> loadStageCurriculum(CurriculumStage stage);

} // namespace brevalo
