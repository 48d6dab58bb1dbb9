#pragma once

#include "data/tables/tables.h"

#include <optional>

namespace brevalo {

class GroupAppBarTitle;
template <class T> class Live;

// Keeps `title` on the group of `group`: its name, subject and colour, or none while it loads or
// once it is gone. Follows every change for as long as the title lives.
void followGroupTitle(GroupAppBarTitle* title, Live<std::optional<ClassGroup>>& group);

} // namespace brevalo
