#pragma once

namespace brevalo {

// What the mouse wheel does over a control that holds a value, app-wide (installed once at start):
// a drop-down, a spin box (date and time fields too) or a slider takes the wheel only while it has
// the focus. Without it the wheel goes on to what holds the control, so the page under the pointer
// scrolls, and the wheel never gives it the focus: scrolling a form never changes what it holds.
// Scroll bars and a drop-down's open list keep the wheel.
void installWheelGuard();

} // namespace brevalo
