/*
 * Decides whether the user's data lives in a roaming profile, first from environment variables and
 * then from the registry. windowsRoamingProfile asks appDataRedirected and turns to the registry
 * only when that says no. The registry check looks at the machine policy before it searches the
 * profile list for the user's own entry.
 */
#include "data/windows_profile_io.h"

namespace brevalo {

namespace {

const QString kSystemPolicies = QStringLiteral("SOFTWARE\\Policies\\Microsoft\\Windows\\System");
const QString kProfileList = QStringLiteral("SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\ProfileList");

} // namespace

bool appDataRedirected(const Environment& env) {
    const auto roamingData = nonEmptyEnvironmentValue(env, QStringLiteral("APPDATA"));
    if (!roamingData)
        return false;
    // Tested before USERPROFILE is read, so a network path counts as redirected even when the
    // profile folder is unknown.
    if (roamingData->startsWith(QLatin1String("\\\\")))
        return true;
    const auto profile = nonEmptyEnvironmentValue(env, QStringLiteral("USERPROFILE"));
    if (profile)
        return !winpath::isWithin(*profile, *roamingData);
    return false;
}

bool registryRoamingProfile(const std::optional<QString>& userProfile, const RegistryReader& registry) {
    using Root = RegistryReader::Root;
    // The policy needs no profile path, so it decides even when userProfile is missing or empty.
    if (registry.readNumber(Root::LocalMachine, kSystemPolicies, QStringLiteral("DeleteRoamingCache")) == 1u)
        return true;
    if (!userProfile || userProfile->isEmpty())
        return false;
    const auto subkeys = registry.subkeys(Root::LocalMachine, kProfileList);
    if (!subkeys)
        return false;
    for (const QString& subkey : *subkeys) {
        const QString key = kProfileList + QLatin1Char('\\') + subkey;
        const auto imagePath =
            registry.readString(Root::LocalMachine, key, QStringLiteral("ProfileImagePath"));
        if (!imagePath || !winpath::equals(*imagePath, *userProfile))
            continue;
        const auto central = registry.readString(Root::LocalMachine, key, QStringLiteral("CentralProfile"));
        // The first entry with a matching path settles the answer and later ones are not read.
        return central && !central->trimmed().isEmpty();
    }
    return false;
}

bool windowsRoamingProfile(const Environment& env, const RegistryReader& registry) {
    if (appDataRedirected(env))
        return true;
    return registryRoamingProfile(environmentValue(env, QStringLiteral("USERPROFILE")), registry);
}

bool windowsRoamingProfile(const Environment& env) {
    return windowsRoamingProfile(env, *systemRegistry());
}

} // namespace brevalo
