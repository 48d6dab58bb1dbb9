/*
 * Turns a curriculum asset in JSON into subjects, their competencies and the criteria of each
 * cycle. loadCurriculum reads and parses the bytes, then fromJson walks the tree through small
 * typed readers that throw at the first value of the wrong form, naming its path. Those readers
 * return references into the parsed document, which must therefore outlive them, while the
 * catalogue holds its own strings. The background functions run the same load on another thread
 * and differ only in asset and stage.
 */
#include "data/curriculum/curriculum_catalog.h"

#include "base/app_error.h"

#include <QDir>
#include <QFile>
#include <QPromise>
#include <QtConcurrent/QtConcurrentRun>

#include <nlohmann/json.hpp>

#include <limits>

namespace brevalo {

using Json = nlohmann::ordered_json;

namespace {

QString fromUtf8(const std::string& text) {
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

// `where` is the path to the bad value, such as materies[2].competencies[0].numero. `expected` is
// decoded as Latin-1, so the words passed here are kept to plain ASCII. Being noreturn, it lets
// callers carry on after the check as if the value were valid.
[[noreturn]] void fail(const QString& where, const char* expected) {
    throw FormatFailure(
        QStringLiteral("Currículum no vàlid: %1 hauria de ser %2").arg(where, QString::fromLatin1(expected)));
}

// A key that is present with a null value counts as found; the type check of the calling reader
// then refuses it.
const Json& member(const Json& object, const char* key, const QString& where) {
    const auto found = object.find(key);
    if (found == object.end())
        throw FormatFailure(
            QStringLiteral("Currículum no vàlid: falta «%1» a %2").arg(QString::fromLatin1(key), where));
    return *found;
}

const Json& objectMember(const Json& object, const char* key, const QString& where) {
    const Json& value = member(object, key, where);
    if (!value.is_object())
        fail(where + u'.' + QString::fromLatin1(key), "un objecte");
    return value;
}

const Json& arrayMember(const Json& object, const char* key, const QString& where) {
    const Json& value = member(object, key, where);
    if (!value.is_array())
        fail(where + u'.' + QString::fromLatin1(key), "una llista");
    return value;
}

QString stringMember(const Json& object, const char* key, const QString& where) {
    const Json& value = member(object, key, where);
    if (!value.is_string())
        fail(where + u'.' + QString::fromLatin1(key), "un text");
    return fromUtf8(value.get_ref<const std::string&>());
}

int intMember(const Json& object, const char* key, const QString& where) {
    const Json& value = member(object, key, where);
    const QString path = where + u'.' + QString::fromLatin1(key);
    // The parser stores non-negative integers as unsigned and negative ones as signed, so each
    // kind is checked against the int range in its own type before narrowing. 3000000000 is
    // refused instead of wrapping, and 2.0 is refused because it is stored as a float.
    if (value.is_number_unsigned()) {
        const auto n = value.get<std::uint64_t>();
        if (n > std::uint64_t(std::numeric_limits<int>::max()))
            fail(path, "un enter");
        return int(n);
    }
    if (!value.is_number_integer())
        fail(path, "un enter");
    const auto n = value.get<std::int64_t>();
    if (n < std::numeric_limits<int>::min() || n > std::numeric_limits<int>::max())
        fail(path, "un enter");
    return int(n);
}

const Json& objectItem(const Json& array, std::size_t i, const QString& where, QString& itemPath) {
    // The path is set before the check, so it serves this failure and also the caller's later
    // messages about members of the item.
    itemPath = QStringLiteral("%1[%2]").arg(where).arg(i);
    const Json& item = array[i];
    if (!item.is_object())
        fail(itemPath, "un objecte");
    return item;
}

CurriculumCompetency competencyFromJson(const Json& json, const QString& where) {
    CurriculumCompetency competency;
    competency.number = intMember(json, "numero", where);
    competency.statement = stringMember(json, "enunciat", where);
    const Json& criteria = objectMember(json, "criteris", where);
    // ordered_json iterates keys in file order, which is what keeps the cycles in that order; a
    // plain json object would sort them by name.
    for (auto it = criteria.begin(); it != criteria.end(); ++it) {
        CurriculumCycleCriteria cycle;
        cycle.cycle = fromUtf8(it.key());
        const QString cyclePath =
            where + QStringLiteral(".criteris[\"") + cycle.cycle + QStringLiteral("\"]");
        if (!it.value().is_array())
            fail(cyclePath, "una llista");
        const Json& list = it.value();
        for (std::size_t i = 0; i < list.size(); ++i) {
            QString itemPath;
            const Json& item = objectItem(list, i, cyclePath, itemPath);
            cycle.criteria.append(
                {stringMember(item, "codi", itemPath), stringMember(item, "text", itemPath)});
        }
        // A cycle with an empty list is still added, so cycles() names it although it has no
        // criteria.
        competency.criteria.append(std::move(cycle));
    }
    return competency;
}

} // namespace

QList<CurriculumCriterion> CurriculumCompetency::criteriaOf(const QString& cycle) const {
    for (const auto& entry : criteria) {
        if (entry.cycle == cycle)
            return entry.criteria;
    }
    // An unknown cycle and a cycle with an empty list give the same answer.
    return {};
}

// Repeated numbers collapse: competencies numbered 1, 2 and 2 give {1, 2}.
QSet<int> CurriculumSubject::competencyNumbers() const {
    QSet<int> numbers;
    for (const CurriculumCompetency& c : competencies)
        numbers.insert(c.number);
    return numbers;
}

QStringList CurriculumSubject::cycles() const {
    QStringList result;
    for (const auto& competency : competencies) {
        for (const auto& entry : competency.criteria) {
            // If one competency has cycles A and B and the next has B and C, the result is A, B,
            // C.
            if (!result.contains(entry.cycle))
                result.append(entry.cycle);
        }
    }
    return result;
}

CurriculumCatalog CurriculumCatalog::fromJson(const Json& json, CurriculumStage stage) {
    const QString root = QStringLiteral("l'arrel");
    if (!json.is_object())
        fail(root, "un objecte");
    CurriculumCatalog catalog;
    catalog.stage = stage;
    const Json& source = objectMember(json, "font", root);
    // The title and url are read only to require them as texts; their values are dropped, yet a
    // catalogue without them fails to load.
    stringMember(source, "titol", QStringLiteral("font"));
    stringMember(source, "url", QStringLiteral("font"));
    catalog.norm = stringMember(source, "norma", QStringLiteral("font"));

    const Json& subjects = arrayMember(json, "materies", root);
    for (std::size_t s = 0; s < subjects.size(); ++s) {
        QString subjectPath;
        const Json& item = objectItem(subjects, s, QStringLiteral("materies"), subjectPath);
        CurriculumSubject subject;
        subject.stage = stage;
        subject.name = stringMember(item, "materia", subjectPath);
        const QString competenciesPath = subjectPath + QStringLiteral(".competencies");
        const Json& competencies = arrayMember(item, "competencies", subjectPath);
        for (std::size_t c = 0; c < competencies.size(); ++c) {
            QString competencyPath;
            const Json& competency = objectItem(competencies, c, competenciesPath, competencyPath);
            subject.competencies.append(competencyFromJson(competency, competencyPath));
        }
        // Names are not checked for repeats. Two subjects with the same name are both kept, and
        // subject() finds the earlier one.
        catalog.subjects.append(std::move(subject));
    }
    return catalog;
}

// The answer is a copy, so it stays valid after the catalogue is gone.
std::optional<CurriculumSubject> CurriculumCatalog::subject(const QString& name) const {
    for (const auto& s : subjects) {
        if (s.name == name)
            return s;
    }
    return std::nullopt;
}

CurriculumCatalog loadCurriculum(const QString& assetPath, CurriculumStage stage) {
    const QString path = resolveAssetPath(assetPath);
    QFile file(path);
    // Testing for existence first gives an absent asset its own PathNotFound kind. A file that
    // exists but cannot be opened or read carries the device's error text instead.
    if (!file.exists())
        throw FileSystemFailure(QStringLiteral("No es troba el fitxer del currículum"), path, 0, {},
                                FileSystemFailure::Kind::PathNotFound);
    if (!file.open(QIODevice::ReadOnly))
        throw FileSystemFailure(QStringLiteral("No s'ha pogut llegir el fitxer del currículum"), path, 0,
                                file.errorString());
    const QByteArray bytes = file.readAll();
    // readAll returns whatever it got when a read fails, so the error must be checked before
    // parsing; otherwise a cut-off read would be reported as invalid JSON.
    if (file.error() != QFileDevice::NoError)
        throw FileSystemFailure(QStringLiteral("No s'ha pogut llegir el fitxer del currículum"), path, 0,
                                file.errorString());
    Json json;
    try {
        json = Json::parse(bytes.constData(), bytes.constData() + bytes.size());
    } catch (const Json::parse_error& e) {
        // The parser's own exception is turned into the same failure type that a wrong structure
        // gives, with the byte position where parsing stopped.
        throw FormatFailure(
            QStringLiteral("El currículum no és JSON vàlid: %1").arg(QString::fromUtf8(e.what())),
            qint64(e.byte));
    }
    return CurriculumCatalog::fromJson(json, stage);
}

QFuture<CurriculumCatalog> loadCurriculumInBackground(const QString& assetPath, CurriculumStage stage) {
    // The path is captured by value because the caller's string may be gone by the time the task
    // runs.
    return QtConcurrent::run([path = assetPath, stage](QPromise<CurriculumCatalog>& promise) {
        try {
            promise.addResult(loadCurriculum(path, stage));
        } catch (...) {
            // Passing on the current exception keeps its thrown type, so whoever takes the result
            // can still tell a FormatFailure from a FileSystemFailure.
            promise.setException(std::current_exception());
        }
    });
}

QFuture<CurriculumCatalog> loadEsoCurriculum() {
    return loadCurriculumInBackground(QString::fromLatin1(esoCurriculumAsset), CurriculumStage::eso);
}

QFuture<CurriculumCatalog> loadPrimaryCurriculum() {
    return loadCurriculumInBackground(QString::fromLatin1(primaryCurriculumAsset), CurriculumStage::primary);
}

QFuture<CurriculumCatalog> loadBatxilleratCurriculum() {
    return loadCurriculumInBackground(QString::fromLatin1(batxilleratCurriculumAsset),
                                      CurriculumStage::batxillerat);
}

QFuture<CurriculumCatalog> loadStageCurriculum(CurriculumStage stage) {
    switch (stage) {
    case CurriculumStage::primary:
        return loadPrimaryCurriculum();
    case CurriculumStage::batxillerat:
        return loadBatxilleratCurriculum();
    case CurriculumStage::eso:
        // Leaving the switch here shares the final return, which also gives the function a result
        // after the switch.
        break;
    }
    return loadEsoCurriculum();
}

} // namespace brevalo
