#pragma once

namespace brevalo {

class AppScope;
class ScreenRegistry;

// The home screen and the group form (new and edit).
void registerGroupsScreens(ScreenRegistry& screens);

// Starts the reads the start page shows first (the groups, their students' counts, the school
// years with data) so that they run while the first screen is built. The scope holds them until
// the page opens and takes them over.
void startHomeReads(AppScope& scope);

} // namespace brevalo
