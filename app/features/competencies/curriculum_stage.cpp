/*
 * Words the curriculum and group-form texts for each school stage, works out which stage a group
 * belongs to, and loads chosen competencies of a subject into a group. The text functions are pure
 * and depend on the stage they are given. The stage functions build on one another, from a raw
 * read of the settings table up to a lookup that weighs the group's own data before the remembered
 * setting. The import uses that same lookup to decide whether the setting changes, so a change to
 * the order of the lookup also changes what gets remembered.
 */
#include "features/competencies/curriculum_stage.h"

#include "data/curriculum/curriculum_rules.h"
#include "data/db.h"
#include "data/live_query.h"
#include "data/repositories/gradebook_repository.h"
#include "data/repositories/groups_repository.h"
#include "data/repositories/settings_repository.h"
#include "data/settings_keys.h"
#include "l10n/app_localizations.h"
#include "state/shared_values.h"

#include <SQLiteCpp/SQLiteCpp.h>

namespace brevalo {

// The switch has no default, so a compiler that checks enum switches can point here when a stage
// is added. The return after it gives a null string for a value outside the enumerators.
QString curriculumStageLabel(CurriculumStage stage) {
    switch (stage) {
    case CurriculumStage::eso:
        return QStringLiteral("ESO");
    case CurriculumStage::primary:
        return QStringLiteral("Primària");
    case CurriculumStage::batxillerat:
        return QStringLiteral("Batxillerat");
    }
    return {};
}

// ESO breaks out to the last return instead of returning inside the switch, so its text is also
// the fallback for a value outside the enumerators. The other switches below that end in an ESO
// text have the same shape.
QString groupsNameHintFor(CurriculumStage stage) {
    switch (stage) {
    case CurriculumStage::primary:
        return QStringLiteral("P. ex.: 3r A");
    case CurriculumStage::batxillerat:
        return QStringLiteral("P. ex.: 1r Batx A");
    case CurriculumStage::eso:
        break;
    }
    return QStringLiteral("P. ex.: 1r ESO A");
}

QString groupsSubjectLabelFor(CurriculumStage stage) {
    return stage == CurriculumStage::primary ? QStringLiteral("Àrea (opcional)")
                                             : QStringLiteral("Matèria (opcional)");
}

QString groupsCurriculumTitleFor(CurriculumStage stage) {
    switch (stage) {
    case CurriculumStage::primary:
        return QStringLiteral("Currículum de primària (opcional)");
    case CurriculumStage::batxillerat:
        return QStringLiteral("Currículum de batxillerat (opcional)");
    case CurriculumStage::eso:
        break;
    }
    return QStringLiteral("Currículum de l'ESO (opcional)");
}

QString groupsCurriculumHintFor(CurriculumStage stage) {
    // Starts with the comma, so each opening clause must end without punctuation or a space: "Si
    // tries l'àrea i el cicle" + ", el grup ja tindrà...".
    const QString rest = QStringLiteral(
        ", el grup ja tindrà les competències específiques i els criteris d'avaluació oficials. Ho pots fer "
        "més tard des de Competències.");
    switch (stage) {
    case CurriculumStage::primary:
        return QStringLiteral("Si tries l'àrea i el cicle") + rest;
    case CurriculumStage::batxillerat:
        return QStringLiteral("Si tries la matèria i el curs") + rest;
    case CurriculumStage::eso:
        break;
    }
    return QStringLiteral("Si tries la matèria i el cicle") + rest;
}

QString groupsCurriculumSubjectFor(CurriculumStage stage) {
    return stage == CurriculumStage::primary ? QStringLiteral("Àrea") : QStringLiteral("Matèria");
}

QString curriculumCycleTitleFor(CurriculumStage stage) {
    return stage == CurriculumStage::batxillerat ? QStringLiteral("Curs") : QStringLiteral("Cicle");
}

QString curriculumCycleHintFor(CurriculumStage stage) {
    return stage == CurriculumStage::batxillerat
               ? QStringLiteral("Tria el curs: els criteris d'avaluació poden canviar d'un curs a l'altre.")
               : QStringLiteral("Tria el cicle: els criteris d'avaluació canvien d'un cicle a l'altre.");
}

QString curriculumPickCycleFirstFor(CurriculumStage stage) {
    return stage == CurriculumStage::batxillerat ? QStringLiteral("Tria el curs")
                                                 : QStringLiteral("Tria el cicle");
}

QString curriculumTitleFor(CurriculumStage stage) {
    switch (stage) {
    case CurriculumStage::primary:
        return QStringLiteral("Currículum de primària");
    case CurriculumStage::batxillerat:
        return QStringLiteral("Currículum de batxillerat");
    case CurriculumStage::eso:
        break;
    }
    return QStringLiteral("Currículum de l'ESO");
}

QString curriculumIntroFor(CurriculumStage stage) {
    // Starts with the colon and ends with a full stop, so a sentence added after it must bring its
    // own leading space, as the ones for primary and ESO do. Batxillerat adds none.
    const QString edit = QStringLiteral(": s'afegiran al grup les competències específiques oficials amb els "
                                        "seus criteris d'avaluació. Després "
                                        "les podràs editar, treure o afegir-ne de teves.");
    switch (stage) {
    case CurriculumStage::primary:
        return QStringLiteral("Tria l'àrea i el cicle") + edit +
               QStringLiteral(" Si fas més d'una àrea amb el grup, les pots carregar totes.");
    case CurriculumStage::batxillerat:
        return QStringLiteral("Tria la matèria i el curs") + edit;
    case CurriculumStage::eso:
        break;
    }
    return QStringLiteral("Tria la matèria i el cicle") + edit +
           QStringLiteral(" En un grup d'àmbit, pots carregar-hi més d'una matèria.");
}

QString curriculumSearchHintFor(CurriculumStage stage) {
    return stage == CurriculumStage::primary ? QStringLiteral("Cerca una àrea")
                                             : QStringLiteral("Cerca una matèria");
}

QString curriculumNoMatchFor(CurriculumStage stage) {
    return stage == CurriculumStage::primary ? QStringLiteral("No hi ha cap àrea amb aquest nom.")
                                             : QStringLiteral("No hi ha cap matèria amb aquest nom.");
}

QString curriculumCriteriaCountFor(CurriculumStage stage, int count) {
    return stage == CurriculumStage::batxillerat ? catalan().curriculumCriteriaCountBatxillerat(count)
                                                 : catalan().curriculumCriteriaCount(count);
}

// Batxillerat shares the wording of ESO here; only primary differs.
QString curriculumRenamedFor(CurriculumStage stage, int count, const QString& code) {
    return stage == CurriculumStage::primary ? catalan().curriculumRenamedPrimary(count, code)
                                             : catalan().curriculumRenamed(count, code);
}

// The split differs from the one in curriculumRenamedFor: batxillerat takes the primary wording
// here, and only ESO has its own.
QString curriculumSourceFor(CurriculumStage stage, const QString& norm) {
    return stage == CurriculumStage::eso ? catalan().curriculumSource(norm)
                                         : catalan().curriculumSourcePrimary(norm);
}

QString competenciesEmptyMessageFor(CurriculumStage stage) {
    return QStringLiteral("Les competències específiques de la LOMLOE són les de ") +
           (stage == CurriculumStage::primary ? QStringLiteral("cada àrea")
                                              : QStringLiteral("cada matèria")) +
           QStringLiteral(
               ". Afegeix-les amb un codi i una descripció, per exemple «CE1 · Comprendre i produir "
               "textos orals i escrits», i després vincula-les a les activitats.");
}

// Two cases end in eso: no value at all, and a text that matches no enumerator name. Callers that
// must tell these from a stored eso use rememberedCurriculumStage instead.
CurriculumStage curriculumStageFromSetting(const std::optional<QString>& value) {
    if (!value)
        return CurriculumStage::eso;
    return tryEnumFromName<CurriculumStage>(*value).value_or(CurriculumStage::eso);
}

namespace {
std::optional<QString> readSetting(Db& db, const QString& key) {
    SQLite::Statement st = db.prepare(QStringLiteral("SELECT value FROM settings WHERE key = ?"));
    st.bind(1, key.toStdString());
    // A missing row and a NULL value both read as nothing stored. The step has to come first,
    // because a column can be read only once there is a row. An empty text still counts as a value
    // and is left to the callers to interpret.
    if (!st.executeStep() || st.getColumn(0).isNull())
        return std::nullopt;
    return QString::fromStdString(st.getColumn(0).getString());
}
} // namespace

CurriculumStage readLastCurriculumStage(Db& db) {
    return curriculumStageFromSetting(readSetting(db, settingKey::curriculumStage));
}

Stream<CurriculumStage> watchLastCurriculumStage(AppDatabase& database) {
    // The table set names the settings table because that is what the lambda reads. If the lambda
    // came to read another table, that table would have to join the set for its changes to be
    // noticed.
    return database.watch<CurriculumStage>(TableSet::of<SettingEntry>(),
                                           [](Db& db) { return readLastCurriculumStage(db); });
}

void rememberCurriculumStage(Db& db, CurriculumStage stage) {
    // The enumerator's name is what gets stored, and tryEnumFromName reads it back. Renaming an
    // enumerator would make values already stored unreadable: they would count as eso in
    // readLastCurriculumStage and as none in rememberedCurriculumStage.
    SettingsRepository::setValue(db, settingKey::curriculumStage, enumName(stage));
}

// Keeps "nothing stored" apart from eso, which readLastCurriculumStage merges. addFromCurriculum
// relies on this through knownCurriculumStage: a first import can set the remembered stage only
// because none is reported here.
std::optional<CurriculumStage> rememberedCurriculumStage(Db& db) {
    const auto value = readSetting(db, settingKey::curriculumStage);
    if (!value)
        return std::nullopt;
    return tryEnumFromName<CurriculumStage>(*value);
}

std::optional<CurriculumStage> loadedCurriculumStage(Db& db, qint64 groupId) {
    QStringList origins;
    // The origins keep the order in which the competencies are read, which decides the result when
    // a group holds subjects of several stages. addFromCurriculum writes such origins with
    // curriculumOrigin.
    for (const Competency& c : GradebookRepository::getCompetencies(db, groupId))
        origins << c.origin;
    return curriculumGroupStage(origins);
}

// Goes from what the group holds to what was merely used last. A group with ESO competencies
// loaded stays eso even when the remembered stage is primary. An id without a group skips the uid
// step and can still get the remembered stage.
std::optional<CurriculumStage> knownCurriculumStage(Db& db, qint64 groupId) {
    if (auto loaded = loadedCurriculumStage(db, groupId))
        return loaded;
    if (const auto group = GroupsRepository::getGroup(db, groupId))
        if (auto fromUid = curriculumStageOfGroupUid(group->uid))
            return fromUid;
    return rememberedCurriculumStage(db);
}

CurriculumStage groupCurriculumStage(Db& db, qint64 groupId) {
    return knownCurriculumStage(db, groupId).value_or(CurriculumStage::eso);
}

CurriculumAddResult addFromCurriculum(Db& db, const QString& cycle, qint64 groupId, const QSet<int>& numbers,
                                      const CurriculumSubject& subject) {
    return db.transaction([&] {
        // Must be read before the competencies are added, since their origins could then decide
        // the answer. Take a group with an ESO uid and nothing loaded that gets a primary subject:
        // known is eso here, so the setting stays, whereas a read after the insert could find
        // primary and store it.
        const auto known = knownCurriculumStage(db, groupId);
        QList<CurriculumCompetencyItem> items;
        // Walks the subject rather than the set, so the items keep the subject's order, which a
        // QSet does not have. A number the subject lacks is ignored, and number 3 becomes "CE3".
        for (const CurriculumCompetency& competency : subject.competencies) {
            if (!numbers.contains(competency.number))
                continue;
            CurriculumCompetencyItem item;
            item.code = QStringLiteral("CE%1").arg(competency.number);
            item.statement = competency.statement;
            for (const CurriculumCriterion& criterion : competency.criteriaOf(cycle))
                item.criteria.append({criterion.code, criterion.text});
            items << item;
        }
        const CurriculumMergeCounts counts = GradebookRepository::addCurriculumCompetencies(
            db, items, groupId, curriculumOrigin(subject.name, cycle));
        // Known falls back on the remembered stage, so for a group that tells nothing itself, a
        // subject of another stage leaves a stored setting alone. With primary competencies
        // already in the group and eso remembered, a primary subject turns the setting to primary.
        if (!known || *known == subject.stage)
            rememberCurriculumStage(db, subject.stage);
        return CurriculumAddResult{counts.added, counts.renamed, counts.skipped, subject.stage};
    });
}

QFuture<CurriculumCatalog> curriculumCatalogFor(AppScope& scope, CurriculumStage stage) {
    return scope.curriculum(stage);
}

} // namespace brevalo
