#pragma once

#include "platform/registry.h"
#include "platform/windows_paths.h"

#include <QString>

#include <optional>

namespace brevalo {

// Whether the roaming application data ("APPDATA") are redirected away from the user's profile:
// a network path, or a folder outside "USERPROFILE".
bool appDataRedirected(const Environment& env);

// Whether the local machine's policy or profile list makes this user's profile roam: the policy
// "DeleteRoamingCache" set to 1, or a non-blank "CentralProfile" in the profile-list entry whose
// "ProfileImagePath" is `userProfile`. Every failure counts as a profile that does not roam.
bool registryRoamingProfile(const std::optional<QString>& userProfile, const RegistryReader& registry);

// Whether the app keeps its data in a roaming profile.
bool windowsRoamingProfile(const Environment& env, const RegistryReader& registry);
bool windowsRoamingProfile(const Environment& env);

} // namespace brevalo
