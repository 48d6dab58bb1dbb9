#pragma once

namespace brevalo {

// Lets a screen reader see each column of the grid's header (GridColumnHeader) as a part of its
// own: an activity's header is a button named after the activity, a block's and a points
// column's header a column header with its label. Installed once; later calls do nothing.
void installGridHeaderAccessibility();

} // namespace brevalo
