#pragma once

// The whole program on a folder whose first start is done, with a theme preference, shown and
// routed, with what its start asked of the database done.

#include "data/app_database.h"
#include "data/repositories/settings_repository.h"
#include "data/settings_keys.h"
#include "shell/app.h"
#include "support/app_scope_fixture.h"
#include "support/wait.h"

#include <memory>

namespace brevalo::test {

inline std::unique_ptr<NotaraApp> startedProgram(ScopeFixture& f, const QString& themePreference) {
    await(f.db().run([themePreference](Db& db) {
        SettingsRepository::setValue(db, settingKey::onboardingDone, QStringLiteral("true"));
        SettingsRepository::setValue(db, settingKey::themePreference, themePreference);
    }));
    auto root = std::make_unique<NotaraApp>(*f.scope);
    root->resize(1000, 700);
    root->show();
    if (!pumpUntil([&] { return root->shownFrame() == QStringLiteral("routed-app"); }))
        return nullptr;
    drain(f.db());
    deliverPosted();
    return root;
}

} // namespace brevalo::test
