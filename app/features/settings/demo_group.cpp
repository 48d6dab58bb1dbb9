/*
 * Reads the curriculum, writes the demo group through the database's own runner, and answers its
 * id.
 */
#include "features/settings/demo_group.h"

#include "data/app_database.h"
#include "data/demo/demo_data.h"
#include "state/app_scope.h"

#include <QCoroFuture>

namespace brevalo {

QCoro::Task<qint64> loadDemoGroup(AppScope& scope) {
    std::optional<CurriculumCatalog> catalog;
    try {
        auto reading = scope.curriculum(CurriculumStage::eso);
        catalog = co_await reading;
    } catch (...) {
        // Without the catalogue the demo takes two plain competencies.
    }
    // The time is fixed here and copied into the closure, which then needs nothing from the scope.
    const QDateTime now = scope.clock() ? scope.clock()() : QDateTime::currentDateTime();
    auto loading = scope.database().run([catalog, now](Db& db) { return loadDemoData(db, catalog, now); });
    const qint64 groupId = co_await loading;
    // A failed write throws before this line, leaving the choices untouched.
    scope.selectedTerms().clear();
    co_return groupId;
}

} // namespace brevalo
